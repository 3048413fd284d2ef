/*
 * Turns one level 2 line into changes to a symbol record in two passes. OnDepthLine first checks
 * the form of every tag value, then looks up the record and hands the tags in line order to
 * ApplyTag. Tags depend on those before them: some set the side, precision or sub-second, some
 * select an order, quote pair or price level in the message, and later ones fill in what was
 * selected. Touched entries are collected in the record for the steps that follow the line.
 */
#include "twconnect_exe/core/DepthDecoder.h"

#include "twconnect_exe/core/DepthBook.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tw {

namespace {

enum class DepthKind { Skip, Price, Size, U32, U64, Time, Date, Char, SubSecond, Precision, MarketMaker };

// Names the form a tag's value must have. It must cover the tags that ApplyTag reads, because the
// readers used there ignore failure; a tag that maps to Skip passes with any value.
DepthKind DepthTagKind(const sVendorTag& t)
{
    switch (t.tag) {
    case 'p': case 'x': return DepthKind::Size;
    case 'q': case 'r': return DepthKind::Price;
    case 'm': return DepthKind::MarketMaker;
    case 'f': return (t.number >= 0 && t.number <= 9) ? DepthKind::Precision : DepthKind::Skip;
    case 'g':
        switch (t.number) {
        case 19: case 20: case 42: return DepthKind::Time;
        case 21: return DepthKind::Date;
        case 37: case 50: return DepthKind::Char;
        case 41: return DepthKind::SubSecond;
        case 44: return DepthKind::Price;
        case 45: case 51: return DepthKind::Size;
        case 48: case 52: return DepthKind::U64;
        case 49: return DepthKind::U32;
        default: return DepthKind::Skip;
        }
    default:
        return DepthKind::Skip;
    }
}

// Runs the same readers as ApplyTag but throws the results away, so a value can be refused before
// anything is changed.
bool CheckValue(DepthKind kind, std::string_view v)
{
    int64_t price = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    CTWTimeSubsecond time;
    switch (kind) {
    case DepthKind::Price: return ReadVendorPrice(v, price);
    case DepthKind::Size: return ReadVendorSize(v, u32);
    // The 32-bit maximum here is what makes the narrowing cast of the order count in ApplyTag
    // lossless.
    case DepthKind::U32: return ReadVendorUnsigned(v, std::numeric_limits<uint32_t>::max(), u64);
    case DepthKind::U64: return ReadVendorUnsigned(v, std::numeric_limits<uint64_t>::max(), u64);
    case DepthKind::Time: return ReadVendorTime(v, 0, time);
    case DepthKind::Date:
        // Tests the shape only: empty, or eight digits. It does not check that month and day
        // exist.
        return v.empty() || (v.size() == 8 && std::all_of(v.begin(), v.end(), IsDigit));
    case DepthKind::SubSecond: return ReadVendorSubSecond(v, u32);
    // Either side letter would do, since both 'A' and 'B' are base-36 digits; only the id can
    // fail.
    case DepthKind::MarketMaker: return CDepthDecoder::MarketMakerKey(v, 'B', u64);
    default: return true;
    }
}

// This reader and the two below drop the success flag, as CheckValue has already accepted the
// value by the time ApplyTag calls them.
int64_t Price(std::string_view v)
{
    int64_t n = 0;
    ReadVendorPrice(v, n);
    return n;
}
uint32_t Size(std::string_view v)
{
    uint32_t n = 0;
    ReadVendorSize(v, n);
    return n;
}
uint64_t Unsigned(std::string_view v)
{
    uint64_t n = 0;
    ReadVendorUnsigned(v, std::numeric_limits<uint64_t>::max(), n);
    return n;
}

} // namespace

CDepthDecoder::CDepthDecoder()
{
    m_tags.reserve(kMaxVendorLineLength);
}

// Works from the left, multiplying by 36 and adding each digit, with A as 10. For id "AB" the loop
// gives 10 * 36 + 11 = 371; side 'B' then gives 371 * 36 + 11 = 13367 and side 'A' 13366, so the
// two quotes of one id get different keys. On failure key is left as it was.
bool CDepthDecoder::MarketMakerKey(std::string_view id, char side, uint64_t& key)
{
    if (id.empty() || id.size() > 11) {
        return false;
    }
    uint64_t n = 0;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'Z') {
            return c - 'A' + 10;
        }
        return -1;
    };
    for (char c : id) {
        const int d = digit(c);
        if (d < 0) {
            return false;
        }
        n = n * 36 + static_cast<uint64_t>(d);
    }
    const int s = digit(side);
    if (s < 0) {
        return false;
    }
    key = n * 36 + static_cast<uint64_t>(s); // at most 12 base-36 digits: fits 64 bits
    return true;
}

// Returns false in every case, so that callers can log and leave in one statement. The log form of
// the line is built only when the category is on.
bool CDepthDecoder::Reject(std::string_view reason, std::string_view line)
{
    if (LogCategoryMask.test(LOG_L2ERROR)) {
        m_log.Log(LOG_L2ERROR, LOG_FROM_SERVER, "Dropped depth line ({}): {}", reason, VendorLineForLog(line));
    }
    return false;
}

void CDepthDecoder::LimitReached(std::string_view what, const sSymbolData& record)
{
    if (!m_limitLogged && LogCategoryMask.test(LOG_L2ERROR)) {
        m_log.Log(LOG_L2ERROR, LOG_FROM_SERVER, "Depth limit reached for {}: no more {} kept", record.KeyData.Symbol,
                  what);
    }
    // Set even when the category is off. OnDepthLine clears it, so a line that exceeds a limit
    // many times is logged at most once.
    m_limitLogged = true;
}

bool CDepthDecoder::OnDepthLine(std::string_view line, sQuoteServerMessage& message, CSymbolMap& symbols)
{
    sVendorHeader header;
    const char* error = nullptr;
    if (!ParseVendorHeader(line, header, error)) {
        return Reject(error, line);
    }
    SplitVendorTags(header.tagged, m_tags);
    // The whole line is checked before the symbol lookup: a bad last tag must not leave the
    // earlier ones applied.
    for (const sVendorTag& t : m_tags) {
        if (!CheckValue(DepthTagKind(t), t.value)) {
            return Reject("bad value", line);
        }
    }
    sSymbolData* record = symbols.FindSymbol(header.symbol, true);
    if (record == nullptr) {
        return Reject("symbol table full", line);
    }
    message.Record = record;
    const char letter = line[0];
    m_limitLogged = false;
    // A '7' line counts only while the price-level book is active. Otherwise its tags and exchange
    // are passed over, yet the line is still accepted and the call returns true.
    if (letter != '7' || record->LevelTwoMarkers.PriceLevelBookActive != 0) {
        record->KeyData.ExchangeId = header.exchange;
        for (const sVendorTag& t : m_tags) {
            ApplyTag(letter, t, message, *record);
        }
    }
    // 255 stands for no clear code. A line that set one keeps its record even if nothing was
    // touched, because a clear can empty both touched lists.
    if (record->TouchedOrders.empty() && record->TouchedLevels.empty() && record->LevelTwoMarkers.ClearCode == 255) {
        message.Record = nullptr;
    }
    return true;
}

CDepthMBOrderQuoteInformation* CDepthDecoder::FindOrCreateOrder(sSymbolData& record, uint64_t key)
{
    // The lookup comes before the limit test, so orders already held can still be updated when the
    // record is full.
    auto it = record.Orders.find(key);
    if (it != record.Orders.end()) {
        return it->second.get();
    }
    if (record.Orders.size() >= sSymbolData::kMaxOrders) {
        LimitReached("orders", record);
        return nullptr;
    }
    return record.Orders.emplace(key, std::make_unique<CDepthMBOrderQuoteInformation>(key)).first->second.get();
}

// Destroys every order of the side and every price level of the side, and
// forgets whatever the line still referred to among them.
void CDepthDecoder::RemoveSide(sQuoteServerMessage& message, sSymbolData& record, char side)
{
    for (auto it = record.Orders.begin(); it != record.Orders.end();) {
        if (it->second->Side.HasValue() && it->second->Side.GetValue() == static_cast<uint8_t>(side)) {
            // TouchedOrders holds plain pointers, so its entry goes before the order is destroyed.
            // The order's destructor then unlinks it from its levels, which must still exist at
            // this point.
            record.TouchedOrders.erase(it->first);
            it = record.Orders.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = record.TouchedLevels.begin(); it != record.TouchedLevels.end();) {
        it = it->first.first == static_cast<signed char>(side) ? record.TouchedLevels.erase(it) : std::next(it);
    }
    PriceLevelList* levels = record.LevelsOfSide(side);
    // The side is read through the pointer, so this test has to come before clear() destroys the
    // levels.
    if (message.Level != nullptr && message.Level->Side.GetValue() == static_cast<uint8_t>(side)) {
        message.Level = nullptr;
    }
    if (levels != nullptr) {
        levels->clear();
    }
}

// Applies one tag to the entries that earlier tags of the line selected. BidEntry also serves for
// a single order of either side, chosen by its id, while AskEntry is filled by a market-maker tag
// alone. The pointers below are copies taken on entry; a case that selects a new entry must write
// it to the message for the next tag to see.
void CDepthDecoder::ApplyTag(char letter, const sVendorTag& t, sQuoteServerMessage& message, sSymbolData& record)
{
    auto& markers = record.LevelTwoMarkers;
    const std::string_view v = t.value;
    // The scale is the precision in force now, so a precision tag affects only the prices after
    // it. Times use the sub-second in the same way.
    const auto price = [&] { return ScaleVendorPrice(Price(v), message.DepthPrecision); };
    const auto time = [&] {
        CTWTimeSubsecond tm;
        ReadVendorTime(v, message.SubSecond, tm);
        return tm;
    };
    CDepthMBOrderQuoteInformation* bid = message.BidEntry;
    CDepthMBOrderQuoteInformation* ask = message.AskEntry;
    CDepthMBPriceQuoteInformation* level = message.Level;

    switch (t.tag) {
    case 'f':
        if (t.number >= 0 && t.number <= 9) {
            message.DepthPrecision = static_cast<uint8_t>(t.number);
        }
        return;
    case 'm': {
        uint64_t bidKey = 0;
        uint64_t askKey = 0;
        MarketMakerKey(v, 'B', bidKey);
        MarketMakerKey(v, 'A', askKey);
        // One id selects two entries, and the following tags split between them: 'p' and 'q' go to
        // the bid, 'x' and 'r' to the ask. Either may be null when the order limit is reached.
        message.BidEntry = FindOrCreateOrder(record, bidKey);
        message.AskEntry = FindOrCreateOrder(record, askKey);
        for (CDepthMBOrderQuoteInformation* e : {message.BidEntry, message.AskEntry}) {
            if (e != nullptr) {
                e->Precision.Set(message.DepthPrecision);
                e->MarketMakerId.Set(std::string(v));
                record.TouchedOrders.emplace(e->GetKey(), e);
            }
        }
        markers.MarketMaker = 1;
        return;
    }
    case 'p':
        if (bid != nullptr) {
            bid->Size.Set(Size(v));
            // A size of zero withdraws the quote. The entry is only marked, since the touched
            // lists still point to it.
            if (bid->Size.GetValue() == 0) {
                bid->Deleted = true;
            }
        }
        return;
    case 'x':
        if (ask != nullptr) {
            ask->Size.Set(Size(v));
            if (ask->Size.GetValue() == 0) {
                ask->Deleted = true;
            }
        }
        return;
    case 'q':
        if (bid != nullptr) {
            bid->Price.Set(price());
            // The side is set together with the price, so a quote that never got a price has no
            // side and joins no level.
            bid->Side.Set('B');
        }
        return;
    case 'r':
        if (ask != nullptr) {
            ask->Price.Set(price());
            ask->Side.Set('A');
        }
        return;
    case 'g':
        break;
    default:
        return;
    }

    switch (t.number) {
    case 19:
        if (ask != nullptr) {
            ask->Time.Set(time());
        }
        return;
    case 20:
        if (bid != nullptr) {
            bid->Time.Set(time());
        }
        return;
    case 21: {
        const CTWDate date(v);
        if (bid != nullptr) {
            bid->Date.Set(date);
        }
        if (ask != nullptr) {
            ask->Date.Set(date);
        }
        if (level != nullptr) {
            level->Date.Set(date);
        }
        return;
    }
    // Begins a new group: the selected entries and the precision are forgotten, so later tags
    // cannot change an entry of the previous group. A value other than A or B leaves the side at
    // 0. The sub-second is kept.
    case 37:
        message.Side = 0;
        message.DepthPrecision = 0;
        message.BidEntry = nullptr;
        message.AskEntry = nullptr;
        message.Level = nullptr;
        if (!v.empty() && (v[0] == 'A' || v[0] == 'B')) {
            message.Side = v[0];
        }
        return;
    case 41: ReadVendorSubSecond(v, message.SubSecond); return;
    case 42:
        if (bid != nullptr) {
            // A selected order takes precedence; the level gets the time only when there is none.
            bid->Time.Set(time());
        } else if (level != nullptr) {
            level->Time.Set(time());
        }
        return;
    case 44:
        // With an order selected this is the order's price. Without one, and with the price-level
        // book active, the price itself selects the level that later tags fill.
        if (bid != nullptr) {
            bid->Price.Set(price());
        } else if (markers.PriceLevelBookActive != 0) {
            CDepthMBPriceQuoteInformation* found = FindOrCreatePriceLevel(record, message.Side, price(), true);
            // A null level on a side without a list is just an unknown side, not a limit, and is
            // not logged.
            if (found == nullptr && record.LevelsOfSide(message.Side) != nullptr) {
                LimitReached("price levels", record);
            }
            message.Level = found;
            if (found != nullptr) {
                found->Precision.Set(message.DepthPrecision);
                if (letter == '5') {
                    found->Deleted = true;
                }
            }
        }
        return;
    case 45:
        if (bid != nullptr && letter != '7') {
            bid->Size.Set(Size(v));
        }
        return;
    case 48: {
        if (letter != '3' && letter != '4' && letter != '5' && letter != '6') {
            return;
        }
        const uint64_t id = Unsigned(v);
        CDepthMBOrderQuoteInformation* order = FindOrCreateOrder(record, id);
        // Stored even when null: if the order could not be created, the tags that follow must not
        // land on the order selected before it.
        message.BidEntry = order;
        if (order == nullptr) {
            return;
        }
        if (!order->OrderId.HasValue()) {
            order->OrderId.Set(id);
        }
        order->Precision.Set(message.DepthPrecision);
        // Without a side in this group, the order keeps the side it already has.
        if (message.Side != 0) {
            order->Side.Set(static_cast<uint8_t>(message.Side));
        }
        record.TouchedOrders.emplace(id, order);
        if (letter == '5') {
            order->Deleted = true;
        }
        return;
    }
    case 49:
        if (level != nullptr) {
            level->OrderCount.Set(static_cast<uint32_t>(Unsigned(v)));
        }
        return;
    case 50: {
        if (v.empty()) {
            return;
        }
        const char code = v[0];
        if (code == '0') {
            if (letter == '6') {
                markers.OrderBookComplete = 1;
                // Without the OrderCreated mark, the price-level book is switched on if the record
                // holds no orders at this point, and off if it holds some.
                if (markers.OrderCreated == 0) {
                    markers.PriceLevelBookActive = record.Orders.empty() ? 1 : 0;
                }
            } else if (letter == '7') {
                markers.PriceLevelBookComplete = 1;
            }
            markers.Snapshot = 1;
        } else if ((code == '1' || code == '2' || code == '3') && letter == '6') {
            // Code 1 clears the bids, 2 the asks and 3 both. For '1' the first test holds and the
            // second fails, so the asks stay.
            if (code != '2') {
                RemoveSide(message, record, 'B');
            }
            if (code != '1') {
                RemoveSide(message, record, 'A');
            }
            message.Side = 0;
            message.DepthPrecision = 0;
            // The selected entries may have just been destroyed by RemoveSide, so these pointers
            // must not outlive the clear.
            message.BidEntry = nullptr;
            message.AskEntry = nullptr;
        }
        // The first code is kept as its character, so '1' is stored as 49; a later one does not
        // replace it.
        if (markers.ClearCode == 255) {
            markers.ClearCode = static_cast<uint8_t>(code);
        }
        return;
    }
    case 51:
        if (level != nullptr) {
            level->Size.Set(Size(v));
        }
        return;
    case 52:
        if (bid != nullptr && letter != '7') {
            bid->Priority.Set(Unsigned(v));
        }
        return;
    default:
        return;
    }
}

} // namespace tw
