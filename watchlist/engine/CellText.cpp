/*
 * Turns one field of a quote or fundamentals record into the text of a grid cell, driven by column
 * tables. A table entry gives a function that reads the value, a kind and a printf-style pattern;
 * CellText picks the steps by kind. Patterns are parsed into pieces once per table, then Format or
 * PatternEnds walks the pieces for each cell. The state argument is written only for some kinds,
 * so the caller must set it beforehand. GetQuoteCellState and GetFundamentalCellState give the
 * state without building the text, and must agree with CellText.
 */
#include "watchlist/engine/CellText.h"

#include "client_framework/marketdata/QuoteTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tw::watchlist {

namespace {

// Up arrow, down arrow and bullet: what the trend column shows for a tick
// sign, kept in one place for the grid and the copies made from it.
constexpr const char* kUpArrow = "\xE2\x86\x91";
constexpr const char* kDownArrow = "\xE2\x86\x93";
constexpr const char* kBullet = "\xE2\x80\xA2";

// One conversion of a printf-style pattern and the literal text before it.
// A pattern is parsed once into these pieces; a piece with no conversion
// (0) ends the pattern with its literal text.
struct PatternPiece {
    std::string literal;
    char conversion = 0; // f F d i u s, another letter for an unknown one (writes nothing)
    bool plus = false;
    bool left = false;
    bool zero = false;
    int width = 0;
    int places = -1; // -1 none given, -2 "*" (the cell's precision)
};

struct ParsedPattern {
    std::vector<PatternPiece> pieces;
    // Every conversion a number without a width: the text's first and last
    // character follow from the pattern and the value's sign alone.
    bool plain = true;
};

// "%+.*f%%" becomes two pieces: conversion f with plus set and places -2, then the literal "%"
// with conversion 0. A "%%" is folded into the literal and never starts a conversion.
ParsedPattern ParsePattern(std::string_view pattern)
{
    ParsedPattern parsed;
    PatternPiece piece;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            piece.literal += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            piece.literal += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        for (; j < pattern.size() && (pattern[j] == '+' || pattern[j] == '-' || pattern[j] == '0' || pattern[j] == ' ');
             ++j) {
            piece.plus |= pattern[j] == '+';
            piece.left |= pattern[j] == '-';
            piece.zero |= pattern[j] == '0';
        }
        for (; j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9' && piece.width < 100; ++j) {
            piece.width = piece.width * 10 + (pattern[j] - '0');
        }
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            if (j < pattern.size() && pattern[j] == '*') {
                piece.places = -2;
                ++j;
            } else {
                // A "." without digits means no decimals, as in printf, unlike a missing ".",
                // which leaves -1.
                piece.places = 0;
                for (; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && piece.places < 100; ++j) {
                    piece.places = piece.places * 10 + (pattern[j] - '0');
                }
            }
        }
        // Length letters carry no information here: the kind passed to Format decides how the
        // value is read.
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'h')) {
            ++j;
        }
        if (j >= pattern.size()) {
            // A conversion cut off by the end of the pattern: the text stops there.
            piece = PatternPiece{std::move(piece.literal)};
            break;
        }
        piece.conversion = pattern[j];
        const bool number = std::strchr("fFdiu", piece.conversion) != nullptr;
        // Text, unknown letters, widths and a signed "u" rule out the shortcut in PatternEnds,
        // because their first or last character cannot be told without formatting.
        parsed.plain = parsed.plain && number && piece.width == 0 && !(piece.plus && piece.conversion == 'u');
        parsed.pieces.push_back(std::move(piece));
        piece = PatternPiece{};
        // Resumes at the conversion letter; the loop's own step then moves past it.
        i = j;
    }
    // The closing piece is added even when empty, so pieces always has an element and PatternEnds
    // may call front() and back().
    parsed.pieces.push_back(std::move(piece));
    return parsed;
}

// The parsed pattern of each entry of a column table, made once.
template <class Record, size_t Count>
const ParsedPattern& PatternOf(const ColumnTableEntry<Record> (&table)[Count], const ColumnTableEntry<Record>& entry)
{
    // The static belongs to one Record and Count pair, not to one table: a second table with the
    // same pair would get the first one's patterns.
    static const std::vector<ParsedPattern> parsed = [&table] {
        std::vector<ParsedPattern> all;
        all.reserve(Count);
        for (const ColumnTableEntry<Record>& e : table) {
            all.push_back(ParsePattern(e.format));
        }
        return all;
    }();
    // The index is a pointer difference, so entry must be an element of table itself, not a copy.
    return parsed[static_cast<size_t>(&entry - table)];
}

// A real in fixed notation with places decimals, as "{:.Nf}" writes it.
void AppendFixed(std::string& text, double value, int places, bool plus)
{
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    // The buffer holds the largest double (309 digits before the point) with the at most 9
    // decimals of a cell. A pattern can ask for up to 999 places, which may not fit; fmt then
    // writes the number.
    if (error != std::errc()) {
        text += plus ? fmt::format("{:+.{}f}", value, places) : fmt::format("{:.{}f}", value, places);
        return;
    }
    // signbit rather than a comparison with 0: -0.0 already comes with its "-", and value >= 0
    // would make it "+-0.00".
    if (plus && !std::signbit(value)) {
        text += '+';
    }
    text.append(buffer, end);
}

template <class Integer>
void AppendInteger(std::string& text, Integer value, bool plus)
{
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error; // 24 characters hold every 64-bit integer
    if (plus && value >= 0) {
        text += '+';
    }
    text.append(buffer, end);
}

// A conversion with a width, or another unusual form: through fmt with the
// pattern's flags turned into fmt's format options.
void AppendThroughFmt(std::string& text, const PatternPiece& piece, const ColumnValue& value, int kind, int places)
{
    // The parts follow the order fmt demands: alignment, sign, width, places. Width 8 with plus
    // and 2 places gives "{:>+8.2f}", which writes 3.14159 as "+3.14" behind three blanks.
    std::string spec = "{:";
    if (piece.width > 0) {
        spec += piece.left ? "<" : ">";
    }
    if (piece.plus) {
        spec += '+';
    }
    if (piece.zero && piece.width > 0 && !piece.left) {
        spec += '0';
    }
    if (piece.width > 0) {
        spec += std::to_string(piece.width);
    }
    const char conversion = piece.conversion;
    if (conversion == 'f' || conversion == 'F') {
        spec += '.' + std::to_string(places) + "f}";
        text += fmt::format(fmt::runtime(spec), value.d);
    } else if (conversion == 'd' || conversion == 'i') {
        text += fmt::format(fmt::runtime(spec + "}"), kind == kKindUnsigned ? static_cast<long long>(value.u)
                                                                            : static_cast<long long>(value.i));
    } else if (conversion == 'u') {
        // A signed value under "u" wraps as in printf: -1 is written as 4294967295.
        text += fmt::format(fmt::runtime(spec + "}"),
                            kind == kKindUnsigned ? value.u : static_cast<std::uint32_t>(value.i));
    }
}

void AppendPiece(std::string& text, const PatternPiece& piece, const ColumnValue& value, int kind, int precision)
{
    text += piece.literal;
    const char conversion = piece.conversion;
    if (conversion == 0) {
        return;
    }
    if (conversion == 's') {
        // A null text leaves just the literal. Width and places have no effect on "s".
        if (value.text != nullptr) {
            text += *value.text;
        }
        return;
    }
    // "*" takes the cell's precision, and a pattern without places gets 6 decimals, the printf
    // default.
    const int places = piece.places == -2 ? precision : piece.places < 0 ? 6 : piece.places;
    if (piece.width > 0 || (piece.plus && conversion == 'u')) {
        AppendThroughFmt(text, piece, value, kind, places);
    } else if (conversion == 'f' || conversion == 'F') {
        AppendFixed(text, value.d, places, piece.plus);
    } else if (conversion == 'd' || conversion == 'i') {
        AppendInteger(text, kind == kKindUnsigned ? static_cast<long long>(value.u) : static_cast<long long>(value.i),
                      piece.plus);
    } else if (conversion == 'u') {
        AppendInteger(text, kind == kKindUnsigned ? value.u : static_cast<std::uint32_t>(value.i), false);
    }
}

std::string Format(const ParsedPattern& pattern, const ColumnValue& value, int kind, int precision)
{
    std::string text;
    // Unlike printf there is no argument list: the same value feeds each conversion of the
    // pattern.
    for (const PatternPiece& piece : pattern.pieces) {
        AppendPiece(text, piece, value, kind, precision);
    }
    return text;
}

// The first and last character the pattern would write for a real value
// (0 for none), without writing it: a price cell takes only its sign and
// its "%" from the pattern.
std::pair<char, char> PatternEnds(const ParsedPattern& pattern, const ColumnValue& value, int precision)
{
    if (!pattern.plain) {
        const std::string text = Format(pattern, value, kKindPrice, precision);
        return {text.empty() ? '\0' : text.front(), text.empty() ? '\0' : text.back()};
    }
    // A plain pattern: literal pieces and numbers, a number's first
    // character being its sign (or a digit, "n" or "i"), its last a digit
    // or a letter.
    const PatternPiece& first = pattern.pieces.front();
    char front = '\0';
    if (!first.literal.empty()) {
        front = first.literal.front();
    } else if (first.conversion != 0) {
        const bool negative = first.conversion == 'f' || first.conversion == 'F' ? std::signbit(value.d) : value.i < 0;
        // '0' stands for any digit, since the caller tests only for '+' in front and '%' at the
        // back. "%+.*f%%" gives '+' and '%' for 1.5, but '-' and '%' for -1.5.
        front = negative ? '-' : first.plus ? '+' : '0';
    }
    const PatternPiece& last = pattern.pieces.back();
    // An empty closing literal after another piece means the text ends in a number; with no other
    // piece the pattern is empty.
    const char back = !last.literal.empty() ? last.literal.back() : pattern.pieces.size() > 1 ? '0' : '\0';
    return {front, back};
}

template <class Record, size_t Count>
std::string CellText(const Record& record, const ColumnTableEntry<Record> (&table)[Count],
                     const ColumnTableEntry<Record>& entry, int displayCode, const CellFormat& format, int& state,
                     const PriceFormatter& formatPrice)
{
    if (entry.value == nullptr) {
        return {};
    }
    const ColumnValue v = entry.value(record);
    // Bounds the decimals and also the price code derived below, which is precision + 10.
    const int precision = std::clamp(format.precision, 0, 9);
    const ParsedPattern& pattern = PatternOf(table, entry);
    switch (entry.kind) {
    case kKindDate:
        // The date formats itself from the raw pattern; the parsed one is not used for this kind.
        return v.code == kNoValue ? std::string() : v.date.Format(entry.format);
    case kKindRatio:
        return v.code == kNoValue ? std::string() : Format(pattern, v, entry.kind, precision);
    case kKindText: {
        state = v.code;
        std::string text = Format(pattern, v, entry.kind, precision);
        // The signs are replaced after formatting, so a "+", "-" or "." from the pattern's literal
        // text turns into a symbol too.
        return format.trendColumn ? TrendArrows(text) : text;
    }
    case kKindPrice: {
        // Set before the no-value test, so an empty cell still reports its code.
        state = v.code;
        if (v.code == kNoValue) {
            return {};
        }
        const auto [front, back] = PatternEnds(pattern, v, precision);
        // Without exchange formatting, precision 2 gives code 12 and precision 0 gives code 0.
        const int code = format.useExchangeFormatting ? displayCode : precision != 0 ? precision + 10 : 0;
        std::string text;
        if (formatPrice) {
            text = formatPrice(v.d, code);
        } else {
            AppendFixed(text, v.d, precision, false);
        }
        if (back == '%') {
            text += '%';
        }
        // The number comes from the formatter or AppendFixed without a "+", so it is added here,
        // and not for zero. With "%+.*f%%", precision 2 and no formatter, 1.5 becomes "1.50",
        // "1.50%", then "+1.50%", while 0 stays "0.00%".
        if (v.d != 0.0 && front == '+') {
            text.insert(0, "+");
        }
        return text;
    }
    case kKindInt:
    case kKindUnsigned:
        state = v.code;
        return v.code == kNoValue ? std::string() : Format(pattern, v, entry.kind, precision);
    case kKindMeasure: {
        state = v.code;
        if (v.code == kNoValue) {
            return {};
        }
        std::string text = Format(pattern, v, entry.kind, precision);
        // An exact zero loses its sign, "+0.00" becoming "0.00", and -0.0 counts as zero. A small
        // value that merely rounds to zero keeps it.
        if (v.d == 0.0 && !text.empty() && (text.front() == '+' || text.front() == '-')) {
            text.erase(0, 1);
        }
        return text;
    }
    case kKindFixed4:
        return v.code == kNoValue ? std::string() : Format(pattern, v, entry.kind, precision);
    case kKindEmpty:
        // No test for a missing value here: the pattern is written in any case, with its numbers
        // read as signed integers.
        return Format(pattern, v, kKindInt, precision);
    default:
        return {};
    }
}

// The state CellText leaves: the change code of the kinds coloured by it,
// else the plain one.
template <class Record>
int CellState(const Record& record, const ColumnTableEntry<Record>& entry)
{
    if (entry.value == nullptr) {
        return kSame;
    }
    // A kind that sets state in CellText must be listed here too, or text and colour would
    // disagree. Message and aggressor columns, which never reach CellText, fall to the default.
    switch (entry.kind) {
    case kKindText:
    case kKindPrice:
    case kKindInt:
    case kKindUnsigned:
    case kKindMeasure:
        return entry.value(record).code;
    default:
        return kSame;
    }
}

} // namespace

std::string TrendArrows(std::string_view signs)
{
    std::string text;
    for (const char c : signs) {
        // Other characters are copied byte by byte, which keeps multi-byte UTF-8 text whole.
        text += c == '+' ? kUpArrow : c == '-' ? kDownArrow : c == '.' ? kBullet : std::string(1, c);
    }
    return text;
}

std::string FormatPattern(std::string_view pattern, const ColumnValue& value, int kind, int precision)
{
    // Parses the pattern on each call, while table columns reuse theirs through PatternOf.
    return Format(ParsePattern(pattern), value, kind, precision);
}

std::string GetQuoteCellText(const sQuoteData& quote, int entry, const CellFormat& format, int& state,
                             const PriceFormatter& formatPrice)
{
    if (entry < 0 || entry >= kQuoteColumnCount) {
        return {};
    }
    // Either field is enough to replace the text of entry 0. State keeps the caller's value, and
    // GetQuoteCellState makes the same test first.
    if (entry == 0 && (quote.notFound.value == "Not Found" || quote.regionalExtra.value == "Not Found")) {
        return "Not Found";
    }
    const ColumnTableEntry<sQuoteData>& column = QuoteColumnTable[entry];
    // Message and aggressor columns are answered before CellText, which has no case for them and
    // would return an empty text.
    if (column.kind == kKindMessage) {
        return marketdata::MessageContentsWords(quote.MessageContents.value);
    }
    if (column.kind == kKindAggressor) {
        const int side = quote.MostRecentTradeAggressor.value;
        return side == 1 ? "BUY" : side == 2 ? "SELL" : "";
    }
    return CellText(quote, QuoteColumnTable, column, quote.FractionDisplayCode.value, format, state, formatPrice);
}

int GetQuoteCellState(const sQuoteData& quote, int entry)
{
    if (entry < 0 || entry >= kQuoteColumnCount) {
        return kSame;
    }
    if (entry == 0 && (quote.notFound.value == "Not Found" || quote.regionalExtra.value == "Not Found")) {
        return kSame;
    }
    return CellState(quote, QuoteColumnTable[entry]);
}

int GetFundamentalCellState(const sFundamentalData& fundamentals, int entry)
{
    return entry < 0 || entry >= kFundamentalColumnCount ? kSame
                                                         : CellState(fundamentals, FundamentalColumnTable[entry]);
}

std::string GetFundamentalCellText(const sFundamentalData& fundamentals, int entry, const CellFormat& format,
                                   int& state, const PriceFormatter& formatPrice)
{
    if (entry < 0 || entry >= kFundamentalColumnCount) {
        return {};
    }
    CellFormat plain = format;
    // Switched off on a copy, so that a "+", "-" or "." in a fundamentals text stays as it is.
    plain.trendColumn = false;
    return CellText(fundamentals, FundamentalColumnTable, FundamentalColumnTable[entry], fundamentals.FormatCode.value, plain, state,
                    formatPrice);
}

} // namespace tw::watchlist
