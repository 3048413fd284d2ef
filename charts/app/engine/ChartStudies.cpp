/*
 * Wires two callbacks into the view's draw manager, a study chart factory and an overlay drawer,
 * each keeping its shared state alive through a captured shared_ptr.
 */
#include "charts/app/engine/ChartStudies.h"

#include "charts/app/engine/ChartFormView.h"
#include "charts/studies/PriceOverlays.h"
#include "charts/studies/StudyPaneFactory.h"

#include <memory>

namespace tw::charts {

void InstallStudies(CChartFormView& view)
{
    auto caches = std::make_shared<sStudyCaches>();
    view.DrawManager().SetStudyFactory([caches](int type) { return CreateStudyChart(type, caches); });
    // The callback holds a plain pointer, so the view must outlive it.
    IChartPaneView* target = &view;
    auto overlays = std::make_shared<CPriceOverlays>();
    view.DrawManager().GetPriceChart()->m_drawOverlays = [target, overlays](CHistPriceChart&) {
        overlays->Draw(*target);
    };
}

} // namespace tw::charts
