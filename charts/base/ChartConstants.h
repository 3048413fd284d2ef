// The chart program's fixed tables and ids: the points shown per screen,
// the minute intervals, the data type names, and the command, control,
// status pane and timer ids the frame and the view share.
#pragma once

#include "client_framework/HistoryRequestLines.h"

#include <array>
#include <cstdint>
#include <string>

namespace tw::charts {

constexpr int kPaneCount = 11;    // the price pane and ten study panes
constexpr int kMaxStudyPanes = 10;
constexpr int kNoCrosshair = -1000000;
constexpr int kNoMaximizedPane = 999;

// Points on one screen, indexed by the points index setting.
constexpr std::array<int, 11> VisiblePointsTable = {30, 60, 90, 120, 240, 480, 960, 1920, 3840, 7680, 15360};
// Minutes of an interval, indexed by the interval index setting.
inline constexpr const auto& IntervalMinutesTable = kHistoryIntervalMinutes;
inline constexpr const auto& IntervalTexts = kHistoryIntervalNames;
// Data types: 0 Tick, 1 Minute, 2 Daily, 3 Weekly, 4 Monthly.
inline constexpr const auto& DataTypeNames = kHistoryDataTypeNames;

// The points table entry of an index, clamped into the table.
int VisiblePoints(int index);
// The interval minutes of an index, clamped into the table.
int IntervalMinutes(int index);
// The data type's name; empty outside 0 .. 4.
std::string DataTypeName(int dataType);

// Status panes.
constexpr uint32_t ID_STATUS_SYMBOL = 121;
constexpr uint32_t ID_STATUS_CHART_TYPE = 310;
constexpr uint32_t ID_STATUS_INFO = 45030;

// Ribbon commands of the frame.
constexpr uint32_t ID_RIBBON_SYMBOL_COMBO = 32772;
constexpr uint32_t ID_BUTTON_RIBBON_SETTINGS = 32773;
constexpr uint32_t ID_RIBBON_CHART_INTERVAL = 32774;
constexpr uint32_t ID_RIBBON_CHART_STYLE = 32775;
constexpr uint32_t ID_RIBBON_DATA_TYPE = 32778;
constexpr uint32_t ID_RIBBON_PRICE_BAR = 32780;
constexpr uint32_t ID_RIBBON_CHART_GRID = 32921;
constexpr uint32_t ID_BUTTON_RIBBON_PRINT = 45002;
constexpr uint32_t ID_RIBBON_MORE_DATA_SETTINGS = 45118;
constexpr uint32_t ID_RIBBON_LABEL_CHART_STYLE = 45120;
constexpr uint32_t ID_RIBBON_LABEL_DATA_TYPE = 33900;
constexpr uint32_t ID_RIBBON_LABEL_REQUEST_INTERVAL = 33901;
constexpr uint32_t ID_ZOOM_IN = 777;
constexpr uint32_t ID_ZOOM_OUT = 778;

// Commands of the view.
constexpr uint32_t ID_VIEW_SETTINGS = 775;
constexpr uint32_t ID_VIEW_PRINT = 776;
constexpr uint32_t ID_VIEW_SHOW_GRID = 779;
constexpr uint32_t ID_VIEW_SHOW_PRICE_BAR = 32794;
constexpr uint32_t ID_RESTORE_TICKS = 32777;
constexpr uint32_t ID_RESTORE_BARS = 32787;
constexpr uint32_t ID_RESTORE_CHART = 32791;
constexpr uint32_t ID_MINIMIZE_CHART = 32792;
constexpr uint32_t ID_MAXIMIZE_CHART = 32793;

// Timers of the view.
constexpr int kRequestTimer = 1029;
constexpr int kRequestTimerMs = 250;
constexpr int kBlinkTimer = 108;

// The first chart control's id; pane k is control kFirstPaneId + k.
constexpr int kFirstPaneId = 341;
constexpr int kScrollBarId = 59904;

} // namespace tw::charts
