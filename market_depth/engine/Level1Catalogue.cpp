/*
 * Turns a symbol's level 1 record into display texts and tier colour codes, and single trades into
 * rows of texts. Reader tables fetch the raw values, quote columns first and fundamental columns
 * after them, and a column table in the same order gives each value its caption, format and kind.
 * Level1Sources takes the raw values, Level1CellOf formats one of them, and Level1Row does both
 * for a whole row. Level1ReportValues goes through the same tables but pairs captions with texts
 * and leaves the quote's precision aside. The tables are tied together by position alone, so a
 * column is added, moved or removed in both at once.
 */
#include "market_depth/engine/Level1Catalogue.h"

#include "client_framework/marketdata/QuoteTexts.h"
#include "market_depth/engine/L2Settings.h"
#include "market_depth/engine/NumberTexts.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace tw::market_depth {

namespace {

using marketdata::sFundamentalData;
using marketdata::sQuoteData;

// A value as a column reads it: a number, an integer, a text or a date,
// with its change code.
struct sValue {
    // A reader fills only the members its kind of column needs; the others keep these defaults, so
    // a text value has number 0.0 and integer 0.
    double number = 0.0;
    long long integer = 0;
    std::string text;
    marketdata::OleDate date;
    int code = marketdata::kNoValue;
};

template <class V>
sValue Number(const V& v)
{
    // Fills both forms, and the column's kind decides which is printed: 12.75 is kept as number
    // 12.75 and integer 12. Kind 4 prints the first, kinds 5 and 6 the second.
    return {.number = static_cast<double>(v.value), .integer = static_cast<long long>(v.value), .code = v.code};
}
sValue Text(const marketdata::TextValue& v) { return {.text = v.value, .code = v.code}; }
sValue Date(const marketdata::DateValue& v) { return {.date = v.value, .code = v.code}; }
// Ratio and date of a split are two columns read from one SplitValue, so both carry the same
// change code.
sValue SplitRatio(const marketdata::SplitValue& split) { return {.number = split.ratio, .code = split.code}; }
sValue SplitDate(const marketdata::SplitValue& split) { return {.date = split.date, .code = split.code}; }

// Plain function pointers: a refresh makes 77 reads, each a direct call.
using QuoteRead = sValue (*)(const sQuoteData&);
using FundamentalRead = sValue (*)(const sFundamentalData&);

// These macros make lambdas without captures, since only those convert to the plain function
// pointers of the tables. They are undefined again after the tables.
#define QN(field) [](const sQuoteData& q) { return Number(q.field); }
#define QT(field) [](const sQuoteData& q) { return Text(q.field); }
#define QD(field) [](const sQuoteData& q) { return Date(q.field); }
#define FN(field) [](const sFundamentalData& f) { return Number(f.field); }
#define FT(field) [](const sFundamentalData& f) { return Text(f.field); }
#define FD(field) [](const sFundamentalData& f) { return Date(f.field); }

const std::array<QuoteRead, kQuoteColumns>& QuoteReads()
{
    // Entry n reads the value of column n in Level1Columns. The last entry belongs to the blank
    // column and returns an empty value. An entry too few would still compile and leave a null
    // pointer at the end of the array, which a refresh would then call.
    static const std::array<QuoteRead, kQuoteColumns> reads = {
        QT(Symbol), QN(Ask), QN(AskSize), QN(Bid), QN(BidSize), QN(Delay), QN(Change), QN(Open), QN(Close),
        QN(High), QN(Last), QN(Low), QN(TotalVolume), QN(PercentChange), QT(Tick), QT(ExtendedTradeMarketCenter),
        QN(ExtendedTradingChange), QN(ExtendedTradingDifference), QN(ExtendedTrade), QN(NetAssetValue),
        QT(RestrictedCode), QN(AverageMaturity), QN(LastSize), QN(NetAssetValue), QN(OpenInterest), QN(Range),
        QN(Settle), QN(Spread), QD(ExtendedTradeDate), QT(ExtendedTradeTime), QT(MessageContents),
        QN(PercentOffAverageVolume), QN(BidChange), QN(AskChange), QN(ChangeFromOpen), QN(Volatility),
        QN(MarketCapitalization), QN(DaysToExpiration), QN(PreviousDayVolume), QN(TickID),
        [](const sQuoteData&) { return sValue{}; },
    };
    return reads;
}

const std::array<FundamentalRead, kFundamentalColumns>& FundamentalReads()
{
    // Entry n belongs to column kQuoteColumns + n of Level1Columns. The lambdas written out are
    // for values the macros can't name: a name inside ListedMarket, and the two halves of each
    // split.
    static const std::array<FundamentalRead, kFundamentalColumns> reads = {
        [](const sFundamentalData& f) { return Text(f.ListedMarket.name); },
        FT(Leaps), FT(CompanyName), FT(RootOptionSymbol), FN(FiftyTwoWeekHigh), FN(FiftyTwoWeekLow),
        FN(FiveYearGrowthPercentage), FN(Beta), FN(CalendarYearHigh), FN(CalendarYearLow), FN(CurrentYearEPS),
        FN(DividendAmount), FN(DividendRate), FN(DividendYield), FN(NextYearEPS), FN(PE),
        FN(PercentHeldByInstitutions), FN(AverageVolume), FN(CommonSharesOutstanding), FN(CurrentAssets),
        FN(CurrentLiabilities), FT(FiscalYearEnd), FN(LongTermDebt),
        [](const sFundamentalData& f) { return SplitRatio(f.SplitFactor1); },
        [](const sFundamentalData& f) { return SplitDate(f.SplitFactor1); },
        [](const sFundamentalData& f) { return SplitRatio(f.SplitFactor2); },
        [](const sFundamentalData& f) { return SplitDate(f.SplitFactor2); },
        FD(BalanceSheetDate), FD(ExDividendDate), FD(PayDate), FN(SIC), FN(HistoricalVolatility),
        FD(FiftyTwoWeekHighDate), FD(FiftyTwoWeekLowDate), FD(CalendarYearHighDate), FD(CalendarYearLowDate),
    };
    return reads;
}

#undef QN
#undef QT
#undef QD
#undef FN
#undef FT
#undef FD

// Lower gives the down tick colours and higher the up tick colours; every other change code gives
// the default ones.
int CodeOf(int change)
{
    return change == marketdata::kLower ? kTierDownTick : change == marketdata::kHigher ? kTierUpTick : kTierDefault;
}

// The text of one cell; sets code for the kinds that carry one.
std::string CellText(const sLevel1Column& column, const sValue& v, int precision, bool quote, int& code)
{
    // Kinds 0, 1, 2 and 9 leave code as the caller set it, so the caller has to give it a starting
    // value.
    switch (column.kind) {
    case 0:
    case 2:
        // The blank column has an empty format and prints nothing, not a zero.
        return column.format[0] == '\0' ? std::string() : PrintfText(column.format, v.number);
    case 1:
        // A date without a value has nothing to format and prints "N/A".
        return v.code == marketdata::kNoValue ? std::string("N/A") : v.date.Format(column.format);
    case 3:
    case 7: {
        code = CodeOf(v.code);
        // Long texts (lists of option symbols) are whole: no fixed buffer.
        return column.kind == 7 ? TickTrendText(v.text) : v.text;
    }
    case 4: {
        code = CodeOf(v.code);
        // The quote's precision in place of the column's, for a plain number.
        const std::string_view format = column.format;
        // Replaces the decimals only for quote columns with a precision above 0. With precision 2,
        // "%0.04lf" prints 12.5 with two decimals and "%+0.04lf" also asks for the sign. A format
        // with a literal percent sign, such as "%0.02lf%%", keeps its own decimals, since
        // PrintfFixed is given no suffix to add.
        if (quote && precision > 0 && format.find("lf") != std::string_view::npos &&
            format.find("%%") == std::string_view::npos) {
            return PrintfFixed(v.number, precision, format.starts_with("%+"));
        }
        return PrintfText(column.format, v.number);
    }
    case 5:
        code = CodeOf(v.code);
        // The argument must have the very type the conversion names: "%d" reads an int, while the
        // stored integer is a long long.
        return PrintfText(column.format, static_cast<int>(v.integer));
    case 6:
        code = CodeOf(v.code);
        // Unsigned gives large counts room: a volume of 3,000,000,000 prints as it is, where a
        // 32-bit int would turn it negative.
        return PrintfText(column.format, static_cast<unsigned>(v.integer));
    case 9:
        return marketdata::MessageContentsWords(v.text);
    // A kind not listed above prints empty.
    default:
        return {};
    }
}

} // namespace

const std::array<sLevel1Column, kLevel1Columns>& Level1Columns()
{
    // Each entry is caption, format and kind, in the order of QuoteReads followed by
    // FundamentalReads, with the blank column as the last quote column. Kind and format must
    // change together, because the kind picks the argument type: 4 passes a double, 5 an int and 6
    // an unsigned. Kinds 3 and 7 return the text itself and don't use their "%s"; kind 1 hands its
    // format to the date.
    static const std::array<sLevel1Column, kLevel1Columns> columns = {{
        {"Symbol", "%s", 3}, {"Ask", "%0.04lf", 4}, {"A Size", "%d", 5}, {"Bid", "%0.04lf", 4},
        {"B Size", "%d", 5}, {"Delay", "%d min", 5}, {"Change", "%+0.04lf", 4}, {"Open", "%0.04lf", 4},
        {"Close", "%0.04lf", 4}, {"High", "%0.04lf", 4}, {"Last", "%0.04lf", 4}, {"Low", "%0.04lf", 4},
        {"Volume", "%u", 6}, {"% Chg", "%+0.04lf%%", 4}, {"Tick Trend", "%s", 7}, {"Mkt Center", "%s", 3},
        {"ET Change", "%+0.02lf", 4}, {"ET Diff", "%+0.02lf", 4}, {"ET Last", "%0.02lf", 4}, {"NAV", "%d", 5},
        {"Restricted", "%s", 3}, {"Average Mat", "%d", 5}, {"Tick Vol", "%d", 5}, {"Tot Assets", "%d", 5},
        {"Open Int", "%d", 5}, {"Range", "%0.02lf", 4}, {"Settle", "%0.04lf", 4}, {"Spread", "%0.02lf", 4},
        {"Trade Date", "%m/%d/%y", 1}, {"T Time", "%s", 3}, {"Type", "%s", 9}, {"% OffAvgVol", "%0.02lf%%", 4},
        {"Bid Chg", "%0.04lf", 4}, {"Ask Chg", "%0.04lf", 4}, {"ChgFrmOpn", "%0.04lf", 4},
        {"Volatility", "%0.02lf%%", 4}, {"Mkt Cap", "%u", 6}, {"Days to Exp", "%d", 5}, {"Prev Vol", "%u", 6},
        {"Tick ID", "%u", 6}, {"", "", 0},
        {"Exchange", "%s", 3}, {"Leap Symbols", "%s", 3}, {"Name", "%s", 3}, {"Option Symbols", "%s", 3},
        {"52wk High", "%0.04lf", 4}, {"52wk Low", "%0.04lf", 4}, {"5yr Growth %", "%0.04lf%%", 4},
        {"Beta", "%0.02lf", 4}, {"Cal High", "%0.04lf", 4}, {"Cal Low", "%0.04lf", 4}, {"EPS", "%0.02lf", 4},
        {"Div Amt", "%0.02lf", 4}, {"Div Rate", "%0.04lf", 4}, {"Div Yield", "%0.04lf%%", 4},
        {"Est EPS", "%0.02lf", 4}, {"PE", "%0.04lf", 4}, {"% Held", "%0.04lf%%", 4}, {"Avg Vol", "%d", 5},
        {"Shares Out", "%d", 5}, {"Assets", "%0.02lf", 4}, {"Liabilities", "%0.02lf", 4},
        {"Fisc Yr End", "%s", 3}, {"LT Debt", "%d", 5}, {"Split1 Ratio", "%0.02lf", 2},
        {"Split1 Date", "%m/%d/%y", 1}, {"Split2 Ratio", "%0.02lf", 2}, {"Split2 Date", "%m/%d/%y", 1},
        {"Balance Sheet Date", "%m/%d/%y", 1}, {"Ex Div", "%m/%d", 1}, {"Div Pay Date", "%m/%d/%y", 1},
        {"SIC", "%d", 5}, {"Hist Vol", "%0.04lf", 4}, {"52wk High Date", "%m/%d/%y", 1},
        {"52wk Low Date", "%m/%d/%y", 1}, {"Cal High Date", "%m/%d/%y", 1}, {"Cal Low Date", "%m/%d/%y", 1},
    }};
    return columns;
}

std::vector<sLevel1Cell> Level1Row(const marketdata::CL1SymbolRec& record, const std::string& symbol)
{
    const std::vector<sLevel1Source> sources = Level1Sources(record, symbol);
    std::vector<sLevel1Cell> cells;
    cells.reserve(sources.size());
    for (size_t c = 0; c < sources.size(); ++c) {
        // The position in sources is the column number, which selects the format and kind.
        cells.push_back(Level1CellOf(static_cast<int>(c), sources[c]));
    }
    return cells;
}

// Compares everything the cell is made from, precision included, since a new precision changes the
// text of an unchanged number. Comparing bits also makes a NaN equal to itself, so it doesn't
// count as changed each time.
bool sLevel1Source::operator==(const sLevel1Source& other) const
{
    // -0.0 and 0.0 print apart: numbers are equal only in every bit.
    return std::bit_cast<std::uint64_t>(number) == std::bit_cast<std::uint64_t>(other.number) &&
           integer == other.integer && date == other.date &&
           code == other.code && precision == other.precision && text == other.text;
}

std::vector<sLevel1Source> Level1Sources(const marketdata::CL1SymbolRec& record, const std::string& symbol)
{
    std::vector<sLevel1Source> sources;
    Level1Sources(record, symbol, sources);
    return sources;
}

// Fills a vector the caller can keep between calls, so its storage and the strings in it can be
// used again. Every element is overwritten in full, and nothing of an earlier symbol remains.
void Level1Sources(const marketdata::CL1SymbolRec& record, const std::string& symbol,
                   std::vector<sLevel1Source>& sources)
{
    sources.resize(kLevel1Columns);
    // A plain symbol reads the record's own quote in place; a regional row
    // symbol's quote is made from its regional row.
    sQuoteData regional;
    // The reference may point into regional, so regional is declared first and has to live until
    // the last quote read below.
    const sQuoteData& quote = record.QuoteFor(symbol, regional);
    const sFundamentalData& fundamentals = record.GetFundamentals();
    // Copies the numbers and moves the text, which avoids a second copy of long symbol lists.
    auto take = [](sLevel1Source& source, sValue&& value, int precision) {
        source.number = value.number;
        source.integer = value.integer;
        source.text = std::move(value.text);
        source.date = value.date;
        source.code = value.code;
        source.precision = precision;
    };
    for (int c = 0; c < kQuoteColumns; ++c) {
        // Every quote column carries the quote's precision, though CellText uses it for kind 4
        // only.
        take(sources[static_cast<size_t>(c)], QuoteReads()[static_cast<size_t>(c)](quote), quote.DecimalPrecision.value);
    }
    for (int j = 0; j < kFundamentalColumns; ++j) {
        // Fundamentals follow the quote columns: reader 0, the exchange name, fills column
        // kQuoteColumns. Their precision is 0, which keeps the column's own format.
        take(sources[static_cast<size_t>(kQuoteColumns + j)], FundamentalReads()[static_cast<size_t>(j)](fundamentals), 0);
    }
}

// Rebuilds the value from its source and formats it without going back to the record. The column
// isn't checked and must lie from 0 to kLevel1Columns - 1. For a kind that carries no change code,
// the cell keeps the code it was constructed with.
sLevel1Cell Level1CellOf(int column, const sLevel1Source& source)
{
    sValue value;
    value.number = source.number;
    value.integer = source.integer;
    value.text = source.text;
    value.date = source.date;
    value.code = source.code;
    sLevel1Cell cell;
    const bool quote = column < kQuoteColumns;
    cell.text = CellText(Level1Columns()[static_cast<size_t>(column)], value, quote ? source.precision : 0, quote,
                         cell.code);
    return cell;
}

// Returns caption and text pairs in column order, one for each column, including the blank one.
std::vector<sLevel1Value> Level1ReportValues(const marketdata::CL1SymbolRec& record, const std::string& symbol)
{
    std::vector<sLevel1Value> values;
    values.reserve(kLevel1Columns);
    sQuoteData quote;
    // Fills a quote of its own for the symbol, where Level1Sources may read the record's quote in
    // place.
    record.GetQuoteData(quote, symbol);
    const sFundamentalData& fundamentals = record.GetFundamentals();
    const auto& columns = Level1Columns();
    for (int c = 0; c < kLevel1Columns; ++c) {
        const sLevel1Column& column = columns[static_cast<size_t>(c)];
        const sValue value = c < kQuoteColumns ? QuoteReads()[static_cast<size_t>(c)](quote)
                                               : FundamentalReads()[static_cast<size_t>(c - kQuoteColumns)](fundamentals);
        // CellText needs somewhere to put the code; the report values don't carry it, so it is
        // dropped.
        int code = kTierDefault;
        // Leaves out kinds 7 and 9, so "Tick Trend" and "Type" keep their captions but have an
        // empty text.
        const bool shown = column.kind >= 0 && column.kind <= 6;
        // Precision 0 and quote false select the column's own format: a bid of 12.5 is "12.5000"
        // here, whatever precision the quote has.
        values.push_back({column.caption, shown ? CellText(column, value, 0, false, code) : std::string()});
    }
    return values;
}

std::string TickTrendText(const std::string& tick)
{
    std::string text = tick;
    for (char& c : text) {
        // Each sign is replaced by a single byte, so the length stays the same and other
        // characters pass through. These bytes are above 0x7F and are not valid UTF-8 on their
        // own, so the result has to be treated as single-byte text.
        c = c == '+' ? '\xAD' : c == '-' ? '\xAF' : c == '.' ? '\xB7' : c;
    }
    return text;
}

// Makes the row of one trade; older is the trade to compare the price with, or null when there is
// none.
sTradeRow TradeRow(const marketdata::sTimeAndSalesRec& trade, const marketdata::sTimeAndSalesRec* older)
{
    sTradeRow row;
    row.sequence = trade.sequence;
    row.texts[0] = trade.time;
    row.texts[1] = PrintfText("%0.04lf", trade.price);
    row.texts[2] = PrintfText("%d", trade.size);
    // The marks show that the trade was made at the bid: price 10.25 with bid 10.25 gives
    // "10.2500<<". The comparison is exact, so a bid that only prints the same gets no marks. The
    // ask below follows the same rule.
    row.texts[3] = PrintfText(trade.bid == trade.price ? "%0.04lf<<" : "%0.04lf", trade.bid);
    row.texts[4] = PrintfText(trade.ask == trade.price ? "%0.04lf<<" : "%0.04lf", trade.ask);
    // Without an older trade, or at the same price, the change text stays empty and the row takes
    // the default colours.
    if (older != nullptr && older->price != trade.price) {
        row.texts[5] = PrintfText("%+0.04lf", trade.price - older->price);
    }
    // Reads the direction from the sign that "%+" always prints. A trade at 10.25 after 10.20
    // gives "+0.0500" and the up tick colours. A fall too small for four decimals prints "-0.0000"
    // and still counts as a down tick.
    row.code = row.texts[5].starts_with('+') ? kTierUpTick : row.texts[5].starts_with('-') ? kTierDownTick
                                                                                          : kTierDefault;
    return row;
}

} // namespace tw::market_depth
