/*
 * Reads depth lines into one book per watched symbol and sends the requests that feed those books.
 * Watch makes a book, lists the window and sends the request; the message handlers then cut a line
 * into comma fields, check it and pass a row or an order to the book found by its symbol, so lines
 * for unwatched symbols fall away. A market maker book may turn into a price-level book when its
 * first lines call for it. The map of books is the shared state: Unwatch removes from it, and
 * WatchAgain walks it to repeat the requests on a new connection.
 */
#include "market_depth/engine/DepthIntake.h"

#include "client_framework/marketdata/OleDate.h"
#include "client_framework/marketdata/SymbolHash.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tw::market_depth {

namespace {

// The comma fields of a line, field 0 being the message letter. Lines have
// at most a dozen fields; further ones are not looked at.
struct Fields {
    // Views into the caller's line, not copies: they are good only while that text lives. Fields
    // not reached stay empty.
    std::array<std::string_view, 12> at{};
    size_t count = 0;

    explicit Fields(std::string_view line)
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        // An empty field still counts, so "9,XYZ,,5" gives four fields with the third empty, and a
        // comma at the end of the line adds one more empty field.
        size_t start = 0;
        while (count < at.size()) {
            const size_t comma = line.find(',', start);
            at[count++] = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    // The line has every field up to index last.
    bool Has(size_t last) const { return count > last; }
};

// The leading decimal number of a field (blanks and a sign accepted), as a
// C reader takes it: 0 when there is none or it does not fit.
template <typename T>
T ReadInteger(std::string_view text, T fallback = 0)
{
    // from_chars takes a minus sign but neither blanks nor a plus sign, so these are stepped over
    // first. What follows the digits is ignored: " +12x" reads as 12.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : fallback;
}

// A price: false when the field is not a finite number a book can key (an
// empty field is 0).
bool ReadPrice(std::string_view text, double& price)
{
    price = 0.0;
    if (text.empty()) {
        return true;
    }
    // from_chars also accepts "inf" and "nan", hence the finite check, which comes before the key
    // check so that PriceKeyFits sees real numbers only.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), price);
    // A price the book cannot key is no price it can show either.
    return error == std::errc() && std::isfinite(price) && PriceKeyFits(price);
}

// An order id: empty is 0; anything but a whole unsigned 64-bit number fails.
bool ReadOrderId(std::string_view text, std::uint64_t& id)
{
    id = 0;
    if (text.empty()) {
        return true;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Unlike a size, an id must use up the whole field: "12x" fails here instead of passing as
    // order 12. A minus sign fails too, as the type is unsigned.
    return error == std::errc() && end == text.data() + text.size();
}

char ReadSide(std::string_view text)
{
    return text.empty() ? '\0' : text.front();
}

// At most four characters are taken, so the fifth byte stays zero and the id is always a
// terminated string: "ABCDE" is kept as "ABCD".
void CopyMarketMaker(char (&target)[5], std::string_view id)
{
    std::memset(target, 0, sizeof target);
    std::memcpy(target, id.data(), std::min<size_t>(id.size(), 4));
}

std::int64_t ReadTime(std::string_view text)
{
    return marketdata::ParseTimeOfDay(text);
}

// The market maker row a kind-1 book makes of an order line.
CDepthRecord MarketMakerRow(const sDepthOrder& order)
{
    // OrderCount and Removed keep their defaults here; the callers set the one they need.
    CDepthRecord row;
    row.Side = order.Side;
    std::memcpy(row.MarketMaker, order.MarketMaker, sizeof row.MarketMaker);
    row.Price = order.Price;
    row.Size = order.Size;
    row.Time = order.Time;
    row.Date = order.Date;
    row.Precision = order.Precision;
    return row;
}

} // namespace

std::uint32_t ParseDepthDate(std::string_view text)
{
    // Ten characters are the least that hold all three parts; anything after them, such as a time,
    // is not looked at.
    if (text.size() < 10) {
        return 0;
    }
    // For "2024-03-15" the parts are 2024, 3 and 15, and the result is 45366. An unreadable part
    // becomes -1, which is no calendar value, rather than a 0.
    const int year = ReadInteger<int>(text.substr(0, 4), -1);
    const int month = ReadInteger<int>(text.substr(5, 2), -1);
    const int day = ReadInteger<int>(text.substr(8, 2), -1);
    const marketdata::OleDate date = marketdata::OleDate::FromParts(year, month, day);
    // Days before the OLE epoch, 1899-12-30, are negative and would wrap to huge values in the
    // unsigned result, so they give 0 as well.
    if (date.GetStatus() != marketdata::OleDate::valid || date.GetDays() < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(date.GetDays());
}

CDepthIntake::~CDepthIntake() = default;

// Text sent without a connection is dropped, not queued. A watch is not lost by this: its book is
// already in the map, and WatchAgain sends the request for it.
void CDepthIntake::Send(const std::string& text) const
{
    if (marketdata::IClientConnection* connection = m_store.GetConnection()) {
        connection->Send(text);
    } else {
        spdlog::info("Depth: no MarketDepth connection yet, \"{}\" not sent", text.substr(0, text.find('\r')));
    }
}

void CDepthIntake::BadLine(std::string_view why, std::string_view line)
{
    // A flood of bad lines must not flood the log: the first few, then one
    // in each thousand.
    ++m_badLines;
    if (m_badLines <= 10 || m_badLines % 1000 == 0) {
        spdlog::warn("Depth: line dropped ({}, {} so far): \"{}\"", why, m_badLines,
                     marketdata::PrintableSymbol(line.substr(0, 120)));
    }
}

bool CDepthIntake::Watch(const std::string& symbol, WindowHandle window, std::uint8_t kind,
                         std::string_view depthText)
{
    // Checked before anything is created, so a refused symbol leaves no record, book or window
    // behind.
    if (!marketdata::IsSendableSymbol(symbol)) {
        spdlog::warn("Depth: symbol \"{}\" not watched: a request line cannot carry it",
                     marketdata::PrintableSymbol(symbol));
        return false;
    }
    std::int64_t depth = kDefaultDepth;
    {
        std::string_view text = depthText;
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Only the start of the text has to be a number: "25 rows" gives 25. Empty text or a value
        // beyond 32 bits leaves the default in place.
        if (error == std::errc()) {
            depth = value;
        } else {
            spdlog::warn("Depth: depth \"{}\" is not a 32-bit number; {} is used", depthText.substr(0, 40),
                         kDefaultDepth);
        }
    }
    const auto it = m_books.find(symbol);
    if (it == m_books.end()) {
        marketdata::CL2SymbolRec& record = m_store.FindOrCreate(symbol);
        // The book is built on the store's record and works through it from then on, so the record
        // must outlive the book; Unwatch keeps to that order.
        auto book = std::make_unique<CDepthBook>(record, m_store.GetDescriptions(), m_poster, kind, depth);
        record.AddWindow(window);
        m_books.emplace(symbol, std::move(book));
        Send(fmt::format("WOR,{}\r\n", symbol));
        return true;
    }
    // The book already exists, so kind is not used and no request is sent. The new window gets a
    // paint at once to show what the book holds now, instead of waiting for the next line.
    CDepthBook& book = *it->second;
    if (book.RequestedDepth != depth) {
        book.SetDepth(depth);
    }
    book.Record().AddWindow(window);
    m_poster.PostPaint(window, marketdata::CL2SymbolRec::kLevel2Kind, 0);
    return true;
}

void CDepthIntake::Unwatch(std::string_view symbol, WindowHandle window)
{
    const auto it = m_books.find(symbol);
    if (symbol.empty() || it == m_books.end()) {
        return;
    }
    if (it->second->Record().RemoveWindow(window) > 0) {
        return;
    }
    // Copied because the caller's view may point at text that goes away with the book or the
    // record, while the name is still needed by the store.
    const std::string name(symbol);
    // The request that ends the watch must match the one that is running: RPL after
    // OnDepthNotFound has switched to price levels, ROR otherwise. It is read from the book, so it
    // comes before the erase.
    Send(fmt::format("{},{}\r\n", it->second->PriceLevelWatch != 0 ? "RPL" : "ROR", name));
    // The book goes first, since it refers to the record that the store removes next.
    m_books.erase(it);
    m_store.Remove(name);
}

CDepthBook* CDepthIntake::FindSymbol(std::string_view symbol) const
{
    if (symbol.empty()) {
        return nullptr;
    }
    const auto it = m_books.find(symbol);
    return it == m_books.end() ? nullptr : it->second.get();
}

// Checks the field count for the caller as well: once this returns true, every field up to
// lastField can be read without a further test.
bool CDepthIntake::ReadLevelHead(std::string_view line, size_t lastField, CDepthRecord& row)
{
    const Fields f(line);
    if (!f.Has(lastField)) {
        BadLine("too few fields", line);
        return false;
    }
    row.Side = ReadSide(f.at[2]);
    if (!ReadPrice(f.at[3], row.Price)) {
        BadLine("price", line);
        return false;
    }
    return true;
}

// Fields after the letter: symbol, side, price, size, order count, precision, time, date. That is
// nine with the letter, so index 8 must be there.
void CDepthIntake::OnLevelMessage(std::string_view line)
{
    CDepthRecord row;
    if (!ReadLevelHead(line, 8, row)) {
        return;
    }
    const Fields f(line);
    row.Size = ReadInteger<std::int32_t>(f.at[4]);
    // An unreadable size also reads as 0, so both end here without a log entry; removals come
    // through OnLevelDelete instead.
    if (row.Size == 0) {
        return;
    }
    if (row.Size < 0) {
        BadLine("negative size", line);
        return;
    }
    row.OrderCount = ReadInteger<std::int32_t>(f.at[5]);
    row.Precision = static_cast<std::uint8_t>(ReadInteger<int>(f.at[6]));
    row.Time = ReadTime(f.at[7]);
    row.Date = ParseDepthDate(f.at[8]);
    if (CDepthBook* book = FindSymbol(f.at[1])) {
        // A kind-1 book that gets levels first is a price-level book.
        if (book->IsMarketMakerBook() && book->HasNoMarketMakerRows()) {
            book->BecomePriceLevelBook();
        }
        book->UpdateDepthRecord(row);
    }
}

void CDepthIntake::OnLevelDelete(std::string_view line)
{
    CDepthRecord row;
    if (!ReadLevelHead(line, 5, row)) {
        return;
    }
    const Fields f(line);
    row.Time = ReadTime(f.at[4]);
    row.Date = ParseDepthDate(f.at[5]);
    // Side and price name the level to take out; the row carries no size, and Removed tells the
    // book what to do with it.
    row.Removed = 1;
    if (CDepthBook* book = FindSymbol(f.at[1])) {
        book->UpdateDepthRecord(row);
    }
}

bool CDepthIntake::ReadOrderHead(std::string_view line, size_t lastField, sDepthOrder& order)
{
    const Fields f(line);
    if (!f.Has(lastField)) {
        BadLine("too few fields", line);
        return false;
    }
    if (!ReadOrderId(f.at[2], order.OrderId)) {
        BadLine("order id", line);
        return false;
    }
    CopyMarketMaker(order.MarketMaker, f.at[3]);
    order.Side = ReadSide(f.at[4]);
    return true;
}

// Fields after the letter: symbol, order id, market maker, side, price, size, priority, precision,
// time, date. The whole line is read and checked before the book is touched, so a bad line leaves
// no half-made change.
void CDepthIntake::OnOrderMessage(std::string_view line)
{
    sDepthOrder order;
    if (!ReadOrderHead(line, 10, order)) {
        return;
    }
    const Fields f(line);
    if (!ReadPrice(f.at[5], order.Price)) {
        BadLine("price", line);
        return;
    }
    order.Size = ReadInteger<std::int32_t>(f.at[6]);
    if (order.Size == 0) {
        return;
    }
    if (order.Size < 0) {
        BadLine("negative size", line);
        return;
    }
    order.Priority = f.at[7].empty() ? 0 : ReadInteger<std::int64_t>(f.at[7]);
    // An empty field keeps the order's default precision instead of setting it to 0.
    if (!f.at[8].empty()) {
        order.Precision = static_cast<std::uint8_t>(ReadInteger<int>(f.at[8]));
    }
    order.Time = ReadTime(f.at[9]);
    order.Date = ParseDepthDate(f.at[10]);
    CDepthBook* book = FindSymbol(f.at[1]);
    if (book == nullptr) {
        return;
    }
    // Orders with ids and no market maker into a book that has no market
    // maker row yet: the port serves this symbol by order, so the book sums
    // them per price instead of folding them into one empty-id row.
    if (book->IsMarketMakerBook() && order.OrderId != 0 && order.MarketMaker[0] == '\0' &&
        book->HasNoMarketMakerRows()) {
        book->BecomePriceLevelBook();
    }
    bool unknownMaker = false;
    // Asked again after the possible change above, so the order that turned the book into a
    // price-level book is already entered as an order.
    if (!book->IsMarketMakerBook()) {
        unknownMaker = book->UpdateOrder(order);
    } else {
        CDepthRecord row = MarketMakerRow(order);
        // In a market maker book a line stands for one maker's quote, hence a count of one.
        row.OrderCount = 1;
        unknownMaker = book->UpdateDepthRecord(row);
    }
    if (unknownMaker) {
        // The id goes back in a request line: one that would cut it is not asked about.
        if (marketdata::IsSendableSymbol(order.MarketMaker)) {
            Send(fmt::format("L2M,{}\n", order.MarketMaker));
        } else {
            BadLine("market maker id a request cannot carry", line);
        }
    }
}

void CDepthIntake::OnOrderDelete(std::string_view line)
{
    sDepthOrder order;
    if (!ReadOrderHead(line, 6, order)) {
        return;
    }
    const Fields f(line);
    order.Time = ReadTime(f.at[5]);
    order.Date = ParseDepthDate(f.at[6]);
    CDepthBook* book = FindSymbol(f.at[1]);
    if (book == nullptr) {
        return;
    }
    if (!book->IsMarketMakerBook()) {
        book->DeleteOrder(order);
        return;
    }
    // The side and the market maker id are what the row has to go by; the order id is not carried
    // over.
    CDepthRecord row = MarketMakerRow(order); // no price or size: a removal
    row.Removed = 1;
    book->UpdateDepthRecord(row);
}

// Not read through Fields, because a description may hold commas. Only the first comma after the
// id splits: "M,ABCD,Some Name, Inc.," gives id "ABCD" and description "Some Name, Inc.".
void CDepthIntake::OnMarketMakerLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.size() < 2) {
        BadLine("too few fields", line);
        return;
    }
    std::string_view rest = line.substr(2);
    const size_t comma = rest.find(',');
    const std::string_view id = rest.substr(0, comma);
    std::string_view description = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // The current protocol ends the line with a comma of its own.
    if (!description.empty() && description.back() == ',') {
        description.remove_suffix(1);
    }
    // A maker without a description gets a single blank, so the text stored from this line is
    // never empty.
    if (description.empty()) {
        description = " ";
    }
    SetMarketMakerName(id.substr(0, 4), description.substr(0, kMaxDescription));
}

void CDepthIntake::SetMarketMakerName(std::string_view id, std::string_view description)
{
    // The shared table serves books made later, which are given it when they are built; the loop
    // brings the books that already exist up to date, one side at a time.
    m_store.GetDescriptions()[std::string(id)] = std::string(description);
    for (const auto& [symbol, book] : m_books) {
        book->SetMarketMakerName('B', id, description);
        book->SetMarketMakerName('A', id, description);
    }
}

void CDepthIntake::WatchAgain()
{
    for (const auto& [symbol, book] : m_books) {
        book->ClearBids();
        book->ClearAsks();
        // Set back because the request below is an order watch again: a new 'q' must be able to
        // trigger the fallback, and Unwatch must end it with ROR.
        book->PriceLevelWatch = 0;
        const marketdata::CL2SymbolRec& record = book->Record();
        for (const auto window : record.GetWindows()) {
            m_poster.PostPaint(window, record.GetKind(), record.GetHash());
        }
        Send(fmt::format("WOR,{}\r\n", symbol));
    }
}

void CDepthIntake::OnDepthNotFound(std::string_view line)
{
    // Skips the letter and its comma; a line too short for a symbol leaves it empty, and
    // FindSymbol finds no book for that.
    std::string_view symbol = line.size() > 2 ? line.substr(2) : std::string_view();
    while (!symbol.empty() && (symbol.back() == '\r' || symbol.back() == '\n' || symbol.back() == ',')) {
        symbol.remove_suffix(1);
    }
    CDepthBook* book = FindSymbol(symbol);
    if (book == nullptr || book->PriceLevelWatch != 0) {
        return; // a second 'q' of the same watch: nothing, so no request loop
    }
    // Set before the request goes out. It blocks a repeat and also makes Unwatch send RPL; only
    // WatchAgain clears it.
    book->PriceLevelWatch = 1;
    if (book->IsMarketMakerBook() && book->HasNoMarketMakerRows()) {
        book->BecomePriceLevelBook();
    }
    Send(fmt::format("WPL,{},{}\r\n", symbol, book->Depth));
}

void CDepthIntake::OnClearDepth(std::string_view line)
{
    const size_t start = line.find("S,CLEAR DEPTH,");
    if (start == std::string_view::npos) {
        return;
    }
    // Counting starts at the found text, not at the start of the line, so "S" is field 0, "CLEAR
    // DEPTH" field 1, the symbol field 2 and the side field 3.
    const Fields f(line.substr(start));
    if (!f.Has(3)) {
        return;
    }
    CDepthBook* book = FindSymbol(f.at[2]);
    if (book == nullptr) {
        return;
    }
    // The first letter decides, so "A" and "Ask" both clear the asks. Any other side changes
    // nothing.
    if (f.at[3].starts_with('A')) {
        book->ClearAsks();
    } else if (f.at[3].starts_with('B')) {
        book->ClearBids();
    }
}

} // namespace tw::market_depth
