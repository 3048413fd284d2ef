/*
 * Turns alert data into the texts that users read, and typed text back into numbers. Typed
 * thresholds are cleaned of spare spaces, checked for shape and then read as one or two parts. The
 * message builders share one pattern: a "Zuvu" alert gets its own wording without threshold or
 * operation, and other fields get the numeric form. Nothing here keeps state between calls.
 */
#include "watchlist/engine/AlertText.h"
#include "common/TextUtil.h"

#include <cmath>

#include <fmt/format.h>

#include "client_framework/marketdata/FeedNumbers.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// Indexed by tm_mon, which counts from 0 for January.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// One part of a value text: a number or a fraction a/b.
bool ParsePart(std::string_view part, double& value)
{
    const size_t slash = part.find('/');
    if (slash == std::string_view::npos) {
        value = ReadDouble(part);
        return true;
    }
    if (part.find('/', slash + 1) != std::string_view::npos) {
        return false;
    }
    const double denominator = ReadDouble(part.substr(slash + 1));
    if (denominator == 0.0) {
        return false;
    }
    value = ReadDouble(part.substr(0, slash)) / denominator;
    return true;
}

} // namespace

// "12 3/8" is split at its space into 12 and 0.375 and gives 12.375. On failure value is left
// untouched, since the parts are read into locals first.
bool ParseAlertValueText(std::string_view text, double& value)
{
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    text = TrimBlanks(text);
    // One pass that turns each pair of spaces into one.
    std::string single;
    // "12  3/8" becomes "12 3/8". Three spaces in a row still leave two, which the check for a
    // second space below refuses.
    for (size_t i = 0; i < text.size(); ++i) {
        single += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            ++i;
        }
    }
    std::string s;
    for (size_t i = 0; i < single.size(); ++i) {
        // Spaces beside a slash are dropped, so "3 / 8" becomes "3/8" and a space that remains can
        // only separate a whole number from its fraction.
        const bool nextToSlash = (i > 0 && single[i - 1] == '/') || (i + 1 < single.size() && single[i + 1] == '/');
        if (single[i] == ' ' && nextToSlash) {
            continue;
        }
        s += single[i];
    }
    // The empty test guards front() and back(), because a text of blanks alone is trimmed to
    // nothing.
    if (s.find("..") != std::string::npos || s.find("//") != std::string::npos || s.find("./") != std::string::npos
        || (!s.empty() && (s.front() == '/' || s.back() == '/')) || s == ".") {
        return false;
    }
    const size_t space = s.find(' ');
    if (space != std::string::npos && s.find(' ', space + 1) != std::string::npos) {
        return false;
    }
    double first = 0.0;
    double second = 0.0;
    const std::string_view all(s);
    // Without a space, substr(0, npos) takes the whole text and second stays 0.
    if (!ParsePart(all.substr(0, space), first)) {
        return false;
    }
    if (space != std::string::npos && !ParsePart(all.substr(space + 1), second)) {
        return false;
    }
    value = first + second;
    return true;
}

// Filters characters only, not their order: "$1,250" becomes "1250", while "1//2" passes and is
// left for ParseAlertValueText to refuse.
std::string FilterAlertValueText(std::string_view text)
{
    std::string kept;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == ' ') {
            kept += c;
        }
    }
    return kept;
}

std::string AlertLineText(const std::string& symbol, const CAlertsMap::A_INFO& alert, const sAlertChoices& choices)
{
    std::string field;
    // The two vectors run in parallel and the shorter one bounds the search. A field number that
    // isn't among the choices leaves the name empty.
    for (size_t i = 0; i < choices.fieldNumbers.size() && i < choices.fieldNames.size(); ++i) {
        if (choices.fieldNumbers[i] == alert.FieldIndex) {
            field = choices.fieldNames[i];
            break;
        }
    }
    if (field == "Zuvu") {
        return fmt::format("\"{}\" when \"Zuvu\" is received", symbol);
    }
    return fmt::format("\"{}\" when the \"{}\" is {} {:.6f}{}", symbol, field,
                       CAlertsMap::GetOperationText(alert.Operation), alert.Threshold,
                       alert.SkipZeroValues == 1 ? " (Do NOT fire alert for zero values)" : "");
}

// Reads back what AlertLineText puts first, so both of its line forms must keep starting with the
// quoted symbol. A line with fewer than two quotes gives an empty string.
std::string SymbolOfAlertLine(std::string_view line)
{
    const size_t first = line.find('"');
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t second = line.find('"', first + 1);
    if (second == std::string_view::npos) {
        return {};
    }
    return std::string(line.substr(first + 1, second - first - 1));
}

double ResetValueFromPercent(double oldValue, double percent)
{
    // The absolute value makes a positive percent raise a negative number too: 10 percent takes 50
    // to 55 and -50 to -45.
    return oldValue + percent / 100.0 * std::fabs(oldValue);
}

double ResetPercentFromValue(double oldValue, double newValue)
{
    if (oldValue == 0.0) {
        return 0.0;
    }
    // From 50 to 55 the ratio is 1.1, which gives 10 percent.
    return std::fabs(newValue / oldValue) * 100.0 - 100.0;
}

bool IsOtherThreshold(const std::vector<double>& others, double value)
{
    // Exact comparison without tolerance: 12.5 and 12.5001 count as different thresholds.
    for (const double t : others) {
        if (t == value) {
            return true;
        }
    }
    return false;
}

std::string DuplicateThresholdMessage(const std::string& symbol, double value, const std::string& fieldName)
{
    return fmt::format("For symbol\"{},\" an alert of \"{:.2f}\" already exists for field \"{}.\"", symbol, value,
                       fieldName);
}

std::string ResetDialogMessage(const std::string& symbol, const std::string& fieldName)
{
    if (fieldName == "Zuvu") {
        return fmt::format("Please hit the \"Reset Alert\" button to enable the \"Zuvu\" alert for \"{}.\"", symbol);
    }
    return fmt::format("To reset the alert on the \"{}\" for symbol \"{}\", please change the value shown or the "
                       "percent the value should be increased or decreased.",
                       fieldName, symbol);
}

std::string FiredLine(const std::tm& firedAt)
{
    // A month outside 0 to 11 falls back to January, so kMonths is never read out of bounds.
    const int month = firedAt.tm_mon >= 0 && firedAt.tm_mon < 12 ? firedAt.tm_mon : 0;
    return fmt::format("Fired on {} {:02} at {:02}:{:02}.\r\n\r\n", kMonths[month], firedAt.tm_mday, firedAt.tm_hour,
                       firedAt.tm_min);
}

std::string AlertNoticeMessage(const sFiredAlert& alert, const std::tm& firedAt)
{
    if (alert.fieldName == "Zuvu") {
        return fmt::format("The symbol \"{}\" received a news story.\r\n\r\n{}", alert.symbol, FiredLine(firedAt));
    }
    // FiredLine ends with an empty line, which sets the bid, ask and last values apart as a
    // paragraph of their own.
    return fmt::format("The symbol \"{}\" received a value of \"{:.6f}\" for field \"{}\" ", alert.symbol,
                       alert.value, alert.fieldName)
           + fmt::format("which is {} your alert of \"{:.6f}.\"\r\n\r\n", alert.operationText, alert.threshold)
           + FiredLine(firedAt)
           + fmt::format("Bid: {:.6f}\r\nAsk: {:.6f}\r\nLast: {:.6f}", alert.bid, alert.ask, alert.last);
}

bool IsStorableSoundFile(std::string_view path)
{
    // A ";" in the path would end the alert's record early when LoadAlertsText splits the text. A
    // "," does no harm there, because the path is the last field and takes all that remains.
    return path.find(';') == std::string_view::npos;
}

} // namespace tw::watchlist
