// CHistSTOChart: the stochastic oscillator (study type 5), fast or slow as
// set, as %K and %D lines with the upper and lower level lines on a
// fixed 0 to 100 scale.
#pragma once

#include "charts/studies/Stochastic.h"
#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistSTOChart : public CStudyPane {
public:
    explicit CHistSTOChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(5, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const sStochasticSeries& Values(int first, int count);

    sStochasticSeries m_kd; // kept from draw to draw, as m_values
};

} // namespace tw::charts
