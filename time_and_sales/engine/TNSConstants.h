// Command, control, pane and message ids of the time and sales program.
#pragma once

#include <cstdint>

namespace tw::tns {

// Ribbon.
inline constexpr uint32_t ID_RIBBON_SYMBOL_COMBO = 32772;
inline constexpr uint32_t ID_RIBBON_TIMEANDSALES_INTERVAL = 32782;
inline constexpr uint32_t ID_RIBBON_DATA_TYPE = 32783;
inline constexpr uint32_t ID_BUTTON_AUTOSIZE = 32784;
inline constexpr uint32_t ID_BUTTON_SETTINGS = 32785;
inline constexpr uint32_t ID_BUTTON_FILTER = 32786;
inline constexpr uint32_t ID_RIBBON_LABEL_DATA_TYPE = 33903;
inline constexpr uint32_t ID_RIBBON_LABEL_REQUEST_INTERVAL = 33904;
inline constexpr uint32_t ID_BUTTON_RIBBON_PRINT = 45002;
inline constexpr uint32_t ID_BUTTON_RIBBON_SAVE = 45003;
inline constexpr uint32_t ID_RIBBON_MORE_DATA_SETTINGS = 45331;

// The view's context menu.
inline constexpr uint32_t ID_MENU_SETTINGS = 32773;
inline constexpr uint32_t ID_MENU_AUTOSIZE = 32774;
inline constexpr uint32_t ID_MENU_FILTER = 32775;
inline constexpr uint32_t ID_MENU_UNDO_FILTER = 32776;
inline constexpr uint32_t ID_MENU_PRINT = 32777;
inline constexpr uint32_t ID_MENU_SAVE = 32778;

// Status bar: the framework's main pane and the "Request Info" pane.
inline constexpr uint32_t ID_STATUS_MAIN = 45030;
inline constexpr uint32_t ID_STATUS_REQUEST_INFO = 311;

// The grid's control id and the view's progress timer.
inline constexpr int kGridId = 1002;
inline constexpr int kProgressTimerMs = 250;

} // namespace tw::tns
