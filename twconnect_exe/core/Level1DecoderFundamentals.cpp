// CLevel1Decoder: the fundamental lines ('F'): reading, checking and applying
// their items. The update and correction lines and the constructor are in
// Level1Decoder.cpp; helpers both files use are in Level1DecoderShared.h.
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/Level1DecoderShared.h"
#include "common/TextUtil.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tw {

namespace {

using level1_decoder::kU8Max;
using level1_decoder::kU32Max;
using level1_decoder::kU64Max;
using level1_decoder::FirstChar;
using level1_decoder::PrecisionOf;

// --- fundamental values -----------------------------------------------------


bool ReadDecimal(std::string_view v, double& out, uint8_t* decimals = nullptr)
{
    // A value is trimmed first, and one that is then empty counts as 0, not as an error. The
    // caller has already turned commas into blanks, so "1,234" arrives as "1 234": the parse stops
    // at the inner blank and the value is refused.
    v = TrimBlanks(v);
    // Set before any return, so an empty or refused value also leaves a count of 0.
    if (decimals != nullptr) {
        *decimals = 0;
    }
    if (v.empty()) {
        out = 0;
        return true;
    }
    // std::from_chars takes a leading '-' but not a '+', so the plus has to go first.
    if (v.front() == '+') {
        v.remove_prefix(1);
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The number must use up the whole text. std::from_chars also accepts spellings of infinity
    // and NaN, which the isfinite test keeps out of the record.
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) {
        return false;
    }
    if (decimals != nullptr) {
        const size_t point = v.find('.');
        if (point != std::string_view::npos) {
            uint8_t n = 0;
            // Counts the digits as written, which the double cannot tell: "12.50" gives 2, and
            // "1.5e3" gives 1 because the count stops at the 'e'. The cap of 255 keeps the count
            // within its byte.
            for (size_t i = point + 1; i < v.size() && IsDigit(v[i]) && n < 255; ++i) {
                ++n;
            }
            *decimals = n;
        }
    }
    out = d;
    return true;
}

bool ReadInteger(std::string_view v, uint64_t max, uint64_t& out)
{
    return ReadVendorUnsigned(TrimBlanks(v), max, out);
}

// MM/DD/YYYY with any separators, stored as YYYYMMDD; empty reads as 0.
bool ReadDate(std::string_view v, uint32_t& out)
{
    v = TrimBlanks(v);
    if (v.empty()) {
        out = 0;
        return true;
    }
    // Only the length and the eight digit positions are fixed; the characters at 2 and 5 are not
    // looked at.
    if (v.size() != 10) {
        return false;
    }
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (!IsDigit(v[i])) {
            return false;
        }
    }
    // Reads n digits from position p. All positions it is used on were checked to be digits above,
    // so no step can go below zero.
    const auto num = [&](size_t p, size_t n) {
        uint32_t x = 0;
        for (size_t i = p; i < p + n; ++i) {
            x = x * 10 + static_cast<uint32_t>(v[i] - '0');
        }
        return x;
    };
    const uint32_t month = num(0, 2), day = num(3, 2), year = num(6, 4);
    // Only upper limits are tested, so "00/00/0000" passes and gives 0, the same result as an
    // empty value.
    if (month > 12 || day > 31) {
        return false;
    }
    // For example 03/15/2024 becomes 2024 * 10000 + 3 * 100 + 15 = 20240315, so stored dates
    // compare in calendar order.
    out = year * 10000 + month * 100 + day;
    return true;
}

// A session time: six digits of a real time of day, else none.
bool ReadSessionTime(std::string_view v, CTWTimeSubsecond& out)
{
    // False here does not drop the line: CheckFundamentalItem lets times through, and
    // ApplyFundamentalItem resets the field when this fails.
    v = TrimBlanks(v);
    return v.size() == 6 && ReadVendorTime(v, 0, out);
}

// The form a tag's value must have, used for checking only. Text, Char, Time, List and Skip values
// pass unchecked; the other kinds can make the whole line fail.
enum class FKind { Skip, Decimal, Integer, U8, Date, Text, Char, Price, Time, Precision, Thousands, List };

// Must agree with the switch in ApplyFundamentalItem, which goes by the tag and ignores the
// readers' results. A tag applied there but left as Skip here would have a malformed value stored
// as whatever the reader left, instead of the line being refused.
FKind FundamentalKind(char tag)
{
    switch (tag) {
    case ' ': case '$': case '%': case '&': case '/': case '0': case '3': case '5': case '>': case '?':
    case 'B': case 'C': case 'E': case 'O': case 'a': case 'c': case 'v':
        return FKind::Decimal;
    case '!': case 'N':
        return FKind::Thousands;
    case '\'': case '(': case 'D':
        return FKind::Date;
    case ')':
        return FKind::Precision;
    case '*': case '+': case ',': case 'e':
        return FKind::U8;
    case '-': case '1': case '4': case ':': case '=': case 'F': case 'G': case 'L': case 'S': case 'U': case 'W':
    case 'Y': case 'b': case 'd': case 'f':
        return FKind::Integer;
    case '8': case '9': case ';': case '<': case '@': case 'A': case 'M': case 'p': case 'x': case 'y': case 'z':
        return FKind::Text;
    case 'P': case 'Q':
        return FKind::Time;
    case 'R': case 'T': case 'V': case 'X':
        return FKind::Price;
    case 'Z':
        return FKind::List;
    case 'w':
        return FKind::Char;
    default:
        return FKind::Skip;
    }
}

} // namespace

// --- 'F' --------------------------------------------------------------------

bool CLevel1Decoder::OnFundamentalLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols)
{
    // A line of exactly kMaxVendorLineLength is already too long.
    if (line.size() >= kMaxVendorLineLength) {
        return Reject("fundamental", "line too long", line);
    }
    if (line.size() < 2 || line[1] != ',') {
        return Reject("fundamental", "no header", line);
    }
    const size_t bar = line.find('|', 2);
    if (bar == std::string_view::npos) {
        return Reject("fundamental", "no symbol separator", line);
    }
    uint64_t exchange = 0;
    if (!ReadVendorUnsigned(line.substr(2, bar - 2), 255, exchange)) {
        return Reject("fundamental", "bad exchange code", line);
    }
    // The symbol starts eight characters after the bar; those eight are skipped unread. On a short
    // line this position can lie past the end, so it is compared with the length before the
    // search. A mark that is found is never left of symbolStart, which keeps the substr for the
    // symbol valid.
    const size_t symbolStart = bar + 9;
    const size_t rMark = symbolStart <= line.size() ? line.find(" r", symbolStart) : std::string_view::npos;
    if (rMark == std::string_view::npos) {
        return Reject("fundamental", "no symbol end", line);
    }
    const size_t brace = line.find('{', rMark + 2);
    if (brace == std::string_view::npos) {
        return Reject("fundamental", "no body", line);
    }
    const std::string_view symbol = line.substr(symbolStart, rMark - symbolStart);
    if (!IsValidVendorSymbol(symbol)) {
        return Reject("fundamental", "bad symbol", line);
    }
    // With three or more characters between " r" and the brace, the first two are a hex exchange
    // code that replaces the decimal one from the header. For " r1A,{" the gap is 3 and the code
    // becomes 26. With a shorter gap the header's code stays.
    if (brace - (rMark + 2) >= 3) {
        uint8_t code = 0;
        if (!ReadVendorHexByte(line.substr(rMark + 2, 2), code)) {
            return Reject("fundamental", "bad exchange code", line);
        }
        exchange = code;
    }

    // Items: a tag character and its value up to the next "|" (or, for the
    // last one, up to "}"); a last item without either is incomplete.
    m_items.clear();
    // For example, the body "$1.5|9ACME,INC}" gives the items '$' with "1.5" and '9' with "ACME
    // INC".
    const std::string_view body = line.substr(brace + 1);
    size_t pos = 0;
    while (pos < body.size()) {
        const char tag = body[pos];
        size_t end = body.find('|', pos + 1);
        // With no bar found this wraps to 0, but the branch below then either leaves the loop or
        // replaces it, so the scan cannot start over.
        size_t next = end + 1;
        if (end == std::string_view::npos) {
            // A closing brace is looked for only when no bar follows; in an earlier item it is
            // part of the value. After a trailing "|}" the brace itself is taken as a tag, no
            // further brace is found, and the loop ends without adding an item.
            end = body.find('}', pos + 1);
            if (end == std::string_view::npos) {
                break;
            }
            next = body.size();
        }
        // A copy, since the line is a read-only view and the commas are replaced in place.
        std::string value(body.substr(pos + 1, end - pos - 1));
        for (char& c : value) {
            if (c == ',') {
                c = ' ';
            }
        }
        m_items.push_back({tag, std::move(value)});
        pos = next;
    }
    const char* error = nullptr;
    // A separate pass before the symbol is looked up, so a bad last item cannot leave the earlier
    // ones applied. CheckFundamentalItem sets error whenever it returns false.
    for (const sFundamentalItem& item : m_items) {
        if (!CheckFundamentalItem(item, error)) {
            return Reject("fundamental", error, line);
        }
    }

    // May add the symbol to the map, so it comes after the last check that depends on the line's
    // text.
    sSymbolData* record = symbols.FindSymbol(symbol, true);
    if (record == nullptr) {
        return Reject("fundamental", "symbol table full", line);
    }
    message.Record = record;
    record->KeyData.ExchangeId = static_cast<uint8_t>(exchange);
    // Line order matters: a price is scaled with the precision known at that moment, a clear list
    // empties only what is set so far, and of a repeated tag the last value stays.
    for (const sFundamentalItem& item : m_items) {
        ApplyFundamentalItem(item, *record);
    }
    return true;
}

// The values read here are thrown away and read again when applied. Each kind must therefore use
// the same reader as ApplyFundamentalItem, with limits at least as strict as its target needs.
bool CLevel1Decoder::CheckFundamentalItem(const sFundamentalItem& item, const char*& error) const
{
    double d = 0;
    uint64_t n = 0;
    uint32_t date = 0;
    int64_t price = 0;
    bool ok = true;
    switch (FundamentalKind(item.tag)) {
    case FKind::Decimal: ok = ReadDecimal(item.value, d); break;
    case FKind::Integer: ok = ReadInteger(item.value, kU32Max, n); break;
    // The limit is 4294967, so that the later multiplication by 1000 gives at most 4294967000 and
    // still fits 32 bits.
    case FKind::Thousands: ok = ReadInteger(item.value, kU32Max / 1000, n); break;
    case FKind::U8: ok = ReadInteger(item.value, kU8Max, n); break;
    case FKind::Precision: ok = ReadInteger(item.value, kMaxPricePrecision, n); break;
    case FKind::Date: ok = ReadDate(item.value, date); break;
    case FKind::Price: ok = ReadVendorPrice(TrimBlanks(item.value), price); break;
    default: break;
    }
    if (!ok) {
        error = "bad value";
    }
    return ok;
}

// Expects an item that passed CheckFundamentalItem; the small readers below ignore failure and
// would leave 0 or a partial result.
void CLevel1Decoder::ApplyFundamentalItem(const sFundamentalItem& item, sSymbolData& record)
{
    auto& f = record.FundamentalData;
    auto& m = record.MarketData;
    const std::string_view v = item.value;
    const auto decimal = [&] {
        double d = 0;
        ReadDecimal(v, d);
        return d;
    };
    // Reads with the widest limit because the check already held the value to 32 bits or less, so
    // the cast loses nothing.
    const auto integer = [&] {
        uint64_t n = 0;
        ReadInteger(v, kU64Max, n);
        return static_cast<uint32_t>(n);
    };
    const auto date = [&] {
        uint32_t d = 0;
        ReadDate(v, d);
        return d;
    };
    // Uses the precision in the record now, from an earlier line or an earlier ')' item of this
    // one, and 0 when none is set. A ')' that follows a price does not rescale it.
    const auto price = [&] {
        int64_t p = 0;
        ReadVendorPrice(TrimBlanks(v), p);
        return ScaleVendorPrice(p, PrecisionOf(f.Precision));
    };
    const auto text = [&] { return std::string(v); };
    const auto time = [&](TWField<CTWTimeSubsecond>& field) {
        CTWTimeSubsecond t;
        if (ReadSessionTime(v, t)) {
            field.Set(t);
        } else {
            field.Reset();
        }
    };

    switch (item.tag) {
    case ' ': f.PE.Set(decimal()); break;
    case '!': f.AverageVolume.Set(integer() * 1000); break;
    case '$': f.DividendYield.Set(decimal()); break;
    case '%': f.DividendAmount.Set(decimal()); break;
    case '&': f.DividendRate.Set(decimal()); break;
    case '\'': f.PayDate.Set(date()); break;
    case '(': f.ExDividendDate.Set(date()); break;
    case ')':
        f.Precision.Set(static_cast<char>(integer()));
        f.Precision.DropUnchangedUpdate();
        break;
    case '*': f.FormatCode.Set(static_cast<char>(integer())); break;
    // This and the next case write plain key bytes rather than fields, and ClearFundamentalTag has
    // no entry for either tag.
    case '+': record.KeyData.SecurityType = static_cast<uint8_t>(integer()); break;
    case ',': record.KeyData.ListedMarket = static_cast<uint8_t>(integer()); break;
    case '-': f.ShortInterest.Set(integer()); break;
    case '/': f.CurrentYearEps.Set(decimal()); break;
    case '0': f.NextYearEps.Set(decimal()); break;
    case '1': f.Sic.Set(integer()); break;
    // Stored as a fraction: 12.5 becomes 0.125.
    case '3': f.FiveYearGrowth.Set(decimal() / 100); break;
    case '4': f.FiscalYearEnd.Set(integer()); break;
    case '5': f.HistoricalVolatility.Set(decimal()); break;
    case '8': f.Figi.Set(text()); break;
    case '9': f.CompanyName.Set(text()); break;
    // Read as a plain integer and stored as sent, without the conversion and month and day limits
    // that ReadDate applies to other dates.
    case ':': f.MaturityDate.Set(integer()); break;
    case ';': f.OptionRoots1.Set(text()); break;
    case '<': f.CouponRate.Set(text()); break;
    // Dividing by 100.0 keeps the fraction: 4525 gives 45.25.
    case '=': f.PercentHeldByInstitutions.Set(integer() / 100.0); break;
    // The number of decimals is kept beside the value, so "101.50" is stored as 101.5 with 2 and
    // its last zero can be shown again.
    case '>': {
        double d = 0;
        uint8_t decimals = 0;
        ReadDecimal(v, d, &decimals);
        f.YearEndClose.Set(d);
        f.YearEndCloseDecimals.Set(decimals);
        break;
    }
    case '?': f.Beta.Set(decimal()); break;
    case '@': f.Leaps.Set(text()); break;
    case 'A': f.OptionRoots2.Set(text()); break;
    case 'B': f.CurrentAssets.Set(decimal()); break;
    case 'C': f.CurrentLiabilities.Set(decimal()); break;
    case 'D': f.BalanceSheetDate.Set(date()); break;
    case 'E': f.LongTermDebt.Set(decimal()); break;
    // Written to both the fundamental and the market part, as are 'L' and 'O'. A tag added with
    // such a copy also needs a case at the end of ClearFundamentalTag.
    case 'F':
        f.CommonSharesOutstanding.Set(integer());
        m.SharesOutstanding.Set(integer());
        break;
    case 'G': f.Naics.Set(integer()); break;
    case 'L':
        f.ExpirationDate.Set(integer());
        m.ExpirationDate.Set(integer());
        break;
    case 'M': f.ExchangeRoot.Set(text()); break;
    case 'N': f.SubtypeMarketCap.Set(integer() * 1000); break;
    case 'O': {
        double d = 0;
        uint8_t decimals = 0;
        ReadDecimal(v, d, &decimals);
        f.StrikePrice.Set(d);
        m.Strike.Set(d);
        f.StrikeDecimals.Set(decimals);
        m.StrikeDecimals.Set(decimals);
        break;
    }
    case 'P': time(f.SessionOpenTime); break;
    case 'Q': time(f.SessionCloseTime); break;
    case 'R': f.High52Week.Set(price()); break;
    case 'T': f.Low52Week.Set(price()); break;
    case 'V': f.CalendarYearHigh.Set(price()); break;
    case 'X': f.CalendarYearLow.Set(price()); break;
    case 'S': f.High52WeekDate.Set(integer()); break;
    case 'U': f.Low52WeekDate.Set(integer()); break;
    case 'W': f.CalendarYearHighDate.Set(integer()); break;
    case 'Y': f.CalendarYearLowDate.Set(integer()); break;
    case 'Z':
        // Each character of the value names one tag to clear.
        for (char tag : v) {
            if (tag != 'Z') {
                ClearFundamentalTag(tag, record);
            }
        }
        break;
    case 'a': f.SplitFactor1Value.Set(decimal()); break;
    case 'c': f.SplitFactor2Value.Set(decimal()); break;
    case 'b': f.SplitFactor1Date.Set(integer()); break;
    case 'd': f.SplitFactor2Date.Set(integer()); break;
    case 'e': f.SecuritySubType.Set(static_cast<uint8_t>(integer())); break;
    case 'f': f.FirstDeliveryDate.Set(integer()); break;
    case 'p': f.ContractMonths.Set(text()); break;
    case 'x': f.ContractSize.Set(text()); break;
    case 'y': f.MinimumTickSize.Set(text()); break;
    case 'z': f.BaseCurrency.Set(text()); break;
    case 'v': f.OptionPremiumMultiplier.Set(decimal()); break;
    // An empty value stores a zero character; the field is set, not reset.
    case 'w': f.OptionMultipleDeliverable.Set(FirstChar(v)); break;
    default: break;
    }
}

// Maps a tag to field ids and resets those fields. The ids must match what FieldById expects, and
// a tag with no entry, such as '+', clears nothing.
void CLevel1Decoder::ClearFundamentalTag(char tag, sSymbolData& record)
{
    auto& f = record.FundamentalData;
    auto& m = record.MarketData;
    static constexpr struct {
        char tag;
        int id;
    } kFields[] = {
        {' ', 11}, {'!', 7}, {'$', 8}, {'%', 9}, {'&', 10}, {'\'', 12}, {'(', 13}, {')', 5}, {'*', 6}, {'-', 56},
        {'/', 14}, {'0', 15}, {'1', 16}, {'3', 17}, {'4', 18}, {'5', 19}, {'8', 77}, {'9', 21}, {':', 22},
        {';', 23}, {'<', 24}, {'=', 25}, {'>', 26}, {'>', 27}, {'?', 28}, {'@', 29}, {'A', 30}, {'B', 31},
        {'C', 32}, {'D', 33}, {'E', 34}, {'F', 35}, {'G', 55}, {'L', 44}, {'M', 52}, {'N', 53}, {'O', 49},
        {'O', 50}, {'P', 70}, {'Q', 71}, {'R', 36}, {'T', 38}, {'V', 40}, {'X', 42}, {'S', 37}, {'U', 39},
        {'W', 41}, {'Y', 43}, {'a', 45}, {'c', 47}, {'b', 46}, {'d', 48}, {'e', 57}, {'f', 76}, {'p', 74},
        {'x', 73}, {'y', 75}, {'z', 72}, {'v', 68}, {'w', 69},
    };
    // Runs through the whole table without stopping at a match, because '>' and 'O' have two
    // entries each: the value and its count of decimals.
    for (const auto& entry : kFields) {
        if (entry.tag == tag) {
            if (CBaseField* field = f.FieldById(entry.id)) {
                field->Reset();
            }
        }
    }
    // The market part's copies follow their fundamental source.
    switch (tag) {
    case 'F': m.SharesOutstanding.Reset(); break;
    case 'L': m.ExpirationDate.Reset(); break;
    case 'O':
        m.Strike.Reset();
        m.StrikeDecimals.Reset();
        break;
    default: break;
    }
}

} // namespace tw
