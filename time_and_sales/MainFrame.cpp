/*
 * Routes feed lines, ribbon commands and settings changes to the history engine and the store it
 * fills. Requests go the other way, through a send callback that the constructor hands to the
 * engine. The symbol, data type and filters live in TNSSettings and are read at the time of use,
 * so handlers write the setting first and then act on it. A changed request ends in
 * LoadCurrentSymbol, while a changed display option only updates the store's flags and repaints.
 * The view may be null, and each handler that uses it tests for that.
 */
#include "time_and_sales/MainFrame.h"

#include "client_framework/HistoryLevel1.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"
#include "time_and_sales/TNSConstants.h"
#include "time_and_sales/engine/TNSColumns.h"
#include "time_and_sales/engine/TNSRequestPlan.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <fmt/format.h>

namespace tw::tns {

namespace {

const ProgramConstants& TNSConstants() { return *FindProgramConstants("TWTimeAndSales.exe"); }

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CHistoryProgramFrame(app, {{&TNSSettings().currentSymbol, &TNSSettings().symbols, &TNSSettings().dataType,
                                  &TNSSettings().intervalIndex},
                                 ID_RIBBON_DATA_TYPE,
                                 ID_RIBBON_TIMEANDSALES_INTERVAL,
                                 ID_STATUS_MAIN})
{
    // The tables are asked at call time through these lambdas, so names loaded after construction
    // are found as well.
    sTNSNameSources names{[this](int id) { return m_markets.GetShortName(id); },
                          [this](int code) { return m_conditions.GetName(code); }};
    // The engine refers to the store and, through the lambdas, to this frame. It is declared after
    // the store and the name tables and so is destroyed before them.
    m_engine = std::make_unique<CTNSHistoryEngine>(
        m_store, std::move(names),
        [] {
            sTNSRequestSettings settings;
            // Read anew on each call, so a changed filter or label setting needs no new engine.
            SplitByComma(TNSSettings().filterChecked.Get(), settings.filterChecked);
            settings.labelAtBeginning = TNSSettings().labelAtBeginning.Get();
            return settings;
        },
        [this](TNSChannel channel, const std::string& text) {
            if (channel == TNSChannel::kLevel1) {
                return SendToSocket(kLevel1Connection, text) > 0;
            }
            return SendLookupRequest(text);
        });
}

CMainFrame::~CMainFrame() = default;

std::string CMainFrame::GetExeName() const { return TNSConstants().exeName; }

std::string CMainFrame::GetProductTitle() const { return TNSConstants().productTitle; }

int CMainFrame::OnCreate()
{
    if (CKorvexMainFrame::OnCreate() == -1) {
        return -1;
    }
    // Every start begins without a symbol and without a search filter.
    TNSSettings().filterOn.Set(false);
    // Cleared before MakeView runs, so the new view does not start with the symbol of the last
    // session.
    TNSSettings().currentSymbol.Set("");
    // An empty MakeView is allowed and creation goes on without a view; only one that returns
    // false fails it.
    if (MakeView && !MakeView()) {
        return -1;
    }
    if (Window() != nullptr) {
        Window()->AddStatusPane(ID_STATUS_REQUEST_INFO, "", "Request Info");
    }
    StartTwconnect();
    OpenConnection(kAdminConnection, kAdminRetries, "AdminPort", "9300", 9300);
    return 0;
}

void CMainFrame::RegisterSettings()
{
    TNSSettings().Register([this](const std::string& key, uint32_t color) { RegisterColorSetting(key, color); });
}

void CMainFrame::OnSystemMessage(std::string_view line)
{
    if (line.find("S,IP,") == std::string_view::npos) {
        return;
    }
    ApplyCommandLineRequest();
    FocusSymbolBox();
}

void CMainFrame::OnLookupMessage(std::string_view line)
{
    // The tags differ by their second or third character, so the order of these tests does not
    // matter. A line with none of them is dropped.
    if (line.starts_with("LSe")) {
        AddSymbolSearchResult(line);
    } else if (line.starts_with("Loo")) {
        m_engine->OnHistoryReply(line);
    } else if (line.starts_with("LN,")) {
        m_engine->AddHeadline(line);
    }
}

void CMainFrame::OnLevel1Update(std::string_view line) { m_engine->OnLevel1Update(line); }

void CMainFrame::OnZuvuMessage(std::string_view line)
{
    // The colons on both sides make this a match of the whole symbol: for AB the key is ":AB:",
    // which is not found in ":ABC:".
    const std::string key = ":" + TNSSettings().currentSymbol.Get() + ":";
    if (line.find(key) != std::string_view::npos) {
        // The added tag gives the line the same start as the headlines that OnLookupMessage passes
        // on.
        m_engine->AddHeadline("LN," + std::string(line));
    }
}

void CMainFrame::OnConnectionClosed(int index)
{
    if (index == kLookupConnection) {
        // No reply that was asked for will come on this connection.
        m_engine->OnLookupConnectionLost();
        if (m_view != nullptr) {
            m_view->OnLookupLost();
        }
    }
}

bool CMainFrame::SendHistoryRequest()
{
    const bool sent = m_engine->SendHistoryRequest();
    if (!sent) {
        SetStatusText(GetSocket(kLookupConnection) == nullptr ? "Unable to request data: not connected to Tidewell."
                                                              : "Unable to request data.",
                      ID_STATUS_MAIN);
    }
    return sent;
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    // Another copy of this program starts without a symbol. Other programs get, for example,
    // "-symbol ABC", or nothing while no symbol is set.
    if (exeName == TNSConstants().exeName) {
        return {};
    }
    const std::string symbol = TNSSettings().currentSymbol.Get();
    return symbol.empty() ? std::string() : "-symbol " + symbol;
}

void CMainFrame::OnDataType(int value)
{
    // Choosing the current type again must not clear the store and request everything anew.
    if (value < 0 || value == TNSSettings().dataType.Get()) {
        return;
    }
    TNSSettings().dataType.Set(value);
    // The new type has to be stored before this call and BuildColumnMap, since neither is told the
    // type.
    SelectRecentRequestType(TNSSettings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
    if (!TNSSettings().currentSymbol.Get().empty()) {
        UnwatchHistorySymbol();
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnCommandLineDataType()
{
    // These are the steps of OnDataType without the store and load: the caller must have set the
    // data type already and must start the load itself.
    SelectRecentRequestType(TNSSettings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
}

void CMainFrame::LoadSymbolIntoView(const std::string& symbol)
{
    if (m_view != nullptr) {
        // LoadSymbol takes no argument, so the symbol reaches the view through the setting.
        // Without a view the setting stays as it was.
        TNSSettings().currentSymbol.Set(symbol);
        m_view->LoadSymbol();
    }
}

void CMainFrame::OnSettings()
{
    if (m_view != nullptr) {
        m_view->OnSettings();
    }
    ShowRequestSettingsInRibbon();
    LoadCurrentSymbol();
}

void CMainFrame::OnRequestSettingsChanged()
{
    ShowRequestSettingsInRibbon();
    LoadCurrentSymbol();
}

void CMainFrame::OnDisplaySettingsChanged()
{
    const int dataType = TNSSettings().dataType.Get();
    std::vector<std::string> quotes;
    SplitByComma(TNSSettings().quoteUpdates.Get(), quotes);
    {
        // The flags change together under the store's lock. The block ends before Repaint, so the
        // lock is not held while the view is called.
        std::lock_guard lock(m_store.Lock());
        m_store.extendedTrades = dataType == 0 && TNSSettings().extendedTrades.Get();
        // The setting is a comma list with one entry per data type: with "true,false" and type 1,
        // quoteRows becomes false. A type beyond the end of the list leaves the flag unchanged.
        if (dataType >= 0 && static_cast<size_t>(dataType) < quotes.size()) {
            m_store.quoteRows = quotes[static_cast<size_t>(dataType)] == "true";
        }
        m_store.exchangeFormat = TNSSettings().exchangeFormat.Get();
    }
    if (m_view != nullptr) {
        m_view->Repaint();
    }
}

} // namespace tw::tns
