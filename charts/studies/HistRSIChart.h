// CHistRSIChart: the relative strength index pane (study type 0) on a
// fixed 0 to 100 scale, with its upper and lower level lines.
#pragma once

#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistRSIChart : public CStudyPane {
public:
    explicit CHistRSIChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(0, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const std::vector<double>& Values(int first, int count);
};

} // namespace tw::charts
