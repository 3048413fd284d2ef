// The two panes of how far the close moved over the lookback period:
// CHistMOMChart (study type 1), momentum as a line over a zero line, and
// CHistROCChart (study type 2), the rate of change in percent as bars. Both
// scale their value axes to the values drawn.
#pragma once

#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistMOMChart : public CStudyPane {
public:
    explicit CHistMOMChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(1, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;
};

class CHistROCChart : public CStudyPane {
public:
    explicit CHistROCChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(2, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;
};

} // namespace tw::charts
