// CSlopingTrend: the line through two clicked points, each a record and a
// price; with the extendable flag it runs on with the same slope to the
// last shown point. It is the base of the other sloping kinds, which take
// its second price and its hit test (the segment rule of BaseTrend.h).
// Both anchors on one record give slope 0.
//
// CParallelTrend adds a second line at a price offset, set by a third click.
#pragma once

#include "charts/studies/BaseTrend.h"

namespace tw::charts {

class CSlopingTrend : public CBaseTrend {
public:
    // The end price starts at the clicked price, so a second click without
    // a move in between leaves a flat line, not one down to price 0.
    explicit CSlopingTrend(const sTrendStart& start) : CBaseTrend(start), m_dSecondPrice(start.price) {}

    int Kind() const override;
    void Draw() override;
    int GetDistance(int x, int y) override;
    double GetEndPrice() const override { return m_dSecondPrice; }
    void SetEndPrice(double price) override { m_dSecondPrice = price; }

    double m_dSecondPrice;

protected:
    // Left and right anchor points and prices, and the slope per point.
    struct sLine {
        int a = 0;
        double pa = 0;
        int b = 0;
        double pb = 0;
        double k = 0;
    };
    sLine Line() const;
    // The last point of the line: N when extendable, else its right anchor.
    int RightEnd(int b) const { return m_bExtendable ? Shown() : b; }
    // The segment rule on series over the line's own range.
    int SegmentDistance(int series, int x, int y) const;
    using CBaseTrend::SegmentDistance;
    // Rays from the left anchor to the last point, one per series: the
    // nearest by the segment rule.
    int RaysDistance(int x, int y) const;
};

class CParallelTrend : public CSlopingTrend {
public:
    using CSlopingTrend::CSlopingTrend;

    int Kind() const override;
    void Draw() override;
    int GetDistance(int x, int y) override;
    double GetParallelOffset() const override { return m_dOffset; }
    void SetParallelOffset(double offset) override { m_dOffset = offset; }

    double m_dOffset = 0;
};

} // namespace tw::charts
