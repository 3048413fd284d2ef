/*
 * Builds the two context menus as nested item lists and finds items in them by command id. The
 * price pane's menu starts from the study panes' three items and appends its own, so a change to
 * the shared items shows in both. Callers look an item up to switch its enabled flag before the
 * menu is shown.
 */
#include "charts/app/engine/ChartMenus.h"

#include "charts/base/ChartConstants.h"

namespace tw::charts {

namespace {

sChartMenuItem Item(const char* text, uint32_t id) { return sChartMenuItem{text, id, true, {}}; }
sChartMenuItem Separator() { return sChartMenuItem{}; }

} // namespace

ChartMenu StudyPaneMenu()
{
    return {Item("Maximize Chart", ID_MAXIMIZE_CHART), Item("Restore Chart", ID_RESTORE_CHART),
            Item("Minimize Chart", ID_MINIMIZE_CHART)};
}

ChartMenu PricePaneMenu()
{
    ChartMenu menu = StudyPaneMenu();
    menu.push_back(Separator());
    menu.push_back(Item("Restore Ticks", ID_RESTORE_TICKS));
    menu.push_back(Item("Restore Bars", ID_RESTORE_BARS));
    menu.push_back(Separator());
    // The pop-up itself has id 0, so a search finds its items but not the pop-up.
    sChartMenuItem draw{"Draw Trendlines", 0, true, {}};
    draw.popup = {Item("Horizontal", ID_DRAW_HORIZONTAL),
                  Item("Sloping", ID_DRAW_SLOPING),
                  Item("Parallel", ID_DRAW_PARALLEL),
                  Item("Andrew's Pitchfork", ID_DRAW_PITCHFORK),
                  Item("Fibonacci Fan", ID_DRAW_FIBONACCI_FAN),
                  Item("Fibonacci Retracements", ID_DRAW_FIBONACCI_RETRACEMENTS),
                  Item("Speed Resistance", ID_DRAW_SPEED_RESISTANCE)};
    menu.push_back(std::move(draw));
    menu.push_back(Item("Delete Trendline..", ID_DELETE_TRENDLINE));
    menu.push_back(Item("Delete All Trendlines", ID_DELETE_ALL_TRENDLINES));
    return menu;
}

const sChartMenuItem* FindMenuItem(const ChartMenu& menu, uint32_t id)
{
    for (const sChartMenuItem& item : menu) {
        // Separators and pop-ups share id 0, so a search for 0 must match nothing.
        if (item.id == id && id != 0) {
            return &item;
        }
        if (const sChartMenuItem* inner = FindMenuItem(item.popup, id)) {
            return inner;
        }
    }
    return nullptr;
}

sChartMenuItem* FindMenuItem(ChartMenu& menu, uint32_t id)
{
    // The cast only gives back the write access the caller's menu already has.
    return const_cast<sChartMenuItem*>(FindMenuItem(static_cast<const ChartMenu&>(menu), id));
}

} // namespace tw::charts
