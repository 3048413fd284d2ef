/*
 * Builds the one-line titles of the study panes. Each title function formats the study's name and
 * settings, lets AddValue append the crosshair values that exist, and ends in Finish, so the
 * minimised mark comes last. ShownValue makes the optional values from raw chart numbers. The
 * functions keep no state, and VolumeTitle takes a struct because its wording depends on the data
 * type, the unit and whether the average covers all data.
 */
#include "charts/studies/StudyTitles.h"

#include "charts/base/ChartConstants.h"
#include "charts/base/ChartFormatters.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tw::charts {

namespace {

// An absent value drops its label too, so a title never ends in a bare " RSI: ". The inner braces
// take the number of decimals from the last argument: 4 prints 55.12346 as 55.1235, and 0 rounds
// to a whole number.
void AddValue(std::string& title, const char* label, const Shown& value, int decimals)
{
    if (value) {
        title += fmt::format("{}{:.{}f}", label, *value, decimals);
    }
}

std::string Finish(std::string title, bool minimized)
{
    if (minimized) {
        title += " (Minimized)";
    }
    return title;
}

} // namespace

std::optional<double> ShownValue(double value, double hole)
{
    // The hole is a marker stored as it is, so an exact comparison is right here. Infinities and
    // NaN are caught by the second test, since NaN equals nothing, itself included.
    if (value == hole || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string RsiTitle(int period, int upperLevel, int lowerLevel, Shown rsi, bool minimized)
{
    std::string title = fmt::format("RSI, lookback period - {}, levels - {}, {}", period, upperLevel, lowerLevel);
    AddValue(title, " RSI: ", rsi, 4);
    return Finish(std::move(title), minimized);
}

std::string MomentumTitle(int period, Shown momentum, bool minimized)
{
    std::string title = fmt::format("MOM, lookback period - {}", period);
    AddValue(title, " MOM - ", momentum, 4);
    return Finish(std::move(title), minimized);
}

std::string RateOfChangeTitle(int period, Shown rate, bool minimized)
{
    std::string title = fmt::format("ROC, lookback period - {}", period);
    AddValue(title, " ROC: ", rate, 4);
    return Finish(std::move(title), minimized);
}

std::string OnBalanceVolumeTitle(int period, Shown obv, bool minimized)
{
    std::string title = fmt::format("OBV, smoothing period - {}", period);
    AddValue(title, " OBV: ", obv, 0);
    return Finish(std::move(title), minimized);
}

std::string MacdTitle(int shortPeriod, int longPeriod, int signalPeriod, Shown macd, Shown signal, bool minimized)
{
    const char* kind = "custom";
    // All three periods must match for a named kind: 8, 17 with a signal period of 9 is "buy", but
    // 8, 17 with 10 is "custom".
    if (signalPeriod == 9 && shortPeriod == 8 && longPeriod == 17) {
        kind = "buy";
    } else if (signalPeriod == 9 && shortPeriod == 12 && longPeriod == 25) {
        kind = "sell";
    }
    std::string title = fmt::format("MACD ({}), periods: short - {}, long - {}, signal smoothing - {}", kind,
                                    shortPeriod, longPeriod, signalPeriod);
    AddValue(title, " MACD: ", macd, 4);
    AddValue(title, " Signal: ", signal, 4);
    return Finish(std::move(title), minimized);
}

std::string StochasticTitle(bool fast, int period, int upperLevel, int lowerLevel, Shown k, Shown d, bool minimized)
{
    std::string title = fmt::format("{} STO, lookback period - {}, levels - {}, {}", fast ? "Fast" : "Slow", period,
                                    upperLevel, lowerLevel);
    AddValue(title, " %K: ", k, 4);
    AddValue(title, " %D: ", d, 4);
    return Finish(std::move(title), minimized);
}

std::string MoneyFlowTitle(int period, Shown flow, Shown positive, Shown negative, bool minimized)
{
    std::string title = fmt::format("Money Flow, lookback period - {}", period);
    AddValue(title, " MF: ", flow, 0);
    AddValue(title, " pos: ", positive, 0);
    AddValue(title, " neg: ", negative, 0);
    return Finish(std::move(title), minimized);
}

std::string MoneyFlowIndexTitle(int period, int upperLevel, int lowerLevel, Shown index, bool minimized)
{
    std::string title =
        fmt::format("Money Flow Index, lookback period - {}, levels - {}, {}", period, upperLevel, lowerLevel);
    AddValue(title, " MFI: ", index, 4);
    return Finish(std::move(title), minimized);
}

std::string AdxTitle(int period, Shown adx, Shown plusDi, Shown minusDi, bool minimized)
{
    std::string title = fmt::format("ADX, Smoothing period - {}", period);
    AddValue(title, " ADX: ", adx, 4);
    AddValue(title, " +DI: ", plusDi, 4);
    AddValue(title, " -DI: ", minusDi, 4);
    return Finish(std::move(title), minimized);
}

std::string VolumeTitle(const sVolumeTitle& t)
{
    const std::string average = FormatRoundedWithThousands(t.average);
    // A unit below 2 means plain counts and is left out of the text; a unit of 100 adds "in 100s".
    // The crosshair volume below follows the same rule, so both figures read in the same unit.
    std::string title = t.unit < 2 ? fmt::format("Volume, average: {}", average)
                                   : fmt::format("Volume, average: {} in {}s", average, t.unit);
    if (!t.allData) {
        switch (t.dataType) {
        case 0:
            title += fmt::format(", lookback period - {} ticks", t.period);
            break;
        // The lookback is counted in bars, so minutes are bars times the interval's length: 10
        // bars of 5 minutes give 50. Widening to 64 bits before multiplying keeps a large period
        // from overflowing int.
        case 1:
            title += fmt::format(", lookback period - {} minutes",
                                 static_cast<int64_t>(t.period) * IntervalMinutes(t.intervalIndex));
            break;
        case 2:
            title += fmt::format(", lookback period - {} days", t.period);
            break;
        case 3:
            title += fmt::format(", lookback period - {} weeks", t.period);
            break;
        case 4:
            title += fmt::format(", lookback period - {} months", t.period);
            break;
        // A data type outside 0 to 4 gets no lookback text; the rest of the title still follows.
        default:
            break;
        }
    }
    if (t.volume) {
        // Converting a double outside int's range is undefined, so the value is clamped first:
        // 3000000000 becomes 2147483647 and -5 becomes 0. The cast then cuts the fraction, so
        // 1234.9 shows as 1234, unlike AddValue, which rounds.
        const double v = std::clamp(*t.volume, 0.0, static_cast<double>(INT_MAX));
        const std::string text = FormatWithThousands(static_cast<int>(v));
        title += t.unit < 2 ? fmt::format(" Vol: {}", text) : fmt::format(" Vol: {} in {}s", text, t.unit);
    }
    return Finish(std::move(title), t.minimized);
}

} // namespace tw::charts
