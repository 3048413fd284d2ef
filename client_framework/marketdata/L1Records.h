// The level 1 records: one quote and one fundamentals record per symbol, one
// regional quote per market center row, one entry per kept trade. Every
// value carries a change code that tells the grid how it moved:
//   0 no value yet, 1 lower than before, 2 unchanged / first / not compared,
//   3 higher than before.
// Records are plain values: copies are independent, a default-constructed
// record is blank (numbers 0, texts empty, dates the empty date, codes 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client_framework/marketdata/OleDate.h"

namespace tw::marketdata {

// Opaque handle of a window registered on a symbol; the store never looks
// behind it.
using WindowHandle = std::uintptr_t;

enum ChangeCode : std::int32_t { kNoValue = 0, kLower = 1, kSame = 2, kHigher = 3 };

struct IntValue {
    std::int32_t value = 0;
    std::int32_t code = kNoValue;
};
struct UIntValue {
    std::uint32_t value = 0;
    std::int32_t code = kNoValue;
};
struct PriceValue {
    double value = 0.0;
    std::int32_t code = kNoValue;
};
struct TextValue {
    std::string value;
    std::int32_t code = kNoValue;
};
struct DateValue {
    OleDate value = OleDate::Empty();
    std::int32_t code = kNoValue;
};
struct TimeValue {
    OleDate value = OleDate::Empty();
    std::int32_t code = kNoValue;
    char qualifier = 0;
};
struct SplitValue {
    double ratio = 0.0;
    OleDate date = OleDate::Empty();
    std::int32_t code = kNoValue;
};
// An id with the name the reference tables give it (market centers, listed
// markets, security types and subtypes).
struct NamedIdValue {
    IntValue id;
    TextValue name;
};
// "Available Regions": the market ids as sent ("7-11") and their short names ("A-B").
struct RegionsValue {
    TextValue ids;
    TextValue names;
};

struct sQuoteData {
    IntValue AverageMaturity, NetAssetValue;
    UIntValue TotalVolume;
    IntValue BidSize, AskSize, OpenInterest, Delay;
    PriceValue SevenDayYield, ExtendedTradingChange, ExtendedTradingDifference;
    std::int32_t tickDirection = 0; // the last non-zero change code of Tick
    PriceValue Change, PercentChange, High, Low, Bid, Ask, Range, Open, Close, Spread, Settle;
    TextValue Tick;
    TextValue Symbol;
    IntValue ExchangeID;
    TextValue regionalExtra; // only in the copies made for regional rows
    TextValue notFound;      // "Not Found" once a trade field said so
    TextValue RestrictedCode;
    PriceValue PriceEarningsRatio, PercentOffAverageVolume, BidChange, AskChange, ChangeFromOpen;
    IntValue MarketOpen;
    PriceValue Volatility;
    UIntValue MarketCapitalization;
    IntValue FractionDisplayCode, DecimalPrecision, DaysToExpiration;
    UIntValue PreviousDayVolume;
    PriceValue OpenRange1, CloseRange1, OpenRange2, CloseRange2;
    IntValue NumberOfTradesToday;
    TextValue BidTime, AskTime;
    PriceValue VWAP;
    UIntValue TickID;
    TextValue FinancialStatusIndicator;
    DateValue SettlementDate;
    NamedIdValue tradeMarketCenter; // no table fills it; kept blank
    NamedIdValue BidMarketCenter, AskMarketCenter;
    RegionsValue AvailableRegions;
    TextValue MessageContents;
    PriceValue MostRecentTrade;
    IntValue MostRecentTradeSize;
    TextValue MostRecentTradeTime, MostRecentTradeMarketCenter;
    DateValue MostRecentTradeDate;
    TextValue MostRecentTradeConditions;
    PriceValue ExtendedTrade;
    IntValue ExtendedTradeSize;
    TextValue ExtendedTradeTime, ExtendedTradeMarketCenter;
    DateValue ExtendedTradeDate;
    PriceValue Last;
    IntValue LastSize;
    TextValue LastTime, LastMarketCenter;
    DateValue LastDate;
    IntValue MostRecentTradeAggressor;
};

struct sFundamentalData {
    IntValue LongTermDebt, CommonSharesOutstanding, AverageVolume;
    PriceValue FiftyTwoWeekHigh, FiftyTwoWeekLow, CalendarYearHigh, CalendarYearLow, DividendYield,
        DividendAmount, DividendRate, CurrentYearEPS, NextYearEPS, FiveYearGrowthPercentage,
        PercentHeldByInstitutions, Beta, CurrentAssets, CurrentLiabilities, PE;
    IntValue ExchangeID;
    TextValue Symbol, FiscalYearEnd, CompanyName, RootOptionSymbol, Leaps;
    SplitValue SplitFactor1, SplitFactor2;
    DateValue PayDate, ExDividendDate, BalanceSheetDate;
    IntValue FormatCode, Precision, SIC;
    PriceValue HistoricalVolatility;
    NamedIdValue SecurityType; // name: the security type's description
    NamedIdValue ListedMarket; // name: the listed market's short name
    DateValue FiftyTwoWeekHighDate, FiftyTwoWeekLowDate, CalendarYearHighDate, CalendarYearLowDate;
    IntValue NAICS;
    PriceValue YearEndClose;
    DateValue MaturityDate;
    PriceValue CouponRate;
    DateValue ExpirationDate;
    PriceValue StrikePrice;
    TextValue ExchangeRoot;
    PriceValue OptionPremiumMultiplier;
    IntValue OptionMultipleDeliverable;
    NamedIdValue SecuritySubType;
    TextValue SessionOpenTime, SessionCloseTime, ContractSize, ContractMonths, BaseCurrency, FIGI,
        FirstDeliveryDate, MinimumTickSize;
};

// The quote of one market center for one symbol, shown as a row of its own
// whose row symbol is the symbol, "--" and the market's short name.
struct sRegQuoteData {
    TextValue rowSymbol;
    TextValue regionalExtra;
    PriceValue Ask, Bid;
    IntValue AskSize, BidSize, FractionDisplayCode, DecimalPrecision;
    TimeValue AskTime, BidTime;
    IntValue MarketCenter;
    std::vector<WindowHandle> windows; // each handle at most once
};

// One kept trade (the market depth program's time and sales).
struct sTimeAndSalesRec {
    std::int32_t sequence = 0;
    std::string time; // at most 17 characters
    double price = 0.0;
    std::int32_t size = 0;
    double bid = 0.0;
    double ask = 0.0;
};

} // namespace tw::marketdata
