// CHistMACDChart: MACD (study type 4) - the MACD and signal lines in chart
// group 1, the histogram (MACD - signal) as an area in chart group 2, on a
// value axis that always holds 0. The short and long periods come from
// the MACD settings, checked on every use; the
// signal period is the pane's.
#pragma once

#include "charts/studies/Macd.h"
#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistMACDChart : public CStudyPane {
public:
    explicit CHistMACDChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(4, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;
    void AdjustBarWidth() override;

private:
    const sMacdSeries& Values(int first, int count);

    sMacdSeries m_macd; // kept from draw to draw, as m_values
};

} // namespace tw::charts
