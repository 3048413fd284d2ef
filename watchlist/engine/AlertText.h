// The texts and numbers of the alert dialogs and the fired-alert notice,
// without the windows: the value a user types for a threshold, the line an
// alert shows in the alerts list, the reset dialog's value and percent, and
// the notice's message. Pure functions.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "watchlist/engine/AlertsMap.h"

namespace tw::watchlist {

// The threshold typed in the alert editor: a number or fraction, or a whole
// number and a fraction separated by one space ("12 3/8" is 12.375). False
// for a text that is none of these (a zero denominator included); an empty
// text is 0.
bool ParseAlertValueText(std::string_view text, double& value);
// What the value edit keeps of typed text: digits, "-", ".", "/" and spaces.
std::string FilterAlertValueText(std::string_view text);
inline constexpr const char* kInvalidValueMessage = "The Value entered was invalid.\n\nPlease enter a new Value.";

// The alerts list line of one alert; the field name is the one at the
// alert's FieldIndex among the choices.
std::string AlertLineText(const std::string& symbol, const CAlertsMap::A_INFO& alert, const sAlertChoices& choices);
// The symbol of a list line: the text between its first two double quotes.
std::string SymbolOfAlertLine(std::string_view line);

// Reset dialog: the value a percent change of the old value gives, and the
// percent a new value is away from the old one (0 when the old value is 0,
// where no percent exists: then only the value moves the threshold).
double ResetValueFromPercent(double oldValue, double percent);
double ResetPercentFromValue(double oldValue, double newValue);
// True when the value equals one of the other thresholds.
bool IsOtherThreshold(const std::vector<double>& others, double value);
std::string DuplicateThresholdMessage(const std::string& symbol, double value, const std::string& fieldName);
std::string ResetDialogMessage(const std::string& symbol, const std::string& fieldName);

// The notice's message for a fired alert at the given local time.
std::string AlertNoticeMessage(const sFiredAlert& alert, const std::tm& firedAt);
// "Fired on December 14 at 09:30.\r\n\r\n"
std::string FiredLine(const std::tm& firedAt);

// Sound files of a watchlist file cannot hold ";" (the record separator).
bool IsStorableSoundFile(std::string_view path);

} // namespace tw::watchlist
