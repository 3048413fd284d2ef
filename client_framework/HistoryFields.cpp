/*
 * Reads fixed-position numbers, dates and times out of text lines without copying them. DigitsAt
 * is the base: it gives -1 for anything but digits, and the stamp and trade readers let that -1
 * fail their range checks. Dates are finally judged by MakeDateTime, so the calendar rules live in
 * one place.
 */
#include "client_framework/HistoryFields.h"

namespace tw {

std::string_view StripLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// There is no overflow check, so n must stay small enough for an int; the callers here ask for at
// most six digits.
int DigitsAt(std::string_view text, size_t pos, size_t n)
{
    if (pos + n > text.size()) {
        return -1;
    }
    int value = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

COleDateTime ParseReplyStamp(std::string_view text, bool withTime, int* microseconds)
{
    sDateParts parts;
    parts.year = DigitsAt(text, 0, 4);
    parts.month = DigitsAt(text, 5, 2);
    parts.day = DigitsAt(text, 8, 2);
    if (withTime) {
        parts.hour = DigitsAt(text, 11, 2);
        parts.minute = DigitsAt(text, 14, 2);
        parts.second = DigitsAt(text, 17, 2);
    }
    if (microseconds != nullptr) {
        // All six digits must be there: a stamp ending in ".25" gives 0 here, not 250000.
        const int fraction = DigitsAt(text, 20, 6);
        *microseconds = fraction < 0 ? 0 : fraction;
    }
    return MakeDateTime(parts);
}

bool ParseTradeDate(std::string_view text, sDateParts& parts)
{
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') {
        return false;
    }
    // Read into a local first, so that parts stays unchanged when the date is refused.
    sDateParts date;
    date.month = DigitsAt(text, 0, 2);
    date.day = DigitsAt(text, 3, 2);
    date.year = DigitsAt(text, 6, 4);
    if (!MakeDateTime(date).IsValid()) {
        return false;
    }
    parts = date;
    return true;
}

int ParseTradeSeconds(std::string_view text)
{
    const int hour = DigitsAt(text, 0, 2);
    const int minute = DigitsAt(text, 3, 2);
    const int second = DigitsAt(text, 6, 2);
    // The colon tests come last on purpose: once second is not -1 the text has at least 8
    // characters, so indexes 2 and 5 exist.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || text[2] != ':' ||
        text[5] != ':') {
        return -1;
    }
    return hour * 3600 + minute * 60 + second;
}

int ParseTradeMicroseconds(std::string_view text)
{
    if (text.size() < 10 || text[8] != '.') {
        return 0;
    }
    // Digits after the sixth are cut off, and fewer are scaled up below: "09:30:00.25" reads 25
    // and becomes 250000.
    const std::string_view digits = text.substr(9, 6);
    int value = DigitsAt(digits, 0, digits.size());
    if (value < 0) {
        return 0;
    }
    for (size_t n = digits.size(); n < 6; ++n) {
        value *= 10;
    }
    return value;
}

// The fields point into text and are usable only while its characters live. "a,,b," gives "a", ""
// and "b"; an empty text gives no field.
void SplitViews(std::string_view text, std::vector<std::string_view>& fields)
{
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            if (start < text.size()) {
                fields.push_back(text.substr(start));
            }
            return;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

} // namespace tw
