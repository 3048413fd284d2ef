/*
 * Cuts delimited text into fields, joins fields with commas and reads numbers leniently from the
 * start of a text. The narrower integer readers clamp what the 64-bit reader returns, and
 * SplitFields trims the result of SplitFieldsKeepTrailing, so a change to either base function
 * reaches its callers. No function keeps state between calls.
 */
#include "common/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace tw {

namespace {

// The first two quote characters of text, if there are two.
bool FindQuotedSpan(std::string_view text, char quote, size_t& open, size_t& close)
{
    if (quote == 0) {
        return false;
    }
    open = text.find(quote);
    if (open == std::string_view::npos) {
        return false;
    }
    close = text.find(quote, open + 1);
    return close != std::string_view::npos;
}

} // namespace

void SplitString(char delimiter, std::string_view text, std::vector<std::string>& parts, bool keepEmptyLast,
                 char quote)
{
    if (delimiter == quote) {
        return;
    }
    parts.clear();
    std::string_view rest = text;
    size_t open = 0;
    size_t close = 0;
    bool hasSpan = FindQuotedSpan(rest, quote, open, close);
    size_t delim = rest.find(delimiter);
    while (delim != std::string_view::npos) {
        bool usedSpan = false;
        // open and close are positions in rest and must follow when its front is cut. For
        // a,"b,c",d the first cut is at 1, so the span 2 to 6 becomes 0 to 4; the comma at 2 is
        // then inside it, and the search from 4 cuts at 5.
        if (hasSpan && open < delim) {
            // The delimiter is inside (or after the start of) a quoted span:
            // cut at the first delimiter after the span instead.
            delim = rest.find(delimiter, close);
            usedSpan = true;
            if (delim == std::string_view::npos) {
                break;
            }
        } else if (hasSpan) {
            open -= delim + 1;
            close -= delim + 1;
        }
        parts.emplace_back(rest.substr(0, delim));
        rest.remove_prefix(delim + 1);
        // The span just used went away with the removed front, so the next pair has to be looked
        // up afresh.
        if (usedSpan) {
            hasSpan = FindQuotedSpan(rest, quote, open, close);
        }
        delim = rest.find(delimiter);
    }
    if (!rest.empty() || keepEmptyLast) {
        parts.emplace_back(rest);
    }
}

void JoinWithCommas(const std::vector<std::string>& parts, std::string& text)
{
    // SplitFields with ',' gives the same parts back, empty ones included, as long as no part
    // contains a comma.
    text.clear();
    for (const std::string& part : parts) {
        text += part;
        text += ',';
    }
}

int64_t Atoi64Text(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Gathered as a negative number: its range holds the most negative value.
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580 a digit 8 still fits and gives exactly INT64_MIN, while a 9
        // saturates.
        if (value < (INT64_MIN + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) {
        return negative ? INT64_MIN : INT64_MAX;
    }
    // The text 9223372036854775808 gathers to INT64_MIN, which has no positive counterpart to
    // negate to.
    if (!negative) {
        return value == INT64_MIN ? INT64_MAX : -value;
    }
    return value;
}

int AtoiText(std::string_view text)
{
    const int64_t value = Atoi64Text(text);
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

uint32_t AtouText(std::string_view text)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(Atoi64Text(text), 0, UINT32_MAX));
}

double AtofText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    text.remove_prefix(i);
    // from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    // from_chars reads the longest number at the start, whatever the locale.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return 0;
    }
    // from_chars also reads "inf" and "nan"; both give 0 here.
    return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

std::vector<std::string> SplitFields(std::string_view text, char sep)
{
    std::vector<std::string> fields = SplitFieldsKeepTrailing(text, sep);
    // Only one empty field goes: "a,," gives "a" and "".
    if (!fields.empty() && fields.back().empty()) {
        fields.pop_back();
    }
    return fields;
}

std::vector<std::string> SplitFieldsKeepTrailing(std::string_view text, char sep)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return fields;
}

} // namespace tw
