/*
 * Holds the names and period presets of the study types and turns the texts typed for one study
 * into values within range. The tables are indexed by study type, 0 to 9, so their row order must
 * match the type numbers the switch in SaveStudyValues uses. SaveStudyValues first settles the
 * period from the study's choice; the switch then adds or overrides what a single type needs.
 */
#include "charts/app/engine/ChartSettingValues.h"

#include <algorithm>
#include <cstdlib>

namespace tw::charts {

const std::array<const char*, kStudyTypes> StudyNameTable = {
    "Relative Strength Index (RSI)", "Momentum (MOM)",       "Rate of Change (ROC)",
    "On-Balance Volume (OBV)",       "Mov. Av. Conv. Diverg. (MACD)", "Stochastics (STO)",
    "Volume (VOL)",                  "Money Flow (MF)",      "Money Flow Index (MFI)",
    "Av. Direct. Movm. Index (ADX)"};

// A null caption marks an unused preset, and SaveStudyValues never stores the 0 beside it. MACD's
// presets hold only the third number of their captions, 9; the first two come from
// kMacdPresetShort and kMacdPresetLong.
const std::array<sStudyProperties, kStudyTypes> StudyPropertiesTable = {{
    {"RSI Properties...", "Lookback period:", {"14", "9", "25"}, {14, 9, 25}, "Custom"},
    {"Momentum Properties...", "Lookback period:", {"10", "30", nullptr}, {10, 30, 0}, "Custom"},
    {"ROC Properties...", "Lookback period:", {"10", "30", nullptr}, {10, 30, 0}, "Custom"},
    {"OBV Properties...", "Smoothing period:", {"9", nullptr, nullptr}, {9, 0, 0}, "Custom"},
    {"MACD Properties...", "Periods:", {"buy (8, 17, 9)", "sell (12, 25, 9)", nullptr}, {9, 9, 0}, "custom"},
    {"STO Properties...", "Lookback period:", {"5", "10", "25"}, {5, 10, 25}, "Custom"},
    {"Volume Properties...", "", {"For all data", nullptr, nullptr}, {1, 0, 0}, "Custom"},
    {"Money Flow Properties...", "Lookback period:", {"14", nullptr, nullptr}, {14, 0, 0}, "Custom"},
    {"MFI Properties...", "Lookback period:", {"14", nullptr, nullptr}, {14, 0, 0}, "Custom"},
    {"ADX Properties...", "Smoothing period:", {"14", nullptr, nullptr}, {14, 0, 0}, "Custom"},
}};

namespace {

int Read(const std::string& text, int lowest, int highest)
{
    // atoi gives 0 for text that doesn't start with a number, so a period typed as "abc" becomes
    // 2.
    return std::clamp(std::atoi(text.c_str()), lowest, highest);
}

// MACD's short and long periods of its two presets.
constexpr int kMacdPresetShort[] = {8, 12};
constexpr int kMacdPresetLong[] = {17, 25};

} // namespace

void SaveStudyValues(sLowerStudyValues& values, int study, const sStudyControlTexts& controls)
{
    if (study < 0 || study >= kStudyTypes) {
        return;
    }
    const size_t t = static_cast<size_t>(study);
    const int choice = values.m_choices[t];
    const sStudyProperties& properties = StudyPropertiesTable[t];
    if (choice == 0) {
        const int highest = study == 6 ? kMaxVolumeCustomPeriod : kMaxStudyPeriod;
        // The number is kept twice: a preset chosen later replaces only m_periods, so the custom
        // one survives.
        values.m_customPeriods[t] = values.m_periods[t] = Read(controls.customPeriod, kMinStudyPeriod, highest);
    } else if (choice >= 1 && choice <= 3 && properties.presetCaptions[static_cast<size_t>(choice - 1)] != nullptr) {
        values.m_periods[t] = properties.presetPeriods[static_cast<size_t>(choice - 1)];
    }
    const auto levels = [&](int& upper, int& lower) {
        upper = Read(controls.upper, kMinStudyLevel, kMaxStudyLevel);
        lower = Read(controls.lower, kMinStudyLevel, kMaxStudyLevel);
    };
    switch (study) {
    case 0:
        levels(values.m_nRsiUpper, values.m_nRsiLower);
        break;
    case 3:
        // OBV has one preset, so choices 2 and 3, which set nothing above, also get its period 9.
        if (choice != 0) {
            values.m_periods[t] = properties.presetPeriods[0];
        }
        break;
    case 4:
        // Upper and lower carry the short and long periods here. Preset 2 sets 12 and 25 and
        // leaves the custom pair alone.
        if (choice == 0) {
            values.m_nMacdShort = values.m_nMacdCustomShort = Read(controls.upper, kMinStudyLevel, kMaxStudyLevel);
            values.m_nMacdLong = values.m_nMacdCustomLong = Read(controls.lower, kMinStudyLevel, kMaxStudyLevel);
        } else if (choice == 1 || choice == 2) {
            values.m_nMacdShort = kMacdPresetShort[choice - 1];
            values.m_nMacdLong = kMacdPresetLong[choice - 1];
        }
        break;
    case 5:
        values.m_nStoFast = controls.fast ? 1 : 0;
        levels(values.m_nStoUpper, values.m_nStoLower);
        break;
    case 8:
        levels(values.m_nMfiUpper, values.m_nMfiLower);
        break;
    default:
        break;
    }
}

} // namespace tw::charts
