// CHistADXChart: Wilder's directional movement (study type 9) - the ADX,
// +DI and -DI lines on a value axis scaled to them, grid lines every 25.
#pragma once

#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistADXChart : public CStudyPane {
public:
    explicit CHistADXChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(9, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const sAdxSeries& Values(int first, int count);

    sAdxSeries m_adx; // kept from draw to draw, as m_values
};

} // namespace tw::charts
