// The studies a chart view puts in: the study pane of a study type (one set
// of running caches shared by a view's panes; a stored type outside 0..9
// makes no pane, logged). The moving averages or Bollinger bands over the
// price pane's bars are CPriceOverlays (PriceOverlays.h).
#pragma once

#include "charts/base/HistStudyChart.h"
#include "charts/studies/StudyCache.h"

#include <memory>

namespace tw::charts {

// The pane of a study type; null for a type outside 0..9 (logged).
std::unique_ptr<CHistStudyChart> CreateStudyChart(int studyType, std::shared_ptr<sStudyCaches> caches);

} // namespace tw::charts
