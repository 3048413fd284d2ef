// The chart view's two context menus as data: the price pane's (restore,
// maximise and minimise a pane, restore deleted ticks or bars, draw and
// delete trend lines) and the study panes' (maximise, restore, minimise).
// The view builds one with its items' states and asks its window to show
// it; the window answers with the chosen command id, 0 for none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::charts {

// Commands of the price pane's menu that the view handles itself.
constexpr uint32_t ID_DRAW_HORIZONTAL = 32779;
constexpr uint32_t ID_DELETE_TRENDLINE = 32782;
constexpr uint32_t ID_DELETE_ALL_TRENDLINES = 32783;
constexpr uint32_t ID_DRAW_SLOPING = 32784;
constexpr uint32_t ID_DRAW_PARALLEL = 32785;
constexpr uint32_t ID_DRAW_PITCHFORK = 32786;
constexpr uint32_t ID_DRAW_SPEED_RESISTANCE = 32788;
constexpr uint32_t ID_DRAW_FIBONACCI_FAN = 32789;
constexpr uint32_t ID_DRAW_FIBONACCI_RETRACEMENTS = 32790;

// One item: a command (id), a separator (id 0, no text) or a pop-up (its
// items in popup).
struct sChartMenuItem {
    std::string text;
    uint32_t id = 0;
    bool enabled = true;
    std::vector<sChartMenuItem> popup;
};
using ChartMenu = std::vector<sChartMenuItem>;

// The menus with every item enabled.
ChartMenu PricePaneMenu();
ChartMenu StudyPaneMenu();
// The item with the command id, depth first; null when none has it.
sChartMenuItem* FindMenuItem(ChartMenu& menu, uint32_t id);
const sChartMenuItem* FindMenuItem(const ChartMenu& menu, uint32_t id);

} // namespace tw::charts
