#include "charts/studies/StudyPaneFactory.h"

#include "charts/app/ChartFormView.h"
#include "charts/studies/HistADXChart.h"
#include "charts/studies/HistMACDChart.h"
#include "charts/studies/HistMFChart.h"
#include "charts/studies/HistMOMChart.h"
#include "charts/studies/HistOBVChart.h"
#include "charts/studies/HistRSIChart.h"
#include "charts/studies/HistSTOChart.h"
#include "charts/studies/HistVOLChart.h"
#include "charts/studies/PriceOverlays.h"
#include "charts/studies/StudySettings.h"

namespace tw::charts {

std::unique_ptr<CHistStudyChart> CreateStudyChart(int studyType, std::shared_ptr<sStudyCaches> caches)
{
    const std::optional<int> type = CheckedStudyType(studyType);
    if (!type) {
        return nullptr;
    }
    switch (*type) {
    case 0:
        return std::make_unique<CHistRSIChart>(std::move(caches));
    case 1:
        return std::make_unique<CHistMOMChart>(std::move(caches));
    case 2:
        return std::make_unique<CHistROCChart>(std::move(caches));
    case 3:
        return std::make_unique<CHistOBVChart>(std::move(caches));
    case 4:
        return std::make_unique<CHistMACDChart>(std::move(caches));
    case 5:
        return std::make_unique<CHistSTOChart>(std::move(caches));
    case 6:
        return std::make_unique<CHistVOLChart>(std::move(caches));
    case 7:
        return std::make_unique<CHistMFChart>(std::move(caches));
    case 8:
        return std::make_unique<CHistMFIChart>(std::move(caches));
    default:
        return std::make_unique<CHistADXChart>(std::move(caches));
    }
}

void InstallStudies(CChartFormView& view)
{
    auto caches = std::make_shared<sStudyCaches>();
    view.m_drawManager.SetStudyFactory([caches](int type) { return CreateStudyChart(type, caches); });
    CChartFormView* target = &view;
    view.m_drawManager.GetPriceChart()->m_drawOverlays = [target](CHistPriceChart&) { DrawPriceOverlays(*target); };
}

} // namespace tw::charts
