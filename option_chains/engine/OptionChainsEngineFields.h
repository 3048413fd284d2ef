// The field positions, tick marks, colours and small text helpers the option
// chains engine's sources share (OptionChainsEngine.cpp, OptionChainsPanes.cpp,
// ChainUnderlyingPane.cpp).
// Internal to the engine: include it from those sources only.
#pragma once

#include "client_framework/marketdata/OleDate.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tw {

namespace {

// Field positions of the level 1 lines the frame selects.
enum UpdateField : size_t {
    kLast = 3,
    kChange = 4,
    kTotalVolume = 5,
    kLastSize = 6,
    kHigh = 7,
    kLow = 8,
    kBid = 9,
    kAsk = 10,
    kBidSize = 11,
    kAskSize = 12,
    kLastTime = 13,
    kOpenInterest = 14,
    kOpen = 15,
    kClose = 16,
    kSettle = 17,
    kLastDate = 18,
    kDisplayCode = 19,
    kDaysToExpiration = 21,
    kPrevDayVolume = 22,
    kTick = 23,
    kMessageContents = 24,
};
enum FundamentalField : size_t {
    kHistoricalVolatility = 33,
    kExpirationDate = 43,
    kStrike = 44,
    kPremiumMultiplier = 47,
    kMultipleDeliverable = 48,
    kOptionKind = 57,
};
// The fields a line must have before any of it is applied.
constexpr size_t kUnderlyingUpdateFields = kMessageContents + 1;
constexpr size_t kUnderlyingFundamentalFields = kHistoricalVolatility + 1;
constexpr size_t kOptionUpdateFields = kPrevDayVolume + 1;
constexpr size_t kOptionFundamentalFields = kOptionKind + 1;

// The tick marks of the level 1 pane's trend, newest first.
constexpr size_t kTickTrendMarks = 10;
constexpr const char* kTickUp = "\u2191";
constexpr const char* kTickDown = "\u2193";
constexpr const char* kTickSame = "\u2022";
constexpr uint32_t kGreen = 32768;
constexpr uint32_t kRed = 255;
constexpr uint32_t kBlack = 0;

// value with `decimals` decimals, written over text (its buffer reused).
inline void FormatFixedInto(std::string& text, double value, int decimals)
{
    char buffer[400]; // room for the largest double with six decimals
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    text.assign(buffer, static_cast<size_t>(end - buffer));
}

// A greek's text: four decimals, "NA" when it could not be computed.
// Four decimals; a value that rounds to zero shows no sign ("-0.0000" would
// read as a small loss that is not there).
inline void Format4Into(std::string& text, double value)
{
    if (std::isnan(value)) {
        text.assign("NA");
        return;
    }
    FormatFixedInto(text, value, 4);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
}

inline bool IsDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "MM/DD/YYYY" or "MM/DD/YY" as a date at midnight; invalid for anything else.
inline marketdata::OleDate ParseExpiration(const std::string& text)
{
    const std::string_view view(text);
    if ((text.size() != 10 && text.size() != 8) || text[2] != '/' || text[5] != '/' || !IsDigits(view.substr(0, 2)) ||
        !IsDigits(view.substr(3, 2)) || !IsDigits(view.substr(6))) {
        return marketdata::OleDate::FromParts(0, 0, 0);
    }
    int year = std::atoi(text.substr(6).c_str());
    if (text.size() == 8) {
        year += year >= 90 ? 1900 : 2000;
    }
    return marketdata::OleDate::FromParts(year, std::atoi(text.substr(0, 2).c_str()),
                                          std::atoi(text.substr(3, 2).c_str()));
}

inline bool ReadNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin && std::isfinite(value);
}

// Characters (not bytes) of a UTF-8 text, cut to at most count.
inline std::string FirstChars(const std::string& text, size_t count)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

} // namespace

} // namespace tw
