// Puts the studies into a chart view: the draw manager's study panes by
// study type, one set of running caches shared by the view's panes, and the
// moving averages or Bollinger bands over the price pane's bars.
#pragma once

namespace tw::charts {

class CChartFormView;

void InstallStudies(CChartFormView& view);

} // namespace tw::charts
