/*
 * Names the Level1 fields to select and decides whether a line may touch a loaded history, by
 * symbol, time of day and date-time range. Times become HHMMSS numbers, so request limits compare
 * as plain integers, and an unreadable time becomes -1, which fails an active filter. Two further
 * functions derive the price display code, from a written price or from fundamental fields.
 * Nothing is kept between calls.
 */
#include "client_framework/HistoryLevel1.h"

#include "client_framework/HistoryFields.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace tw {

const std::string& HistoryUpdateFieldList()
{
    // The order must match HistoryLevel1Field: the first name is field 1, as field 0 holds the
    // message type, and the last is field 24. Moving a name without its enum value would make
    // readers take the wrong field.
    static const std::string kList =
        "Symbol,Total Volume,Most Recent Trade Size,High,Low,Bid,Ask,Bid Size,Ask Size,Most Recent Trade Time,"
        "Open Interest,Open,Close,Most Recent Trade Date,Most Recent Trade,Fraction Display Code,TickID,"
        "Most Recent Trade Market Center,Bid Market Center,Ask Market Center,Message Contents,"
        "Most Recent Trade Conditions,Most Recent Trade Aggressor,Most Recent Trade Day Code";
    return kList;
}

bool IsLoadedHistorySymbol(std::string_view symbol, const std::string& loaded)
{
    // Sizes are compared first because std::equal takes loaded's length on trust.
    return symbol.size() == loaded.size() &&
           std::equal(symbol.begin(), symbol.end(), loaded.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

int TradeTimeOfDay(std::string_view time)
{
    const int seconds = time.size() >= 8 ? ParseTradeSeconds(time) : -1;
    // "09:30:05" is 34205 seconds and becomes 93005.
    return seconds < 0 ? -1 : seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
}

bool InTimeOfDayFilter(std::string_view time, int begin, int end)
{
    if (end == -1) {
        return true;
    }
    const int t = TradeTimeOfDay(time);
    // The window does not wrap past midnight: a begin later than end lets no time pass.
    return t >= 0 && t >= begin && t <= end;
}

bool InDateTimeRange(std::string_view date, std::string_view time, int beginDate, int beginTime, int endDate,
                     int endTime)
{
    if (endDate == -1) {
        return true;
    }
    const int t = TradeTimeOfDay(time);
    if (date.size() != 10 || t < 0) {
        return false;
    }
    const int year = DigitsAt(date, 6, 4);
    const int month = DigitsAt(date, 0, 2);
    const int day = DigitsAt(date, 3, 2);
    if (year < 0 || month < 0 || day < 0) {
        return false;
    }
    // Date and time form one number, so the range is one continuous span and the times matter only
    // on its first and last day. 03/15/2024 at 09:30:05 gives 20240315093005, which needs 64 bits.
    const int64_t stamp = (int64_t(year) * 10000 + month * 100 + day) * 1000000 + t;
    return stamp >= int64_t(beginDate) * 1000000 + beginTime && stamp <= int64_t(endDate) * 1000000 + endTime;
}

int DisplayCodeOfPrice(std::string_view price)
{
    const size_t point = price.find('.');
    const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(price.size() - point - 1);
    // "101.25" has two decimals and gives 12; "101" would give 10 and is raised to 11.
    return std::clamp(10 + decimals, 11, 19);
}

bool DisplayCodeOfFundamental(std::string_view formatCode, std::string_view decimals, size_t fieldCount,
                              bool exchangeFormat, int& code)
{
    constexpr size_t kFormatCodeField = 30;
    constexpr size_t kDecimalsField = 31;
    if (exchangeFormat) {
        if (fieldCount <= kFormatCodeField) {
            return false;
        }
        code = AtoiText(formatCode);
        return true;
    }
    // A count beyond one digit, or none, keeps the code (10 would show 256ths).
    const int digits = DigitsAt(decimals, 0, 1);
    if (fieldCount <= kDecimalsField || decimals.size() != 1 || digits < 0) {
        return false;
    }
    // A text of "2" gives 12, while "0" gives 0 rather than 10.
    code = digits == 0 ? 0 : 10 + digits;
    return true;
}

} // namespace tw
