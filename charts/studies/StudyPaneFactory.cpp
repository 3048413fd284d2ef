/*
 * Turns a stored study type number into a newly made pane. CreateStudyChart passes the number
 * through CheckedStudyType, which logs an unknown one, then picks the pane class and hands it the
 * caches the view's panes share. The caller owns the result and must test it for null.
 */
#include "charts/studies/StudyPaneFactory.h"

#include "charts/studies/HistADXChart.h"
#include "charts/studies/HistMACDChart.h"
#include "charts/studies/HistMFChart.h"
#include "charts/studies/HistMOMChart.h"
#include "charts/studies/HistOBVChart.h"
#include "charts/studies/HistRSIChart.h"
#include "charts/studies/HistSTOChart.h"
#include "charts/studies/HistVOLChart.h"
#include "charts/studies/StudySettings.h"

namespace tw::charts {

std::unique_ptr<CHistStudyChart> CreateStudyChart(int studyType, std::shared_ptr<sStudyCaches> caches)
{
    const std::optional<int> type = CheckedStudyType(studyType);
    if (!type) {
        return nullptr;
    }
    // Past the check the type is one of the ten, so default stands for the one left over, ADX. A
    // new study type needs a case of its own here, or it would be built as an ADX pane.
    switch (*type) {
    case kStudyRSI:
        return std::make_unique<CHistRSIChart>(std::move(caches));
    case kStudyMomentum:
        return std::make_unique<CHistMOMChart>(std::move(caches));
    case kStudyRateOfChange:
        return std::make_unique<CHistROCChart>(std::move(caches));
    case kStudyOnBalanceVolume:
        return std::make_unique<CHistOBVChart>(std::move(caches));
    case kStudyMACD:
        return std::make_unique<CHistMACDChart>(std::move(caches));
    case kStudyStochastic:
        return std::make_unique<CHistSTOChart>(std::move(caches));
    case kStudyVolume:
        return std::make_unique<CHistVOLChart>(std::move(caches));
    case kStudyMoneyFlow:
        return std::make_unique<CHistMFChart>(std::move(caches));
    case kStudyMoneyFlowIndex:
        return std::make_unique<CHistMFIChart>(std::move(caches));
    default: // kStudyADX
        return std::make_unique<CHistADXChart>(std::move(caches));
    }
}

} // namespace tw::charts
