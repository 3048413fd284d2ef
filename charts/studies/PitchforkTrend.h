// CPitchforkTrend: two anchors and a pivot left of them. It draws four
// lines: the line between the anchors, the median from the pivot to the
// anchors' midpoint, and two tines parallel to the median from each anchor
// to the last shown point. Until the pivot is set only the anchor line is
// drawn. The pivot may lie at any price (spreads go negative): whether it
// is set is a flag of its own.
#pragma once

#include "charts/studies/SlopingTrend.h"

namespace tw::charts {

class CPitchforkTrend : public CSlopingTrend {
public:
    using CSlopingTrend::CSlopingTrend;

    int Kind() const override;
    void Draw() override;
    int GetDistance(int x, int y) override;
    void SetThirdPoint(int record, double price) override;

    int m_nThirdRecord = 0;
    double m_dThirdPrice = -1.0;
    bool m_bThirdSet = false;

private:
    // The median's first and last record, and the slope per point.
    void Median(int& from, int& to, double& slope) const;
};

} // namespace tw::charts
