// Puts the studies into a chart view: the draw manager's study panes by
// study type (one set of running caches shared by the view's panes; a
// stored type outside 0..9 makes no pane, logged) and the moving averages
// or Bollinger bands over the price pane's bars.
#pragma once

#include "charts/app/HistStudyChart.h"
#include "charts/studies/StudyCache.h"

#include <memory>

namespace tw::charts {

class CChartFormView;

// The pane of a study type; null for a type outside 0..9 (logged).
std::unique_ptr<CHistStudyChart> CreateStudyChart(int studyType, std::shared_ptr<sStudyCaches> caches);

// Installs the pane factory and the price pane's overlay on the view.
void InstallStudies(CChartFormView& view);

} // namespace tw::charts
