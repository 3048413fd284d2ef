/*
 * Turns level 1 feed lines into the latest values of each symbol and tells the windows showing it
 * to repaint. A line's symbol picks the record through WatchedRecord, the decoder writes into that
 * record, and the paint notices go out last, when the new values are in place. Watch and Unwatch
 * start and end a record's life and send the matching request lines; a flag in the record tells
 * SetConnection what still has to be sent. The field table, the decoding plan and the market
 * center entries belong together: after a change to the table or the fields read, UseFieldsRead
 * rebuilds the other two.
 */
#include "client_framework/marketdata/L1DataStore.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "client_framework/marketdata/FeedNumbers.h"
#include "client_framework/marketdata/SymbolHash.h"

namespace tw::marketdata {

namespace {

constexpr int kLevel1Kind = 1;
constexpr size_t kTradeTimeLength = 17;

// The symbol of a 'Q', 'P', 'F' or 'R' line: from position 2 to the next ",".
std::string_view LineSymbol(std::string_view line)
{
    if (line.size() < 3) {
        return {};
    }
    const size_t comma = line.find(',', 2);
    if (comma == std::string_view::npos) {
        return {};
    }
    // In "Q,ABC,1," the comma is found at 5, so three characters from position 2 give "ABC". "Q,,"
    // gives an empty symbol, which the callers treat like a malformed line.
    return line.substr(2, comma - 2);
}

std::string MarketName(const IReferenceNames& names, std::string_view idText)
{
    return names.ListedMarketShortName(ReadInt(idText));
}

// Replaces the code the decoder left with the sign of the value: -0.5 becomes kLower, 0.0 kSame. A
// field without a value keeps kNoValue, so it does not start to look like an unchanged one.
void ApplySignCode(PriceValue& field)
{
    if (field.code != kNoValue) {
        field.code = field.value > 0.0 ? kHigher : field.value < 0.0 ? kLower : kSame;
    }
}

} // namespace

// The members are initialised in the order the class declares them, so the hash is taken from the
// symbol before it is moved into m_symbol. Declaring m_symbol ahead of m_hash would hash a
// moved-from string.
CSymbolRec::CSymbolRec(int kind, std::string symbol)
    : m_kind(kind), m_hash(SymbolHash(symbol)), m_symbol(std::move(symbol))
{
}

// A handle added twice gets two notices per change, yet a single RemoveWindow takes both away.
void CSymbolRec::AddWindow(WindowHandle window)
{
    m_windows.push_back(window);
}

// Unwatch uses the count returned here to decide whether the record may go.
int CSymbolRec::RemoveWindow(WindowHandle window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    return static_cast<int>(m_windows.size());
}

// A negative depth is stored as 0, and QuoteChanged keeps no trades at 0.
CL1SymbolRec::CL1SymbolRec(std::string symbol, int timeAndSalesDepth)
    : CSymbolRec(kLevel1Kind, std::move(symbol)), m_timeAndSalesDepth(std::max(timeAndSalesDepth, 0))
{
}

// Once made, the quote stays at the same address for the record's life, since later changes are
// written into it.
sQuoteData& CL1SymbolRec::Quote()
{
    if (!m_quote) {
        m_quote = std::make_unique<sQuoteData>();
    }
    return *m_quote;
}

sFundamentalData& CL1SymbolRec::Fundamentals()
{
    if (!m_fundamentals) {
        m_fundamentals = std::make_unique<sFundamentalData>();
    }
    return *m_fundamentals;
}

const sQuoteData& CL1SymbolRec::BlankQuote()
{
    static const sQuoteData blank;
    return blank;
}

const sFundamentalData& CL1SymbolRec::BlankFundamentals()
{
    static const sFundamentalData blank;
    return blank;
}

// The "--" in the row symbol decides: without it the record's own quote is returned and room is
// not touched. With it, the regional rows are searched for the full row symbol.
const sQuoteData& CL1SymbolRec::QuoteFor(std::string_view rowSymbol, sQuoteData& room) const
{
    if (rowSymbol.find("--") == std::string_view::npos) {
        return GetQuote();
    }
    for (const sRegQuoteData& row : m_regional) {
        if (row.rowSymbol.value == rowSymbol) {
            // Blanked first, so that values the caller left in room do not show up in fields a
            // regional row does not have.
            room = sQuoteData{};
            room.Symbol = row.rowSymbol;
            room.Ask = row.Ask;
            room.AskSize = row.AskSize;
            room.Bid = row.Bid;
            room.BidSize = row.BidSize;
            room.regionalExtra = row.regionalExtra;
            room.FractionDisplayCode = row.FractionDisplayCode;
            room.DecimalPrecision = row.DecimalPrecision;
            break;
        }
    }
    return room;
}

void CL1SymbolRec::GetQuoteData(sQuoteData& out, std::string_view rowSymbol) const
{
    // A regional row's quote is made in out itself.
    const sQuoteData& quote = QuoteFor(rowSymbol, out);
    // For a regional row symbol the reference is out itself, already filled or left alone, so only
    // a plain symbol needs the copy.
    if (&quote != &out) {
        out = quote;
    }
}

void CL1SymbolRec::KeepLineFields(std::string_view line)
{
    // Both buffers keep their capacity: a line no longer than the ones
    // before allocates nothing.
    m_line.assign(line);
    const char* const text = m_line.data();
    const size_t size = m_line.size();
    // Eight bytes at a time: a byte that is a comma sets the top bit of its
    // byte in the mask (exactly: no carry runs from one byte into the next),
    // the first byte of the text the lowest. The commas are counted first so
    // that the ends are written in place, into a vector that keeps its size.
    static_assert(std::endian::native == std::endian::little);
    // The XOR turns a comma byte into zero. Adding 0x7f to the low seven bits sets the top bit
    // unless they are all zero, and OR-ing x covers bytes whose own top bit was set. The inversion
    // leaves 0x80 for a comma and 0 for anything else: a comma gives 0x7f and then 0x80, while 'A'
    // gives 0x6d, 0xec, 0xff and then 0. The largest sum, 0x7f + 0x7f = 0xfe, still fits its byte.
    const auto commasIn = [text](size_t i) {
        constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        const std::uint64_t x = word ^ 0x2c2c2c2c2c2c2c2cull;
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    };
    // Rounded down to whole words, so that commasIn never reads past the text: 21 bytes give 16
    // here and leave 5 for the byte loops.
    const size_t words = size / 8 * 8;
    size_t count = 0;
    for (size_t i = 0; i < words; i += 8) {
        // One bit per comma byte, summed into the top byte (at most 8).
        count += static_cast<size_t>(((commasIn(i) >> 7) * 0x0101010101010101ull) >> 56);
    }
    count += static_cast<size_t>(std::count(text + words, text + size, ','));
    // Text after the last comma is a field too and ends at the text's end. Both "Q,ABC" and
    // "Q,ABC," give the ends 1 and 5; an empty line gives none.
    const bool unended = size > 0 && text[size - 1] != ',';
    m_lineFieldEnds.resize(count + (unended ? 1 : 0));
    size_t* end = m_lineFieldEnds.data();
    for (size_t i = 0; i < words; i += 8) {
        // Each turn takes the lowest mark and clears it. A comma in byte 3 sets bit 31, and 31 / 8
        // gives 3 again.
        for (std::uint64_t commas = commasIn(i); commas != 0; commas &= commas - 1) {
            *end++ = i + static_cast<size_t>(std::countr_zero(commas) / 8);
        }
    }
    // The tail comes after the whole words, which keeps the ends in rising order; GetLineField
    // needs that, because it starts a field one past the previous end.
    for (size_t i = words; i < size; ++i) {
        if (text[i] == ',') {
            *end++ = i;
        }
    }
    if (unended) {
        *end = size;
    }
}

void CL1SymbolRec::PostToWindows(IPaintPoster& poster) const
{
    // The loop walks the live handle list, so a poster that adds or removes a window of this
    // record inside PostPaint would break the iteration.
    for (const WindowHandle window : GetWindows()) {
        poster.PostPaint(window, GetKind(), GetHash());
    }
}

void CL1SymbolRec::SetQuote(const sQuoteData& quote, IPaintPoster& poster)
{
    Quote() = quote;
    QuoteChanged(poster);
}

// The common last step of a feed line and of SetQuoteData. The quote must be final before the
// call, as the trade entry is copied from it and the windows are told at the end.
void CL1SymbolRec::QuoteChanged(IPaintPoster& poster)
{
    const sQuoteData& quote = GetQuote();
    // The letter 'C' in the message contents marks a trade to keep. The text "SUMMARY", which
    // DecodeQuoteLine stores for a summary, has no 'C', so a summary adds no trade.
    if (m_timeAndSalesDepth >= 1 && quote.MessageContents.value.find('C') != std::string::npos) {
        sTimeAndSalesRec trade;
        // The newest trade is at the front, so its number plus one is the next. Trimming at the
        // back does not disturb the count: with depth 2, the third trade leaves 3 and 2 in the
        // list.
        trade.sequence = m_timeAndSales.empty() ? 1 : m_timeAndSales.front().sequence + 1;
        trade.time = quote.ExtendedTradeTime.value.substr(0, kTradeTimeLength);
        trade.price = quote.ExtendedTrade.value;
        trade.size = quote.ExtendedTradeSize.value;
        trade.bid = quote.Bid.value;
        trade.ask = quote.Ask.value;
        m_timeAndSales.push_front(std::move(trade));
        while (m_timeAndSales.size() > static_cast<size_t>(m_timeAndSalesDepth)) {
            m_timeAndSales.pop_back();
        }
    }
    m_quoteReceived = true;
    PostToWindows(poster);
}

// Unlike AddWindow this registers a handle once per row, which is why Unwatch needs to erase just
// one occurrence.
void CL1SymbolRec::AddRegionalWindow(WindowHandle window, const std::string& rowSymbol)
{
    for (sRegQuoteData& row : m_regional) {
        if (row.rowSymbol.value == rowSymbol) {
            if (std::find(row.windows.begin(), row.windows.end(), window) == row.windows.end()) {
                row.windows.push_back(window);
            }
            return;
        }
    }
    // The row is made before any regional data has arrived, so the registration has a place to
    // live. SetRegionalData later fills this same row and keeps its windows.
    sRegQuoteData row;
    row.rowSymbol.value = rowSymbol;
    row.windows.push_back(window);
    m_regional.push_back(std::move(row));
}

void CL1SymbolRec::NotifyRegionalRow(const std::string& rowSymbol, IPaintPoster& poster) const
{
    // The notice carries the hash of the full row symbol, not the record's hash, so it differs
    // from the one PostToWindows sends for the base symbol.
    const std::uint32_t hash = SymbolHash(rowSymbol);
    for (const sRegQuoteData& row : m_regional) {
        if (row.rowSymbol.value == rowSymbol) {
            for (const WindowHandle window : row.windows) {
                poster.PostPaint(window, kLevel1Kind, hash);
            }
            // Row symbols are unique within a record, because rows are added only after a search
            // for the same symbol fails.
            return;
        }
    }
}

CL1DataStore::CL1DataStore(IPaintPoster& poster, const IReferenceNames& names) : m_poster(poster), m_names(&names)
{
    // No own plan is needed yet: while m_ownPlan is false, DecodeQuoteLine takes the shared
    // watchlist plan, and these entries are the centers' places in the full table.
    m_centerEntries = FindCenters(TableInUse());
}

// Returns a copy, since ReadTable changes entry types in what it gets.
std::vector<QuoteFieldDescriptor> CL1DataStore::TableInUse() const
{
    return m_quoteTable.empty() ? std::vector<QuoteFieldDescriptor>(QuoteFieldDescriptors,
                                                                    QuoteFieldDescriptors + kQuoteFieldCount)
                                : m_quoteTable;
}

bool CL1DataStore::IsStoreField(int k)
{
    // What the store reads itself: the symbol, the tick (its direction), the
    // change (its code colours the percentage), the region list (regional
    // rows), the display codes and the trade prices (a "Not Found" there
    // marks the symbol). The market centers are named as they are decoded,
    // and only when something reads them: naming one costs a look-up.
    static const std::vector<bool> own = [] {
        sQuoteData probe;
        const void* const fields[] = {&probe.Symbol,
                                      &probe.Tick,
                                      &probe.Change,
                                      &probe.PercentChange,
                                      &probe.AvailableRegions,
                                      &probe.FractionDisplayCode,
                                      &probe.DecimalPrecision,
                                      &probe.MostRecentTrade,
                                      &probe.ExtendedTrade,
                                      &probe.Last};
        std::vector<bool> marks(kQuoteFieldCount, false);
        for (int i = 0; i < kQuoteFieldCount; ++i) {
            // The accessor gives the address inside probe that the entry fills. Comparing
            // addresses identifies the field itself, wherever it stands in a table and however
            // many entries fill it.
            const void* const field = QuoteFieldDescriptors[i].field(probe);
            marks[static_cast<size_t>(i)] = std::find(std::begin(fields), std::end(fields), field) != std::end(fields);
        }
        return marks;
    }();
    return k >= 0 && k < kQuoteFieldCount && own[static_cast<size_t>(k)];
}

// Must run after a change to m_quoteTable or m_fieldsRead. NameCenters compares its entries with
// how far the plan got, so a plan and entries from different tables would name the wrong fields.
void CL1DataStore::UseFieldsRead()
{
    const std::vector<QuoteFieldDescriptor> table = ReadTable(m_fieldsRead);
    m_quotePlan = QuoteFieldPlan(table.data(), static_cast<int>(table.size()));
    m_centerEntries = FindCenters(table);
}

std::vector<QuoteFieldDescriptor> CL1DataStore::ReadTable(const std::vector<bool>& read) const
{
    std::vector<QuoteFieldDescriptor> table = TableInUse();
    if (!read.empty()) {
        // An entry is read when any entry of the full table that fills the
        // same record field is.
        sQuoteData probe;
        for (QuoteFieldDescriptor& entry : table) {
            const void* const field = entry.field(probe);
            bool wanted = false;
            for (int k = 0; k < kQuoteFieldCount && !wanted; ++k) {
                // The flags in read are numbered by the full table, while entry may stand
                // elsewhere in a selected one, so the two are matched through the field they fill.
                // Flags past the end of read count as not read.
                wanted = static_cast<size_t>(k) < read.size() && read[static_cast<size_t>(k)] &&
                         QuoteFieldDescriptors[k].field(probe) == field;
            }
            if (!wanted) {
                // The entry is neutralised, not removed: the line still carries its comma field,
                // and removing the entry would shift every later one.
                entry.type = 7;
            }
        }
    }
    return table;
}

void CL1DataStore::SetQuoteFieldsRead(std::vector<bool> read)
{
    if (!read.empty()) {
        // A short selection is padded with unread fields and a long one is cut, so the indexing
        // below stays in range.
        read.resize(kQuoteFieldCount, false);
        for (int k = 0; k < kQuoteFieldCount; ++k) {
            if (IsStoreField(k)) {
                read[static_cast<size_t>(k)] = true;
            }
        }
    }
    if (read == m_fieldsRead) {
        return;
    }
    // Fields read now that were passed over until now: decoded from each
    // record's last quote line (read as a summary: a value restated, not a
    // move up or down).
    std::vector<bool> added;
    // An empty m_fieldsRead means every field was being decoded, so nothing can be newly needed
    // and added stays empty.
    if (!m_fieldsRead.empty()) {
        added.assign(kQuoteFieldCount, false);
        bool any = false;
        for (int k = 0; k < kQuoteFieldCount; ++k) {
            const bool now = read.empty() || read[static_cast<size_t>(k)];
            // If fields 0, 1 and 4 were read and now 1, 4 and 6 are, only 6 is added; 0 is dropped
            // without any decoding.
            added[static_cast<size_t>(k)] = now && !m_fieldsRead[static_cast<size_t>(k)];
            any = any || added[static_cast<size_t>(k)];
        }
        if (!any) {
            added.clear();
        }
    }
    if (!added.empty()) {
        // This temporary plan reads just the added fields, so the values already held are not
        // decoded a second time.
        const std::vector<QuoteFieldDescriptor> table = ReadTable(added);
        const QuoteFieldPlan plan(table.data(), static_cast<int>(table.size()));
        const CenterEntries centers = FindCenters(table);
        for (auto& [symbol, record] : m_records) {
            if (!record->m_quote || record->m_lastQuoteLine.empty()) {
                continue;
            }
            sQuoteData& quote = *record->m_quote;
            // The entries must be those of the temporary plan. A center that was read before is
            // passed over here and has entry -1, so its name is not taken for an id and looked up
            // again.
            NameCenters(quote, centers, plan.Decode(record->m_lastQuoteLine, quote, *m_names));
            for (int k = 0; k < kQuoteFieldCount; ++k) {
                const QuoteFieldDescriptor& entry = QuoteFieldDescriptors[k];
                if (added[static_cast<size_t>(k)] && IsNumericDecoderType(entry.type)) {
                    std::int32_t* code = ChangeCodeOf(entry.type, entry.field(quote));
                    if (*code == kLower || *code == kHigher) {
                        *code = kSame;
                    }
                }
            }
            // Posts directly instead of through QuoteChanged, which could record the trade of this
            // old line once more.
            record->PostToWindows(m_poster);
        }
    }
    m_fieldsRead = std::move(read);
    // DecodeQuoteLine stops refreshing the kept lines once every field is read. One left here
    // would be out of date when a later, narrower selection is widened again.
    if (m_fieldsRead.empty()) {
        for (auto& [symbol, record] : m_records) {
            record->m_lastQuoteLine = std::string();
        }
    }
    m_ownPlan = !m_quoteTable.empty() || !m_fieldsRead.empty();
    UseFieldsRead();
}

CL1DataStore::CenterEntries CL1DataStore::FindCenters(const std::vector<QuoteFieldDescriptor>& table)
{
    // The entries are found by the record field they fill.
    sQuoteData probe;
    const void* const centers[kCenterFields] = {&probe.LastMarketCenter, &probe.ExtendedTradeMarketCenter,
                                                &probe.MostRecentTradeMarketCenter};
    CenterEntries entries{};
    for (int c = 0; c < kCenterFields; ++c) {
        entries[static_cast<size_t>(c)] = -1;
        for (size_t i = 0; i < table.size(); ++i) {
            // A passed-over entry still has its field accessor, so the type has to be checked as
            // well as the address.
            if (table[i].type != 7 && table[i].field(probe) == centers[c]) {
                entries[static_cast<size_t>(c)] = static_cast<int>(i);
                break;
            }
        }
    }
    return entries;
}

void CL1DataStore::NameCenters(sQuoteData& quote, const CenterEntries& entries, int carried) const
{
    // Only a center the line carried is named (a kept one holds its name
    // already).
    TextValue* const centers[kCenterFields] = {&quote.LastMarketCenter, &quote.ExtendedTradeMarketCenter,
                                               &quote.MostRecentTradeMarketCenter};
    for (int c = 0; c < kCenterFields; ++c) {
        const int entry = entries[static_cast<size_t>(c)];
        // Entries count from 0, so a center at entry 9 is named when carried is 10 and left alone
        // when it is 9. The look-up reads the text as a number, which would fail its purpose on a
        // name already put there.
        if (entry >= 0 && entry < carried) {
            centers[c]->value = MarketName(*m_names, centers[c]->value);
            centers[c]->code = kSame;
        }
    }
}

// Setting null clears the pointer but not the sent flags; OnConnectionLost does both. To have
// records that were already sent watched on another connection, call OnConnectionLost first.
void CL1DataStore::SetConnection(IClientConnection* connection)
{
    m_connection = connection;
    if (m_connection == nullptr) {
        return;
    }
    // Records watched while there was no connection (or before it was lost)
    // never had their lines sent on this one: the watch, and the regional
    // quotes where a regional row is shown.
    for (auto& [symbol, record] : m_records) {
        if (!record->m_watchLineSent && !symbol.empty()) {
            SendWatchLine(*record);
            const auto& rows = record->m_regional;
            // The request names the base symbol, so one line is enough however many regional rows
            // are shown.
            if (std::any_of(rows.begin(), rows.end(), [](const sRegQuoteData& row) { return !row.windows.empty(); })) {
                m_connection->Send("S,REGON," + symbol + "\n");
            }
        }
    }
}

void CL1DataStore::OnConnectionLost()
{
    m_connection = nullptr;
    for (auto& [symbol, record] : m_records) {
        record->m_watchLineSent = false;
    }
}

// "ABC" and "ABC--X" lead to the same record. The map holds records by pointer, so the result
// survives other insertions, but not the Unwatch or ForgetAll that removes the record.
CL1SymbolRec* CL1DataStore::FindSymbol(std::string_view rowSymbol) const
{
    const auto it = m_records.find(BaseSymbol(rowSymbol));
    return it == m_records.end() ? nullptr : it->second.get();
}

// The symbol must already be a base symbol, because FindSymbol looks under that key. The trade
// depth is fixed here, so a later SetTimeAndSalesDepth does not reach this record.
CL1SymbolRec& CL1DataStore::FindOrCreate(const std::string& symbol)
{
    auto it = m_records.find(std::string_view(symbol));
    if (it == m_records.end()) {
        it = m_records.emplace(symbol, std::make_unique<CL1SymbolRec>(symbol, m_timeAndSalesDepth)).first;
    }
    return *it->second;
}

bool CL1DataStore::SendWatchLine(CL1SymbolRec& record)
{
    if (m_connection == nullptr) {
        return false;
    }
    const std::string line = "w" + record.GetSymbol() + "\n";
    // A short count is a failure: the flag is then not set, and a record not sent before stays due
    // for the next SetConnection.
    const bool whole = m_connection->Send(line) == static_cast<long>(line.size());
    if (whole) {
        record.m_watchLineSent = true;
    }
    return whole;
}

void CL1DataStore::ResendAllWatchLines()
{
    // Goes by the records, not their flags, so lines that were marked as sent go out again too.
    for (auto& [symbol, record] : m_records) {
        if (!symbol.empty()) {
            SendWatchLine(*record);
        }
    }
}

bool CL1DataStore::Watch(std::string_view rowSymbol, WindowHandle window)
{
    const std::string base(BaseSymbol(rowSymbol));
    if (base.empty()) {
        return false;
    }
    if (!IsSendableSymbol(base)) {
        spdlog::warn("Watchlist: symbol \"{}\" not watched: it holds a character a request line cannot carry",
                     PrintableSymbol(base));
        return false;
    }
    CL1SymbolRec* record = FindSymbol(base);
    // The "w" line belongs to the record, not the window: a second window on the same symbol sends
    // nothing.
    if (record == nullptr) {
        record = &FindOrCreate(base);
        // A connection that takes the line only in part may have lost others
        // before it: every symbol is sent again (a repeated "w" does no harm).
        if (!SendWatchLine(*record) && m_connection != nullptr) {
            ResendAllWatchLines();
        }
    }
    // The base is the text before "--", so equal lengths mean a plain row symbol.
    if (rowSymbol.size() == base.size()) {
        record->AddWindow(window);
        // Lets the new window paint what the record already holds without waiting for the next
        // line.
        record->PostToWindows(m_poster);
        return true;
    }
    if (m_connection != nullptr) {
        m_connection->Send("S,REGON," + base + "\n");
    }
    const std::string row(rowSymbol);
    record->AddRegionalWindow(window, row);
    record->NotifyRegionalRow(row, m_poster);
    return true;
}

// A record lives as long as a window is registered on the symbol or on one of its regional rows.
// Removing the last plain window is therefore not enough while a regional row is still shown.
void CL1DataStore::Unwatch(std::string_view rowSymbol, WindowHandle window)
{
    if (rowSymbol.empty()) {
        return;
    }
    const std::string_view base = BaseSymbol(rowSymbol);
    const auto it = m_records.find(base);
    if (it == m_records.end()) {
        return;
    }
    CL1SymbolRec& record = *it->second;
    bool stillShown = false;
    if (rowSymbol.size() == base.size()) {
        stillShown = record.RemoveWindow(window) > 0;
    } else {
        for (sRegQuoteData& row : record.m_regional) {
            if (row.rowSymbol.value == rowSymbol) {
                const auto w = std::find(row.windows.begin(), row.windows.end(), window);
                if (w != row.windows.end()) {
                    row.windows.erase(w);
                }
            }
        }
        stillShown = !record.GetWindows().empty();
    }
    for (const sRegQuoteData& row : record.m_regional) {
        if (!row.windows.empty()) {
            return;
        }
    }
    if (stillShown) {
        return;
    }
    if (m_connection != nullptr) {
        m_connection->Send("r" + std::string(base) + "\n");
    }
    // Destroys the record with its quote, rows and trades; pointers from FindSymbol and references
    // into it end here.
    m_records.erase(it);
}

// True means the base symbol is held, not that out was filled: for a regional row that is not
// there, out keeps its old content.
bool CL1DataStore::GetQuoteData(std::string_view rowSymbol, sQuoteData& out) const
{
    const CL1SymbolRec* record = FindSymbol(rowSymbol);
    if (record == nullptr) {
        return false;
    }
    record->GetQuoteData(out, rowSymbol);
    return true;
}

bool CL1DataStore::GetRegionalRows(std::string_view rowSymbol, std::vector<std::string>& out) const
{
    if (rowSymbol.find("--") != std::string_view::npos) {
        return false;
    }
    const CL1SymbolRec* record = FindSymbol(rowSymbol);
    if (record == nullptr) {
        return false;
    }
    std::string_view names = record->GetQuote().AvailableRegions.names.value;
    while (!names.empty()) {
        // The search starts at 1, so a name has at least one character and the loop moves on. For
        // "ABC" with names "AA-BB", the dash at 2 gives "ABC--AA", and the rest gives "ABC--BB".
        // Rows are appended to out, which is not cleared.
        const size_t dash = names.find('-', 1);
        std::string_view name = names;
        if (dash != std::string_view::npos) {
            name = names.substr(0, dash);
            names = names.substr(dash + 1);
        } else {
            names = {};
        }
        out.push_back(std::string(rowSymbol) + "--" + std::string(name));
    }
    return true;
}

// Makes the record if there is none, without sending a watch line; its flag stays false, so the
// next SetConnection sends one.
void CL1DataStore::SetQuoteData(const sQuoteData& quote)
{
    const std::string base(BaseSymbol(quote.Symbol.value));
    FindOrCreate(base).SetQuote(quote, m_poster);
}

void CL1DataStore::SetRegionalData(sRegQuoteData element)
{
    CL1SymbolRec* record = FindSymbol(element.rowSymbol.value);
    if (record == nullptr) {
        return;
    }
    // Copied because element is moved from before the notice needs the name.
    const std::string rowSymbol = element.rowSymbol.value;
    auto row = std::find_if(record->m_regional.begin(), record->m_regional.end(),
                            [&](const sRegQuoteData& r) { return r.rowSymbol.value == rowSymbol; });
    if (row != record->m_regional.end()) {
        // Registrations belong to the stored row, so they are carried over before the new values
        // replace it.
        element.windows = row->windows;
        *row = std::move(element);
    } else {
        // A row no window shows is stored as well; AddRegionalWindow finds it later with its
        // values already in place.
        record->m_regional.push_back(std::move(element));
    }
    record->NotifyRegionalRow(rowSymbol, m_poster);
}

void CL1DataStore::SetUpdateFieldNames(std::string_view names)
{
    // Where each watchlist name sits in the full quote table.
    std::unordered_map<std::string_view, int> known;
    std::string_view all(kWatchlistUpdateFields);
    for (int index = 0; !all.empty() && index < kQuoteFieldCount; ++index) {
        const size_t comma = all.find(',');
        // The position of a name in the watchlist's list is also its index in the full table, so
        // the two must keep the same order.
        known.emplace(all.substr(0, comma), index);
        all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
    }
    // An earlier selection is replaced, not extended. Empty names leave the table empty, which
    // TableInUse reads as the full table.
    m_quoteTable.clear();
    // One entry is added per name, known or not, to keep the positions: for "A,X,B" with X
    // unknown, B is still entry 2. A comma at the end adds no entry.
    while (!names.empty()) {
        const size_t comma = names.find(',');
        const auto it = known.find(names.substr(0, comma));
        // Type 7 decodes nothing and clears nothing: an unknown field is skipped.
        m_quoteTable.push_back(it != known.end() ? QuoteFieldDescriptors[it->second]
                                                 : QuoteFieldDescriptor{7, QuoteFieldDescriptors[0].field});
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    m_ownPlan = true;
    UseFieldsRead();
}

// Counts the line as decoded or dropped, so it must be called once per line; use FindSymbol for
// further look-ups.
CL1SymbolRec* CL1DataStore::WatchedRecord(std::string_view symbol)
{
    if (CL1SymbolRec* record = FindSymbol(symbol)) {
        m_dropLogged = false;
        ++m_decodedLines;
        return record;
    }
    ++m_droppedLines;
    // A line for a held symbol resets the flag: dropped, dropped, decoded, dropped writes two log
    // lines.
    if (!m_dropLogged) {
        spdlog::info("Level 1 store: lines for symbols no window watches are dropped (first: \"{}\")",
                     PrintableSymbol(symbol));
        m_dropLogged = true;
    }
    return nullptr;
}

void CL1DataStore::DecodeQuoteLine(std::string_view line, bool summary)
{
    const std::string_view symbol = LineSymbol(line);
    CL1SymbolRec* record = symbol.empty() ? nullptr : WatchedRecord(symbol);
    if (record == nullptr) {
        return;
    }
    // The line is decoded straight into the stored quote: a field the line
    // does not reach keeps its value, and nothing is copied per line.
    sQuoteData& quote = record->Quote();
    TextValue savedTick;
    // Saved before the decoding, which may overwrite the tick in place.
    if (summary) {
        savedTick = quote.Tick;
    }
    const QuoteFieldPlan& plan = m_ownPlan ? m_quotePlan : WatchlistQuotePlan();
    const int carried = plan.Decode(line, quote, *m_names);
    if (!m_fieldsRead.empty()) {
        // Kept for the fields passed over, should they be needed later.
        record->m_lastQuoteLine.assign(line);
    }
    if (summary) {
        // A summary restates values: it marks nothing up or down and leaves
        // the tick trend alone.
        for (const QuoteFieldDescriptor& entry : QuoteFieldDescriptors) {
            if (IsNumericDecoderType(entry.type)) {
                std::int32_t* code = ChangeCodeOf(entry.type, entry.field(quote));
                if (*code == kLower || *code == kHigher) {
                    *code = kSame;
                }
            }
        }
        quote.Tick = std::move(savedTick);
    }
    // After a summary this is the restored tick, so a summary cannot turn the direction.
    if (quote.Tick.code != kNoValue) {
        quote.tickDirection = quote.Tick.code;
    }
    // The percentage takes its code from the change, so the two cannot disagree: a change of -0.25
    // marks both kLower.
    if (quote.Change.code != kNoValue) {
        ApplySignCode(quote.Change);
        quote.PercentChange.code = quote.Change.code;
    }
    ApplySignCode(quote.ExtendedTradingChange);
    ApplySignCode(quote.PercentOffAverageVolume);
    ApplySignCode(quote.ChangeFromOpen);
    quote.TotalVolume.code = kSame;
    NameCenters(quote, m_centerEntries, carried);
    if (summary) {
        quote.MessageContents.value = "SUMMARY";
    }
    // Stored before the notice, so a poster that reads the record inside the call finds the fields
    // of this same line.
    if (m_keepLineFields) {
        record->KeepLineFields(line);
    }
    record->QuoteChanged(m_poster);
}

void CL1DataStore::OnUpdate(std::string_view line)
{
    DecodeQuoteLine(line, false);
}

void CL1DataStore::OnSummary(std::string_view line)
{
    DecodeQuoteLine(line, true);
}

void CL1DataStore::OnFundamental(std::string_view line)
{
    const std::string_view symbol = LineSymbol(line);
    CL1SymbolRec* record = symbol.empty() ? nullptr : WatchedRecord(symbol);
    if (record == nullptr) {
        return;
    }
    DecodeFields(line, FundamentalFieldDescriptors, kFundamentalFieldCount, record->Fundamentals(), *m_names);
    if (m_keepLineFields) {
        record->KeepLineFields(line);
    }
    // Set before the notice for the same reason. The notice is posted directly, as fundamentals
    // bring no trade to keep.
    record->m_fundamentalsReceived = true;
    record->PostToWindows(m_poster);
}

void CL1DataStore::OnRegional(std::string_view line)
{
    // The market center is the line's last field; twconnect sends it with or
    // without a comma after it, and the fields are read as comma-ended ones.
    std::string ended;
    // The string is declared outside the block because line, and the symbol and center text cut
    // from it, point into it until the end of the function.
    if (!line.empty() && line.back() != ',') {
        ended.assign(line).push_back(',');
        line = ended;
    }
    const std::string_view symbol = LineSymbol(line);
    // Used for the check and the counting; the record is looked up again below with FindSymbol so
    // that the line is not counted twice.
    if (symbol.empty() || WatchedRecord(symbol) == nullptr) {
        return;
    }
    // The market center is the 12th comma field.
    std::string_view centerText;
    size_t pos = 0;
    int commas = 0;
    size_t start = std::string_view::npos;
    while ((pos = line.find(',', pos)) != std::string_view::npos) {
        ++commas;
        // The 12th field lies between the 11th and 12th commas, with the line's letter as the
        // first field.
        if (commas == 11) {
            start = pos + 1;
        } else if (commas == 12) {
            centerText = line.substr(start, pos - start);
            break;
        }
        ++pos;
    }
    // Names the row before the full decoding, so that its stored values can serve as the starting
    // point.
    const std::string provisional = std::string(symbol) + "--" + MarketName(*m_names, centerText);
    sRegQuoteData element;
    if (const CL1SymbolRec* record = FindSymbol(symbol)) {
        for (const sRegQuoteData& row : record->GetRegionalRows()) {
            if (row.rowSymbol.value == provisional) {
                element = row;
                break;
            }
        }
    }
    DecodeFields(line, RegionalFieldDescriptors, kRegionalFieldCount, element, *m_names);
    // The final row symbol uses the market center as decoded; SetRegionalData then finds the row
    // under it, keeps its windows and notifies them.
    element.rowSymbol.value += "--" + m_names->ListedMarketShortName(element.MarketCenter.value);
    SetRegionalData(std::move(element));
}

} // namespace tw::marketdata
