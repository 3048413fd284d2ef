#include "watchlist/engine/CellText.h"

#include "client_framework/marketdata/QuoteTexts.h"

#include <algorithm>

#include <fmt/format.h>

namespace tw::watchlist {

namespace {

// Up arrow, down arrow and bullet: what the trend column shows for a tick
// sign, kept in one place for the grid and the copies made from it.
constexpr const char* kUpArrow = "\xE2\x86\x91";
constexpr const char* kDownArrow = "\xE2\x86\x93";
constexpr const char* kBullet = "\xE2\x80\xA2";

template <class Record>
std::string CellText(const Record& record, const ColumnTableEntry<Record>& entry, int displayCode,
                     const CellFormat& format, int& state, const PriceFormatter& formatPrice)
{
    if (entry.value == nullptr) {
        return {};
    }
    const ColumnValue v = entry.value(record);
    const int precision = std::clamp(format.precision, 0, 9);
    switch (entry.kind) {
    case kKindDate:
        return v.code == kNoValue ? std::string() : v.date.Format(entry.format);
    case kKindRatio:
        return v.code == kNoValue ? std::string() : FormatPattern(entry.format, v, entry.kind, precision);
    case kKindText: {
        state = v.code;
        const std::string text = FormatPattern(entry.format, v, entry.kind, precision);
        return format.trendColumn ? TrendArrows(text) : text;
    }
    case kKindPrice: {
        state = v.code;
        if (v.code == kNoValue) {
            return {};
        }
        const std::string pattern = FormatPattern(entry.format, v, entry.kind, precision);
        const int code = format.useExchangeFormatting ? displayCode : precision != 0 ? precision + 10 : 0;
        std::string text = formatPrice ? formatPrice(v.d, code) : FormatPattern("%0.*lf", v, kKindPrice, precision);
        if (!pattern.empty() && pattern.back() == '%') {
            text += '%';
        }
        if (v.d != 0.0 && !pattern.empty() && pattern.front() == '+') {
            text.insert(0, "+");
        }
        return text;
    }
    case kKindInt:
    case kKindUnsigned:
        state = v.code;
        return v.code == kNoValue ? std::string() : FormatPattern(entry.format, v, entry.kind, precision);
    case kKindMeasure: {
        state = v.code;
        if (v.code == kNoValue) {
            return {};
        }
        std::string text = FormatPattern(entry.format, v, entry.kind, precision);
        if (v.d == 0.0 && !text.empty() && (text.front() == '+' || text.front() == '-')) {
            text.erase(0, 1);
        }
        return text;
    }
    case kKindFixed4:
        return v.code == kNoValue ? std::string() : FormatPattern(entry.format, v, entry.kind, precision);
    case kKindEmpty:
        return FormatPattern(entry.format, v, kKindInt, precision);
    default:
        return {};
    }
}

} // namespace

std::string TrendArrows(std::string_view signs)
{
    std::string text;
    for (const char c : signs) {
        text += c == '+' ? kUpArrow : c == '-' ? kDownArrow : c == '.' ? kBullet : std::string(1, c);
    }
    return text;
}

std::string FormatPattern(std::string_view pattern, const ColumnValue& value, int kind, int precision)
{
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            text += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        bool plus = false;
        bool left = false;
        bool zero = false;
        size_t j = i + 1;
        for (; j < pattern.size() && (pattern[j] == '+' || pattern[j] == '-' || pattern[j] == '0' || pattern[j] == ' ');
             ++j) {
            plus |= pattern[j] == '+';
            left |= pattern[j] == '-';
            zero |= pattern[j] == '0';
        }
        int width = 0;
        for (; j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9' && width < 100; ++j) {
            width = width * 10 + (pattern[j] - '0');
        }
        int places = -1;
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            if (j < pattern.size() && pattern[j] == '*') {
                places = precision;
                ++j;
            } else {
                places = 0;
                for (; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && places < 100; ++j) {
                    places = places * 10 + (pattern[j] - '0');
                }
            }
        }
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'h')) {
            ++j;
        }
        if (j >= pattern.size()) {
            break;
        }
        std::string spec = "{:";
        if (width > 0) {
            spec += left ? "<" : ">";
        }
        if (plus) {
            spec += '+';
        }
        if (zero && width > 0 && !left) {
            spec += '0';
        }
        if (width > 0) {
            spec += std::to_string(width);
        }
        const char conversion = pattern[j];
        if (conversion == 'f' || conversion == 'F') {
            spec += '.' + std::to_string(places < 0 ? 6 : places) + "f}";
            text += fmt::format(fmt::runtime(spec), value.d);
        } else if (conversion == 'd' || conversion == 'i') {
            text += fmt::format(fmt::runtime(spec + "}"), kind == kKindUnsigned ? static_cast<long long>(value.u)
                                                                                : static_cast<long long>(value.i));
        } else if (conversion == 'u') {
            text += fmt::format(fmt::runtime(spec + "}"),
                                kind == kKindUnsigned ? value.u : static_cast<std::uint32_t>(value.i));
        } else if (conversion == 's') {
            text += value.text != nullptr ? *value.text : std::string();
        }
        i = j;
    }
    return text;
}

std::string GetQuoteCellText(const sQuoteData& quote, int entry, const CellFormat& format, int& state,
                             const PriceFormatter& formatPrice)
{
    if (entry < 0 || entry >= kQuoteColumnCount) {
        return {};
    }
    if (entry == 0 && (quote.notFound.value == "Not Found" || quote.regionalExtra.value == "Not Found")) {
        return "Not Found";
    }
    const ColumnTableEntry<sQuoteData>& column = QuoteColumnTable[entry];
    if (column.kind == kKindMessage) {
        return marketdata::MessageContentsWords(quote.MessageContents.value);
    }
    if (column.kind == kKindAggressor) {
        const int side = quote.MostRecentTradeAggressor.value;
        return side == 1 ? "BUY" : side == 2 ? "SELL" : "";
    }
    return CellText(quote, column, quote.FractionDisplayCode.value, format, state, formatPrice);
}

std::string GetFundamentalCellText(const sFundamentalData& fundamentals, int entry, const CellFormat& format,
                                   int& state, const PriceFormatter& formatPrice)
{
    if (entry < 0 || entry >= kFundamentalColumnCount) {
        return {};
    }
    CellFormat plain = format;
    plain.trendColumn = false;
    return CellText(fundamentals, FundamentalColumnTable[entry], fundamentals.FormatCode.value, plain, state,
                    formatPrice);
}

} // namespace tw::watchlist
