// CHistOBVChart: on-balance volume as a moving window (study type 3), a
// line over a zero line, its value axis scaled to the values drawn.
#pragma once

#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistOBVChart : public CStudyPane {
public:
    explicit CHistOBVChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(3, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const std::vector<double>& Values(int first, int count);
};

} // namespace tw::charts
