/*
 * Turns comma-separated feed lines into quote, fundamental and regional records. A table gives
 * each position in the line a decoder type and a record member; CFieldPlan turns it into steps
 * with byte offsets, and Decode walks the line and the steps together. Usual number and date forms
 * are read straight from the line, and what they refuse goes through FindComma, trimming and
 * DecodeField, so both routes must agree on a value. Numeric fields also get a code for a rise or
 * fall against the value already in the record, so a record has to be kept from line to line.
 */
#include "client_framework/marketdata/FieldDecoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client_framework/marketdata/FeedNumbers.h"

namespace tw::marketdata {

namespace {

// One accessor is instantiated per member, so a table entry can hold a plain function pointer. Its
// void result is later cast to the value type the decoder number implies, and nothing checks that
// the two agree.
template <auto Member, class Record>
void* At(Record& record)
{
    return &(record.*Member);
}

#define Q(type, member) QuoteFieldDescriptor{type, &At<&sQuoteData::member, sQuoteData>}
#define F(type, member) FundamentalFieldDescriptor{type, &At<&sFundamentalData::member, sFundamentalData>}
#define R(type, member) RegionalFieldDescriptor{type, &At<&sRegQuoteData::member, sRegQuoteData>}

} // namespace

// The entry at index n decodes field n of the line, so the order here is the order on the wire.
// The number chooses the case in DecodeField: BidTime, for instance, is kept as text (6), while
// Volatility is scaled by 100 (5).
const QuoteFieldDescriptor QuoteFieldDescriptors[kQuoteFieldCount] = {
    Q(6, Symbol), Q(1, ExchangeID), Q(4, Change), Q(5, PercentChange), Q(3, TotalVolume),
    Q(4, High), Q(4, Low), Q(4, Bid), Q(4, Ask), Q(2, BidSize),
    Q(2, AskSize), Q(14, Tick), Q(4, Range), Q(2, OpenInterest), Q(4, Open),
    Q(4, Close), Q(4, Spread), Q(4, Settle), Q(2, Delay), Q(6, RestrictedCode),
    Q(2, NetAssetValue), Q(2, AverageMaturity), Q(4, PriceEarningsRatio), Q(4, SevenDayYield),
    Q(5, PercentOffAverageVolume),
    Q(4, BidChange), Q(4, AskChange), Q(4, ChangeFromOpen), Q(2, MarketOpen), Q(5, Volatility),
    Q(3, MarketCapitalization), Q(2, FractionDisplayCode), Q(2, DecimalPrecision), Q(2, DaysToExpiration),
    Q(3, PreviousDayVolume),
    Q(4, OpenRange1), Q(4, CloseRange1), Q(4, OpenRange2), Q(4, CloseRange2), Q(2, NumberOfTradesToday),
    Q(6, BidTime), Q(6, AskTime), Q(4, VWAP), Q(3, TickID), Q(6, FinancialStatusIndicator),
    Q(8, SettlementDate), Q(19, BidMarketCenter), Q(20, AskMarketCenter), Q(21, AvailableRegions),
    Q(6, MessageContents),
    Q(6, MostRecentTradeConditions), Q(12, MostRecentTrade), Q(2, MostRecentTradeSize), Q(6, MostRecentTradeTime),
    Q(6, MostRecentTradeMarketCenter),
    Q(8, MostRecentTradeDate), Q(12, ExtendedTrade), Q(2, ExtendedTradeSize), Q(6, ExtendedTradeTime),
    Q(6, ExtendedTradeMarketCenter),
    Q(8, ExtendedTradeDate), Q(4, ExtendedTradingChange), Q(4, ExtendedTradingDifference), Q(12, Last),
    Q(2, LastSize),
    Q(6, LastTime), Q(6, LastMarketCenter), Q(8, LastDate), Q(2, MostRecentTradeAggressor),
    Q(2, DecimalPrecision), // a 70th field some programs select
};

// Dates come in two forms here: 8 expects month/day/year, while 9, used for ExDividendDate, reads
// a month and a day alone. 13 turns a month number into its name, and 11 takes a ratio and a date
// out of one field.
const FundamentalFieldDescriptor FundamentalFieldDescriptors[kFundamentalFieldCount] = {
    F(6, Symbol), F(1, ExchangeID), F(4, PE), F(2, AverageVolume), F(4, FiftyTwoWeekHigh),
    F(4, FiftyTwoWeekLow), F(4, CalendarYearHigh), F(4, CalendarYearLow), F(4, DividendYield),
    F(4, DividendAmount),
    F(4, DividendRate), F(8, PayDate), F(9, ExDividendDate), F(4, CurrentYearEPS), F(4, NextYearEPS),
    F(4, FiveYearGrowthPercentage), F(13, FiscalYearEnd), F(6, CompanyName), F(6, RootOptionSymbol),
    F(4, PercentHeldByInstitutions),
    F(4, Beta), F(6, Leaps), F(4, CurrentAssets), F(4, CurrentLiabilities), F(8, BalanceSheetDate),
    F(2, LongTermDebt), F(2, CommonSharesOutstanding), F(11, SplitFactor1), F(11, SplitFactor2),
    F(2, FormatCode),
    F(2, Precision), F(2, SIC), F(4, HistoricalVolatility), F(17, SecurityType), F(16, ListedMarket),
    F(8, FiftyTwoWeekHighDate), F(8, FiftyTwoWeekLowDate), F(8, CalendarYearHighDate),
    F(8, CalendarYearLowDate), F(4, YearEndClose),
    F(8, MaturityDate), F(4, CouponRate), F(8, ExpirationDate), F(4, StrikePrice), F(2, NAICS),
    F(6, ExchangeRoot), F(4, OptionPremiumMultiplier), F(2, OptionMultipleDeliverable), F(6, SessionOpenTime),
    F(6, SessionCloseTime),
    F(6, BaseCurrency), F(6, ContractSize), F(6, ContractMonths), F(6, MinimumTickSize),
    F(6, FirstDeliveryDate), F(6, FIGI), F(22, SecuritySubType),
};

// BidTime and AskTime use 10 here and become time values, unlike the same names in the quote
// table, which stay text.
const RegionalFieldDescriptor RegionalFieldDescriptors[kRegionalFieldCount] = {
    R(6, rowSymbol), R(6, regionalExtra), R(4, Bid), R(2, BidSize), R(10, BidTime), R(4, Ask),
    R(2, AskSize), R(10, AskTime), R(2, FractionDisplayCode), R(2, DecimalPrecision), R(2, MarketCenter),
};

#undef Q
#undef F
#undef R

// These 69 names stand in the order of the first 69 quote descriptors. A name added, dropped or
// moved without the same change there shifts later values into the wrong members.
const char* const kWatchlistUpdateFields =
    "Symbol,Exchange ID,Change,Percent Change,Total Volume,High,Low,Bid,Ask,Bid Size,Ask Size,Tick,Range,"
    "Open Interest,Open,Close,Spread,Settle,Delay,Restricted Code,Net Asset Value,Average Maturity,"
    "Price-Earnings Ratio,7 Day Yield,Percent Off Average Volume,Bid Change,Ask Change,Change From Open,"
    "Market Open,Volatility,Market Capitalization,Fraction Display Code,Decimal Precision,Days to Expiration,"
    "Previous Day Volume,Open Range 1,Close Range 1,Open Range 2,Close Range 2,Number of Trades Today,"
    "Bid Time,Ask Time,VWAP,TickID,Financial Status Indicator,Settlement Date,Bid Market Center,"
    "Ask Market Center,Available Regions,Message Contents,Most Recent Trade Conditions,Most Recent Trade,"
    "Most Recent Trade Size,Most Recent Trade Time,Most Recent Trade Market Center,Most Recent Trade Date,"
    "Extended Trade,Extended Trade Size,Extended Trade Time,Extended Trade Market Center,Extended Trade Date,"
    "Extended Trading Change,Extended Trading Difference,Last,Last Size,Last Time,Last Market Center,"
    "Last Date,Most Recent Trade Aggressor";

namespace {

template <class T>
std::int32_t ChangeRule(T previous, std::int32_t previousCode, T value)
{
    // A first value has nothing to be compared with and counts as kSame. So does a repeat, which
    // clears an earlier rise or fall: after kNoValue, the values 10.0, 10.5, 10.5 give kSame,
    // kHigher, kSame.
    if (value == previous || previousCode == kNoValue) {
        return kSame;
    }
    return value > previous ? kHigher : kLower;
}

template <class V, class T>
void StoreCompared(V& field, T value)
{
    // The code comes first, since it needs the value that the next line overwrites.
    field.code = ChangeRule(field.value, field.code, value);
    field.value = value;
}

// Reads "%d" as sscanf does: white space, a sign, digits. False without digits.
bool ScanInt(std::string_view text, size_t& i, int& out)
{
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || (text[j] >= '\t' && text[j] <= '\r'))) {
        ++j;
    }
    size_t k = j;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
        ++k;
    }
    // Leaving here changes neither i nor out, so the caller's starting value stays.
    if (k >= text.size() || text[k] < '0' || text[k] > '9') {
        return false;
    }
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
        ++k;
    }
    // The slice begins at the sign and ends with the digits, so ReadInt applies the sign and the
    // saturation: "99999999999" gives 2147483647.
    out = ReadInt(text.substr(j, k - j));
    i = k;
    return true;
}

bool ScanChar(std::string_view text, size_t& i, char c)
{
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// "%d/%d/%d" into month, day, year; numbers that are missing stay 0.
void ScanDate(std::string_view text, size_t i, int& month, int& day, int& year)
{
    // The chain stops at the first missing part: "3/15" gives month 3, day 15 and year 0, which
    // CompleteYear then makes 2000.
    if (ScanInt(text, i, month) && ScanChar(text, i, '/') && ScanInt(text, i, day) && ScanChar(text, i, '/')) {
        ScanInt(text, i, year);
    }
}

int CompleteYear(int year)
{
    // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950. Negative years and years
    // from 100 up pass unchanged.
    if (year >= 0 && year < 50) {
        return year + 2000;
    }
    if (year >= 50 && year <= 99) {
        return year + 1900;
    }
    return year;
}

void DecodeTime(std::string_view text, TimeValue& field)
{
    std::string rest(text);
    char qualifier = 't';
    // The first of these letters in the text becomes the qualifier and is removed wherever it
    // occurs; without one the qualifier is 't'. "09:30:15b" leaves "09:30:15" and 'b'.
    const size_t q = rest.find_first_of("tTbao");
    if (q != std::string::npos) {
        qualifier = rest[q];
        std::string kept;
        for (const char c : rest) {
            if (c != qualifier) {
                kept += c;
            }
        }
        rest = kept;
    }
    std::string_view hours;
    std::string_view minutes;
    std::string_view seconds;
    const std::string_view all(rest);
    const size_t c1 = all.find(':');
    if (c1 == std::string_view::npos) {
        // A text with no colon counts as minutes, so "45" becomes 00:45:00. Parts left empty read
        // as 0.
        minutes = all;
    } else {
        hours = all.substr(0, c1);
        const size_t c2 = all.find(':', c1 + 1);
        if (c2 == std::string_view::npos) {
            minutes = all.substr(c1 + 1);
        } else {
            minutes = all.substr(c1 + 1, c2 - c1 - 1);
            seconds = all.substr(c2 + 1);
        }
    }
    // Times are all put on the same day, so two of them differ by clock time alone.
    field.value = OleDate::FromParts(1980, 1, 1, ReadInt(hours), ReadInt(minutes), ReadInt(seconds));
    field.qualifier = qualifier;
    field.code = kSame;
}

const char* MonthName(int month)
{
    static const char* const kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : "Invalid";
}

const char* SubTypeName(int id)
{
    switch (id) {
    case 1:
        return "Binary Option";
    case 2:
        return "Non-Standard Option";
    case 3:
        return "Exchange Traded Fund";
    default:
        return "Invalid";
    }
}

// The short names of the dash-separated market ids, joined by "-", into out
// (whose buffer is reused from line to line).
void RegionNames(std::string_view ids, const IReferenceNames& names, std::string& out)
{
    out.clear();
    size_t start = 0;
    // The <= lets a text that ends in a dash still produce its last, empty token, which ReadInt
    // turns into id 0.
    while (start <= ids.size()) {
        const size_t dash = ids.find('-', start);
        const std::string_view token = ids.substr(start, dash == std::string_view::npos ? std::string_view::npos
                                                                                         : dash - start);
        if (!out.empty()) {
            out += '-';
        }
        out += names.ListedMarketShortName(ReadInt(token));
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
}

inline void ClearField(int type, void* field)
{
    // The cast in each group has to match the member's type in the tables. An empty Tick field
    // (14) is left alone, so the trend gathered so far survives it.
    switch (type) {
    case 1:
    case 2:
        *static_cast<IntValue*>(field) = IntValue{};
        break;
    case 3:
        *static_cast<UIntValue*>(field) = UIntValue{};
        break;
    case 4:
    case 5:
    case 12:
        *static_cast<PriceValue*>(field) = PriceValue{};
        break;
    case 6:
    case 13:
        *static_cast<TextValue*>(field) = TextValue{};
        break;
    case 8:
    case 9:
        *static_cast<DateValue*>(field) = DateValue{};
        break;
    case 10:
        *static_cast<TimeValue*>(field) = TimeValue{};
        break;
    case 11:
        *static_cast<SplitValue*>(field) = SplitValue{};
        break;
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        *static_cast<NamedIdValue*>(field) = NamedIdValue{};
        break;
    case 21:
        *static_cast<RegionsValue*>(field) = RegionsValue{};
        break;
    default: // 7, 14, 15, 22 keep their value
        break;
    }
}

// Decodes one non-empty field text. quote is the record for type 12's
// "Not Found" marks (only quote tables use type 12).
void DecodeField(int type, void* field, std::string_view text, sQuoteData* quote, const IReferenceNames& names)
{
    // Types 2, 3, 4, 5, 8 and 12 arrive here when their plain form did not match, for example "+5"
    // or "1e3". A change to how one of them is read has to be made in Decode as well.
    switch (type) {
    case 1: {
        auto& f = *static_cast<IntValue*>(field);
        f.value = ReadHexInt(text);
        f.code = kSame;
        break;
    }
    case 2:
        StoreCompared(*static_cast<IntValue*>(field), ReadInt(text));
        break;
    case 3:
        StoreCompared(*static_cast<UIntValue*>(field), ReadUnsigned(text));
        break;
    case 4:
        StoreCompared(*static_cast<PriceValue*>(field), ReadDouble(text));
        break;
    case 5:
        // A fraction becomes a percentage: "0.0125" is stored as 1.25.
        StoreCompared(*static_cast<PriceValue*>(field), ReadDouble(text) * 100.0);
        break;
    case 6: {
        auto& f = *static_cast<TextValue*>(field);
        f.value.assign(text);
        f.code = kSame;
        break;
    }
    case 8: {
        int month = 0;
        int day = 0;
        int year = 0;
        ScanDate(text, 0, month, day, year);
        auto& f = *static_cast<DateValue*>(field);
        f.value = OleDate::FromParts(CompleteYear(year), month, day);
        f.code = kSame;
        break;
    }
    case 9: {
        int month = 0;
        int day = 0;
        size_t i = 0;
        // No year is read: "6/15" becomes 15 June 1980. Without the slash the day stays 0.
        if (ScanInt(text, i, month) && ScanChar(text, i, '/')) {
            ScanInt(text, i, day);
        }
        auto& f = *static_cast<DateValue*>(field);
        f.value = OleDate::FromParts(1980, month, day);
        f.code = kSame;
        break;
    }
    case 10:
        DecodeTime(text, *static_cast<TimeValue*>(field));
        break;
    case 11: {
        auto& f = *static_cast<SplitValue*>(field);
        const size_t blank = text.find(' ');
        // Without a blank, substr takes the whole text as the ratio. "0.50 06/15/2020" gives 0.5
        // and 15 June 2020; with no usable date the ratio is still stored, but the code becomes
        // kNoValue.
        f.ratio = ReadDouble(text.substr(0, blank));
        int month = 0;
        int day = 0;
        int year = 0;
        if (blank != std::string_view::npos) {
            ScanDate(text, blank, month, day, year);
        }
        if (month >= 1 && month <= 12 && day > 0) {
            f.date = OleDate::FromParts(CompleteYear(year), month, day);
            f.code = kSame;
        } else {
            f.date = OleDate::Empty();
            f.code = kNoValue;
        }
        break;
    }
    case 12: {
        // Nine is the length of "not found", so texts of other lengths skip the lowering. The
        // marks go to the record's Symbol and notFound members; this field itself then gets 0.0
        // below, since the text holds no number.
        if (quote != nullptr && text.size() == 9) {
            std::string lower(text);
            for (char& c : lower) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (lower == "not found") {
                quote->Symbol.code = kSame;
                quote->notFound.value = "Not Found";
                quote->notFound.code = kSame;
            }
        }
        StoreCompared(*static_cast<PriceValue*>(field), ReadDouble(text));
        break;
    }
    case 13: {
        auto& f = *static_cast<TextValue*>(field);
        // The name is stored and not the number: "12" gives "December" and "13" gives "Invalid".
        f.value = MonthName(ReadInt(text));
        f.code = kSame;
        break;
    }
    case 14:
        DecodeTick(text, *static_cast<TextValue*>(field), true);
        break;
    case 15:
        DecodeTick(text, *static_cast<TextValue*>(field), false);
        break;
    case 16:
    case 18:
    case 19:
    case 20: {
        auto& f = *static_cast<NamedIdValue*>(field);
        f.id.value = ReadInt(text);
        f.id.code = kSame;
        f.name.value = names.ListedMarketShortName(f.id.value);
        f.name.code = kSame;
        break;
    }
    case 17: {
        auto& f = *static_cast<NamedIdValue*>(field);
        f.id.value = ReadInt(text);
        f.id.code = kSame;
        f.name.value = names.SecurityTypeDescription(f.id.value);
        f.name.code = kSame;
        break;
    }
    case 21: {
        auto& f = *static_cast<RegionsValue*>(field);
        f.ids.value.assign(text);
        f.ids.code = kSame;
        RegionNames(text, names, f.names.value);
        f.names.code = kSame;
        break;
    }
    case 22: {
        auto& f = *static_cast<NamedIdValue*>(field);
        f.id.value = ReadInt(text);
        f.id.code = kSame;
        f.name.value = SubTypeName(f.id.value);
        f.name.code = kSame;
        break;
    }
    default: // 7: nothing is decoded
        break;
    }
}

bool IsSpaceChar(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The feed's usual number form, [-]digits[.digits] with the field's comma
// right after it, read in one pass: the digits as one integer and how many
// of them follow the point. Any other text (blanks, "+", an exponent, no
// digits, more digits than 64 bits hold, no comma) is left to the full rules.
struct PlainNumber {
    // Digits on both sides of the point run together: "-12.50" gives 1250 here, 2 in
    // fractionDigits and negative set.
    std::uint64_t digits = 0;
    int fractionDigits = 0;
    bool negative = false;
    const char* comma = nullptr; // where the field ends
};

// Nineteen nines are still below 2^64, so a number of this length cannot overflow; one of twenty
// digits could.
constexpr long kMaxPlainDigits = 19;

[[gnu::always_inline]] inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& digits)
{
    // A character below '0' wraps to a large unsigned number, so one comparison rejects both sides
    // of the range. The loop builds on what digits already holds, which is how a fraction is
    // appended to the whole part.
    for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) {
        digits = digits * 10 + d;
    }
    return p;
}

[[gnu::always_inline]] inline bool ScanPlainNumber(const char* p, const char* end, bool point, PlainNumber& number)
{
    if (p < end && *p == '-') {
        number.negative = true;
        ++p;
    }
    const char* const first = p;
    // One digit beyond the limit is read so that the count below can tell a number that is too
    // long. Its value may have wrapped by then, but it is refused and not used.
    p = ReadDigits(p, end - first > kMaxPlainDigits ? first + kMaxPlainDigits + 1 : end, number.digits);
    long count = p - first;
    if (point && p < end && *p == '.') {
        const char* const fraction = ++p;
        // After 20 whole digits room is -1, which puts the stop at fraction itself, so no further
        // digit is taken.
        const long room = kMaxPlainDigits - count;
        p = ReadDigits(p, end - fraction > room ? fraction + room + 1 : end, number.digits);
        number.fractionDigits = static_cast<int>(p - fraction);
        count += number.fractionDigits;
    }
    // A lone "-" or "." has a count of 0 and is refused, while ".5" and "5." pass. A blank before
    // the comma also sends the field to the full rules, which trim it.
    if (p >= end || *p != ',' || count == 0 || count > kMaxPlainDigits) {
        return false;
    }
    number.comma = p;
    return true;
}

// A plain number as the full reader gives it (the nearest double): exact
// when its digits fit a double's 53 bits and the divisor is an exact power
// of ten, since one division of exact values rounds correctly. False where
// that does not hold.
[[gnu::always_inline]] inline bool PlainDouble(const PlainNumber& number, double& value)
{
    // Indexed by fractionDigits, which ScanPlainNumber keeps at 19 or less when it succeeds;
    // powers of ten are exact in a double up to 1e22. "12.345" becomes 12345 / 1e3.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    if (number.digits > (std::uint64_t{1} << 53)) {
        return false;
    }
    const double magnitude = static_cast<double>(number.digits) / kPowers[number.fractionDigits];
    value = number.negative ? -magnitude : magnitude;
    return true;
}

// "m/d/y" with one or two digits for the month and day and one to four for
// the year, ended by the field's comma: the form the feed sends its dates in.
// Returns the comma, or null for any other text.
inline const char* ScanPlainDate(const char* p, const char* end, int (&parts)[3])
{
    static constexpr long kMaxDigits[] = {2, 2, 4};
    for (int k = 0; k < 3; ++k) {
        std::uint64_t value = 0;
        const char* const first = p;
        // Reading stops at the allowed length, so a surplus digit stands where the separator
        // belongs and fails the test below: "123/1/2024" is refused.
        p = ReadDigits(p, end - first > kMaxDigits[k] ? first + kMaxDigits[k] : end, value);
        if (p == first || p >= end || *p != (k < 2 ? '/' : ',')) {
            return nullptr;
        }
        parts[k] = static_cast<int>(value);
        // The closing comma is not passed, because the caller needs its place to measure the
        // date's text.
        if (k < 2) {
            ++p;
        }
    }
    return p;
}

inline const char* FindComma(const char* p, const char* end)
{
    return p < end ? static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p))) : nullptr;
}

// Passes over up to n (at least 1) comma-ended fields from p: returns where
// the field after the last one passed begins, with passed telling how many
// were passed (fewer than n when the text runs out of commas first). The
// text is looked at 32, 16 or 8 bytes at a time, its commas found as a bit
// mask, so that a long run of fields nobody reads costs one scan.
inline const char* SkipFields(const char* p, const char* end, int n, int& passed)
{
    passed = 0;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const auto commasIn = [&comma](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
    };
    while (end - p >= 32) {
        // Bit k of the mask stands for the byte at p + k: the first 16 bytes fill the low half and
        // the next 16 the high half.
        std::uint32_t commas = commasIn(p) | (commasIn(p + 16) << 16);
        while (commas != 0) {
            // passed runs on across blocks and loops. When it reaches n, the lowest bit still set
            // is the comma wanted: bit 5 returns p + 6, the start of the next field.
            if (++passed == n) {
                return p + std::countr_zero(commas) + 1;
            }
            // Clears the lowest set bit, which moves on to the next comma in the text.
            commas &= commas - 1;
        }
        p += 32;
    }
    while (end - p >= 16) {
        std::uint32_t commas = commasIn(p);
        while (commas != 0) {
            if (++passed == n) {
                return p + std::countr_zero(commas) + 1;
            }
            commas &= commas - 1;
        }
        p += 16;
    }
#endif
    // Little-endian order puts the earliest byte in the lowest bits, so counting trailing zeros
    // meets the commas from left to right. In any other byte order the loop at the end does this
    // work.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, sizeof word);
            // The exclusive or turns a comma byte into 0 and leaves other bytes nonzero, so the
            // search becomes one for zero bytes.
            const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(','));
            // The high bit of every byte that is a comma (x is 0 there); no
            // sum carries into the next byte, so no other byte is marked.
            std::uint64_t commas = ~(((x & kLow7) + kLow7) | x | kLow7);
            while (commas != 0) {
                if (++passed == n) {
                    // The mark sits on its byte's high bit: a comma in the third byte is bit 23,
                    // and 23 >> 3 gives 2.
                    return p + (std::countr_zero(commas) >> 3) + 1;
                }
                commas &= commas - 1;
            }
            p += 8;
        }
    }
    for (; p < end; ++p) {
        if (*p == ',' && ++passed == n) {
            return p + 1;
        }
    }
    // The text ended with fewer than n fields passed. Decode learns this from the count, not from
    // the pointer.
    return end;
}

template <class Record>
const CFieldPlan<Record>* BuiltInPlan(const FieldDescriptor<Record>* table)
{
    // Plans are matched by the table's address, so a copy of a built-in table is not recognised
    // and gets a plan of its own in DecodeAll.
    if constexpr (std::is_same_v<Record, sQuoteData>) {
        if (table == QuoteFieldDescriptors) {
            return &WatchlistQuotePlan();
        }
    } else if constexpr (std::is_same_v<Record, sFundamentalData>) {
        static const CFieldPlan<sFundamentalData> plan(FundamentalFieldDescriptors, kFundamentalFieldCount);
        if (table == FundamentalFieldDescriptors) {
            return &plan;
        }
    } else {
        static const CFieldPlan<sRegQuoteData> plan(RegionalFieldDescriptors, kRegionalFieldCount);
        if (table == RegionalFieldDescriptors) {
            return &plan;
        }
    }
    return nullptr;
}

template <class Record>
int DecodeAll(std::string_view line, const FieldDescriptor<Record>* table, int count, Record& record,
              const IReferenceNames& names)
{
    // A built-in plan covers its whole table, so count acts as a limit on it. For another table
    // count must not exceed the number of entries, since the plan's constructor reads that many.
    if (const CFieldPlan<Record>* plan = BuiltInPlan(table)) {
        return plan->Decode(line, record, names, count);
    }
    // This plan lives for one call. A caller that decodes many lines with its own table saves the
    // rebuilding by keeping a CFieldPlan.
    return CFieldPlan<Record>(table, count).Decode(line, record, names);
}

} // namespace

template <class Record>
CFieldPlan<Record>::CFieldPlan(const FieldDescriptor<Record>* table, int count)
{
    // The offsets are measured on a record of the type: they hold for every one.
    Record probe;
    // A step stores the distance from here to the address its accessor returns. An accessor
    // therefore has to return a part of the record itself and not something the record points to,
    // or the offset would mean nothing for another record.
    const char* const base = reinterpret_cast<const char*>(&probe);
    m_count = std::max(count, 0);
    std::uint32_t skipped = 0;
    for (int i = 0; i < count; ++i) {
        // Type 7 entries get no step; their number is carried to the next entry that is read.
        // Types 4, 7, 7, 2 make two steps, the second with a skipped of 2.
        if (table[i].type == 7) {
            ++skipped;
            continue;
        }
        const char* const field = static_cast<const char*>(table[i].field(probe));
        m_steps.push_back(
            {skipped, static_cast<std::uint32_t>(table[i].type), static_cast<std::uint32_t>(field - base)});
        skipped = 0;
        // Ends up one past the last entry that is read, so type 7 entries at the end of a table do
        // not prolong a decode.
        m_readCount = i + 1;
    }
}

// Updates the record in place, so members the line does not reach keep their old values. The
// result is the number of positions handled, with empty and skipped ones counted, and goes no
// higher than limit or m_readCount.
template <class Record>
int CFieldPlan<Record>::Decode(std::string_view line, Record& record, const IReferenceNames& names, int limit) const
{
    sQuoteData* quote = nullptr;
    if constexpr (std::is_same_v<Record, sQuoteData>) {
        // Stays null for the other record types, which turns off the "Not Found" handling in
        // DecodeField.
        quote = &record;
    }
    char* const base = reinterpret_cast<char*>(&record);
    const char* const end = line.data() + line.size();
    // A line's fields after the last one read are not even split.
    const int count = std::min(limit, m_readCount);
    // The date text decoded last in this line and its value: a line often
    // repeats a date.
    std::string_view lastDate;
    OleDate lastDateValue;
    // Fields begin after the first two characters: in "Q,ABC,1.5," field 0 is "ABC". A shorter
    // line has none.
    if (line.size() < 2) {
        return 0;
    }
    const char* p = line.data() + 2;
    int index = 0;
    // step walks the entries that are read and index the positions in the line; they drift apart
    // by the skipped fields, which are added to index below.
    for (auto step = m_steps.begin(); step != m_steps.end() && index < count; ++step, ++index) {
        if (step->skipped != 0) {
            // The fields nobody reads before this one: passed over, their
            // record fields untouched.
            const int wanted = std::min(static_cast<int>(step->skipped), count - index);
            int passed = 0;
            p = SkipFields(p, end, wanted, passed);
            index += passed;
            // Either the line ran out among the skipped fields or the limit fell there, so this
            // step's own field is not to be read. Otherwise index now stands at that field.
            if (passed < wanted || index >= count) {
                return index;
            }
        }
        const Step entry = *step;
        void* const field = base + entry.offset;
        // An empty field is cleared at once, without the scans below.
        if (p < end && *p == ',') {
            ClearField(static_cast<int>(entry.type), field);
            ++p;
            continue;
        }
        // The plain forms first; a field they do not fit is read by the full rules below.
        PlainNumber number;
        switch (entry.type) {
        case 2:
            // Nine digits always fit an int; longer numbers go to ReadInt, which saturates. With
            // point false, "12.5" is refused here as well and ReadInt makes it 12.
            if (ScanPlainNumber(p, end, false, number) && number.digits <= 999999999) {
                const auto value = static_cast<std::int32_t>(number.digits);
                StoreCompared(*static_cast<IntValue*>(field), number.negative ? -value : value);
                p = number.comma + 1;
                continue;
            }
            break;
        case 3:
            // A negative number is left to ReadUnsigned, which makes it 0. An oversized one is
            // capped here at the same limit as there.
            if (ScanPlainNumber(p, end, false, number) && !number.negative) {
                StoreCompared(*static_cast<UIntValue*>(field),
                              static_cast<std::uint32_t>(std::min<std::uint64_t>(number.digits, UINT32_MAX)));
                p = number.comma + 1;
                continue;
            }
            break;
        case 4:
        case 5:
        case 12: {
            double value = 0.0;
            if (ScanPlainNumber(p, end, true, number) && PlainDouble(number, value)) {
                // Type 12 needs no "Not Found" test on this route, since that text does not scan
                // as a number.
                StoreCompared(*static_cast<PriceValue*>(field), entry.type == 5 ? value * 100.0 : value);
                p = number.comma + 1;
                continue;
            }
            break;
        }
        case 8: {
            int parts[3] = {0, 0, 0};
            if (const char* comma = ScanPlainDate(p, end, parts)) {
                const std::string_view text(p, static_cast<size_t>(comma - p));
                // lastDate starts empty and a scanned date never is, so the first date is always
                // built. Repeats then reuse its value, and the view points into the line without
                // copying it.
                if (text != lastDate) {
                    lastDateValue = OleDate::FromParts(CompleteYear(parts[2]), parts[0], parts[1]);
                    lastDate = text;
                }
                auto& f = *static_cast<DateValue*>(field);
                f.value = lastDateValue;
                f.code = kSame;
                p = comma + 1;
                continue;
            }
            break;
        }
        default:
            break;
        }
        // A field with no comma after it is not decoded. Unlike continue, break skips the loop's
        // ++index, so the field is not counted either.
        const char* const comma = FindComma(p, end);
        if (comma == nullptr) {
            break;
        }
        std::string_view text(p, static_cast<size_t>(comma - p));
        p = comma + 1;
        // Testing the two outer characters spares most fields the trim. A field of blanks alone
        // becomes empty and is cleared below like a missing one.
        if (!text.empty() && (IsSpaceChar(text.front()) || IsSpaceChar(text.back()))) {
            text = TrimSpace(text);
        }
        if (text.empty()) {
            ClearField(static_cast<int>(entry.type), field);
        } else if (entry.type == 6) {
            // A text the field holds already is not copied again.
            auto& f = *static_cast<TextValue*>(field);
            if (f.value != text) {
                f.value.assign(text);
            }
            f.code = kSame;
        } else {
            DecodeField(static_cast<int>(entry.type), field, text, quote, names);
        }
    }
    return index;
}

// The template's members are defined in this file, so a plan for another record type needs a line
// of its own here to link.
template class CFieldPlan<sQuoteData>;
template class CFieldPlan<sFundamentalData>;
template class CFieldPlan<sRegQuoteData>;

const QuoteFieldPlan& WatchlistQuotePlan()
{
    // Built on the first call and shared by later ones. Decode is const and writes to the caller's
    // record, so one plan can serve many records.
    static const QuoteFieldPlan plan(QuoteFieldDescriptors, kQuoteFieldCount);
    return plan;
}

int DecodeFields(std::string_view line, const QuoteFieldDescriptor* table, int count, sQuoteData& record,
                 const IReferenceNames& names)
{
    return DecodeAll(line, table, count, record, names);
}

int DecodeFields(std::string_view line, const FundamentalFieldDescriptor* table, int count,
                 sFundamentalData& record, const IReferenceNames& names)
{
    return DecodeAll(line, table, count, record, names);
}

int DecodeFields(std::string_view line, const RegionalFieldDescriptor* table, int count, sRegQuoteData& record,
                 const IReferenceNames& names)
{
    return DecodeAll(line, table, count, record, names);
}

void DecodeTick(std::string_view text, TextValue& tick, bool trend)
{
    const int value = ReadInt(text);
    const char* sign = "";
    // A number other than the three below leaves the sign empty and the code at kNoValue. With
    // trend set the marks gathered so far stay; without it the text becomes empty.
    std::int32_t code = kNoValue;
    if (value == 173) {
        sign = "+";
        code = kHigher;
    } else if (value == 175) {
        sign = "-";
        code = kLower;
    } else if (value == 183) {
        sign = ".";
        code = kSame;
    }
    tick.code = code;
    if (trend) {
        // The newest mark goes in front and the oldest drops off beyond ten: "+-" followed by 175
        // becomes "-+-".
        std::string text2 = sign + tick.value;
        if (text2.size() > 10) {
            text2.resize(10);
        }
        tick.value = std::move(text2);
    } else {
        tick.value = sign;
    }
}

bool IsNumericDecoderType(int type)
{
    // These are the types stored through StoreCompared, and ChangeCodeOf has to list the same
    // ones. Type 1 holds a number too, but it is stored without a comparison.
    return type == 2 || type == 3 || type == 4 || type == 5 || type == 12;
}

// Points into the field itself, so a caller can change the code in place. The type has to be the
// one the field was decoded with, because the cast is unchecked; types without a rise or fall give
// null.
std::int32_t* ChangeCodeOf(int type, void* field)
{
    switch (type) {
    case 2:
        return &static_cast<IntValue*>(field)->code;
    case 3:
        return &static_cast<UIntValue*>(field)->code;
    case 4:
    case 5:
    case 12:
        return &static_cast<PriceValue*>(field)->code;
    default:
        return nullptr;
    }
}

} // namespace tw::marketdata
