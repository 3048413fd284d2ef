/*
 * Files level, quote and order lines into one symbol's sorted row arrays and hands a pane its n-th
 * row. A change finds its row through the lookup array or, for order-fed prices, the level maps,
 * then goes Detach, edit, Attach, because the arrays are ordered by the row's own fields. The
 * record owns the rows; the level maps and m_levelTimes hold bare pointers that have to go before
 * a row is destroyed. Removed rows stay listed, and GetRowCount subtracts RemovedCount to hide
 * them.
 */
#include "market_depth/engine/DepthBook.h"

#include "market_depth/engine/NumberTexts.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tw::market_depth {

namespace {

// Market maker ids compare as bytes over at most 5 characters.
int CompareMarketMaker(const CDepthRecord& a, const CDepthRecord& b)
{
    return std::strncmp(a.MarketMaker, b.MarketMaker, sizeof a.MarketMaker);
}

// The order of one array of one side. Removed rows go after all others;
// prices compare exactly; the best price is the highest bid, the lowest ask.
struct RowLess {
    int order;
    bool bid;

    // Rows equal in the compared fields give false both ways, which is how FindLive and Detach
    // recognise a tie. With kSortPriceSizeUp, bids 10.00 x 100, 10.01 x 300 and 10.01 x 200 list
    // as 10.01 x 200, 10.01 x 300, 10.00 x 100.
    bool operator()(const CDepthRecord* a, const CDepthRecord* b) const
    {
        if ((a->Removed != 0) != (b->Removed != 0)) {
            return a->Removed == 0;
        }
        switch (order) {
        case kSortMarketMaker:
            return CompareMarketMaker(*a, *b) < 0;
        case kSortPrice:
            return a->Price < b->Price;
        default:
            break;
        }
        if (a->Price != b->Price) {
            return bid ? a->Price > b->Price : a->Price < b->Price;
        }
        const bool sizeFirst = order == kSortPriceSizeUp || order == kSortPriceSizeDown;
        const bool sizeUp = order == kSortPriceSizeUp;
        const bool timeUp = order == kSortPriceTimeUp;
        auto bySize = [&]() -> int {
            if (a->Size == b->Size) {
                return 0;
            }
            return (sizeUp ? a->Size < b->Size : a->Size > b->Size) ? -1 : 1;
        };
        auto byTime = [&]() -> int {
            if (a->Time == b->Time) {
                return 0;
            }
            return (timeUp ? a->Time < b->Time : a->Time > b->Time) ? -1 : 1;
        };
        // Size orders put the newest first among equal sizes; time orders put the larger size
        // first among equal times.
        const int first = sizeFirst ? bySize() : byTime();
        if (first != 0) {
            return first < 0;
        }
        const int second = sizeFirst ? byTime() : bySize();
        if (second != 0) {
            return second < 0;
        }
        return CompareMarketMaker(*a, *b) < 0;
    }
};

void CopyText(char* target, size_t size, std::string_view text)
{
    // One byte is kept for the terminator, so size must be at least 1; longer text is cut.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    std::memset(target + n, 0, size - n);
}

} // namespace

std::uint64_t PackMarketMaker(std::string_view id)
{
    std::uint64_t key = 0;
    // "AB" gives 65 * 256 + 66 = 16706. The unsigned cast keeps bytes above 127 from counting as
    // negative.
    for (size_t i = 0; i < id.size() && i < 4 && id[i] != '\0'; ++i) {
        key = key * 256 + static_cast<unsigned char>(id[i]);
    }
    return key;
}

std::uint64_t OrderKey(const sDepthOrder& order)
{
    // Without an order id the maker's id is the key, so a maker's next such line on that side
    // changes its order instead of adding one.
    if (order.OrderId != 0) {
        return order.OrderId;
    }
    return PackMarketMaker(std::string_view(order.MarketMaker, strnlen(order.MarketMaker, sizeof order.MarketMaker)));
}

namespace {
// 2^63 as a double: the first value past what an int64 holds.
constexpr double kKeyLimit = 9223372036854775808.0;
} // namespace

bool PriceKeyFits(double price)
{
    const double scaled = price * 100000000.0 + 0.5;
    return std::isfinite(scaled) && scaled > -kKeyLimit && scaled < kKeyLimit;
}

std::int64_t PriceKey(double price)
{
    // Casting a double outside the int64 range is undefined, hence the clamp; NaN is not above 0
    // and lands on the low end. In range, 12.5 becomes 1250000000.5 and is cut to 1250000000.
    if (!PriceKeyFits(price)) {
        return price > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(price * 100000000.0 + 0.5);
}

std::string FormatDepthTime(std::int64_t time)
{
    if (time < 1) {
        return "00:00:00.000000";
    }
    // "%02d:%02d:%02d.%06d", each field within its width.
    char text[16];
    // Each division drops the digits to the right, each remainder those to the left: 93015123456
    // splits into 9, 30, 15 and 123456, giving "09:30:15.123456", 15 characters of the 16 in text.
    char* end = ZeroPadded(text, time / 10000000000 % 100, 2);
    *end++ = ':';
    end = ZeroPadded(end, time / 100000000 % 100, 2);
    *end++ = ':';
    end = ZeroPadded(end, time / 1000000 % 100, 2);
    *end++ = '.';
    end = ZeroPadded(end, time % 1000000, 6);
    return std::string(text, end);
}

std::string FormatElapsed(std::int64_t later, std::int64_t earlier)
{
    // HHMMSS digits cannot be subtracted directly, so both times become seconds: 93015000000 is
    // 34215, 93120000000 is 34280, and the difference of 65 prints as "00:01:05".
    auto secondsOfDay = [](std::int64_t t) {
        return t / 10000000000 * 3600 + t / 100000000 % 100 * 60 + t / 1000000 % 100;
    };
    const std::int64_t diff = secondsOfDay(later) - secondsOfDay(earlier);
    if (diff < 0) {
        return "00:00:00";
    }
    // "%02d:%02d:%02d"; the hours may take more digits.
    char text[32];
    char* end = ZeroPadded(text, diff / 3600, 2);
    *end++ = ':';
    end = ZeroPadded(end, diff / 60 % 60, 2);
    *end++ = ':';
    end = ZeroPadded(end, diff % 60, 2);
    return std::string(text, end);
}

namespace {

struct sCivilDate {
    std::int64_t year, month, day;
};

// Day 0 of the OLE calendar is 1899-12-30; the civil date of a day count
// follows the proleptic Gregorian calendar.
bool CivilDate(std::uint32_t days, sCivilDate& out)
{
    if (days == 0 || days > 2958465) { // past 9999-12-31
        return false;
    }
    // Starting the year in March puts a leap day at its end, so the month formula needs no leap
    // case. An era is 400 Gregorian years, 146097 days.
    const std::int64_t z = static_cast<std::int64_t>(days) - 25569 + 719468; // days from 0000-03-01
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so January and February are 10 and 11 and belong to the next
    // calendar year. Day 25569 gives era 4, doe 135080, yoe 369, doy 306 and mp 10: 1970-01-01.
    const std::int64_t mp = (5 * doy + 2) / 153;
    out.day = doy - (153 * mp + 2) / 5 + 1;
    out.month = mp < 10 ? mp + 3 : mp - 9;
    out.year = yoe + era * 400 + (out.month <= 2 ? 1 : 0);
    return true;
}

} // namespace

std::string FormatDepthDate(std::uint32_t days)
{
    sCivilDate date{};
    if (!CivilDate(days, date)) {
        return {};
    }
    // "%m/%d/%y"
    char text[16];
    char* end = ZeroPadded(text, date.month, 2);
    *end++ = '/';
    end = ZeroPadded(end, date.day, 2);
    *end++ = '/';
    end = ZeroPadded(end, date.year % 100, 2);
    return std::string(text, end);
}

std::string FormatOrderDate(std::uint32_t days)
{
    sCivilDate date{};
    return CivilDate(days, date) ? fmt::format("{:04d}-{:02d}-{:02d}", date.year, date.month, date.day)
                                 : std::string();
}

CDepthBook::CDepthBook(CL2SymbolRec& record, const MarketMakerNames& names, IPaintPoster& poster, std::uint8_t kind,
                       std::int64_t depth)
    : Kind(kind), m_record(record), m_names(names), m_poster(poster)
{
    SetDepth(depth);
}

CDepthBook::~CDepthBook() = default;

std::array<CL2SymbolRec::RowArray, CL2SymbolRec::kOrderCount>& CDepthBook::Rows(char side) const
{
    return side == 'B' ? m_record.BidRows : m_record.AskRows;
}

std::int64_t& CDepthBook::RemovedCount(char side) const
{
    return side == 'B' ? m_record.BidRemoved : m_record.AskRemoved;
}

bool CDepthBook::HasNoMarketMakerRows() const
{
    return m_record.BidRows[kSortMarketMaker].empty() && m_record.AskRows[kSortMarketMaker].empty();
}

void CDepthBook::BecomePriceLevelBook()
{
    // Kind also decides LookupOrder, and rows already listed are not moved from array 0 to array
    // 1. The change therefore suits a book for which HasNoMarketMakerRows holds.
    Kind = kPriceLevelKind;
    Depth = RequestedDepth;
}

void CDepthBook::SetDepth(std::int64_t requested)
{
    RequestedDepth = requested;
    Depth = IsMarketMakerBook() ? 100 : requested;
}

CDepthRecord* CDepthBook::FindLive(char side, int order, const CDepthRecord& probe) const
{
    const RowArray& rows = Rows(side)[static_cast<size_t>(order)];
    // The first row not below the probe matches if the probe is not below it either. The probe
    // must carry Removed 0, or it would sort among the removed rows.
    const RowLess less{order, side == 'B'};
    const size_t at = rows.Bisect([&](const CDepthRecord* row) { return less(row, &probe); });
    if (at == rows.size()) {
        return nullptr;
    }
    CDepthRecord* found = rows[at];
    if (found->Removed != 0 || less(&probe, found)) {
        return nullptr;
    }
    return found;
}

// Call this while the row still has the values it was listed under, since the bisection searches
// by them, and pass Attach the same from afterwards so that the same arrays get it back.
void CDepthBook::Detach(CDepthRecord* row, char side, int from)
{
    const bool bid = side == 'B';
    for (int order = from; order < CL2SymbolRec::kOrderCount; ++order) {
        if (order == kSortPrice && from == kSortMarketMaker) {
            continue; // a market maker book leaves array 1 empty
        }
        RowArray& rows = Rows(side)[static_cast<size_t>(order)];
        const RowLess less{order, bid};
        // The row among those its key ties with.
        size_t at = rows.Bisect([&](const CDepthRecord* other) { return less(other, row); });
        while (at < rows.size() && rows[at] != row && !less(row, rows[at])) {
            ++at;
        }
        if (at >= rows.size() || rows[at] != row) {
            // Not where its key says: never lose it.
            const std::vector<CDepthRecord*> all = rows.Rows();
            at = static_cast<size_t>(std::find(all.begin(), all.end(), row) - all.begin());
        }
        rows.Erase(at); // nothing for a row not listed
    }
}

void CDepthBook::Attach(CDepthRecord* row, char side, int from)
{
    const bool bid = side == 'B';
    for (int order = from; order < CL2SymbolRec::kOrderCount; ++order) {
        if (order == kSortPrice && from == kSortMarketMaker) {
            continue;
        }
        RowArray& rows = Rows(side)[static_cast<size_t>(order)];
        const RowLess less{order, bid};
        // After the rows it ties with, as it was put there last.
        rows.Insert(rows.Bisect([&](const CDepthRecord* other) { return !less(row, other); }), row);
    }
}

CDepthRecord* CDepthBook::NewRow(const CDepthRecord& fields, char side)
{
    auto made = std::make_unique<CDepthRecord>(fields);
    made->Side = side;
    // The record owns the row from here on; the book keeps a bare pointer.
    CDepthRecord* row = m_record.AdoptRow(std::move(made));
    Attach(row, side, LookupOrder());
    return row;
}

// Looks the row up by market maker or exact price and changes it in place, or makes it. A removal
// that finds no live row changes nothing in the book, and neither does a new row for a full side.
bool CDepthBook::UpdateDepthRecord(const CDepthRecord& r)
{
    bool unknownMaker = false;
    const char side = r.Side;
    if (side == 'B' || side == 'A') {
        const int lookup = LookupOrder();
        CDepthRecord probe(r);
        probe.Removed = 0;
        CDepthRecord* found = FindLive(side, lookup, probe);
        if (found != nullptr) {
            CDepthRecord applied(r);
            if (IsMarketMakerBook()) {
                // PriceChange keeps the last move: 10.00 followed by 10.25 gives 0.25, and another
                // quote at 10.25 leaves it at 0.25.
                if (applied.Price != found->Price) {
                    applied.PriceChange = applied.Price - found->Price;
                } else {
                    applied.PriceChange = found->PriceChange;
                }
                std::memcpy(applied.Description, found->Description, sizeof applied.Description);
            }
            if (r.Removed != 0) {
                ++RemovedCount(side);
                // A level of an order-fed book removed by a level line: it
                // must no longer take orders.
                LevelMap& levels = side == 'B' ? m_bidLevels : m_askLevels;
                if (const auto level = levels.find(PriceKey(found->Price));
                    level != levels.end() && level->second == found) {
                    levels.erase(level);
                }
                // The map is keyed by the row's address, so the entry has to go before the purge
                // destroys the row and the address can be used again.
                m_levelTimes.erase(found);
            }
            // Out under the old sort fields, in under the new ones; overwriting first would send
            // Detach's bisection to the wrong place.
            Detach(found, side, lookup);
            *found = applied;
            Attach(found, side, lookup);
        } else if (r.Removed == 0 && HasRoomForRow(side)) {
            CDepthRecord fields(r);
            if (IsMarketMakerBook()) {
                const auto name = m_names.find(std::string_view(fields.MarketMaker));
                if (name == m_names.end()) {
                    unknownMaker = true;
                } else {
                    CopyText(fields.Description, sizeof fields.Description, name->second);
                }
            }
            NewRow(fields, side);
        }
    }
    PostPaint();
    return unknownMaker;
}

// Updates the side's order map, then moves the order's share from the level of its old price to
// that of its new one. The level holds its own copy of the order, which records what was added to
// the totals and so what must come off.
bool CDepthBook::UpdateOrder(const sDepthOrder& incoming)
{
    sDepthOrder o(incoming);
    const char side = o.Side == 'B' ? 'B' : 'A'; // any other side counts as an ask
    o.Side = side;
    const std::uint64_t key = OrderKey(o);
    OrderMap& orders = side == 'B' ? m_bidOrders : m_askOrders;
    const auto found = orders.find(key);
    // Refused before anything changes: a full side keeps its book as it was.
    if ((found == orders.end() && !HasRoomForOrder(side)) || (FindLevel(side, o.Price) == nullptr && !HasRoomForRow(side))) {
        return false;
    }
    bool unknownMaker = false;
    sDepthOrder* stored = nullptr;
    if (found != orders.end()) {
        stored = found->second.get();
        const double oldPrice = stored->Price;
        if (oldPrice != o.Price && oldPrice != 0) {
            // Two prices with the same key share a level; the order then stays in it and has its
            // numbers swapped below.
            if (CDepthRecord* old = FindLevel(side, oldPrice); old != nullptr && old != FindLevel(side, o.Price)) {
                TakeOrderOut(*old, side, key);
            }
        }
        stored->Price = o.Price;
        stored->Size = o.Size;
        stored->Time = o.Time;
        stored->Date = o.Date;
        stored->Priority = o.Priority;
        stored->Precision = o.Precision;
    } else {
        stored = orders.emplace(key, std::make_unique<sDepthOrder>(o)).first->second.get();
        if (o.OrderId == 0 && o.MarketMaker[0] != '\0') {
            unknownMaker = m_names.find(std::string_view(o.MarketMaker)) == m_names.end();
        }
    }
    CDepthRecord* level = FindLevel(side, o.Price);
    if (level == nullptr) {
        CDepthRecord fields;
        fields.Side = side;
        fields.Price = o.Price;
        fields.Precision = o.Precision;
        level = NewRow(fields, side);
        (side == 'B' ? m_bidLevels : m_askLevels)[PriceKey(o.Price)] = level;
    }
    // Size and time are sort fields of arrays 2 to 5, so the row is out of the arrays while its
    // totals change.
    Detach(level, side, kSortPrice);
    auto& copy = level->Orders[key];
    if (!copy) {
        copy = std::make_unique<sDepthOrder>(*stored);
    } else {
        // The copy still holds the old numbers, so they come off before it is overwritten: in a
        // level of 300 + 200, changing the 200 to 50 gives 300, then 350. A lone order takes the
        // count through 0 and sets Removed, which AddToLevel clears again without touching
        // RemovedCount.
        TakeFromLevel(*level, *copy);
        copy->Size = stored->Size;
        copy->Time = stored->Time;
        copy->Date = stored->Date;
        copy->Priority = stored->Priority;
        copy->Precision = stored->Precision;
    }
    AddToLevel(*level, *copy);
    Attach(level, side, kSortPrice);
    PostPaint();
    return unknownMaker;
}

void CDepthBook::DeleteOrder(const sDepthOrder& incoming)
{
    const char side = incoming.Side == 'B' ? 'B' : 'A';
    OrderMap& orders = side == 'B' ? m_bidOrders : m_askOrders;
    const std::uint64_t key = OrderKey(incoming);
    const auto it = orders.find(key);
    if (it == orders.end()) {
        return;
    }
    // The level is found by the stored price, so the price on the incoming line plays no part.
    if (CDepthRecord* level = FindLevel(side, it->second->Price); level != nullptr) {
        TakeOrderOut(*level, side, key);
    }
    orders.erase(it);
    PostPaint();
}

void CDepthBook::TakeOrderOut(CDepthRecord& level, char side, std::uint64_t key)
{
    const auto copy = level.Orders.find(key);
    if (copy == level.Orders.end()) {
        return;
    }
    Detach(&level, side, kSortPrice);
    TakeFromLevel(level, *copy->second);
    level.Orders.erase(copy);
    // TakeFromLevel has flagged the row if this was its last order. RemoveLevel must count and
    // unmap it, and Attach must follow so that it is listed among the removed rows.
    if (level.Removed != 0) {
        RemoveLevel(&level, side);
    }
    Attach(&level, side, kSortPrice);
}

void CDepthBook::AddToLevel(CDepthRecord& level, const sDepthOrder& copy)
{
    level.Size += copy.Size;
    ++level.OrderCount;
    if (level.Precision == 0) {
        level.Precision = copy.Precision;
    }
    m_levelTimes[&level].emplace(copy.Time, copy.Date);
    SetLevelTime(level);
}

void CDepthBook::TakeFromLevel(CDepthRecord& level, const sDepthOrder& copy)
{
    level.Size -= copy.Size;
    --level.OrderCount;
    if (const auto times = m_levelTimes.find(&level); times != m_levelTimes.end()) {
        // Erasing by iterator takes out one entry; erasing by value would also drop other orders
        // with the same time and date.
        if (const auto at = times->second.find({copy.Time, copy.Date}); at != times->second.end()) {
            times->second.erase(at);
        }
    }
    SetLevelTime(level);
}

// Sets the Removed flag but leaves RemovedCount alone, since UpdateOrder may empty a level for a
// moment; counting is left to RemoveLevel.
void CDepthBook::SetLevelTime(CDepthRecord& level)
{
    const auto times = m_levelTimes.find(&level);
    if (times == m_levelTimes.end() || times->second.empty()) {
        level.Time = 0;
        level.Date = 0;
        m_levelTimes.erase(&level);
    } else {
        level.Time = times->second.rbegin()->first;
        level.Date = times->second.rbegin()->second;
    }
    // A level without orders is removed.
    level.Removed = level.OrderCount <= 0 ? 1 : 0;
}

bool CDepthBook::HasRoomForRow(char side)
{
    if (static_cast<std::int64_t>(Rows(side)[static_cast<size_t>(LookupOrder())].size()) < kMaxSideRows) {
        return true;
    }
    Refused("rows");
    return false;
}

bool CDepthBook::HasRoomForOrder(char side)
{
    if (static_cast<std::int64_t>(Orders(side).size()) < kMaxSideOrders) {
        return true;
    }
    Refused("orders");
    return false;
}

void CDepthBook::Refused(std::string_view what)
{
    ++m_refused;
    // Refusals 1 to 10 are logged, then 10000, 20000 and so on, counted over both sides and both
    // limits.
    if (m_refused <= 10 || m_refused % 10000 == 0) {
        spdlog::warn("Depth: {} book side full ({} {} at most); line refused ({} so far)", m_record.GetSymbol(),
                     what == "rows" ? kMaxSideRows : kMaxSideOrders, what, m_refused);
    }
}

void CDepthBook::RemoveLevel(CDepthRecord* level, char side)
{
    // The caller has taken the row out of its arrays and puts it back, now
    // sorted last; a new order at this price starts a new level row.
    level->Removed = 1;
    ++RemovedCount(side);
    LevelMap& levels = side == 'B' ? m_bidLevels : m_askLevels;
    const auto it = levels.find(PriceKey(level->Price));
    if (it != levels.end() && it->second == level) {
        levels.erase(it);
    }
}

CDepthRecord* CDepthBook::FindLevel(char side, double price) const
{
    if (side != 'B' && side != 'A') {
        return nullptr;
    }
    const LevelMap& levels = side == 'B' ? m_bidLevels : m_askLevels;
    // Finds the levels UpdateOrder made; rows from level lines are not entered in these maps.
    const auto it = levels.find(PriceKey(price));
    return it == levels.end() ? nullptr : it->second;
}

void CDepthBook::SetMarketMakerName(char side, std::string_view id, std::string_view description)
{
    if ((side != 'B' && side != 'A') || GetRowCount(side, LookupOrder()) <= 0 || !IsMarketMakerBook()) {
        return;
    }
    CDepthRecord probe;
    CopyText(probe.MarketMaker, sizeof probe.MarketMaker, id);
    CDepthRecord* row = FindLive(side, kSortMarketMaker, probe);
    if (row == nullptr) {
        return;
    }
    // The row's text has to be set first, because UpdateDepthRecord keeps the description of the
    // row it finds, not that of the line. Sending the row's own copy through leaves price and
    // PriceChange as they are and posts the paint.
    CopyText(row->Description, sizeof row->Description, description);
    const CDepthRecord again(*row);
    UpdateDepthRecord(again);
}

void CDepthBook::ClearSide(char side)
{
    // The rows go at once rather than waiting, flagged, for the next purge:
    // a feed that clears again and again would otherwise pile them up and
    // make every clear walk them all.
    LevelMap& levels = side == 'B' ? m_bidLevels : m_askLevels;
    // Both sides share m_levelTimes, so this side's levels are taken out one by one. DropSide
    // comes last, as it destroys the rows these pointers name.
    for (const auto& [key, level] : levels) {
        m_levelTimes.erase(level);
    }
    levels.clear();
    (side == 'B' ? m_bidOrders : m_askOrders).clear();
    m_record.DropSide(side);
}

std::int64_t CDepthBook::GetRowCount(char side, int order) const
{
    if (side != 'B' && side != 'A') {
        return -1;
    }
    if (order < 0 || order >= CL2SymbolRec::kOrderCount) {
        return 0;
    }
    // Of arrays 0 and 1 a book fills the one its kind looks up, so either order is counted there.
    const int counted = order <= kSortPrice ? LookupOrder() : order;
    const auto rows = static_cast<std::int64_t>(Rows(side)[static_cast<size_t>(counted)].size());
    // With 8 rows listed and 2 of them removed, a Depth of 5 gives 5 and a Depth of 10 gives 6.
    return std::max<std::int64_t>(0, std::min(Depth, rows - RemovedCount(side)));
}

const CDepthRecord* CDepthBook::GetRow(char side, int order, std::int64_t n) const
{
    if (n < 0 || n >= GetRowCount(side, order)) {
        return nullptr;
    }
    const RowArray& rows = Rows(side)[static_cast<size_t>(order)];
    // Asking a market maker book for order 1 passes the count, which was taken from array 0, but
    // array 1 is empty; the size test catches that.
    if (static_cast<size_t>(n) >= rows.size() || rows[static_cast<size_t>(n)]->Removed != 0) {
        return nullptr;
    }
    return rows[static_cast<size_t>(n)];
}

void CDepthBook::PostPaint() const
{
    // Posts one notice per window listed in the record; with no windows, nothing is posted.
    for (const auto window : m_record.GetWindows()) {
        m_poster.PostPaint(window, m_record.GetKind(), m_record.GetHash());
    }
}

} // namespace tw::market_depth
