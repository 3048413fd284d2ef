/*
 * Builds each level 1 line as text from the symbol, state and change it is handed, and keeps
 * nothing between calls. Summary writes the whole state, Change only what one event moved; both
 * start with Header and draw on TradeTags and Regional, so a trade or regional quote looks alike
 * in either. Change reads the new values from the state, so the caller must have applied the event
 * to it before the call. StampTradeTime edits a finished trade line in place and depends on the
 * tag order TradeTags writes.
 */
#include "vendor_sim/Level1Encoder.h"

#include "vendor_sim/FeedValues.h"
#include "vendor_sim/SimRandom.h"

#include <algorithm>
#include <cmath>

namespace tw::vsim {

namespace {

// Feeds both the '*' item of Fundamental and the g1 tag of Summary, so the two lines agree: a
// precision of 2 gives 14.
int FractionDisplayCode(const sSimSymbol& s)
{
    return 12 + s.precision; // decimal display with the symbol's decimals
}

std::string Decimal2(double v)
{
    return FeedValues::Decimal(v, 2);
}

} // namespace

// The first tag follows the symbol with no separator. Fundamental builds its own start, as it
// writes the market in decimal there and not in hexadecimal.
std::string CLevel1Encoder::Header(char letter, const sSimSymbol& s)
{
    std::string line(1, letter);
    line += ',';
    line += FeedValues::Hex(s.listedMarket);
    line += '|';
    line += s.symbol;
    return line;
}

// The center and the g37 block letter come first and say which trade the later tags describe. g41
// must stay ahead of g42, because StampTradeTime searches backwards from g42 for it. g23 appears
// only when the trade has condition codes.
std::string CLevel1Encoder::TradeTags(char block, const sTradeRecord& t, bool withSize)
{
    std::string out = "m" + std::to_string(t.center) + "g37," + block;
    out += "g41," + FeedValues::SubSecond(t.time);
    out += "g42," + FeedValues::Time(t.time);
    out += "g43," + FeedValues::Date(t.time);
    out += "g44," + FeedValues::Price(t.price);
    if (withSize) {
        out += "g45," + FeedValues::Size(t.size);
    }
    if (!t.conditions.empty()) {
        out += "g23," + t.conditions;
    }
    return out;
}

void CLevel1Encoder::StampTradeTime(std::string& line, int64_t microsOfDay)
{
    // Quote times use g12 and g13 but share g41 with trades, so the search starts at g42, which
    // only trades write, and goes back to the nearest g41. A line of quotes alone has no g42 and
    // stays as it is.
    const size_t time = line.find("g42,");
    const size_t sub = time == std::string::npos ? std::string::npos : line.rfind("g41,", time);
    // A tag is four characters plus six digits, ten in all: g42 needs that much room before the
    // end of the line, and g41 before g42. With less, the replacements below would overwrite other
    // tags.
    if (sub == std::string::npos || time + 10 > line.size() || sub + 10 > time) {
        return;
    }
    // The upper limit is the last microsecond of the day, 86399999999, so a full day or more
    // cannot turn into 24:00:00.
    const int64_t clamped = std::clamp<int64_t>(microsOfDay, 0, 86400LL * 1000000 - 1);
    // Both values are six digits wide, so the line keeps its length.
    line.replace(sub + 4, 6, FeedValues::SubSecond(clamped));
    line.replace(time + 4, 6, FeedValues::Time(clamped));
}

std::string CLevel1Encoder::Regional(const sRegionalQuote& r)
{
    return "m" + std::to_string(r.center) + "q" + FeedValues::Price(r.bid) + "p" + FeedValues::Size(r.bidSize) + "r" +
           FeedValues::Price(r.ask) + "x" + FeedValues::Size(r.askSize);
}

// Collects the items as tag character plus value and joins them with bars at the end, so a
// conditional item that is left out leaves no empty slot.
std::string CLevel1Encoder::Fundamental(const sSimSymbol& s, const sFundamentals& f, int64_t day)
{
    const double scale = std::pow(10.0, s.precision);
    std::string line = "F," + std::to_string(s.listedMarket) + "|" + std::to_string(DateNumber(day)) + s.symbol + " r";
    char code[8];
    // Masking to one byte keeps this at two digits: market 5 gives 05.
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(s.listedMarket) & 0xFF);
    line += code;
    line += ",{";
    std::vector<std::string> items;
    auto add = [&](char tag, const std::string& value) { items.push_back(std::string(1, tag) + value); };
    add(')', std::to_string(s.precision));
    add('*', std::to_string(FractionDisplayCode(s)));
    // The key data's two code bytes: the first is the listed market, the
    // second the security type.
    add(',', std::to_string(s.listedMarket));
    add('+', std::to_string(static_cast<int>(s.kind)));
    add('9', s.name);
    if (s.kind == eSecurityKind::Equity) {
        add(' ', FeedValues::Decimal(f.pe, 1));
        // Whole thousands, cut and not rounded: an average volume of 1234567 goes out as 1234.
        add('!', std::to_string(f.averageVolume / 1000));
        if (f.dividendYield > 0) {
            add('$', Decimal2(f.dividendYield));
            add('%', Decimal2(f.dividendAmount));
            add('&', Decimal2(f.dividendRate));
            add('\'', FeedValues::SlashDate(f.payDate));
            add('(', FeedValues::SlashDate(f.exDividendDate));
        }
        add('-', std::to_string(f.shortInterest));
        add('/', Decimal2(f.currentEps));
        add('0', Decimal2(f.nextEps));
        add('1', std::to_string(s.sic));
        // Hundredths of a percent as a whole number: 12.34 goes out as 1234. The '=' item is
        // scaled the same way.
        add('3', std::to_string(std::llround(f.growthPercent * 100.0)));
        add('4', std::to_string(f.fiscalYearEnd));
        add('=', std::to_string(std::llround(f.institutionPercent * 100.0)));
        add('?', Decimal2(f.beta));
        add('B', Decimal2(f.currentAssets));
        add('C', Decimal2(f.currentLiabilities));
        add('D', FeedValues::SlashDate(f.balanceSheetDate));
        add('E', Decimal2(f.longTermDebt));
        add('F', std::to_string(f.sharesOutstanding));
        add('G', std::to_string(s.naics));
        char figi[16];
        // The mask keeps 40 bits, at most ten hexadecimal digits, so the text is 12 characters
        // long and fits the buffer with its terminator.
        std::snprintf(figi, sizeof figi, "TW%010llX", static_cast<unsigned long long>(HashText(s.symbol) & 0xFFFFFFFFFFULL));
        add('8', figi);
    }
    if (s.kind == eSecurityKind::Option) {
        add('O', FeedValues::Decimal(s.strike, 2));
        add('L', std::to_string(s.expiration));
        add('M', s.root);
        add('v', std::to_string(s.premiumMultiplier));
        add('w', s.nonStandard ? "Y" : "N");
        if (s.nonStandard) {
            add('e', "2");
        }
        add('x', "100");
    }
    add('5', Decimal2(f.volatility));
    add('R', FeedValues::Price(f.high52));
    add('S', std::to_string(f.high52Date));
    add('T', FeedValues::Price(f.low52));
    add('U', std::to_string(f.low52Date));
    add('V', FeedValues::Price(f.highYear));
    add('W', std::to_string(f.highYearDate));
    add('X', FeedValues::Price(f.lowYear));
    add('Y', std::to_string(f.lowYearDate));
    // yearEndClose is an integer price and is scaled here first: 12345 at precision 2 becomes
    // 123.45.
    add('>', FeedValues::Decimal(static_cast<double>(f.yearEndClose) / scale, s.precision));
    add('z', "USD");
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            line += '|';
        }
        line += items[i];
    }
    line += '}';
    return line;
}

// The has flags decide the sections: a symbol without a trade, quote or open yet sends no tags for
// them rather than zeros. prevClose and tickId go out regardless; an index sends no volume, trade
// count or g14.
std::string CLevel1Encoder::Summary(const sSimSymbol& s, const sLevel1State& st, SimTime now, bool withRegionals)
{
    const bool isIndex = s.kind == eSecurityKind::Index;
    std::string line = Header('P', s);
    line += "f" + std::to_string(s.precision);
    line += "g1," + std::to_string(FractionDisplayCode(s));
    if (st.hasLast) {
        line += TradeTags('C', st.last, !isIndex);
    }
    if (st.hasExtended) {
        line += TradeTags('E', st.extended, true);
    }
    if (st.hasQuote) {
        line += "g41," + FeedValues::SubSecond(st.bidTime) + "g12," + FeedValues::Time(st.bidTime);
        line += "m" + std::to_string(st.bidCenter) + "b" + FeedValues::Price(st.bid) + "j" + FeedValues::Size(st.bidSize);
        line += "g41," + FeedValues::SubSecond(st.askTime) + "g13," + FeedValues::Time(st.askTime);
        line += "m" + std::to_string(st.askCenter) + "a" + FeedValues::Price(st.ask) + "k" + FeedValues::Size(st.askSize);
    }
    if (st.hasOpen) {
        line += "o" + FeedValues::Price(st.open) + "h" + FeedValues::Price(st.high) + "l" + FeedValues::Price(st.low);
    }
    line += "y" + FeedValues::Price(st.prevClose);
    if (st.hasLast) {
        // Net change in integer price units, negative on a fall: last 9950 against prevClose 10000
        // gives -50.
        line += "n" + FeedValues::Price(st.last.price - st.prevClose);
    }
    line += "d" + std::to_string(st.tickId);
    if (!isIndex) {
        line += "v" + FeedValues::Size(static_cast<uint64_t>(st.volume));
        line += "w" + FeedValues::Size(static_cast<uint64_t>(st.prevVolume));
        line += "g11," + std::to_string(st.trades);
        // Skipped without volume, as the division would be by zero. A priceVolume of 2003000 over
        // a volume of 400 is 5007.5 and rounds to 5008.
        if (st.volume > 0) {
            line += "g14," + FeedValues::Price(std::llround(st.priceVolume / static_cast<double>(st.volume)));
        }
    }
    if (s.kind == eSecurityKind::Option) {
        line += "e" + std::to_string(st.openInterest);
    }
    line += "g3,";
    line += CMarketModel::InRegularSession(now) ? 'Y' : 'N';
    line += "u0f73,0";
    if (withRegionals) {
        for (const auto& r : st.regionals) {
            line += Regional(r);
        }
    }
    return line;
}

// Corrections return early with a line of their own. For the rest the tags are gathered first and
// the header is added only if there are some; callers must check for the empty string before
// sending.
std::string CLevel1Encoder::Change(const sSimSymbol& s, const sLevel1State& st, const sQuoteChange& c, bool withRegionals)
{
    const bool isIndex = s.kind == eSecurityKind::Index;
    if (c.kind == sQuoteChange::Correction) {
        std::string line = Header(c.correction, s);
        line += "d" + std::to_string(c.original.tickId) + "f" + std::to_string(s.precision);
        // A 'C' line carries two trades: the replacement in the usual tags, then the original
        // after g37,P without center or conditions. The tick id above is the original's in every
        // correction.
        if (c.correction == 'C') {
            line += TradeTags('C', c.replacement, true);
            line += "g37,P";
            line += "g41," + FeedValues::SubSecond(c.original.time) + "g42," + FeedValues::Time(c.original.time);
            line += "g43," + FeedValues::Date(c.original.time) + "g44," + FeedValues::Price(c.original.price);
            line += "g45," + FeedValues::Size(c.original.size);
        } else {
            line += TradeTags('C', c.original, true);
        }
        return line;
    }
    std::string tags;
    if (c.kind == sQuoteChange::Trade) {
        const sTradeRecord& t = c.block == 'E' ? st.extended : st.last;
        tags += TradeTags(c.block, t, !isIndex);
        tags += "d" + std::to_string(t.tickId);
        if (!isIndex) {
            tags += "v" + FeedValues::Size(static_cast<uint64_t>(st.volume));
            tags += "g11," + std::to_string(st.trades);
            // A volume of 0 is divided as 1, so g14 stays in the line here, while Summary leaves
            // it out.
            tags += "g14," + FeedValues::Price(std::llround(st.priceVolume / static_cast<double>(st.volume > 0 ? st.volume : 1)));
            tags += "g47," + std::to_string(c.aggressor);
        }
        // Block E trades send no open, high, low or net change, whatever the flags say.
        if (c.block != 'E') {
            if (c.openSet) {
                tags += "o" + FeedValues::Price(st.open);
            }
            if (c.highChanged) {
                tags += "h" + FeedValues::Price(st.high);
            }
            if (c.lowChanged) {
                tags += "l" + FeedValues::Price(st.low);
            }
            tags += "n" + FeedValues::Price(st.last.price - st.prevClose);
        }
    }
    if (c.bidChanged) {
        tags += "g41," + FeedValues::SubSecond(st.bidTime) + "g12," + FeedValues::Time(st.bidTime);
        tags += "m" + std::to_string(st.bidCenter) + "b" + FeedValues::Price(st.bid) + "j" + FeedValues::Size(st.bidSize);
    }
    if (c.askChanged) {
        tags += "g41," + FeedValues::SubSecond(st.askTime) + "g13," + FeedValues::Time(st.askTime);
        tags += "m" + std::to_string(st.askCenter) + "a" + FeedValues::Price(st.ask) + "k" + FeedValues::Size(st.askSize);
    }
    if (withRegionals) {
        for (size_t i : c.touchedRegionals) {
            if (i < st.regionals.size()) {
                tags += Regional(st.regionals[i]);
            }
        }
    }
    if (tags.empty()) {
        return {};
    }
    return Header('U', s) + "f" + std::to_string(s.precision) + tags;
}

std::string CLevel1Encoder::News(const std::string& source, const std::string& id, const std::string& symbol, SimTime t,
                                 const std::string& headline)
{
    // The headline is not escaped, but it stands last, so commas in it cannot shift the other
    // fields.
    return "N," + source + "," + id + ",:" + symbol + ":," + FeedValues::CompactDateTime(t) + "," + headline;
}

} // namespace tw::vsim
