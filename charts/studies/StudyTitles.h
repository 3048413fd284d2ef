// The title texts of the study panes: the study's name and periods, then
// the values at the crosshair (each only when the pane has one there) and
// " (Minimized)" for a minimised pane.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw::charts {

// A value read back from a pane at the crosshair: nothing for the hole or
// a value that is not finite.
std::optional<double> ShownValue(double value, double hole);

using Shown = std::optional<double>;

std::string RsiTitle(int period, int upperLevel, int lowerLevel, Shown rsi, bool minimized);
std::string MomentumTitle(int period, Shown momentum, bool minimized);
std::string RateOfChangeTitle(int period, Shown rate, bool minimized);
std::string OnBalanceVolumeTitle(int period, Shown obv, bool minimized);
// "buy" for 8, 17, 9; "sell" for 12, 25, 9; else "custom".
std::string MacdTitle(int shortPeriod, int longPeriod, int signalPeriod, Shown macd, Shown signal, bool minimized);
std::string StochasticTitle(bool fast, int period, int upperLevel, int lowerLevel, Shown k, Shown d, bool minimized);
std::string MoneyFlowTitle(int period, Shown flow, Shown positive, Shown negative, bool minimized);
std::string MoneyFlowIndexTitle(int period, int upperLevel, int lowerLevel, Shown index, bool minimized);
std::string AdxTitle(int period, Shown adx, Shown plusDi, Shown minusDi, bool minimized);

struct sVolumeTitle {
    int average = 0;        // in units
    int64_t unit = 1;
    bool allData = true;    // the average over all data
    int dataType = 0;       // 0 Tick ... 4 Monthly
    int intervalIndex = 0;  // into the interval table; outside it its nearest entry
    int period = 10;
    Shown volume;           // at the crosshair, in units
    bool minimized = false;
};
std::string VolumeTitle(const sVolumeTitle& title);

} // namespace tw::charts
