/*
 * Maps a numeric column id to what a watchlist needs to show it: title, printf-style pattern,
 * value kind, a reader for the record value, and a description. Ids start at 1 and run through the
 * quote table, the fundamental table and the annotation names in that order, so a row's position
 * is its identity and the description list must keep the same order. A lookup turns the id into a
 * row, and the row's reader copies the value and its change code into a ColumnValue for the
 * formatter. The rows also hold address getters, from which the code works out which level 1
 * fields feed each quote column. The decimals for a column are kept apart, in a map searched by
 * title rather than by id.
 */
#include "watchlist/engine/ColumnCatalogue.h"

#include <cstddef>
#include <type_traits>

#include "client_framework/marketdata/FieldDecoder.h"

namespace tw::watchlist {

namespace {

// A record value with its change code, read the way its kind is shown.
template <class Field>
ColumnValue Of(const Field& f)
{
    // Just one value member is filled here, chosen at compile time by the field's type. The kind
    // in the table row has to name that same member, because the kind is what tells the formatter
    // where to look.
    ColumnValue v;
    if constexpr (std::is_same_v<Field, IntValue>) {
        v.i = f.value;
    } else if constexpr (std::is_same_v<Field, UIntValue>) {
        v.u = f.value;
    } else if constexpr (std::is_same_v<Field, PriceValue>) {
        v.d = f.value;
    } else if constexpr (std::is_same_v<Field, TextValue>) {
        // Text is passed as a pointer into the record, not as a copy, so the ColumnValue must not
        // outlive the record it was read from or be used after that text changes.
        v.text = &f.value;
    } else {
        // The condition depends on Field, so it is checked only for types that reach this last
        // branch. A field type without a branch of its own stops the build instead of being read
        // as a date.
        static_assert(std::is_same_v<Field, DateValue>);
        v.date = f.value;
    }
    v.code = f.code;
    return v;
}
// A SplitValue holds a ratio and a date under one change code, while a column shows one value.
// Each half therefore has its own reader, and both columns of a split report the same code.
ColumnValue RatioOf(const SplitValue& f)
{
    ColumnValue v;
    v.d = f.ratio;
    v.code = f.code;
    return v;
}
// The date half of the pair; the ratio is dropped here, and the code is the one RatioOf also
// passes on.
ColumnValue DateOf(const SplitValue& f)
{
    ColumnValue v;
    v.date = f.date;
    v.code = f.code;
    return v;
}

// Expands to the last two members of a quote row: a reader giving the value, and a getter giving
// the member's address inside the record. Both come from one expression so that they cannot name
// different members. The expression may be a nested path such as BidMarketCenter.name, whose
// address then lies inside the outer member; QuoteColumnFields relies on that.
#define QV(expr)                                                                                                 \
    [](const sQuoteData& q) { return Of(q.expr); }, [](const sQuoteData& q) -> const void* { return &q.expr; }
// The same pair for fundamental rows. The split rows do not use it, since Of has no branch for a
// SplitValue; they give only a reader and leave the address getter at its default.
#define FV(expr)                                                                                                 \
    [](const sFundamentalData& f) { return Of(f.expr); },                                                      \
        [](const sFundamentalData& f) -> const void* { return &f.expr; }

} // namespace

// Row n belongs to column id n + 1: "Symbol" is row 0 and id 1, "Trade Aggressor" is row 74 and id
// 75. Inserting, removing or moving a row renumbers the columns after it and parts them from their
// descriptions, so a new column should take an empty slot. Several titles may read one member, as
// "Last" and "LQT Price" do. In a pattern "*" is filled by the column's precision: under printf
// rules "%+0.*lf%%" with precision 2 turns 1.5 into "+1.50%".
const ColumnTableEntry<sQuoteData> QuoteColumnTable[kQuoteColumnCount] = {
    {"Symbol", "%s", 3, QV(Symbol)},
    {"Last", "%0.*lf", 4, QV(Last)},
    {"Tick Vol", "%d", 5, QV(LastSize)},
    {"T Time", "%s", 3, QV(LastTime)},
    {"Trade Time", "%s", 3, QV(LastTime)},
    {"Trade Date", "%m/%d/%y", 1, QV(LastDate)},
    {"Trade Market Center", "%s", 3, QV(LastMarketCenter)},
    {"LQT Price", "%0.*lf", 4, QV(Last)},
    {"LQT Size", "%d", 5, QV(LastSize)},
    {"LQT Time", "%s", 3, QV(LastTime)},
    {"LQT Market Center", "%s", 3, QV(LastMarketCenter)},
    {"LQT Date", "%m/%d/%y", 1, QV(LastDate)},
    {"ET Chg", "%+0.*lf", 4, QV(ExtendedTradingChange)},
    {"ET Diff", "%+0.*lf", 4, QV(ExtendedTradingDifference)},
    {"ET Last", "%0.*lf", 4, QV(ExtendedTrade)},
    {"ET Price", "%0.*lf", 4, QV(ExtendedTrade)},
    {"ET Size", "%d", 5, QV(ExtendedTradeSize)},
    {"ET Time", "%s", 3, QV(ExtendedTradeTime)},
    {"ET Market Center", "%s", 3, QV(ExtendedTradeMarketCenter)},
    {"ET Date", "%m/%d/%y", 1, QV(ExtendedTradeDate)},
    {"MRT Price", "%0.*lf", 4, QV(MostRecentTrade)},
    {"MRT Size", "%d", 5, QV(MostRecentTradeSize)},
    {"MRT Time", "%s", 3, QV(MostRecentTradeTime)},
    {"MRT Market Center", "%s", 3, QV(MostRecentTradeMarketCenter)},
    {"MRT Date", "%m/%d/%y", 1, QV(MostRecentTradeDate)},
    {"MRT Conditions", "%s", 3, QV(MostRecentTradeConditions)},
    {"Ask", "%0.*lf", 4, QV(Ask)},
    {"A Size", "%d", 5, QV(AskSize)},
    {"Bid", "%0.*lf", 4, QV(Bid)},
    {"B Size", "%d", 5, QV(BidSize)},
    {"Delay", "%d min", 5, QV(Delay)},
    {"Change", "%+0.*lf", 4, QV(Change)},
    {"Open", "%0.*lf", 4, QV(Open)},
    {"Close", "%0.*lf", 4, QV(Close)},
    {"High", "%0.*lf", 4, QV(High)},
    {"Low", "%0.*lf", 4, QV(Low)},
    {"Volume", "%u", 6, QV(TotalVolume)},
    {"% Chg", "%+0.*lf%%", 8, QV(PercentChange)},
    {"Tick Trend", "%s", 3, QV(Tick)},
    {"7day Yield", "%+0.*lf", 4, QV(SevenDayYield)},
    {"NAV", "%d", 5, QV(NetAssetValue)},
    {"Restricted", "%s", 3, QV(RestrictedCode)},
    {"Avg Mat", "%d", 5, QV(AverageMaturity)},
    {"Tot Assets", "%d", 5, QV(NetAssetValue)},
    {"Open Int", "%d", 5, QV(OpenInterest)},
    {"Range", "%0.*lf", 4, QV(Range)},
    {"Settle", "%0.*lf", 4, QV(Settle)},
    {"Spread", "%0.*lf", 4, QV(Spread)},
    {"Type", "%s", 9, QV(MessageContents)},
    {"% OffAvgVol", "%+0.*lf%%", 4, QV(PercentOffAverageVolume)},
    {"Bid Chg", "%0.*lf", 4, QV(BidChange)},
    {"Ask Chg", "%0.*lf", 4, QV(AskChange)},
    {"ChgFrmOpn", "%+0.*lf", 4, QV(ChangeFromOpen)},
    {"Volatility", "%0.*lf%%", 8, QV(Volatility)},
    {"Mkt Cap", "%u", 6, QV(MarketCapitalization)},
    {"Days to Exp", "%d", 5, QV(DaysToExpiration)},
    {"Prev Vol", "%u", 6, QV(PreviousDayVolume)},
    {"Open Range 1", "%0.*lf", 4, QV(OpenRange1)},
    {"Close Range 1", "%0.*lf", 4, QV(CloseRange1)},
    {"Open Range 2", "%0.*lf", 4, QV(OpenRange2)},
    {"Close Range 2", "%0.*lf", 4, QV(CloseRange2)},
    {"Trades Today", "%d", 5, QV(NumberOfTradesToday)},
    {"Bid Time", "%s", 3, QV(BidTime)},
    {"Ask Time", "%s", 3, QV(AskTime)},
    {"VWAP", "%0.*lf", 4, QV(VWAP)},
    {"Tick ID", "%u", 6, QV(TickID)},
    {"FSI", "%s", 3, QV(FinancialStatusIndicator)},
    {"Settlement Date", "%m/%d/%y", 1, QV(SettlementDate)},
    {"Trade Market Center Name", "%s", 3, QV(tradeMarketCenter.name)},
    {"Bid Market Center", "%d", 5, QV(BidMarketCenter.id)},
    {"Bid Market Center Name", "%s", 3, QV(BidMarketCenter.name)},
    {"Ask Market Center", "%d", 5, QV(AskMarketCenter.id)},
    {"Ask Market Center Name", "%s", 3, QV(AskMarketCenter.name)},
    {"Available Regions", "%s", 3, QV(AvailableRegions.ids)},
    {"Trade Aggressor", "%d", 10, QV(MostRecentTradeAggressor)},
    // Slots 75 to 90 are empty.
    {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr},
    {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr},
    {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr},
    {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr}, {"", "", 0, nullptr},
};

// Row n belongs to id kFirstFundamentalColumnId + n, so the order matters here as it does for
// quotes. "Div Amt" and "Div Rate" write their four decimals into the pattern; with no "*" there,
// a precision given to FormatPattern does not reach them. "Ex Div Date" is the one date pattern
// without a year.
const ColumnTableEntry<sFundamentalData> FundamentalColumnTable[kFundamentalColumnCount] = {
    {"Exchange", "%s", 3, FV(ListedMarket.name)},
    {"Name", "%s", 3, FV(CompanyName)},
    {"Option Symbols", "%s", 3, FV(RootOptionSymbol)},
    {"52wk High", "%0.*lf", 4, FV(FiftyTwoWeekHigh)},
    {"52wk Low", "%0.*lf", 4, FV(FiftyTwoWeekLow)},
    {"5yr Growth %", "%0.*lf%%", 8, FV(FiveYearGrowthPercentage)},
    {"Beta", "%0.*lf", 8, FV(Beta)},
    {"Cal High", "%0.*lf", 4, FV(CalendarYearHigh)},
    {"Cal Low", "%0.*lf", 4, FV(CalendarYearLow)},
    {"EPS", "%0.*lf", 8, FV(CurrentYearEPS)},
    {"Div Amt", "%0.4lf", 11, FV(DividendAmount)},
    {"Div Rate", "%0.4lf", 11, FV(DividendRate)},
    {"Div Yield", "%0.*lf%%", 8, FV(DividendYield)},
    {"Est EPS", "%0.*lf", 8, FV(NextYearEPS)},
    {"P/E", "%0.*lf", 8, FV(PE)},
    {"% Held", "%0.*lf%%", 8, FV(PercentHeldByInstitutions)},
    {"Avg Vol", "%d", 5, FV(AverageVolume)},
    {"Shares Out", "%d", 5, FV(CommonSharesOutstanding)},
    {"Assets", "%0.*lf", 8, FV(CurrentAssets)},
    {"Liabilities", "%0.*lf", 8, FV(CurrentLiabilities)},
    {"Fisc Yr End", "%s", 3, FV(FiscalYearEnd)},
    {"LT Debt", "%d", 5, FV(LongTermDebt)},
    {"Split1 Ratio", "%0.*lf", 2, [](const sFundamentalData& f) { return RatioOf(f.SplitFactor1); }},
    {"Split1 Date", "%m/%d/%y", 1, [](const sFundamentalData& f) { return DateOf(f.SplitFactor1); }},
    {"Split2 Ratio", "%0.*lf", 2, [](const sFundamentalData& f) { return RatioOf(f.SplitFactor2); }},
    {"Split2 Date", "%m/%d/%y", 1, [](const sFundamentalData& f) { return DateOf(f.SplitFactor2); }},
    {"Bal Date", "%m/%d/%y", 1, FV(BalanceSheetDate)},
    {"Ex Div Date", "%m/%d", 1, FV(ExDividendDate)},
    {"Div Pay Date", "%m/%d/%y", 1, FV(PayDate)},
    {"SIC", "%d", 5, FV(SIC)},
    {"Hist Vol", "%0.*lf", 4, FV(HistoricalVolatility)},
    {"52wk High Date", "%m/%d/%y", 1, FV(FiftyTwoWeekHighDate)},
    {"52wk Low Date", "%m/%d/%y", 1, FV(FiftyTwoWeekLowDate)},
    {"Cal High Date", "%m/%d/%y", 1, FV(CalendarYearHighDate)},
    {"Cal Low Date", "%m/%d/%y", 1, FV(CalendarYearLowDate)},
    {"Listed Market", "%d", 5, FV(ListedMarket.id)},
    {"Security Type", "%d", 5, FV(SecurityType.id)},
    {"Listed Market Name", "%s", 3, FV(ListedMarket.name)},
    {"Security Type Name", "%s", 3, FV(SecurityType.name)},
    {"NAICS", "%d", 5, FV(NAICS)},
    {"Year End Close", "%0.*lf", 4, FV(YearEndClose)},
    {"Maturity Date", "%m/%d/%y", 1, FV(MaturityDate)},
    {"Coupon Rate", "%0.*lf", 4, FV(CouponRate)},
    {"Expiration Date", "%m/%d/%y", 1, FV(ExpirationDate)},
    {"Strike Price", "%0.*lf", 2, FV(StrikePrice)},
    {"Exchange Root", "%s", 3, FV(ExchangeRoot)},
    {"Options Premium Multipliers", "%0.*lf", 2, FV(OptionPremiumMultiplier)},
    {"Options Multiple Deliverables", "%d", 5, FV(OptionMultipleDeliverable)},
    {"Session Open Time", "%s", 3, FV(SessionOpenTime)},
    {"Sesson Close Time", "%s", 3, FV(SessionCloseTime)},
    {"Base Currency", "%s", 3, FV(BaseCurrency)},
    {"Contract Size", "%s", 3, FV(ContractSize)},
    {"Contract Months", "%s", 3, FV(ContractMonths)},
    {"Minimum Tick Size", "%s", 3, FV(MinimumTickSize)},
    {"First Delivery Date", "%s", 3, FV(FirstDeliveryDate)},
    {"FIGI", "%s", 3, FV(FIGI)},
    {"Security SubType", "%d", 5, FV(SecuritySubType.id)},
    {"Security SubType Name", "%s", 3, FV(SecuritySubType.name)},
};

#undef QV
#undef FV

// These columns follow the fundamental ones and have no table row, hence no pattern, kind or
// record reader. Their order must match the last four descriptions.
const char* const AnnotationColumnNames[4] = {"Alerts", "Notes", "Zuvu", "Latest Headline"};

namespace {

// Parallel to the identifiers 1 to 153.
const char* const kDescriptions[kLastBuiltInColumnId] = {
    "Symbol",
    "Last Qualifying Price - includes only last-qualifying trades.",
    "Tick Volume - size of the last qualifying trade",
    "Trade Time - time of the last qualifying trade",
    "Trade Time - time of the last qualifying trade",
    "Trade Date - date of the last qualifying trade",
    "Trade Market Center - market center of the last qualifying trade",
    "Last Qualifying Trade Price",
    "Last Qualifying Trade Size",
    "Last Qualifying Trade Time",
    "Last Qualifying Trade Market Center",
    "Last Qualifying Trade Date",
    "Extended Trading Change \n(ET Last - yesterday's Close)",
    "Extended Trading Difference\n Difference in price since market close (ET Last - Last)",
    "Extended Trading Last - price of the last trade, extended hours included",
    "Extended Trade Price - price of the last trade, extended hours included",
    "Extended Trade Size - size of the last trade, extended hours included",
    "Extended Trade Time - time of the last trade, extended hours included",
    "Extended Trade Market Center - market center of the last trade, extended hours included",
    "Extended Trade Date - date of the last trade, extended hours included",
    "Most Recent Trade Price - price of the latest trade of any kind",
    "Most Recent Trade Size - size of the latest trade of any kind",
    "Most Recent Trade Time - time of the latest trade of any kind",
    "Most Recent Trade Market Center - market center of the latest trade of any kind",
    "Most Recent Trade Date - date of the latest trade of any kind",
    "Most Recent Trade Conditions - condition codes of the latest trade",
    "Ask - lowest price a seller offers",
    "Ask Size - shares or contracts offered at the ask",
    "Bid - highest price a buyer offers",
    "Bid Size - shares or contracts wanted at the bid",
    "Number of minutes data is intentionally delayed by our servers based on user authorizations (Delayed symbols only)",
    "Change - Last minus yesterday's Close",
    "Open - price of the first trade of the day",
    "Close - yesterday's closing price",
    "High - highest trade price of the day",
    "Low - lowest trade price of the day",
    "Volume - shares or contracts traded today",
    "Percent Change - Change as a percentage of yesterday's Close",
    "Tick Trend - direction of the latest trades, newest first",
    "7 Day Yield - yield of a money market fund over seven days",
    "Net Asset Value - value of one share of a fund",
    "Restricted Code - short sale restriction indicator",
    "Average Maturity - average days to maturity of a money market fund",
    "Total Assets - net assets of a fund",
    "Open Interest - contracts outstanding",
    "Range - High minus Low of the day",
    "Settle - settlement price",
    "Spread - Ask minus Bid",
    "Type - what the latest update held (trade, bid, ask ...)",
    "Percent Off Average Volume - today's volume against the average volume",
    "Bid Change - change of the bid since its previous value",
    "Ask Change - change of the ask since its previous value",
    "Change From Open - Last minus Open",
    "Volatility - price volatility of the symbol",
    "Market Capitalization - shares outstanding times Last",
    "Days to Expiration - days until the contract expires",
    "Previous Day Volume - shares or contracts traded yesterday",
    "Open Range 1 - first price of the opening range",
    "Close Range 1 - first price of the closing range",
    "Open Range 2 - second price of the opening range",
    "Close Range 2 - second price of the closing range",
    "Number of Trades Today",
    "Bid Time - time of the latest bid",
    "Ask Time - time of the latest ask",
    "VWAP - volume-weighted average price of the day",
    "Tick ID - identifier of the latest trade",
    "Financial Status Indicator - the issuer's financial status code",
    "Settlement Date - date of the settlement price",
    "Trade Market Center Name - name of the market center of the latest trade",
    "Bid Market Center - id of the market center showing the best bid",
    "Bid Market Center Name - name of the market center showing the best bid",
    "Ask Market Center - id of the market center showing the best ask",
    "Ask Market Center Name - name of the market center showing the best ask",
    "Available Regions - market centers that quote the symbol",
    "Trade Aggressor - side that started the latest trade (BUY or SELL)",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Exchange - listed market of the symbol",
    "Name - company or instrument name",
    "Option Symbols - root symbols of the options on the symbol",
    "52 Week High - highest price of the last 52 weeks",
    "52 Week Low - lowest price of the last 52 weeks",
    "Five-year Growth Percentage - earnings growth over five years",
    "Measures a stock\xE2\x80\x99s volatility in relation to the rest of the market as measured by the S&P 500 index",
    "Calendar Year High - highest price of the calendar year",
    "Calendar Year Low - lowest price of the calendar year",
    "Earnings Per Share - current year",
    "Dividend Amount - amount of the latest dividend",
    "Dividend Rate - dividend per share for a year",
    "Dividend Yield - yearly dividend as a percentage of the price",
    "Estimated Earnings Per Share - next year",
    "Price-Earnings Ratio",
    "Percent Held By Institutions",
    "Average Volume - average daily volume",
    "Common Shares Outstanding",
    "Current Assets",
    "Current Liabilities",
    "Fiscal Year End - month the fiscal year ends",
    "Long-term Debt",
    "Split Factor 1 Ratio - ratio of the latest split",
    "Split Factor 1 Date - date of the latest split",
    "Split Factor 2 Ratio - ratio of the split before the latest",
    "Split Factor 2 Date - date of the split before the latest",
    "Balance Sheet Date",
    "Ex-dividend Date",
    "Dividend Pay Date",
    "SIC - Standard Industrial Classification code",
    "Historical Volatility",
    "52 Week High Date",
    "52 Week Low Date",
    "Calendar Year High Date",
    "Calendar Year Low Date",
    "Listed Market - id of the symbol's listed market",
    "Security Type - id of the symbol's security type",
    "Listed Market Name - name of the symbol's listed market",
    "Security Type Name - description of the symbol's security type",
    "NAICS - North American Industry Classification System code",
    "Year End Close - closing price of the last year",
    "Maturity Date",
    "Coupon Rate",
    "Expiration Date",
    "Strike Price",
    "Exchange Root - the exchange's root symbol",
    "Options Premium Multipliers",
    "Options Multiple Deliverables",
    "Session Open Time",
    "Session Close Time",
    "Base Currency",
    "Contract Size",
    "Contract Months",
    "Minimum Tick Size",
    "First Delivery Date",
    "Financial Instrument Global Identifier",
    "Security SubType - id of the symbol's security subtype",
    "Security SubType Name",
    "Price/Zuvu Alerts set for the symbol",
    "User entered notes",
    "Number of Zuvu stories for the current day",
    "Displays Latest Headline for symbol since the Watchlist was opened",
};

} // namespace

// Takes the id, not the row number: id 75 gives row 74, while 0, negative ids and ids past the
// quote table give null. An id on an empty slot, such as 76, still gives a row, one with an empty
// title and no reader, so a non-null result alone does not mean there is a value to read.
const ColumnTableEntry<sQuoteData>* QuoteColumn(int id)
{
    return id >= 1 && id <= kQuoteColumnCount ? &QuoteColumnTable[id - 1] : nullptr;
}

// Ids of quote and annotation columns give null, so for a given id at most one of this lookup and
// QuoteColumn succeeds.
const ColumnTableEntry<sFundamentalData>* FundamentalColumn(int id)
{
    // The upper bound is the first annotation id, not the size of the table. The distance between
    // the two constants must stay equal to kFundamentalColumnCount, or an id could index past the
    // last row.
    return id >= kFirstFundamentalColumnId && id < kFirstAnnotationColumnId
               ? &FundamentalColumnTable[id - kFirstFundamentalColumnId]
               : nullptr;
}

// Covers the whole id range, annotations included, and returns an empty text rather than null for
// ids outside it. Empty quote slots also give an empty text, so that result does not tell an
// unused id from an invalid one.
const char* ColumnDescription(int id)
{
    // The list needs one text per id, the 16 blanks for the empty quote slots included. Dropping a
    // blank would move the fundamental and annotation descriptions one column down.
    return id >= 1 && id <= kLastBuiltInColumnId ? kDescriptions[id - 1] : "";
}

// Returns indexes into QuoteFieldDescriptors for a zero-based table row, which is the column id
// minus 1. The lists are built once, on the first call, and the language makes that initialisation
// safe when threads race to it. The returned reference stays valid until the program's statics are
// destroyed.
const std::vector<int>& QuoteColumnFields(int entry)
{
    // A column reads the level 1 field whose record member holds the member
    // it names: the field with the greatest offset not past it.
    static const std::vector<std::vector<int>> fields = [] {
        // Only addresses inside this record are used, never its values. Columns and descriptors
        // must be measured on the same object, because their distances from its start are what
        // gets compared.
        sQuoteData probe;
        const char* const base = reinterpret_cast<const char*>(&probe);
        // Sized for all rows up front, so a row that is skipped below keeps an empty list and row
        // numbers can index the result directly.
        std::vector<std::vector<int>> all(kQuoteColumnCount);
        for (int i = 0; i < kQuoteColumnCount; ++i) {
            const ColumnTableEntry<sQuoteData>& column = QuoteColumnTable[i];
            // Empty slots have no address getter, and calling it would fail.
            if (column.field == nullptr) {
                continue;
            }
            // The column's distance in bytes from the start of the record. For a nested member
            // this is a position inside the enclosing field, not necessarily its start, which is
            // why an exact match is not enough.
            const auto at = static_cast<const char*>(column.field(probe)) - base;
            // Stays -1 when no field starts at or before the column's member; the second loop then
            // does not run and the list remains empty.
            std::ptrdiff_t best = -1;
            // Finds the nearest start without needing the descriptors to be in offset order. With
            // fields starting at 0, 40 and 96 and a column member at 104, best goes to 0, 40 and
            // then 96. Field sizes are not looked at, so the result is right only if a descriptor
            // covers the member; otherwise the field before it is taken.
            for (int k = 0; k < kQuoteFieldCount; ++k) {
                const auto offset = static_cast<const char*>(QuoteFieldDescriptors[k].field(probe)) - base;
                if (offset <= at && offset > best) {
                    best = offset;
                }
            }
            // A second pass is needed because several descriptors may point at the same member.
            // Each one that starts at the chosen offset is recorded, in ascending index order, so
            // the column is tied to all of them.
            for (int k = 0; k < kQuoteFieldCount && best >= 0; ++k) {
                if (static_cast<const char*>(QuoteFieldDescriptors[k].field(probe)) - base == best) {
                    all[static_cast<size_t>(i)].push_back(k);
                }
            }
        }
        return all;
    }();
    // The function returns a reference, so a row number out of range needs an empty list that
    // outlives the call.
    static const std::vector<int> none;
    return entry >= 0 && entry < kQuoteColumnCount ? fields[static_cast<size_t>(entry)] : none;
}

// Tells whether a kind's value is a number. It is a list of the accepted kinds, so dates, texts
// and any kind added later count as not numeric until they are named here.
bool IsNumericKind(int kind)
{
    return kind == kKindRatio || kind == kKindPrice || kind == kKindInt || kind == kKindUnsigned
           || kind == kKindMeasure;
}

// Fills the map that GetPrecision searches. The names must match the titles asked for letter by
// letter; a title missing from both lists gets the default instead.
CDataInfo::CDataInfo()
{
    for (const char* name : {"Ask", "Bid", "Change", "Open", "Close", "High", "Last", "Low", "ET Change", "ET Diff",
                             "ET Last", "52wk High", "52wk Low", "Cal High", "Cal Low", "Hist Vol", "MRT Price"}) {
        m_precisions.emplace(name, 4);
    }
    // The two lists share no name. Should one be added to both, emplace would keep the entry made
    // first, and the column would stay at 4 decimals.
    for (const char* name : {"% Chg", "7day Yield", "Range", "Settle", "Spread", "Strike", "5yr Growth %", "Beta",
                             "EPS", "Div Amt", "Div Rate", "Div Yield", "Est EPS", "P/E", "% Held", "Assets",
                             "Liabilities", "Split1 Ratio", "Split2 Ratio", "ChgFrmOpn", "% OffAvgVol",
                             "Volatility", "Ask Chg", "Bid Chg"}) {
        m_precisions.emplace(name, 2);
    }
}

// Gives the number of decimals for a column title, and 6 for an unknown one, the same default
// CellFormat starts with. "Last" gives 4, "Beta" gives 2 and "VWAP", which is in neither list,
// gives 6.
int CDataInfo::GetPrecision(std::string_view name) const
{
    // Titles padded with blanks still match: "Last  " is cut to "Last". Only trailing spaces are
    // removed; leading ones, tabs and differences in case make the search miss. The empty check
    // ends the loop for a title made of spaces alone, which then gets the default.
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    // The search key is a std::string built from the trimmed view, so the caller's text is neither
    // changed nor kept.
    const auto it = m_precisions.find(std::string(name));
    return it == m_precisions.end() ? 6 : it->second;
}

} // namespace tw::watchlist
