// CLevel1Decoder: the update lines ('U', 'P') and the correction lines ('X',
// 'I', 'C'); the readers of their tag values are in Level1DecoderValues.h.
// The fundamental lines ('F') are decoded in Level1DecoderFundamentals.cpp;
// helpers both files use are in Level1DecoderShared.h.
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/Level1DecoderShared.h"
#include "twconnect_exe/core/Level1DecoderValues.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace tw {

namespace {

using level1_decoder::Kind;
using level1_decoder::kNoTime;
using level1_decoder::kU8Max;
using level1_decoder::kU32Max;
using level1_decoder::kU64Max;
using level1_decoder::ReadCheckedTags;
using level1_decoder::ReadNumber;
using level1_decoder::ReadPlainNumber;
using level1_decoder::ReadWholeValueAt;

// What an update tag does. The letter (and for 'f' and 'g' the number)
// is looked up once per tag; the value is then read for the action's kind
// and the action applied: a plain field through its plan (sPlainPlan), any
// other action by one dense switch.
enum class Op : uint8_t {
    Skip,
    Ask, Bid, SevenDayYield, TickId, OpenInterest, High, BidSize, AskSize, Low, MarketCenter, Change, Open,
    RegionalBidSize, RegionalBid, RegionalAsk, Restricted, TotalVolume, PreviousDayVolume, RegionalAskSize, Close,
    Precision, RegionalVolume, Delay, Vendor64,
    FractionDisplayCode, MarketOpen, Vendor67, Vendor68, Vendor70, OpenRange1, CloseRange1, OpenRange2, CloseRange2,
    NumberOfTrades, BidTime, AskTime, Vwap, FinancialStatus, TradeConditions, TradeKind, ClearList, SubSecond,
    TradeTime, TradeDate, TradePrice, TradeSize, TradeDayCode, TradeAggressor,
    Count
};

constexpr Kind KindOfOp(Op op)
{
    switch (op) {
    case Op::Ask: case Op::Bid: case Op::SevenDayYield: case Op::High: case Op::Low: case Op::Change: case Op::Open:
    case Op::RegionalBid: case Op::RegionalAsk: case Op::Close: case Op::Vendor64: case Op::OpenRange1:
    case Op::CloseRange1: case Op::OpenRange2: case Op::CloseRange2: case Op::Vwap: case Op::TradePrice:
        return Kind::Price;
    case Op::TickId: case Op::OpenInterest: case Op::Vendor67: case Op::Vendor68: case Op::NumberOfTrades:
    case Op::TradeDate:
        return Kind::U32;
    case Op::BidSize: case Op::AskSize: case Op::RegionalBidSize: case Op::TotalVolume: case Op::PreviousDayVolume:
    case Op::RegionalAskSize: case Op::RegionalVolume: case Op::TradeSize:
        return Kind::Size;
    case Op::MarketCenter: case Op::Delay: case Op::FractionDisplayCode: case Op::TradeDayCode:
    case Op::TradeAggressor:
        return Kind::U8;
    case Op::Restricted: return Kind::U64;
    case Op::Precision: return Kind::Precision;
    case Op::MarketOpen: case Op::FinancialStatus: return Kind::Char;
    case Op::TradeKind: return Kind::TradeKind;
    case Op::Vendor70: case Op::TradeConditions: return Kind::Text;
    case Op::BidTime: case Op::AskTime: case Op::TradeTime: return Kind::Time;
    case Op::ClearList: return Kind::ClearList;
    case Op::SubSecond: return Kind::SubSecond;
    default: return Kind::Skip;
    }
}

struct sOpTables {
    Op letters[26]{};
    Op g[100]{}; // by the two digits of a 'g' tag's usual number
    Kind kinds[static_cast<size_t>(Op::Count)]{};
};

constexpr sOpTables MakeOpTables()
{
    sOpTables t{};
    const auto letter = [&](char c, Op op) { t.letters[c - 'a'] = op; };
    letter('a', Op::Ask);
    letter('b', Op::Bid);
    letter('c', Op::SevenDayYield);
    letter('d', Op::TickId);
    letter('e', Op::OpenInterest);
    letter('h', Op::High);
    letter('j', Op::BidSize);
    letter('k', Op::AskSize);
    letter('l', Op::Low);
    letter('m', Op::MarketCenter);
    letter('n', Op::Change);
    letter('o', Op::Open);
    letter('p', Op::RegionalBidSize);
    letter('q', Op::RegionalBid);
    letter('r', Op::RegionalAsk);
    letter('u', Op::Restricted);
    letter('v', Op::TotalVolume);
    letter('w', Op::PreviousDayVolume);
    letter('x', Op::RegionalAskSize);
    letter('y', Op::Close);
    t.g[1] = Op::FractionDisplayCode;
    t.g[3] = Op::MarketOpen;
    t.g[4] = Op::Vendor67;
    t.g[5] = Op::Vendor68;
    t.g[6] = Op::Vendor70;
    t.g[7] = Op::OpenRange1;
    t.g[8] = Op::CloseRange1;
    t.g[9] = Op::OpenRange2;
    t.g[10] = Op::CloseRange2;
    t.g[11] = Op::NumberOfTrades;
    t.g[12] = Op::BidTime;
    t.g[13] = Op::AskTime;
    t.g[14] = Op::Vwap;
    t.g[15] = Op::FinancialStatus;
    t.g[23] = Op::TradeConditions;
    t.g[37] = Op::TradeKind;
    t.g[40] = Op::ClearList;
    t.g[41] = Op::SubSecond;
    t.g[42] = Op::TradeTime;
    t.g[43] = Op::TradeDate;
    t.g[44] = Op::TradePrice;
    t.g[45] = Op::TradeSize;
    t.g[46] = Op::TradeDayCode;
    t.g[47] = Op::TradeAggressor;
    for (size_t i = 0; i < static_cast<size_t>(Op::Count); ++i) {
        t.kinds[i] = KindOfOp(static_cast<Op>(i));
    }
    return t;
}

constexpr sOpTables kOps = MakeOpTables();

// The action of an 'f' tag of that number (-1: none or unreadable).
constexpr Op FOp(int32_t number)
{
    if (number >= 0 && number <= 9) {
        return Op::Precision;
    }
    switch (number) {
    case 68: return Op::RegionalVolume;
    case 73: return Op::Delay;
    case 85: return Op::Vendor64;
    default: return Op::Skip;
    }
}

Kind CorrectionTagKind(const sVendorTag& t)
{
    switch (t.tag) {
    case 'd': return Kind::U32;
    case 'm': return Kind::U8;
    case 'i': return Kind::Size;
    case 't': return Kind::Price;
    case 'f': return (t.number >= 0 && t.number <= 9) ? Kind::Precision : Kind::Skip;
    case 'g':
        switch (t.number) {
        case 23: return Kind::Text;
        case 37: return Kind::Char;
        case 41: return Kind::SubSecond;
        case 42: return Kind::Time;
        case 43: return Kind::U32;
        case 44: return Kind::Price;
        case 45: return Kind::Size;
        default: return Kind::Skip;
        }
    default:
        return Kind::Skip;
    }
}

int64_t Price(const sVendorTag& t) { return static_cast<int64_t>(t.parsed); }
uint32_t Size(const sVendorTag& t) { return static_cast<uint32_t>(t.parsed); }
uint64_t Unsigned(const sVendorTag& t) { return t.parsed; }
CTWTimeSubsecond TimeOf(uint64_t packed, uint32_t microseconds)
{
    if constexpr (std::endian::native == std::endian::little) {
        // The bytes of the time as it lies in memory: hour, minute and second
        // in the lowest three, the microseconds in the upper half; a cleared
        // time is all ones. The byte between them is padding.
        const uint64_t bytes = packed == kNoTime ? kNoTime : (packed & 0xFFFFFF) | (uint64_t{microseconds} << 32);
        return std::bit_cast<CTWTimeSubsecond>(bytes);
    } else {
        if (packed == kNoTime) {
            return CTWTimeSubsecond();
        }
        return CTWTimeSubsecond(static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                static_cast<uint8_t>(packed >> 16), microseconds);
    }
}
// A time read by the update line's reading: TimeOf with the microseconds
// already in the upper half.
CTWTimeSubsecond WholeTime(uint64_t parsed)
{
    if constexpr (std::endian::native == std::endian::little) {
        return std::bit_cast<CTWTimeSubsecond>(parsed); // the bytes as TimeOf lays them out
    } else {
        return TimeOf(parsed == kNoTime ? kNoTime : parsed & 0xFFFFFF, static_cast<uint32_t>(parsed >> 32));
    }
}

using level1_decoder::FirstChar;
using level1_decoder::PrecisionOf;

// How the apply pass stores a tag whose action is one plain field of the
// record's market part: the field's type and where it lies in the part.
// Those tags are stored by one short path per type instead of the jump of
// a switch per tag, which mispredicts as the tags of a line vary; a price
// may also name the market center field its side takes.
enum class Plain : uint8_t { None, Price, U32, U8, Time };

struct sPlainPlan {
    Plain plain[static_cast<size_t>(Op::Count)]{};
    uint32_t offset[static_cast<size_t>(Op::Count)]{};
    uint32_t center[static_cast<size_t>(Op::Count)]{}; // 0: no market center
};

sPlainPlan MakePlainPlan(const sSymbolMarketData& m)
{
    sPlainPlan plan;
    const auto at = [&](const CBaseField& f) {
        return static_cast<uint32_t>(reinterpret_cast<const char*>(&f) - reinterpret_cast<const char*>(&m));
    };
    const auto field = [&](Op op, Plain plain, const CBaseField& f, const CBaseField* center) {
        plan.plain[static_cast<size_t>(op)] = plain;
        plan.offset[static_cast<size_t>(op)] = at(f);
        plan.center[static_cast<size_t>(op)] = center != nullptr ? at(*center) : 0;
    };
    // One entry maker per type, so that a field's type is the one its path stores.
    const auto price = [&](Op op, const TWField<double>& f, const TWField<uint8_t>* center = nullptr) {
        field(op, Plain::Price, f, center);
    };
    const auto u32 = [&](Op op, const TWField<uint32_t>& f) { field(op, Plain::U32, f, nullptr); };
    const auto u8 = [&](Op op, const TWField<uint8_t>& f) { field(op, Plain::U8, f, nullptr); };
    const auto time = [&](Op op, const TWField<CTWTimeSubsecond>& f) { field(op, Plain::Time, f, nullptr); };
    price(Op::Ask, m.Ask.Price, &m.Ask.MarketCenter);
    price(Op::Bid, m.Bid.Price, &m.Bid.MarketCenter);
    price(Op::SevenDayYield, m.SevenDayYield);
    price(Op::High, m.High);
    price(Op::Low, m.Low);
    price(Op::Open, m.Open);
    price(Op::Close, m.Close);
    price(Op::Vendor64, m.Vendor64);
    price(Op::OpenRange1, m.OpenRange1);
    price(Op::CloseRange1, m.CloseRange1);
    price(Op::OpenRange2, m.OpenRange2);
    price(Op::CloseRange2, m.CloseRange2);
    price(Op::Vwap, m.Vwap);
    u32(Op::TickId, m.TickId);
    u32(Op::OpenInterest, m.OpenInterest);
    u32(Op::BidSize, m.Bid.Size);
    u32(Op::AskSize, m.Ask.Size);
    u32(Op::PreviousDayVolume, m.PreviousDayVolume);
    u32(Op::Vendor67, m.Vendor67);
    u32(Op::Vendor68, m.Vendor68);
    u32(Op::NumberOfTrades, m.NumberOfTrades);
    u8(Op::Delay, m.Delay);
    u8(Op::TradeDayCode, m.TradeDayCode);
    u8(Op::TradeAggressor, m.TradeAggressor);
    time(Op::BidTime, m.Bid.Time);
    time(Op::AskTime, m.Ask.Time);
    return plan;
}

// The field of type T at that offset in the part.
template <typename T>
TWField<T>& FieldAt(sSymbolMarketData& m, uint32_t offset)
{
    return *reinterpret_cast<TWField<T>*>(reinterpret_cast<char*>(&m) + offset);
}

// The regional entry of the current market center, created when absent.
// Market center 0 selects nothing: the entry already selected stays current.
// A regional line names several fields of one center: the entry found for
// the first of them serves the rest of the line without another look-up.
sRegionalInformation* SelectRegional(sQuoteServerMessage& message, sSymbolData& record)
{
    if (message.MarketCenter == 0 ||
        (message.Regional != nullptr && message.RegionalCenter == message.MarketCenter)) {
        return message.Regional;
    }
    auto& regionals = record.MarketData.Regionals;
    sRegionalInformation* entry = regionals.Find(message.MarketCenter);
    if (entry == nullptr) {
        auto made = std::make_unique<sRegionalInformation>();
        made->Bid.MarketCenter.Set(message.MarketCenter);
        made->Ask.MarketCenter.Set(message.MarketCenter);
        entry = made.get();
        regionals[message.MarketCenter] = std::move(made);
        record.MarketData.RegionalsChanged = true;
    }
    message.Regional = entry;
    message.RegionalCenter = message.MarketCenter;
    record.MarketData.TouchedRegionals.try_emplace(message.MarketCenter, message.Regional);
    return message.Regional;
}

} // namespace

CLevel1Decoder::CLevel1Decoder()
{
    m_tags.reserve(kMaxVendorLineLength);
    m_updates = std::make_unique<sUpdateTag[]>(kMaxVendorLineLength); // a tag takes at least one byte
    m_items.reserve(256);
}

bool CLevel1Decoder::Reject(std::string_view what, std::string_view reason, std::string_view line)
{
    if (LogCategoryMask.test(LOG_L1ERROR)) {
        m_log.Log(LOG_L1ERROR, LOG_FROM_SERVER, "Dropped {} line ({}): {}", what, reason, VendorLineForLog(line));
    }
    return false;
}

// --- 'U' and 'P' ------------------------------------------------------------

bool CLevel1Decoder::OnUpdateLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols)
{
    sVendorHeader header;
    const char* error = nullptr;
    if (!ParseVendorHeader(line, header, error)) {
        return Reject("update", error, line);
    }
    // A known symbol's record is looked up first, so its cache lines load
    // while the tags are read; a new one is made only for a good line.
    sSymbolData* record = symbols.FindSymbolNoCreate(header.symbol);
    if (record != nullptr) {
        record->PrefetchLevel1();
    }
    if (!ReadUpdateTags(header.tagged, line.data(), message.SubSecond)) {
        return Reject("update", "bad value", line);
    }
    if (record == nullptr) {
        record = symbols.FindSymbol(header.symbol, true);
    } else if (m_tradeLine) {
        record->PrefetchTrade();
    }
    if (record == nullptr) {
        return Reject("update", "symbol table full", line);
    }
    message.Record = record;
    if (header.tagged.empty()) {
        return true;
    }
    auto& m = record->MarketData;
    if (!m.ExchangeId.HasValue() || record->KeyData.ExchangeId != header.exchange) {
        record->KeyData.ExchangeId = header.exchange;
        m.ExchangeId.Set(header.exchange);
    }
    m.TradeKind.Reset();
    ApplyUpdateTags(message, *record);
    message.SubSecond = m_subSecond;
    return true;
}

bool CLevel1Decoder::ReadUpdateTags(std::string_view tagged, const char* begin, uint32_t subSecond)
{
    // The tagged part starts with a lower-case letter, and every value read
    // below stops at the next one or at the end: each tag starts with a letter.
    const char* p = tagged.data();
    const char* const end = p + tagged.size();
    sUpdateTag* const first = m_updates.get();
    sUpdateTag* out = first;
    m_tradeLine = false;
    bool tradeLine = false;
    while (p < end) {
        const char letter = *p++;
        Op op = kOps.letters[static_cast<unsigned char>(letter) - 'a'];
        // Every tag is kept, those without an action too (the apply pass
        // passes over them): a kept-or-not step per tag costs more than the
        // rare unknown tag does.
        sUpdateTag& t = *out++;
        const auto digit = [](char c) { return vendor_line_detail::Digit(c); };
        if (letter == 'g' && end - p >= 3 && digit(p[0]) <= 9 && digit(p[1]) <= 9 && p[2] == ',') {
            // The usual two-digit number and its comma.
            op = kOps.g[digit(p[0]) * 10 + digit(p[1])];
            p += 3;
        } else if (letter == 'f' || letter == 'g') {
            // Up to nine digits make the number; more leave the tag without one.
            const char* const digits = p;
            uint32_t number = 0;
            bool numbered = false;
            if (letter == 'f' && end - p >= 2 && digit(p[0]) <= 9 && digit(p[1]) > 9) {
                // The usual one digit.
                number = digit(p[0]);
                p += 1;
                numbered = true;
            } else {
                while (p < end && digit(*p) <= 9) {
                    if (p - digits < 9) {
                        number = number * 10 + digit(*p);
                    }
                    ++p;
                }
                numbered = p > digits && p - digits <= 9;
            }
            if (p < end && *p == ',') {
                ++p;
            }
            if (!numbered) {
                op = Op::Skip;
            } else if (letter == 'f') {
                op = FOp(static_cast<int32_t>(number));
                // Every numeric kind writes what it read into parsed; of the
                // others only a precision tag reads it: its number is the
                // precision.
                t.parsed = number;
            } else {
                op = number < std::size(kOps.g) ? kOps.g[number] : Op::Skip;
            }
        }
        t.op = static_cast<uint8_t>(op);
        const Kind kind = kOps.kinds[static_cast<size_t>(op)];
        // The plain numbers most tags carry take one path whatever their
        // kind; the rest, and numbers not of the plain form, go by kind.
        if (kind >= Kind::Price && kind <= Kind::U64 && ReadPlainNumber(kind, p, end, begin, t)) {
            continue;
        }
        bool ok;
        switch (kind) {
        case Kind::Price: ok = ReadNumber<Kind::Price>(p, end, begin, t); break;
        case Kind::Size: ok = ReadNumber<Kind::Size>(p, end, begin, t); break;
        case Kind::U8: ok = ReadNumber<Kind::U8>(p, end, begin, t); break;
        case Kind::U32: ok = ReadNumber<Kind::U32>(p, end, begin, t); break;
        case Kind::U64: ok = ReadNumber<Kind::U64>(p, end, begin, t); break;
        case Kind::Time:
            // A time takes the sub-second part read before it on the line
            // here, so that it is whole when applied.
            ok = ReadNumber<Kind::Time>(p, end, begin, t);
            if (t.parsed != kNoTime) {
                t.parsed |= uint64_t{subSecond} << 32;
            }
            break;
        case Kind::SubSecond:
            // Only the times after it take it: it is not kept for the apply pass.
            ok = ReadNumber<Kind::SubSecond>(p, end, begin, t);
            subSecond = static_cast<uint32_t>(t.parsed);
            --out;
            break;
        case Kind::Precision:
            // The number was the precision; its value is as a rule empty.
            ok = p == end || IsLowerLetter(*p) || ReadWholeValueAt(kind, p, p, end, t);
            break;
        case Kind::TradeKind:
            // A trade line: its record's trade fields are brought in early.
            tradeLine = true;
            [[fallthrough]];
        case Kind::Char:
            // Any value will do; the usual one is a single character.
            if (end - p >= 2 ? !IsLowerLetter(p[0]) && IsLowerLetter(p[1]) : end - p == 1 && !IsLowerLetter(p[0])) {
                t.value = std::string_view(p, 1);
                ++p;
                ok = true;
            } else {
                ok = ReadWholeValueAt(Kind::Char, p, p, end, t);
            }
            break;
        default: ok = ReadWholeValueAt(kind, p, p, end, t); break;
        }
        if (!ok) {
            return false;
        }
    }
    m_updateCount = static_cast<size_t>(out - first);
    m_tradeLine = tradeLine;
    m_subSecond = subSecond;
    return true;
}

void CLevel1Decoder::ApplyUpdateTags(sQuoteServerMessage& message, sSymbolData& record)
{
    // One loop over the tags: a call per tag would cost more than most actions.
    const sUpdateTag* const tags = m_updates.get();
    const size_t count = m_updateCount;
    // What the line's prices are divided by: ten to the record's precision,
    // kept here from one price to the next and renewed when a tag sets the
    // precision. Precision 0 divides by 1, which leaves every value as it is.
    double divisor = VendorPriceDivisor(PrecisionOf(record.MarketData.DecimalPrecision));
    // Every record's part has the same layout: the plan made from the first serves all.
    static const sPlainPlan plan = MakePlainPlan(record.MarketData);
    for (size_t i = 0; i < count; ++i) {
        const sUpdateTag& t = tags[i];
        // The part's address is hidden from the optimiser on each pass, so
        // every case addresses its field from it as it goes: otherwise the
        // addresses of all the fields the cases name are worked out before
        // the loop and kept on the stack, which costs a line more than its
        // few tags do.
        sSymbolMarketData* part = &record.MarketData;
        asm volatile("" : "+r"(part));
        auto& m = *part;
        // The part's sets, which every market field below enters (the trade
        // blocks and the settlement are part of it too).
        CFieldSet* const sets = &m.ValueFields;
        const auto price = [&] { return static_cast<double>(static_cast<int64_t>(t.parsed)) / divisor; };
        const auto size = [&] { return static_cast<uint32_t>(t.parsed); };
        const auto u8 = [&] { return static_cast<uint8_t>(t.parsed); };
        const auto u32 = [&] { return static_cast<uint32_t>(t.parsed); };
        const auto time = [&] { return WholeTime(t.parsed); };
        // A regional quote field goes to the current market center's entry
        // (made when absent), and the quote takes the time of the record's
        // quote on that side.
        const auto regional = [&](sRegionalQuoteInformation sRegionalInformation::*side, auto field,
                                  const auto& value, const sQuoteInformation& quote) {
            if (sRegionalInformation* r = SelectRegional(message, record)) {
                ((r->*side).*field).Set(value);
                (r->*side).Time.Set(quote.Time.GetValue());
            }
        };
        // A trade field goes to the selected trade block, or to the
        // settlement when that is selected instead.
        const auto tradeOrSettlement = [&](auto sTradeInformation::*trade, auto sSettlementInformation::*settlement,
                                           const auto& value) {
            if (message.SelectedTrade != nullptr) {
                (message.SelectedTrade->*trade).SetInPart(value, sets);
            } else if (message.SettlementSelected) {
                (m.Settlement.*settlement).SetInPart(value, sets);
            }
        };

        const Plain plain = plan.plain[t.op];
        if (plain != Plain::None) {
            const uint32_t offset = plan.offset[t.op];
            if (plain == Plain::Price) {
                FieldAt<double>(m, offset).SetInPart(price(), sets);
                if (const uint32_t center = plan.center[t.op]; center != 0) {
                    FieldAt<uint8_t>(m, center).SetInPart(message.MarketCenter, sets);
                }
            } else if (plain == Plain::U32) {
                FieldAt<uint32_t>(m, offset).SetInPart(u32(), sets);
            } else if (plain == Plain::Time) {
                FieldAt<CTWTimeSubsecond>(m, offset).SetInPart(time(), sets);
            } else {
                FieldAt<uint8_t>(m, offset).SetInPart(u8(), sets);
            }
            continue;
        }
        switch (static_cast<Op>(t.op)) {
        case Op::MarketCenter: message.MarketCenter = u8(); continue;
        case Op::Change:
            m.Change.SetInPart(price(), sets);
            m.Change.SetDerived(false);
            continue;
        case Op::RegionalBidSize:
            regional(&sRegionalInformation::Bid, &sRegionalQuoteInformation::Size, size(), m.Bid);
            continue;
        case Op::RegionalBid:
            regional(&sRegionalInformation::Bid, &sRegionalQuoteInformation::Price, price(), m.Bid);
            continue;
        case Op::RegionalAsk:
            regional(&sRegionalInformation::Ask, &sRegionalQuoteInformation::Price, price(), m.Ask);
            continue;
        case Op::Restricted: m.RestrictedCode.SetInPart((t.parsed & 1) != 0 ? 'R' : 'N', sets); continue;
        case Op::TotalVolume:
            m.TotalVolume.SetInPart(size(), sets);
            m.TotalVolume.SetDerived(false);
            continue;
        case Op::RegionalAskSize:
            regional(&sRegionalInformation::Ask, &sRegionalQuoteInformation::Size, size(), m.Ask);
            continue;
        case Op::Precision:
            m.DecimalPrecision.SetInPart(static_cast<char>(t.parsed), sets);
            m.DecimalPrecision.DropUnchangedUpdate();
            divisor = VendorPriceDivisor(static_cast<int>(t.parsed));
            continue;
        case Op::RegionalVolume:
            if (message.Regional != nullptr) {
                message.Regional->Volume.Set(size());
            }
            continue;
        case Op::FractionDisplayCode: m.FractionDisplayCode.SetInPart(static_cast<char>(u8()), sets); continue;
        case Op::MarketOpen: m.MarketOpen.SetInPart(FirstChar(t.value), sets); continue;
        case Op::Vendor70: m.Vendor70.SetText(t.value); continue;
        case Op::FinancialStatus: m.FinancialStatus.SetInPart(FirstChar(t.value), sets); continue;
        case Op::TradeConditions: m.TradeConditions.SetText(t.value); continue;
        case Op::TradeKind: {
            const std::string_view v = t.value;
            message.SelectedTrade = nullptr;
            message.SettlementSelected = false;
            if (v.empty()) {
                continue;
            }
            m.TradeKind.SetInPart(v[0], sets);
            switch (v[0]) {
            case 'C': message.SelectedTrade = &m.LastTrade; break;
            case 'E': message.SelectedTrade = &m.TradeE; break;
            case 'O': message.SelectedTrade = &m.TradeO; break;
            case 'S': message.SettlementSelected = true; break;
            default: break;
            }
            if (message.SelectedTrade != nullptr) {
                message.SelectedTrade->MarketCenter.SetInPart(message.MarketCenter, sets);
            }
            continue;
        }
        case Op::ClearList: ApplyClearList(t.value, message, record); continue;
        case Op::TradeTime:
            tradeOrSettlement(&sTradeInformation::Time, &sSettlementInformation::Time, time());
            continue;
        case Op::TradeDate:
            tradeOrSettlement(&sTradeInformation::Date, &sSettlementInformation::Date, u32());
            continue;
        case Op::TradePrice: {
            sTradeInformation* const trade = message.SelectedTrade;
            if (trade != nullptr) {
                trade->Price.SetInPart(price(), sets);
                trade->MarketCenter.SetInPart(message.MarketCenter, sets);
                if (m.TickId.HasValue()) {
                    trade->TickId.SetInPart(m.TickId.GetValue(), sets);
                } else {
                    trade->TickId.Reset();
                }
            } else if (message.SettlementSelected) {
                m.Settlement.Price.SetInPart(price(), sets);
            }
            continue;
        }
        case Op::TradeSize: {
            sTradeInformation* const trade = message.SelectedTrade;
            if (trade != nullptr) {
                trade->Size.SetInPart(size(), sets);
            }
            continue;
        }
        default: continue; // no action, or a plain field stored above
        }
    }
}

void CLevel1Decoder::ApplyClearList(std::string_view list, sQuoteServerMessage& message, sSymbolData& record)
{
    auto& m = record.MarketData;
    const auto lower = [&](size_t i) {
        const char c = list[i];
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    size_t i = 0;
    while (i < list.size()) {
        const char c = lower(i++);
        if (c == 'm') {
            const size_t start = i;
            uint32_t n = 0;
            while (i < list.size() && IsDigit(list[i])) {
                n = n * 10 + static_cast<uint32_t>(list[i] - '0');
                ++i;
            }
            if (i == start) {
                continue;
            }
            if (n == 0) {
                for (auto& [center, entry] : m.Regionals) {
                    entry->Reset();
                    m.TouchedRegionals.try_emplace(center, entry.get());
                }
                m.RegionalsChanged = true;
            } else {
                message.MarketCenter = static_cast<uint8_t>(n);
            }
            ++i; // the character after the number is a separator
        } else if (c == 'f' || c == 'g') {
            const size_t start = i;
            uint32_t n = 0;
            while (i < list.size() && IsDigit(list[i])) {
                // Past nine digits it is no tag number: the digits are only skipped.
                n = (i - start < 9) ? n * 10 + static_cast<uint32_t>(list[i] - '0') : 0xFFFFFFFFu;
                ++i;
            }
            if (c == 'g' && n == 37 && i > start && i < list.size()) {
                const char kind = lower(i);
                if (kind >= 'a' && kind <= 'z') {
                    ++i;
                    m.TradeKind.Reset();
                    sTradeInformation* block = kind == 'c' ? &m.LastTrade
                                             : kind == 'e' ? &m.TradeE
                                             : kind == 'o' ? &m.TradeO
                                                           : nullptr;
                    if (block != nullptr) {
                        for (CBaseField* field : block->Fields()) {
                            field->Reset();
                        }
                    } else if (kind == 's') {
                        m.Settlement.Price.Reset();
                        m.Settlement.Time.Reset();
                        m.Settlement.Date.Reset();
                    }
                }
            }
        } else if (c >= 'a' && c <= 'z') {
            ClearTag(c, message, record);
        }
    }
}

void CLevel1Decoder::ClearTag(char tag, sQuoteServerMessage& message, sSymbolData& record)
{
    auto& m = record.MarketData;
    switch (tag) {
    case 'a':
        m.Ask.Price.Reset();
        m.Ask.MarketCenter.Reset();
        break;
    case 'b':
        m.Bid.Price.Reset();
        m.Bid.MarketCenter.Reset();
        break;
    case 'c': m.SevenDayYield.Reset(); break;
    case 'd': m.TickId.Reset(); break;
    case 'e': m.OpenInterest.Reset(); break;
    case 'h': m.High.Reset(); break;
    case 'j': m.Bid.Size.Reset(); break;
    case 'k': m.Ask.Size.Reset(); break;
    case 'l': m.Low.Reset(); break;
    case 'n': m.Change.Reset(); break;
    case 'o': m.Open.Reset(); break;
    case 'u': m.RestrictedCode.Reset(); break;
    case 'v': m.TotalVolume.Reset(); break;
    case 'w': m.PreviousDayVolume.Reset(); break;
    case 'y': m.Close.Reset(); break;
    case 'p':
        if (sRegionalInformation* r = SelectRegional(message, record)) {
            r->Bid.Size.Reset();
            r->Bid.Time.Reset();
        }
        break;
    case 'q':
        if (sRegionalInformation* r = SelectRegional(message, record)) {
            r->Bid.Price.Reset();
        }
        break;
    case 'r':
        if (sRegionalInformation* r = SelectRegional(message, record)) {
            r->Ask.Price.Reset();
        }
        break;
    case 'x':
        if (sRegionalInformation* r = SelectRegional(message, record)) {
            r->Ask.Size.Reset();
            r->Ask.Time.Reset();
        }
        break;
    default:
        break;
    }
}

// --- 'X', 'I' and 'C' -------------------------------------------------------

bool CLevel1Decoder::OnCorrectionLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols)
{
    sVendorHeader header;
    const char* error = nullptr;
    if (!ParseVendorHeader(line, header, error)) {
        return Reject("correction", error, line);
    }
    if (!ReadCheckedTags<CorrectionTagKind>(header.tagged, m_tags)) {
        return Reject("correction", "bad value", line);
    }
    sSymbolData* record = symbols.FindSymbol(header.symbol, true);
    if (record == nullptr) {
        return Reject("correction", "symbol table full", line);
    }
    message.Record = record;
    message.Correction = line[0] == 'X' ? &record->RemovedTrade : &record->Correction;
    for (const sVendorTag& t : m_tags) {
        ApplyCorrectionTag(t, message, *record);
    }
    return true;
}

void CLevel1Decoder::ApplyCorrectionTag(const sVendorTag& t, sQuoteServerMessage& message, sSymbolData& record)
{
    CTradeCorrectionData& c = *message.Correction;
    const std::string_view v = t.value;
    const auto price = [&] { return ScaleVendorPrice(Price(t), message.CorrectionPrecision); };
    switch (t.tag) {
    case 'd': message.CorrectionNumber = static_cast<uint32_t>(Unsigned(t)); return;
    case 'm': message.CorrectionMarketCenter = static_cast<uint8_t>(Unsigned(t)); return;
    case 'f':
        if (t.number >= 0 && t.number <= 9) {
            message.CorrectionPrecision = static_cast<uint8_t>(t.number);
        }
        return;
    case 'i':
        if (!c.TypeLetter.HasValue()) {
            c.Size.Set(Size(t));
        }
        return;
    case 't':
        if (!c.TypeLetter.HasValue()) {
            c.Price.Set(price());
        }
        return;
    case 'g':
        break;
    default:
        return;
    }
    switch (t.number) {
    case 37: {
        if (FirstChar(v) == 'P') {
            message.Correction = &record.RemovedTrade;
        } else {
            c.TypeLetter.Set(static_cast<uint8_t>(FirstChar(v)));
        }
        CTradeCorrectionData& current = *message.Correction;
        current.TickId.Set(message.CorrectionNumber);
        current.Precision.Set(message.CorrectionPrecision);
        current.MarketCenter.Set(message.CorrectionMarketCenter);
        return;
    }
    case 23: c.TradeConditions.Set(std::string(v)); return;
    case 41: message.SubSecond = static_cast<uint32_t>(t.parsed); return;
    case 42: c.Time.Set(TimeOf(t.parsed, message.SubSecond)); return;
    case 43: c.Date.Set(static_cast<uint32_t>(Unsigned(t))); return;
    case 44: c.Price.Set(price()); return;
    case 45: c.Size.Set(Size(t)); return;
    default: return;
    }
}

} // namespace tw
