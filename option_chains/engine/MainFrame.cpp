/*
 * Connects the framework's events to the chain view's engine. Feed lines, store notices and ribbon
 * choices arrive here and become engine calls, most of them skipped while no view is set. The
 * "CurrentSymbol" setting is the shared state: it is written before LoadCurrentSymbol, which shows
 * it and requests the chain, and it is read again for reconnects and launch arguments. The
 * security type is kept as one flag out of four, from which the display settings are derived.
 */
#include "option_chains/engine/MainFrame.h"

#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "option_chains/engine/ChainSettings.h"
#include "option_chains/engine/OptionChainsEngine.h"
#include "platform/Registry.h"

#include <fmt/format.h>

namespace tw {

namespace {

// The lookup result is dereferenced directly, so the constants table must have an entry under this
// name.
const ProgramConstants& ChainsConstants() { return *FindProgramConstants("TWOptionChains.exe"); }

// Indexed by SecurityType, both to store the choice and to read it back, so the order must match
// that enum.
constexpr const char* kSecurityTypeTexts[] = {"o", "fo", "f", "fs"};

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app) : CKorvexMainFrame(app)
{
    // The framework holds a pointer to this store from here on; the destructor takes it back
    // because members are destroyed before the base class.
    Links().RegisterMarketData(&m_level1, nullptr, &m_storeConnection);
}

CMainFrame::~CMainFrame()
{
    Links().RegisterMarketData(nullptr, nullptr); // the store goes before the framework's part
}

std::string CMainFrame::GetExeName() const { return ChainsConstants().exeName; }

std::string CMainFrame::GetProductTitle() const { return ChainsConstants().productTitle; }

void CMainFrame::RegisterSettings()
{
    RegisterChainSettings(SettingsStore::Instance(),
                          [this](const std::string& key, uint32_t colour) { RegisterColorSetting(key, colour); });
}

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // Every start begins without a chain.
    SettingsStore::Instance().SetString("CurrentSymbol", "");
    // The view is made before the connections start, so the first lines already find an engine.
    // Without a MakeView the frame is still created, and the handlers work without a view.
    if (MakeView && !MakeView()) {
        return -1;
    }
    Links().StartConnections();
    if (Window() != nullptr) {
        Window()->AddStatusPane(ID_GREEKS_PARAMETERS_PANE, "", "");
    }
    return 0;
}

const ConnectionTable& CMainFrame::Connections() const
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ConnectionTable table = {AdminPort().WithBuffer(kAdminBuffer), LookupPort().WithBuffer(kLookupBuffer),
                                          Level1Port(kUpdateFields).WithBuffer(kLevel1Buffer)};
    return table;
}

void CMainFrame::OnFeedConnected()
{
    CKorvexMainFrame::OnFeedConnected();
    SetStatusText("Tidewell Status: Connected", ID_STATUS_PANE);
}

void CMainFrame::PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash)
{
    (void)kind;
    (void)hash;
    // The window handle tells the engine which record changed; the other two arguments are not
    // needed.
    if (m_view != nullptr) {
        m_view->Engine().OnRecordChanged(window);
    }
}

void CMainFrame::OnReconnected()
{
    // The chain asked for on the lost connection may never have come, and
    // its options are watched on the new one only through a new request;
    // the chain shown stays until its reply replaces it.
    if (m_view != nullptr && !SettingsStore::Instance().GetString("CurrentSymbol").empty()) {
        m_view->Engine().RequestChainAgain();
    } else {
        Links().NothingShown(); // no chain: no value shown is stale
    }
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    // The command line's symbol waits for this message instead of being loaded in OnCreate, which
    // blanks the current symbol.
    if (line.find("S,IP,") == std::string_view::npos) {
        return;
    }
    if (App() != nullptr) {
        CKorvexCommandLineInfo& info = App()->CommandLine();
        if (!info.m_symbol.empty()) {
            SettingsStore::Instance().SetString("CurrentSymbol", info.m_symbol);
            LoadCurrentSymbol();
            // The command line is used once. Without the clearing, the same message after a
            // reconnect would load its symbol again over the one the user has chosen since.
            info.m_symbol.clear();
            info.m_type.clear();
            info.m_interval.clear();
            info.m_left = info.m_top = info.m_right = info.m_bottom = 0;
        }
    }
    FocusSymbolBox();
}

void CMainFrame::OnTimeMessage(std::string_view line)
{
    (void)line;
    if (m_view == nullptr) {
        return;
    }
    const FeedStats& stats = Links().GetFeedStats();
    // With valid counts of 120 and 500 the suffix is " | 120 of 500 symbols used"; without valid
    // counts it is empty, and the panes are still updated.
    const std::string suffix =
        stats.valid ? fmt::format(" | {} of {} symbols used", stats.symbolsWatched, stats.symbolLimit) : std::string();
    m_view->Engine().UpdateStatusPanes(suffix);
}

void CMainFrame::OnNotFoundMessage(std::string_view line)
{
    if (m_view != nullptr) {
        // The symbol follows a two-character prefix; a line no longer than that gives an empty
        // name.
        SetStatusText(fmt::format("Symbol {} has no results...", line.size() > 2 ? line.substr(2) : ""), 0);
    }
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    if (!Links().LineFrom(kLookupConnection)) {
        return; // search results and chains come from the Lookup connection only
    }
    // The line's first three letters tell a search result from a chain reply. Search results need
    // no view, while a chain reply without one is dropped.
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    } else if (line.starts_with("Loo") && m_view != nullptr) {
        m_view->Engine().OnChainReply(line);
    }
}

void CMainFrame::LoadCurrentSymbol()
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    // With no symbol the title, the history and the chain on screen all stay as they are.
    if (symbol.empty()) {
        return;
    }
    SetTitleSuffix(symbol);
    if (Window() != nullptr) {
        Window()->SetSymbolBoxText(symbol);
    }
    AddSymbolToHistory("Symbols", symbol);
    if (m_view != nullptr) {
        m_view->Engine().RequestChain();
    }
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    // Another copy of this program starts without arguments, and so without a chain.
    if (exeName == ChainsConstants().exeName) {
        return {};
    }
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    const std::string selected = m_view != nullptr ? m_view->Engine().selSymbol : std::string();
    if (!selected.empty()) {
        if (exeName == "TWWatchlist.exe") {
            std::string list = SelectedRowsText ? SelectedRowsText() : std::string();
            // Turns the selected rows into one comma list: "A\r\nB\r\n" becomes "A,B,", the loop
            // below trims the end, and the result is "-symbol A,B".
            for (size_t at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at)) {
                list.replace(at, 2, ",");
            }
            while (!list.empty() && list.back() == ',') {
                list.pop_back();
            }
            // An empty list gives no arguments at all; it does not fall back to the chain's
            // symbol.
            return list.empty() ? std::string() : fmt::format("-symbol {}", list);
        }
        if (exeName == "TWSnapQuote.exe" || exeName == "TWCharts.exe" || exeName == "TWTimeAndSales.exe") {
            return fmt::format("-symbol {}", selected);
        }
    }
    // Reached when no option is selected, or when the program is not one of those named above; it
    // then gets the chain's own symbol.
    return symbol.empty() ? std::string() : fmt::format("-symbol {}", symbol);
}

std::string CMainFrame::GetWorkspaceCommandLine() const
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    return symbol.empty() ? std::string() : fmt::format("-symbol {}", symbol);
}

void CMainFrame::LoadSecurityType()
{
    const std::string text = SettingsStore::Instance().GetString("SecurityType");
    // Cleared before the empty check, so with nothing stored no type is set and the display
    // settings are left alone.
    m_securityType.fill(0);
    if (text.empty()) {
        return;
    }
    // A stored text that matches none of the four falls back to equity options; "fo", for example,
    // matches index 1, future options.
    int chosen = kEquityOptions;
    for (int i = 0; i < 4; ++i) {
        if (text == kSecurityTypeTexts[i]) {
            chosen = i;
        }
    }
    m_securityType[static_cast<size_t>(chosen)] = 1;
    // The defaults must come first, because they fill m_available, which the display flags are
    // written from.
    ApplySecurityTypeDefaults();
    ApplyDisplayFlags();
}

void CMainFrame::ApplySecurityTypeDefaults()
{
    WriteSettingsToldByStore([&] {
        // The columns follow the Availability enum. Future options differ from equity options only
        // in the first, the level 1 pane, and both futures types turn everything off.
        static constexpr std::array<int, kCount> kEquity = {1, 1, 1, 1, 1, 1, 1};
        static constexpr std::array<int, kCount> kFutureOption = {0, 1, 1, 1, 1, 1, 1};
        static constexpr std::array<int, kCount> kFuture = {0, 0, 0, 0, 0, 0, 0};
        if (m_securityType[kEquityOptions] != 0) {
            m_available = kEquity;
        } else if (m_securityType[kFutureOptions] != 0) {
            m_available = kFutureOption;
        } else if (m_securityType[kFutures] != 0 || m_securityType[kFutureSpreads] != 0) {
            m_available = kFuture;
        } else {
            // No type is chosen, so m_available and the settings keep their values.
            return true;
        }
        // Only four of the seven flags are stored here. The two grid flags are stored by
        // ApplyDisplayFlags, and kCycling is not stored by either method.
        SettingsStore::Instance().SetInt("DisplayLevelOne", m_available[kLevelOne]);
        SettingsStore::Instance().SetInt("DisplayZeroVolCalls", m_available[kZeroVolCalls]);
        SettingsStore::Instance().SetInt("DisplayZeroVolPuts", m_available[kZeroVolPuts]);
        SettingsStore::Instance().SetInt("DisplayCallsPutsHeader", m_available[kHeaders]);
        return true;
    });
}

void CMainFrame::ApplyDisplayFlags()
{
    WriteSettingsToldByStore([&] {
        if (m_view == nullptr) {
            return true;
        }
        // Each setting is stored just before the view call that follows it; keep these pairs in
        // order when adding a flag. The values come from m_available, so they replace whatever the
        // user had switched on or off.
        SettingsStore::Instance().SetInt("DisplayLevelOne", m_available[kLevelOne]);
        m_view->ShowLevelOnePane();
        SettingsStore::Instance().SetInt("DisplayCallsPutsHeader", m_available[kHeaders]);
        m_view->RefreshLayout();
        SettingsStore::Instance().SetInt("DisplayCallsGrid", m_available[kCallsGrid]);
        m_view->RelayOut();
        SettingsStore::Instance().SetInt("DisplayPutsGrid", m_available[kPutsGrid]);
        m_view->RelayOut();
        m_view->ApplySecurityTypeLayout();
        return true;
    });
}

void CMainFrame::OnSecurityType(SecurityType type)
{
    if (m_view == nullptr) {
        return;
    }
    COptionChainsEngine& engine = m_view->Engine();
    // The old chain's watches and rows go before the type changes, so nothing of the old kind
    // remains under the new display rules.
    engine.UnwatchAll();
    engine.ClearChain();
    m_securityType.fill(0);
    // The type is used as an index here and for its text, so it must be one of the four enum
    // values. Choosing kFutures stores "f".
    m_securityType[type] = 1;
    SettingsStore::Instance().SetString("SecurityType", kSecurityTypeTexts[type]);
    ApplySecurityTypeDefaults();
    ApplyDisplayFlags();
    // Requested last, once the new type is stored and the layout is in place for the reply.
    engine.RequestChain();
}

} // namespace tw
