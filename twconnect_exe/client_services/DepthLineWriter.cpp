/*
 * Turns depth entries and whole depth books into the text lines of a client's protocol version. A
 * single entry goes through a table indexed by message letter to a handler, which checks type,
 * version and state before it formats a line. The summary and change walks choose the entries of a
 * symbol's record and send them by that table or by the line functions directly. Clients of the
 * current depth version get lines for single orders and levels; older ones mostly get rows that
 * pair a bid with an ask. Callers of the level walks keep the price at each side's window edge
 * between calls.
 */
#include "twconnect_exe/client_services/DepthLineWriter.h"

#include "twconnect_exe/core/DepthDecoder.h"

#include <cmath>
#include <limits>
#include <map>

namespace tw {

namespace {

// NaN compares unequal to every price. As a window bound it therefore matches no level, and as a
// price filter it switches the filter off.
constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();

// The entry's side as text; an entry without a side prints nothing rather
// than a zero byte.
std::string SideText(const CDepthQuoteInformation& entry)
{
    const char side = static_cast<char>(entry.Side.GetValue());
    return side == 0 ? std::string() : std::string(1, side);
}

char Flag(bool on)
{
    return on ? 'T' : 'F';
}

// Older clients get price levels as rows of numbered makers: level 3 becomes MD03 and level 10
// becomes MD10.
std::string PseudoMakerId(int level)
{
    return level < 10 ? fmt::format("MD0{}", level) : fmt::format("MD{}", level);
}

// Gives null when the entry is of another type. The table's handlers all take the base type, so
// one that needs order fields must test this result before using it.
const CDepthMBOrderQuoteInformation* AsOrder(const CDepthQuoteInformation& entry)
{
    return dynamic_cast<const CDepthMBOrderQuoteInformation*>(&entry);
}

const CDepthMBPriceQuoteInformation* AsLevel(const CDepthQuoteInformation& entry)
{
    return dynamic_cast<const CDepthMBPriceQuoteInformation*>(&entry);
}

// These three letters add, update or delete an order. The walks for older versions answer all of
// them with the same rows.
bool IsChangeLetter(char letter)
{
    return letter == '3' || letter == '4' || letter == '5';
}

} // namespace

CDepthLineWriter::CDepthLineWriter(int versionIndex) : m_version(versionIndex)
{
    // Filled first, so that a letter without a handler calls a function that does nothing instead
    // of going through an unset member pointer.
    m_table.fill(&CDepthLineWriter::SendNothing);
    m_table['0'] = &CDepthLineWriter::SendOrderAtPrice;
    // The letter that selects a handler need not be the letter printed: 2 prints a 4 or a 5 line,
    // and Z prints a 6 line.
    m_table['2'] = &CDepthLineWriter::SendMarketMakerUpdate;
    m_table['3'] = &CDepthLineWriter::SendOrderAdd;
    m_table['4'] = &CDepthLineWriter::SendOrderUpdate;
    m_table['5'] = &CDepthLineWriter::SendOrderDelete;
    m_table['6'] = &CDepthLineWriter::SendOrderSummaryLine;
    m_table['7'] = &CDepthLineWriter::SendPriceLevelSummaryLine;
    m_table['8'] = &CDepthLineWriter::SendPriceLevelUpdate;
    m_table['9'] = &CDepthLineWriter::SendPriceLevelDelete;
    m_table['Z'] = &CDepthLineWriter::SendMarketMakerSummaryLine;
    m_table['S'] = &CDepthLineWriter::SendSystemLetter;
}

CDepthLineWriter::~CDepthLineWriter() = default;

// The limit applies to the whole text, which may hold more than one line. Text over it is refused
// whole, never cut, and false tells the caller that nothing was queued.
bool CDepthLineWriter::Queue(std::string_view text, int messages)
{
    if (text.size() > kMaxLineLength) {
        return false;
    }
    QueueDepthText(text, messages);
    return true;
}

// ---- message table -------------------------------------------------------

void CDepthLineWriter::SendDepthMessage(char letter, const CDepthMBOrderQuoteInformation* entry,
                                        std::string_view symbol)
{
    // A null order sends nothing, so the caller need not test for it.
    if (entry == nullptr) {
        return;
    }
    (this->*m_table[static_cast<unsigned char>(letter)])(*entry, symbol);
}

// The cast makes a negative char a value above 127, so one comparison keeps both kinds of letter
// outside the table's ASCII range from being used as an index.
void CDepthLineWriter::SendDepthMessageChecked(char letter, const CDepthMBPriceQuoteInformation* entry,
                                               std::string_view symbol)
{
    if (entry == nullptr || static_cast<unsigned char>(letter) > 127) {
        return;
    }
    (this->*m_table[static_cast<unsigned char>(letter)])(*entry, symbol);
}

void CDepthLineWriter::SendNothing(const CDepthQuoteInformation&, std::string_view) {}

void CDepthLineWriter::SendSystemLetter(const CDepthQuoteInformation&, std::string_view) {}

// Gives false and queues nothing for an entry that is no order or is incomplete. The empty field
// after the order id is the place where MakerLine prints the maker id, so both kinds of line keep
// the same field positions.
bool CDepthLineWriter::OrderLine(char letter, const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBOrderQuoteInformation* order = AsOrder(entry);
    if (order == nullptr || !order->IsComplete()) {
        return false;
    }
    // Goes into the format twice: as the number of decimals of the price and as a field of its
    // own. With precision 2, a price of 10.5 prints as 10.50 and the later field as 2.
    const int precision = order->Precision.GetValue();
    return EmitLine(1, "{},{},{},,{},{:.{}f},{},{},{},{},{},\r\n", letter, symbol, order->OrderId.GetValue(),
             SideText(*order), order->Price.GetValue(), precision, order->Size.GetValue(),
             order->Priority.GetValue(), precision, FormatDepthTime(order->Time.GetValue()),
             FormatDepthDate(order->Date.GetValue()));
}

// Same layout as OrderLine, with the order id and the priority left empty and the maker id filled.
// An entry that is no maker quote queues nothing.
bool CDepthLineWriter::MakerLine(char letter, const CDepthMBOrderQuoteInformation& entry, std::string_view symbol)
{
    if (!entry.IsMarketMakerQuote()) {
        return false;
    }
    const int precision = entry.Precision.GetValue();
    return EmitLine(1, "{},{},,{},{},{:.{}f},{},,{},{},{},\r\n", letter, symbol, entry.MarketMakerId.GetValue(),
             SideText(entry), entry.Price.GetValue(), precision, entry.Size.GetValue(), precision,
             FormatDepthTime(entry.Time.GetValue()), FormatDepthDate(entry.Date.GetValue()));
}

// Checks the type but not whether the level is complete. The summary and update handlers test that
// before they call; SendPriceLevelSummary relies on the type check alone.
bool CDepthLineWriter::LevelLine(char letter, const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBPriceQuoteInformation* level = AsLevel(entry);
    if (level == nullptr) {
        return false;
    }
    const int precision = level->Precision.GetValue();
    return EmitLine(1, "{},{},{},{:.{}f},{},{},{},{},{},\r\n", letter, symbol, SideText(*level), level->Price.GetValue(),
             precision, level->Size.GetValue(), level->OrderCount.GetValue(), precision,
             FormatDepthTime(level->Time.GetValue()), FormatDepthDate(level->Date.GetValue()));
}

// Like the other handlers with this version test, it leaves older clients without a line; they are
// served by the paired rows further down.
void CDepthLineWriter::SendOrderAdd(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    if (IsCurrentDepthVersion()) {
        OrderLine('3', entry, symbol);
    }
}

void CDepthLineWriter::SendOrderUpdate(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    if (IsCurrentDepthVersion()) {
        OrderLine('4', entry, symbol);
    }
}

void CDepthLineWriter::SendOrderSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    if (IsCurrentDepthVersion()) {
        OrderLine('6', entry, symbol);
    }
}

// Has no version test of its own, unlike the other order handlers, so letter 0 prints an order for
// older versions too.
void CDepthLineWriter::SendOrderAtPrice(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    OrderLine('0', entry, symbol);
}

// A delete asks for IsRemovable instead of IsComplete, as the line names the order by id and side
// and carries no price or size.
void CDepthLineWriter::SendOrderDelete(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBOrderQuoteInformation* order = AsOrder(entry);
    if (!IsCurrentDepthVersion() || order == nullptr || !order->IsRemovable()) {
        return;
    }
    EmitLine(1, "5,{},{},,{},{},{},\r\n", symbol, order->OrderId.GetValue(), SideText(*order),
             FormatDepthTime(order->Time.GetValue()), FormatDepthDate(order->Date.GetValue()));
}

// Prints the same letter 6 as an order summary line. A client tells the two apart by which of the
// order id and maker id fields is filled.
void CDepthLineWriter::SendMarketMakerSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBOrderQuoteInformation* order = AsOrder(entry);
    if (IsCurrentDepthVersion() && order != nullptr) {
        MakerLine('6', *order, symbol);
    }
}

// One incoming letter covers both changes and removals of a maker's quote, so the entry's Deleted
// mark decides between a 4 and a 5 line.
void CDepthLineWriter::SendMarketMakerUpdate(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBOrderQuoteInformation* order = AsOrder(entry);
    if (!IsCurrentDepthVersion() || order == nullptr) {
        return;
    }
    if (order->Deleted) {
        SendMarketMakerDelete(*order, symbol);
    } else {
        MakerLine('4', *order, symbol);
    }
}

// Does not test the version itself: SendMarketMakerUpdate has done so before it calls. The maker
// id stands in the field after the empty order id, as in MakerLine.
void CDepthLineWriter::SendMarketMakerDelete(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBOrderQuoteInformation* order = AsOrder(entry);
    if (order == nullptr || !order->IsRemovable()) {
        return;
    }
    EmitLine(1, "5,{},,{},{},{},{},\r\n", symbol, order->MarketMakerId.GetValue(), SideText(*order),
             FormatDepthTime(order->Time.GetValue()), FormatDepthDate(order->Date.GetValue()));
}

// The completeness test belongs here, since LevelLine would print the level without it.
void CDepthLineWriter::SendPriceLevelSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    if (IsCurrentDepthVersion() && entry.IsComplete()) {
        LevelLine('7', entry, symbol);
    }
}

void CDepthLineWriter::SendPriceLevelUpdate(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    if (IsCurrentDepthVersion() && entry.IsComplete()) {
        LevelLine('8', entry, symbol);
    }
}

// The price is part of the line because a level has no id: side and price tell the client which
// one to drop. Size and order count are left out.
void CDepthLineWriter::SendPriceLevelDelete(const CDepthQuoteInformation& entry, std::string_view symbol)
{
    const CDepthMBPriceQuoteInformation* level = AsLevel(entry);
    if (!IsCurrentDepthVersion() || level == nullptr || !level->IsRemovable()) {
        return;
    }
    const int precision = level->Precision.GetValue();
    EmitLine(1, "9,{},{},{:.{}f},{},{},\r\n", symbol, SideText(*level), level->Price.GetValue(), precision,
             FormatDepthTime(level->Time.GetValue()), FormatDepthDate(level->Date.GetValue()));
}

// ---- summaries, clears and change walks ----------------------------------

void CDepthLineWriter::ClearDepth(char code, const std::string& symbol)
{
    // Older versions react to code 0 alone, by having the levels sent again; the clears of a
    // single side or of both sides queue nothing for them.
    if (!IsCurrentDepthVersion()) {
        if (code == '0') {
            ResendPriceLevels(symbol, kPseudoMakerLevels);
        }
        return;
    }
    switch (code) {
    case '0':
        ResendPriceLevels(symbol, 0);
        break;
    case '1':
        EmitLine(1, "S,CLEAR DEPTH,{},B,\r\n", symbol);
        break;
    case '2':
        EmitLine(1, "S,CLEAR DEPTH,{},A,\r\n", symbol);
        break;
    case '3':
        // Both lines go out as one text, so the message count passed along is 2.
        EmitLine(2, "S,CLEAR DEPTH,{},B,\r\nS,CLEAR DEPTH,{},A,\r\n", symbol, symbol);
        break;
    default:
        break;
    }
}

int64_t CDepthLineWriter::SendPriceLevelSummary(const sSymbolData& record, int32_t levelCount, double& bidBound,
                                                double& askBound)
{
    // Nothing is sent to older versions here, and the requested count is handed back as it came.
    if (!IsCurrentDepthVersion()) {
        return levelCount;
    }
    const std::string& symbol = record.KeyData.Symbol;
    // A negative count means every level.
    const uint64_t limit = levelCount < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(levelCount);
    int64_t sent = 0;
    // Used for both sides: level 1 is the first entry of BidLevels but the last of AskLevels,
    // hence the reverse iterators in the second call. The limit holds per side, so a count of 10
    // can send up to 20 lines.
    auto walk = [&](auto first, auto last, double& bound) {
        uint64_t n = 0;
        for (auto it = first; it != last && n < limit; ++it) {
            if (!it->second) {
                continue;
            }
            // Counted before the line is made, so a level whose line is not queued still uses up a
            // place in the window.
            ++n;
            const bool queued = LevelLine('7', *it->second, symbol);
            sent += queued ? 1 : 0;
            // The bound is set only by a queued level in the window's last place. With a count of
            // 3 and five bids it becomes the third bid's price; with two bids it keeps the
            // caller's value.
            if (queued && n == limit) {
                bound = it->second->Price.GetValue();
            }
        }
    };
    walk(record.BidLevels.begin(), record.BidLevels.end(), bidBound);
    walk(record.AskLevels.rbegin(), record.AskLevels.rend(), askBound);
    return sent;
}

int64_t CDepthLineWriter::SendOrderSummary(const sSymbolData& record, char sideFilter, double priceFilter)
{
    if (!IsCurrentDepthVersion()) {
        return SendMakerSummary(record);
    }
    // Side and price filter together: when either is missing, every order is sent.
    const bool filtered = !std::isnan(priceFilter) && sideFilter != 0;
    const std::string& symbol = record.KeyData.Symbol;
    int64_t count = 0;
    for (const auto& [key, entry] : record.Orders) {
        if (!entry) {
            continue;
        }
        // Prices are compared exactly, without a tolerance, so the filter must hold the same
        // double as the entry.
        if (filtered && (entry->Side.GetValue() != static_cast<uint8_t>(sideFilter) ||
                         entry->Price.GetValue() != priceFilter)) {
            continue;
        }
        // The maker id is looked at first, so an entry that has both ids goes out as a maker line.
        if (entry->MarketMakerId.HasValue()) {
            SendMarketMakerSummaryLine(*entry, symbol);
        } else if (entry->OrderId.HasValue()) {
            SendOrderSummaryLine(*entry, symbol);
        }
        // Counts the entries that passed the filter, also those whose handler queued no line.
        ++count;
    }
    return count;
}

// Walks the levels touched by the last change and keeps the client's window of levelCount levels
// per side in step. Both bounds are read and rewritten on the way, so the caller must pass the
// same two variables each time. A negative count means no window: the edge logic is skipped and
// the bounds stay untouched.
void CDepthLineWriter::SendPriceLevelChanges(char letter, const sSymbolData& record, int32_t levelCount,
                                             double& bidBound, double& askBound)
{
    if (!IsCurrentDepthVersion()) {
        return;
    }
    const std::string& symbol = record.KeyData.Symbol;
    const bool all = levelCount < 0;
    const uint64_t window = all ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(levelCount);
    for (const auto& [key, level] : record.TouchedLevels) {
        if (level == nullptr || !level->HasChanges()) {
            continue;
        }
        const char side = static_cast<char>(level->Side.GetValue());
        // Without a side there is neither a list to search nor a bound to update.
        if (side != 'B' && side != 'A') {
            continue;
        }
        double& bound = side == 'B' ? bidBound : askBound;
        const double price = level->Price.GetValue();
        uint64_t position = 0;
        if (!all) {
            position = record.FindDepthPrice(side, price, window);
            // A level that entered the window pushes the level at its edge
            // out: the client is told to delete that one. A new level does
            // so wherever it entered (also during a snapshot, whose levels
            // need not come best first); a known level at the edge whose
            // price is not the edge's is taken as inserted there.
            if (!level->Deleted && position >= 1 && position <= window) {
                CDepthMBPriceQuoteInformation* edge = record.GetDepthLevel(side, window + 1);
                bool pushed = false;
                if (level->New && (IsChangeLetter(letter) || letter == '7')) {
                    pushed = edge != nullptr;
                } else if (position == window && (letter == '3' || letter == '4') && price != bound) {
                    pushed = edge != nullptr;
                }
                if (pushed) {
                    // The mark is set just for the delete line, because the level stays in the
                    // book and merely leaves the client's window. Left set, it would make this
                    // loop treat the level as removed if it was touched as well.
                    edge->Deleted = true;
                    SendDepthMessageChecked('9', edge, symbol);
                    edge->Deleted = false;
                    // With a window of 3 and bids 10.3, 10.2, 10.1, a new 10.4 at position 1
                    // pushes out 10.1, and the bound becomes 10.2, now third. A level that enters
                    // at the edge itself sets the bound at the end of the loop instead.
                    if (position < window) {
                        const CDepthMBPriceQuoteInformation* last = record.GetDepthLevel(side, window);
                        bound = last != nullptr ? last->Price.GetValue() : kNoPrice;
                    }
                }
            }
        }
        // The client was not shown levels beyond its window, so neither their changes nor their
        // removal are sent.
        if (!all && position > window) {
            continue;
        }
        // A removed level frees a place. With a window of 3 and 10.1 found at position 4, deleting
        // 10.3 sends a 9 line for 10.3 and a 7 line for 10.1, whose price becomes the bound. With
        // no level there, the bound becomes NaN.
        if (level->Deleted) {
            SendDepthMessageChecked('9', level, symbol);
            if (!all) {
                // The level below the window moves up into it and becomes its edge.
                CDepthMBPriceQuoteInformation* next = record.GetDepthLevel(side, window + 1);
                double newBound = kNoPrice;
                if (next != nullptr) {
                    SendDepthMessageChecked('7', next, symbol);
                    newBound = next->Price.GetValue();
                }
                bound = newBound;
            }
            continue;
        }
        // Letters 7 and Z make a summary line and 6 makes none; any other letter makes an update.
        // Sending none does not end the step: the bound below is still updated.
        char out = '8';
        if (letter == '6') {
            out = 0;
        } else if (letter == '7' || letter == 'Z') {
            out = '7';
        }
        if (out != 0) {
            SendDepthMessageChecked(out, level, symbol);
        }
        if (!all && position == window) {
            bound = price;
        }
    }
}

// Splits by version and by the kind of book. Older versions get paired rows, or the whole book
// again, chosen from the letter and the record's markers. The current version gets one line per
// changed order, and none while the price level book is active.
void CDepthLineWriter::SendOrderChanges(char letter, sSymbolData& record, char sideFilter, double priceFilter)
{
    sLevelTwoMarkers& markers = record.LevelTwoMarkers;
    const std::string& symbol = record.KeyData.Symbol;
    if (!IsCurrentDepthVersion()) {
        // A line that only ends a snapshot or clears the book touches no
        // entry but still changes what the client must be shown.
        if (markers.PriceLevelBookActive) {
            if (record.TouchedLevels.empty() && markers.ClearCode == 255) {
                return;
            }
            if (IsChangeLetter(letter)) {
                SendChangedDepthLevels(record, letter);
            } else if (letter == '7' && markers.ClearCode == '0') {
                // No side and no price means no filter. As the version is an older one here, the
                // call ends in SendMakerSummary, which sends the whole book as rows.
                SendOrderSummary(record, 0, kNoPrice);
            }
            return;
        }
        if (record.TouchedOrders.empty() && !markers.Snapshot) {
            return;
        }
        // Maker letters give one row per maker, order letters the numbered level rows, and a 6
        // line within a snapshot the whole book.
        if (letter == '2' || letter == 'Z') {
            SendChangedMakers(letter, record);
        } else if (IsChangeLetter(letter)) {
            SendChangedDepthLevels(record, letter);
        } else if (letter == '6' && markers.Snapshot) {
            SendOrderSummary(record, 0, kNoPrice);
        }
        return;
    }
    if (markers.PriceLevelBookActive) {
        if (markers.OrderBookComplete) {
            // Reset before the answer is sent, so that the client is told once and not again at
            // each later change.
            markers.OrderBookComplete = 0;
            DepthNotFound(symbol);
        }
        return;
    }
    const bool filtered = !std::isnan(priceFilter) && sideFilter != 0;
    const uint8_t filterSide = static_cast<uint8_t>(sideFilter);
    for (const auto& [key, order] : record.TouchedOrders) {
        if (order == nullptr || !order->HasChanges()) {
            continue;
        }
        if (filtered) {
            const bool onSide = order->Side.GetValue() == filterSide;
            const bool now = onSide && order->Price.GetValue() == priceFilter;
            // An order that moves away from the watched price must still be sent. With a filter of
            // 10.50, an order going from 10.50 to 10.51 matches by its previous value, and the
            // client learns that it has left.
            const bool before = onSide && order->Price.IsChanged() && order->Price.GetPreviousValue() == priceFilter;
            if (!now && !before) {
                continue;
            }
        }
        SendDepthMessage(letter, order, symbol);
    }
}

// ---- old versions: market-maker lines -----------------------------------

int64_t CDepthLineWriter::SendMakerSummary(const sSymbolData& record)
{
    const std::string& symbol = record.KeyData.Symbol;
    const uint8_t exchange = record.KeyData.ExchangeId;
    if (!record.Orders.empty()) {
        // The first entry stands for the whole book: if it has a maker id, the book is sent as
        // maker pairs, otherwise as numbered levels.
        const CDepthMBOrderQuoteInformation* first = record.Orders.begin()->second.get();
        if (first != nullptr && first->MarketMakerId.HasValue() && !first->MarketMakerId.GetValue().empty()) {
            int64_t count = 0;
            for (const auto& [key, entry] : record.Orders) {
                if (!entry || entry->Side.GetValue() != 'B') {
                    continue;
                }
                uint64_t askKey = 0;
                if (!CDepthDecoder::MarketMakerKey(entry->MarketMakerId.GetValue(), 'A', askKey)) {
                    continue;
                }
                // The ask of the same maker is found by a key made from its id and side A. A bid
                // without such a partner is left out of the summary and of the count.
                auto partner = record.Orders.find(askKey);
                if (partner == record.Orders.end() || !partner->second) {
                    continue;
                }
                SendMarketMakerPair('Z', symbol, exchange, *entry, *partner->second);
                ++count;
            }
            return count;
        }
    }
    // An order book without makers, or an active price level book, is shown through its levels.
    // With neither there is nothing to send.
    if (!record.Orders.empty() || record.LevelTwoMarkers.PriceLevelBookActive) {
        return SendMarketDepthLevels(record);
    }
    return 0;
}

int64_t CDepthLineWriter::SendMarketDepthLevels(const sSymbolData& record)
{
    auto bid = record.BidLevels.begin();
    auto ask = record.AskLevels.rbegin();
    int64_t lines = 0;
    // Row n pairs the nth bid with the nth ask, and a side that has run out is filled by the empty
    // level. At least one row is sent, also for an empty book, so the client gets a row flagged as
    // last.
    for (int n = 1; n <= kPseudoMakerLevels; ++n) {
        const CDepthQuoteInformation* bidEntry = &m_emptyLevel;
        const CDepthQuoteInformation* askEntry = &m_emptyLevel;
        if (bid != record.BidLevels.end()) {
            // A null entry keeps its place in the list but prints as an empty side.
            if (bid->second) {
                bidEntry = bid->second.get();
            }
            ++bid;
        }
        if (ask != record.AskLevels.rend()) {
            if (ask->second) {
                askEntry = ask->second.get();
            }
            ++ask;
        }
        bool last = n == kPseudoMakerLevels;
        // A row with neither side complete ends the walk, but it is still sent and counted, as it
        // carries the last flag.
        if (!bidEntry->IsComplete() && !askEntry->IsComplete()) {
            last = true;
        }
        SendDepthLevelPair('Z', record.KeyData.Symbol, PseudoMakerId(n), record.KeyData.ExchangeId, *bidEntry,
                           *askEntry, last);
        ++lines;
        if (last) {
            break;
        }
    }
    return lines;
}

// Works in two steps: first collects the rows affected by the touched levels, then sends them. The
// map is keyed by row number, so a row reached from several touched levels goes out once, and the
// rows go out in ascending order.
void CDepthLineWriter::SendChangedDepthLevels(const sSymbolData& record, char letter)
{
    using Pair = std::pair<const CDepthQuoteInformation*, const CDepthQuoteInformation*>;
    std::map<int, Pair> recorded;
    const auto bidEnd = record.BidLevels.end();
    const auto askEnd = record.AskLevels.rend();
    for (const auto& [key, touched] : record.TouchedLevels) {
        if (touched == nullptr) {
            continue;
        }
        // The level at which the touched entry stands, counting the lists
        // as they are (entries marked deleted still take their place).
        auto bid = record.BidLevels.begin();
        auto ask = record.AskLevels.rbegin();
        int found = 0;
        // Both iterators move on together and stop at the found row, where the next loop takes
        // over. A level beyond kPseudoMakerLevels is not found and changes no row.
        for (int n = 1; n <= kPseudoMakerLevels; ++n) {
            const bool bidHere = bid != bidEnd && bid->second.get() == touched;
            const bool askHere = ask != askEnd && ask->second.get() == touched;
            if (bidHere || askHere) {
                found = n;
                break;
            }
            if (bid != bidEnd) {
                ++bid;
            }
            if (ask != askEnd) {
                ++ask;
            }
        }
        if (found == 0) {
            continue;
        }
        // A new or removed level moves every level below it.
        const bool shifts = touched->Deleted || touched->New;
        for (int n = found; n <= kPseudoMakerLevels; ++n) {
            // Removed entries were counted to find the row but must not be printed. If bid 2 is
            // deleted, row 2 now shows the former bid 3 beside ask 2, and the rows below follow.
            while (bid != bidEnd && (!bid->second || bid->second->Deleted)) {
                ++bid;
            }
            while (ask != askEnd && (!ask->second || ask->second->Deleted)) {
                ++ask;
            }
            // Past the end of a list the empty level is recorded, so that rows the book no longer
            // fills are cleared at the client.
            const CDepthQuoteInformation* bidEntry = bid != bidEnd ? bid->second.get() : &m_emptyLevel;
            const CDepthQuoteInformation* askEntry = ask != askEnd ? ask->second.get() : &m_emptyLevel;
            recorded[n] = Pair(bidEntry, askEntry);
            if (bid != bidEnd) {
                ++bid;
            }
            if (ask != askEnd) {
                ++ask;
            }
            // A mere change of a level in its place affects its own row only.
            if (!shifts) {
                break;
            }
        }
    }
    const char out = IsChangeLetter(letter) ? '2' : letter;
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        // Just the final row carries the flag, so the client can take all rows before it as one
        // group.
        const bool last = std::next(it) == recorded.end();
        SendDepthLevelPair(out, record.KeyData.Symbol, PseudoMakerId(it->first), record.KeyData.ExchangeId,
                           *it->second.first, *it->second.second, last);
    }
}

void CDepthLineWriter::SendChangedMakers(char letter, const sSymbolData& record)
{
    // A working copy, from which entries are struck off once sent; the record's own list stays as
    // it is.
    std::map<uint64_t, CDepthMBOrderQuoteInformation*> pending = record.TouchedOrders;
    while (!pending.empty()) {
        const CDepthMBOrderQuoteInformation* entry = pending.begin()->second;
        pending.erase(pending.begin());
        if (entry == nullptr) {
            continue;
        }
        // A quote the line created without a price has no side yet; its
        // partner carries the change.
        const char side = static_cast<char>(entry->Side.GetValue());
        if (side != 'B' && side != 'A') {
            continue;
        }
        // Stands in for the other side when the maker has no quote there.
        const CDepthQuoteInformation* partner = &m_emptyOrder;
        uint64_t partnerKey = 0;
        if (CDepthDecoder::MarketMakerKey(entry->MarketMakerId.GetValue(), side == 'B' ? 'A' : 'B', partnerKey)) {
            auto found = record.Orders.find(partnerKey);
            if (found != record.Orders.end() && found->second) {
                partner = found->second.get();
            }
            // The row shows both sides, so the partner is struck off too. If a maker's bid and ask
            // both changed, one row is sent instead of two equal ones.
            pending.erase(partnerKey);
        }
        const CDepthQuoteInformation& bid = side == 'B' ? *entry : *partner;
        const CDepthQuoteInformation& ask = side == 'B' ? *partner : *entry;
        SendMarketMakerPair(letter, record.KeyData.Symbol, record.KeyData.ExchangeId, bid, ask);
    }
}

// A maker's row does not belong to a group as the numbered levels do, so it is always passed on as
// the last one.
void CDepthLineWriter::SendMarketMakerPair(char letter, std::string_view symbol, uint8_t exchangeId,
                                           const CDepthQuoteInformation& bid, const CDepthQuoteInformation& ask)
{
    const CDepthMBOrderQuoteInformation* bidOrder = AsOrder(bid);
    const std::string makerId = bidOrder != nullptr ? bidOrder->MarketMakerId.GetValue() : std::string();
    SendDepthLevelPair(letter, symbol, makerId, exchangeId, bid, ask, true);
}

// Every paired row for older versions is made here. The two sides keep their own prices, sizes and
// times but share one date field.
void CDepthLineWriter::SendDepthLevelPair(char letter, std::string_view symbol, std::string_view makerId,
                                          uint8_t exchangeId, const CDepthQuoteInformation& bid,
                                          const CDepthQuoteInformation& ask, bool last)
{
    // The later of the two dates; the ask's when neither is later.
    const CTWDate& date = ask.Date.GetValue() < bid.Date.GetValue() ? bid.Date.GetValue() : ask.Date.GetValue();
    const std::string bidPrice = FormatDepthPrice(bid.Precision.GetValue(), bid.Price.GetValue());
    const std::string askPrice = FormatDepthPrice(ask.Precision.GetValue(), ask.Price.GetValue());
    const std::string bidTime = FormatDepthTime(bid.Time.GetValue());
    const std::string askTime = FormatDepthTime(ask.Time.GetValue());
    // This version's row always starts with U, whatever letter was passed, and has the exchange id
    // before the ask time but no last flag.
    if (m_version == kVersion49) {
        EmitLine(1, "U,{},{},{},{},{},{},{},{},20,52,{},{},{},{},\r\n", symbol, makerId, bidPrice, askPrice,
                 bid.Size.GetValue(), ask.Size.GetValue(), bidTime, FormatDepthDate(date), exchangeId, askTime,
                 Flag(bid.IsComplete()), Flag(ask.IsComplete()));
        return;
    }
    EmitLine(1, "{},{},{},{},{},{},{},{},{},52,{},{},{},{},\r\n", letter, symbol, makerId, bidPrice, askPrice,
             bid.Size.GetValue(), ask.Size.GetValue(), bidTime, FormatDepthDate(date), askTime,
             Flag(bid.IsComplete()), Flag(ask.IsComplete()), Flag(last));
}

std::string CDepthLineWriter::FormatDepthPrice(int precision, double price) const
{
    // The old clients' 32-byte buffer: a price that does not fit prints empty.
    std::string text = fmt::format("{:.{}f}", price, precision);
    // 31 characters and the closing zero byte fill the 32. The length is checked before zeros are
    // cut, so a price that would fit only after cutting is empty too.
    if (text.size() > 31) {
        return std::string();
    }
    // Cuts zeros but leaves the point: with precision 2, 10.50 gives 10.5 and 10.00 gives 10. with
    // its point. With precision 0 there is no point to stop at, and 100 would shrink to 1.
    if (precision != 0) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
    }
    return text;
}

// ---- texts of the version ------------------------------------------------

std::string CDepthLineWriter::FormatDepthTime(const CTWTimeSubsecond& time) const
{
    std::string text;
    if (time.IsValid()) {
        text = fmt::format("{:02}:{:02}:{:02}.{:06}", time.Hour, time.Minute, time.Second, time.Microseconds);
    } else if (m_version < kVersionCurrent) {
        // Older versions get a filler of the same shape, which is shortened below like a real
        // time; the current one gets an empty field.
        text = "99:99:99.000000";
    }
    // Digits are cut, not rounded: 09:30:05.123456 stays whole at 15 characters, becomes
    // 09:30:05.123 at 12 and 09:30:05 at 8. An empty text is left alone.
    size_t keep = 15;
    if (m_version == kVersion49) {
        keep = 8;
    } else if (m_version <= kVersion51) {
        keep = 12;
    }
    if (text.size() > keep) {
        text.resize(keep);
    }
    return text;
}

std::string CDepthLineWriter::FormatDepthDate(const CTWDate& date) const
{
    if (date.IsValid()) {
        // Century and year are separate two-digit numbers printed side by side: century 20, year
        // 7, month 3 and day 9 give 2007-03-09.
        return fmt::format("{:02}{:02}-{:02}-{:02}", date.Century, date.Year, date.Month, date.Day);
    }
    return m_version < kVersionCurrent ? std::string("9999-99-99") : std::string();
}

} // namespace tw
