#include "watchlist/engine/WatchlistLive.h"

#include <set>

#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

// The quote a row symbol shows, read where the store keeps it: a plain row
// symbol's is the record's own quote (nothing copied), a regional row's is
// made once into regional from its regional entry (blank when the record
// has no such row). The reference is read before anything can change the
// store: a refresh, a paint and an alert check run no event loop.
const sQuoteData& QuoteOfRow(const CL1SymbolRec& record, std::string_view rowSymbol,
                             std::optional<sQuoteData>& regional)
{
    if (rowSymbol.find("--") == std::string_view::npos) {
        return record.GetQuote();
    }
    record.GetQuoteData(regional.emplace(), rowSymbol);
    return *regional;
}

} // namespace

CWatchlistLive::CWatchlistLive(CWatchlistDoc& doc, CL1DataStore& store, WindowHandle window,
                               PriceFormatter formatPrice)
    : m_doc(doc), m_store(store), m_window(window), m_formatPrice(std::move(formatPrice)),
      m_checks(doc.GetAlerts(), [this](const std::string& rowSymbol, std::optional<sQuoteData>& regional) {
          return ReceivedQuote(rowSymbol, regional);
      })
{
}

CWatchlistLive::~CWatchlistLive()
{
    for (const std::string& symbol : m_doc.GetSymbolMap().GetSymbols()) {
        m_store.Unwatch(symbol, m_window);
    }
}

void CWatchlistLive::OnFeedReady()
{
    m_connected = true;
    RewatchAllSymbols();
}

void CWatchlistLive::WatchSymbol(const std::string& rowSymbol)
{
    WatchWithoutCount(rowSymbol);
    m_doc.ShowSymbolCount();
}

void CWatchlistLive::WatchWithoutCount(const std::string& rowSymbol)
{
    if (rowSymbol.find("--") == std::string::npos) {
        m_doc.GetZuvuMap().AddOrReset(rowSymbol);
    }
    m_store.Watch(rowSymbol, m_window);
}

void CWatchlistLive::UnwatchSymbol(const std::string& rowSymbol)
{
    if (rowSymbol.empty()) {
        return;
    }
    m_store.Unwatch(rowSymbol, m_window);
    m_doc.ShowSymbolCount();
}

void CWatchlistLive::UnwatchAllSymbols()
{
    for (const std::string& symbol : m_doc.GetSymbolMap().GetSymbols()) {
        m_store.Unwatch(symbol, m_window);
    }
    m_doc.GetZuvuMap().RemoveAll();
    m_doc.ShowSymbolCount(0);
}

void CWatchlistLive::RewatchAllSymbols()
{
    if (!m_connected) {
        return;
    }
    std::string list;
    // The count is shown once: counting after each symbol would make a
    // long list quadratic.
    for (const std::string& symbol : m_doc.GetSymbolMap().GetSymbols()) {
        WatchWithoutCount(symbol);
        if (!list.empty()) {
            list += ':';
        }
        list += symbol;
    }
    if (!list.empty()) {
        m_doc.ShowSymbolCount();
        m_doc.GetZuvuMap().RequestCounts(list, m_lookup);
    }
}

void CWatchlistLive::RequestCounts(const std::string& list)
{
    if (m_connected && !list.empty()) {
        m_doc.GetZuvuMap().RequestCounts(list, m_lookup);
    }
}

void CWatchlistLive::OnCountsReply(std::string_view xml)
{
    m_doc.GetZuvuMap().OnCountsReply(xml);
}

void CWatchlistLive::SyncFieldsRead()
{
    // The level 1 fields a cell, an alert or a sort reads: those of every
    // column in the list (hidden ones too), of every alert's field, and
    // Last, Bid and Ask, which a fired alert reports.
    std::vector<bool> read(static_cast<size_t>(kQuoteFieldCount), false);
    const auto mark = [&read](int entry) {
        for (const int k : QuoteColumnFields(entry)) {
            read[static_cast<size_t>(k)] = true;
        }
    };
    const CColumnMap& columns = m_doc.GetColumnMap();
    for (int i = 0; i < kQuoteColumnCount; ++i) {
        const sColumnInfo* info = columns.ByCatalogue(i + 1);
        if (info != nullptr && info->width != 0) {
            mark(i);
        }
    }
    const sSpecialColumns& special = m_doc.GetSpecialColumns();
    for (const int id : {special.last, special.bid, special.ask}) {
        mark(id - 1);
    }
    m_checks.SetReportedEntries(special.last - 1, special.bid - 1, special.ask - 1);
    for (const CAlertsMap::Which which : {CAlertsMap::kLive, CAlertsMap::kWorking}) {
        for (const auto& [symbol, alerts] : m_doc.GetAlerts().GetStore(which)) {
            for (const CAlertsMap::A_INFO& alert : alerts) {
                mark(alert.FieldIndex);
            }
        }
    }
    if (read != m_fieldsRead) {
        m_fieldsRead = read;
        m_store.SetQuoteFieldsRead(std::move(read));
    }
}

void CWatchlistLive::RepaintPendingSymbols()
{
    if (!m_connected) {
        return;
    }
    SyncFieldsRead();
    // The rows of every symbol marked are told at once: the view looks at
    // what is in view once per tick, not once per symbol.
    m_rows.clear();
    m_updates.Drain([this](std::uint32_t hash) { CollectRows(hash); });
    TellCollectedRows();
}

void CWatchlistLive::RepaintAllSymbols()
{
    SyncFieldsRead();
    std::set<std::uint32_t> hashes;
    for (const std::string& symbol : m_doc.GetSymbolMap().GetSymbols()) {
        hashes.insert(SymbolHash(symbol));
    }
    m_rows.clear();
    for (const std::uint32_t hash : hashes) {
        CollectRows(hash);
    }
    TellCollectedRows();
}

void CWatchlistLive::UpdateSymbolRows(std::uint32_t hash)
{
    m_rows.clear();
    CollectRows(hash);
    TellCollectedRows();
}

void CWatchlistLive::TellCollectedRows()
{
    if (!m_rows.empty() && m_doc.GetView() != nullptr) {
        m_doc.GetView()->OnRowsChanged(m_rows);
    }
}

void CWatchlistLive::CollectRows(std::uint32_t hash)
{
    // The group is read in place: an alert check changes no symbol rows.
    const std::vector<CSymbolMap::SYMBOL_DATA>* group = m_doc.GetSymbolMap().FindGroup(hash);
    if (group == nullptr) {
        return;
    }
    for (const CSymbolMap::SYMBOL_DATA& entry : *group) {
        const std::string& symbol = entry.symbol;
        if (entry.rows.empty()) {
            continue;
        }
        const CL1SymbolRec* record = m_store.FindSymbol(symbol);
        if (record == nullptr || (!record->QuoteReceived() && !record->FundamentalsReceived())) {
            continue;
        }
        m_rows.insert(m_rows.end(), entry.rows.begin(), entry.rows.end());
        // Alerts are watched whether or not their column is shown; a fired
        // alert's Alerts cells change with the rows already told.
        if (const CAlertsMap::AlertList* alerts = m_doc.GetAlerts().FindAlerts(symbol, CAlertsMap::kLive)) {
            m_checks.Check(symbol, *alerts);
        }
    }
}

void CWatchlistLive::TellRows(const std::string& rowSymbol, std::uint32_t hash)
{
    m_rows.clear();
    if (m_doc.GetSymbolMap().GetRows(hash, rowSymbol, m_rows) && m_doc.GetView() != nullptr) {
        m_doc.GetView()->OnRowsChanged(m_rows);
    }
}

void CWatchlistLive::OnHeadline(std::string_view line)
{
    const std::string touched = m_doc.GetZuvuMap().OnHeadline(line);
    m_doc.GetAlerts().FireZuvuAlerts(touched);
    // The news cells and the Alerts cells of each symbol touched change.
    for (std::string_view rest = touched; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string symbol(rest.substr(0, comma));
        TellRows(symbol, SymbolHash(symbol));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
}

const sQuoteData* CWatchlistLive::ReceivedQuote(const std::string& rowSymbol, std::optional<sQuoteData>& regional,
                                                const CL1SymbolRec** record) const
{
    const CL1SymbolRec* found = m_connected ? m_store.FindSymbol(rowSymbol) : nullptr;
    if (found == nullptr || (!found->QuoteReceived() && !found->FundamentalsReceived())) {
        return nullptr;
    }
    if (record != nullptr) {
        *record = found;
    }
    return &QuoteOfRow(*found, rowSymbol, regional);
}

double CWatchlistLive::GetQuoteValue(int entry, const std::string& rowSymbol) const
{
    std::optional<sQuoteData> regional;
    const sQuoteData* quote = ReceivedQuote(rowSymbol, regional);
    return quote != nullptr ? CAlertChecks::QuoteValue(*quote, entry) : 0.0;
}

std::string CWatchlistLive::GetCellText(int row, int column) const
{
    int state = kSame;
    return ReadCell(row, column, true, state);
}

std::string CWatchlistLive::GetCellText(int row, int column, int& state) const
{
    return ReadCell(row, column, true, state);
}

int CWatchlistLive::GetCellState(int row, int column) const
{
    int state = kSame;
    ReadCell(row, column, false, state);
    return state;
}

std::string CWatchlistLive::ReadCell(int row, int column, bool withText, int& state) const
{
    state = kSame;
    const CSymbolMap& symbols = m_doc.GetSymbolMap();
    const sColumnInfo* info = column > 0 ? m_doc.GetColumnMap().ByPosition(column) : nullptr;
    const std::string* rowSymbol = info != nullptr && row >= 1 ? symbols.FindSymbolAt(row) : nullptr;
    if (rowSymbol == nullptr) {
        return {};
    }
    const std::string& symbol = *rowSymbol;
    const int id = info->catalogueIndex;
    const sSpecialColumns& special = m_doc.GetSpecialColumns();
    if (id == special.alerts) {
        const CAlertsMap::AlertList* alerts = m_doc.GetAlerts().FindAlerts(symbol, CAlertsMap::kLive);
        if (alerts == nullptr) {
            return {};
        }
        state = CAlertChecks::CellState(*alerts);
        return "!";
    }
    if (id == special.zuvu || id == special.latestHeadline) {
        const CZuvuMap::ZUVU* news = m_doc.GetZuvuMap().Find(symbol);
        const bool zuvu = id == special.zuvu;
        if (news == nullptr || (zuvu ? news->storyCount < 1 : news->headline.empty())) {
            return {};
        }
        state = news->newStory != 0 ? kLower : kSame;
        return !withText ? std::string() : zuvu ? std::to_string(news->storyCount) : news->headline;
    }
    const bool quoteColumn = id >= 1 && id <= kQuoteColumnCount;
    const bool fundamentalColumn = FundamentalColumn(id) != nullptr;
    if (!quoteColumn && !fundamentalColumn) {
        return {}; // Notes and the user's own columns hold nothing live
    }
    std::optional<sQuoteData> regional;
    const CL1SymbolRec* record = nullptr;
    const sQuoteData* quote = ReceivedQuote(symbol, regional, &record);
    if (quote == nullptr) {
        return id == special.symbol ? symbol : std::string();
    }
    if (fundamentalColumn) {
        const int entry = id - kFirstFundamentalColumnId;
        if (!withText) {
            state = GetFundamentalCellState(record->GetFundamentals(), entry);
            return {};
        }
        const sCellNumberFormat number = m_doc.GetFormatting().GetNumberFormat(row, column);
        const CellFormat format{number.precision, number.useExchangeFormatting, false};
        return GetFundamentalCellText(record->GetFundamentals(), entry, format, state, m_formatPrice);
    }
    const int entry = id - 1;
    if (!withText && id != special.symbol) {
        state = GetQuoteCellState(*quote, entry);
        return {};
    }
    const sCellNumberFormat number = m_doc.GetFormatting().GetNumberFormat(row, column);
    const CellFormat format{number.precision, number.useExchangeFormatting,
                            id == special.tickTrend || id == special.bidTick};
    std::string text = GetQuoteCellText(*quote, entry, format, state, m_formatPrice);
    if (id == special.symbol && text.empty()) {
        state = kSame; // an empty text never replaces the symbol
        return symbol;
    }
    return text;
}

} // namespace tw::watchlist
