#include "watchlist/engine/MainFrame.h"

#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "common/KorvexRegBase.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "watchlist/engine/WindowPlacement.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw {

namespace {

constexpr const char* kStatusPaneText = "Status";
constexpr int kSoundFiles = 10;

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CKorvexMainFrame(app), m_names(m_markets, m_types), m_settings(SettingsStore::Instance()),
      m_level1(Links(), kLevel1Connection), m_lookup(Links(), kLookupConnection), m_store(*this, m_names),
      m_level2(*this), m_doc(m_store, reinterpret_cast<marketdata::WindowHandle>(this), m_settings,
            watchlist::FrameworkPriceFormatter()),
      m_router(m_doc)
{
    m_doc.SetView(this);
    m_router.SetConnections(&m_level1, &m_lookup);
    Links().RegisterMarketData(&m_store, &m_level2);
}

CMainFrame::~CMainFrame()
{
    Links().RegisterMarketData(nullptr, nullptr);
    m_doc.SetView(nullptr);
}

const std::string& CMainFrame::UpdateFieldList()
{
    // Also the order of the level 1 store's quote fields.
    static const std::string fields =
        "Symbol,Exchange ID,Change,Percent Change,Total Volume,High,Low,Bid,Ask,Bid Size,Ask Size,Tick,Range,"
        "Open Interest,Open,Close,Spread,Settle,Delay,Restricted Code,Net Asset Value,Average Maturity,"
        "Price-Earnings Ratio,7 Day Yield,Percent Off Average Volume,Bid Change,Ask Change,Change From Open,"
        "Market Open,Volatility,Market Capitalization,Fraction Display Code,Decimal Precision,Days to Expiration,"
        "Previous Day Volume,Open Range 1,Close Range 1,Open Range 2,Close Range 2,Number of Trades Today,Bid Time,"
        "Ask Time,VWAP,TickID,Financial Status Indicator,Settlement Date,Bid Market Center,Ask Market Center,"
        "Available Regions,Message Contents,Most Recent Trade Conditions,Most Recent Trade,Most Recent Trade Size,"
        "Most Recent Trade Time,Most Recent Trade Market Center,Most Recent Trade Date,Extended Trade,"
        "Extended Trade Size,Extended Trade Time,Extended Trade Market Center,Extended Trade Date,"
        "Extended Trading Change,Extended Trading Difference,Last,Last Size,Last Time,Last Market Center,Last Date,"
        "Most Recent Trade Aggressor";
    return fields;
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    Links().StartConnections();
    AddSymbolSearchPanel();
    AddApplicationLinksPanel();
    if (Window() != nullptr) {
        Window()->AddStatusPane(kStatusPaneId, kStatusPaneText, kStatusPaneText);
    }
    SetTitleSuffix({});
    CreateWatchlistUi(*this);
    return 0;
}

void CMainFrame::RegisterSettings()
{
    SettingsStore& settings = SettingsStore::Instance();
    settings.RegisterString("CurrentSymbol", "");
    settings.RegisterInt("Search Type", 1);
    settings.RegisterString("My Watchlists", LocalAppDataFolder() + "/Korvex");
    settings.RegisterString("DefaultColumnNames", watchlist::kDefaultColumnNames);
    settings.RegisterBool("ShowEllipsis", false);
    settings.RegisterBool("ShowGridLines", true);
    settings.RegisterBool("ShowShading", true);
    for (int i = 1; i <= kSoundFiles; ++i) {
        settings.RegisterString(fmt::format("SoundFile{}", i), "");
    }
}

const ConnectionTable& CMainFrame::Connections() const
{
    static const ConnectionTable table = {AdminPort(), LookupPort(), Level1Port(UpdateFieldList())};
    return table;
}

std::string CMainFrame::FeedRestoredText() const
{
    return m_doc.statusText;
}

std::string CMainFrame::GetExeName() const
{
    return WatchlistConstants().exeName;
}

std::string CMainFrame::GetProductTitle() const
{
    return WatchlistConstants().productTitle;
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    return m_pathName.empty() ? std::string() : "\"" + m_pathName + "\"";
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    if (exeName == WatchlistConstants().exeName) {
        return {};
    }
    const watchlist::CSymbolMap& symbols = const_cast<CMainFrame*>(this)->m_doc.GetSymbolMap();
    std::string list;
    if (exeName == "DUVazu.exe") {
        int first = 0;
        int last = -1;
        if (m_ui != nullptr) {
            m_ui->GetSelectedRows(first, last);
        }
        for (int row = std::max(first, 1); first >= 1 && row <= last; ++row) {
            const std::string symbol = symbols.GetSymbolAt(row);
            if (!symbol.empty()) {
                list += (list.empty() ? "" : ",") + symbol;
            }
        }
    } else if (m_ui != nullptr) {
        const int row = m_ui->GetFocusRow();
        if (row >= 1 && row <= m_ui->GetGridRowCount() - 2) {
            list = symbols.GetSymbolAt(row);
        }
    }
    return list.empty() ? std::string() : "-symbol " + list;
}

void CMainFrame::ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info)
{
    // A "-symbol" value is also taken as the file name; it names no file.
    std::string file = info.m_fileName;
    if (file == info.m_symbol) {
        file.clear();
    }
    m_router.SetCommandLineSymbols(info.m_symbol);
    bool opened = false;
    if (!file.empty()) {
        if (m_ui != nullptr) {
            opened = m_ui->OpenDocumentFile(file);
        } else {
            std::string error;
            opened = OpenWatchlist(file, error);
        }
    }
    if (!opened) {
        if (m_ui != nullptr) {
            m_ui->NewDocument();
        } else {
            NewWatchlist();
        }
    }
    // The command line's placement (a workspace's) wins over the file's.
    if (info.HasRectangle() || info.m_maximize || info.m_minimize) {
        CKorvexMainFrame::ApplyCommandLinePlacement(info);
    }
}

void CMainFrame::OnSearchSymbolChosen()
{
    // The searched symbol goes on the grid's focus row.
    if (m_ui != nullptr) {
        m_ui->ReplaceRowWithCurrentSymbol();
    }
}

void CMainFrame::OnSysCommand(uint32_t id)
{
    if (id != kAlwaysOnTopId) {
        return;
    }
    watchlist::WindowPlacement placement = m_doc.GetFilePlacement();
    placement.alwaysOnTop = !placement.alwaysOnTop;
    m_doc.SetFilePlacement(placement);
    if (m_ui != nullptr) {
        m_ui->SetAlwaysOnTop(placement.alwaysOnTop);
    }
}

void CMainFrame::OnZuvuMessage(std::string_view line)
{
    m_router.OnHeadline(line);
}

void CMainFrame::OnNotFoundMessage(std::string_view line)
{
    m_router.OnNotFound(line);
}

void CMainFrame::OnQuoteMessage(std::string_view line)
{
    (void)line;
    Links().DataShown();
}

void CMainFrame::OnSummaryMessage(std::string_view line)
{
    (void)line;
    Links().DataShown();
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (m_store.GetCount() == 0 && line.find("S,IP,") != std::string_view::npos) {
        Links().NothingShown(); // no symbol: no value shown is stale
    }
    const int placed = m_router.OnSystemLine(line);
    if (placed > 0) {
        if (m_ui != nullptr) {
            m_ui->EnsureGridRows(std::max(placed + 3, m_doc.GetGridRowCount()));
            m_ui->Refresh();
        }
        if (App() != nullptr) {
            App()->CommandLine().ClearOneShotValues();
        }
    }
}

bool CMainFrame::IsWatchedSymbol(const std::string& symbol) const
{
    return m_store.FindSymbol(symbol) != nullptr || CKorvexMainFrame::IsWatchedSymbol(symbol);
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (line.substr(0, 3) == "LSe") {
        AddSymbolSearchResult(line);
        return;
    }
    m_router.OnLookupLine(line);
}

void CMainFrame::OnPaintMessage(std::uint32_t hash)
{
    m_doc.Live().MarkSymbolChanged(hash);
}

bool CMainFrame::EditAlerts()
{
    if (!m_doc.GetAlerts().EditAlerts()) {
        return false;
    }
    m_doc.SetModified(true);
    if (m_ui != nullptr) {
        m_ui->Refresh();
    }
    return true;
}

void CMainFrame::OnAlertReset(const watchlist::sAlertReset& reset)
{
    if (!m_doc.GetAlerts().ResetAlert(reset)) {
        spdlog::warn("Watchlist: reset of an alert that no longer exists: {}", reset.FormatText());
        return;
    }
    spdlog::info("Watchlist: alert reset: {}", reset.FormatText());
    m_doc.Live().UpdateSymbolRows(marketdata::SymbolHash(reset.symbol));
    m_doc.SetModified(true);
}

void CMainFrame::PostPaint(marketdata::WindowHandle, int, std::uint32_t hash)
{
    // Marking is all the notice does; the drawing waits for the view's tick.
    OnPaintMessage(hash);
}

void CMainFrame::OnRowsChanged(const std::vector<int>&)
{
    // Without a window nothing is drawn: the document answers any cell.
}

void CMainFrame::SetStatusText(int pane, const std::string& text)
{
    CKorvexMainFrame::SetStatusText(text, static_cast<uint32_t>(pane));
}

void CMainFrame::SetTitleSuffix(const std::string& suffix)
{
    CKorvexMainFrame::SetTitleSuffix(suffix);
}

bool CMainFrame::OpenWatchlist(const std::string& path, std::string& error)
{
    if (!m_doc.OpenFile(path, error)) {
        spdlog::error("Watchlist: cannot open \"{}\": {}", path, error);
        return false;
    }
    m_pathName = path;
    if (m_ui != nullptr) {
        m_ui->ApplyFilePlacement(m_doc.GetFilePlacement());
    }
    return true;
}

bool CMainFrame::SaveWatchlist(const std::string& path, std::string& error)
{
    if (!m_doc.SaveFile(path, CurrentPlacement(), error)) {
        return false;
    }
    m_pathName = path;
    CKorvexMainFrame::SetTitleSuffix(watchlist::CWatchlistDoc::TitleFromPath(path));
    return true;
}

void CMainFrame::NewWatchlist()
{
    m_doc.NewDocument();
    m_pathName.clear();
    CKorvexMainFrame::SetTitleSuffix({});
}

watchlist::WindowPlacement CMainFrame::CurrentPlacement() const
{
    watchlist::WindowPlacement placement = m_doc.GetFilePlacement();
    if (Window() != nullptr) {
        const sFramePlacement now = Window()->GetPlacement();
        placement.rect = {now.left, now.top, now.right - now.left, now.bottom - now.top};
        placement.maximized = now.maximized;
    }
    return placement;
}

} // namespace tw
