// The money flow panes: CHistMFChart (study type 7) draws the money flow
// (positive + negative) with both flows on a value axis scaled to them;
// CHistMFIChart (study type 8) the money flow index on a fixed scale from
// -0.5 to 100.5 with its upper and lower level lines.
#pragma once

#include "charts/studies/MoneyFlow.h"
#include "charts/studies/StudyPane.h"

namespace tw::charts {

class CHistMFChart : public CStudyPane {
public:
    explicit CHistMFChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(7, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const sMoneyFlowSeries& Values(int first, int count);

    sMoneyFlowSeries m_flows; // kept from draw to draw, as m_values
};

class CHistMFIChart : public CStudyPane {
public:
    explicit CHistMFIChart(std::shared_ptr<sStudyCaches> caches) : CStudyPane(8, std::move(caches)) {}
    void Draw() override;
    void AppendPoints(int n) override;
    std::string GetTitle() override;

private:
    const std::vector<double>& Values(int first, int count);
};

} // namespace tw::charts
