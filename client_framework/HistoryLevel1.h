// The Level1 lines a history program (chart, time and sales) reads: the 24
// update fields it selects, by position in every 'Q' and 'P' line, and the
// tests both programs apply before a live line may extend a history - the
// loaded symbol, the request's time of day and its date-time range - and
// the price display code an 'F' line sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// Positions in a 'Q' or 'P' line; field 0 is the message type.
enum HistoryLevel1Field : size_t {
    kL1Symbol = 1,
    kL1TotalVolume = 2,
    kL1TradeSize = 3,
    kL1High = 4,
    kL1Low = 5,
    kL1Bid = 6,
    kL1Ask = 7,
    kL1BidSize = 8,
    kL1AskSize = 9,
    kL1TradeTime = 10,
    kL1OpenInterest = 11,
    kL1Open = 12,
    kL1Close = 13,
    kL1TradeDate = 14,
    kL1TradePrice = 15,
    kL1FractionCode = 16,
    kL1TickId = 17,
    kL1TradeMarket = 18,
    kL1BidMarket = 19,
    kL1AskMarket = 20,
    kL1MessageContents = 21,
    kL1TradeConditions = 22,
    kL1Aggressor = 23,
    kL1DayCode = 24,
    kL1UpdateFields = 25,
};

// The field names joined by "," for "S,SELECT UPDATE FIELDS,".
const std::string& HistoryUpdateFieldList();

// Whether a line's symbol is the loaded one (letter case ignored).
bool IsLoadedHistorySymbol(std::string_view symbol, const std::string& loaded);
// A trade time "HH:MM:SS..." as the number HHMMSS; -1 when it is not one.
int TradeTimeOfDay(std::string_view time);
// The request's time-of-day filter, both ends included; an end of -1
// takes every line, an unreadable time none.
bool InTimeOfDayFilter(std::string_view time, int begin, int end);
// The request's date-time range (YYYYMMDD and HHMMSS ends, both
// included) for a trade date "MM/DD/YYYY" and time; an end date of -1
// takes every line, an unreadable date or time none.
bool InDateTimeRange(std::string_view date, std::string_view time, int beginDate, int beginTime, int endDate,
                     int endTime);
// The display code an 'F' line of fieldCount fields sets: the exchange's
// code (field 30) in exchange format, else from the decimals (field 31:
// 0 whole numbers, 1 to 9 codes 11 to 19). False (code untouched) when
// the line is too short or the decimals are not one digit.
// The display code of a reply's first price as written: 10 plus its
// decimals, kept within the decimal codes 11 to 19.
int DisplayCodeOfPrice(std::string_view price);
bool DisplayCodeOfFundamental(std::string_view formatCode, std::string_view decimals, size_t fieldCount,
                              bool exchangeFormat, int& code);

} // namespace tw
