/*
 * Ties the stored settings, the ribbon commands and the connections to one history store and its
 * engine. A command first changes the settings, then brings the ribbon, the store or the view into
 * line, and loads the current symbol again where the data depends on the change. Headlines take
 * the other direction, from the incoming lines to the engine. The view is optional, so calls to it
 * are skipped while none is set.
 */
#include "time_and_sales/engine/MainFrame.h"

#include "client_framework/HistoryLevel1.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"
#include "time_and_sales/engine/TNSConstants.h"
#include "time_and_sales/engine/TNSColumns.h"
#include "time_and_sales/engine/TNSRequestPlan.h"
#include "time_and_sales/engine/TNSSettings.h"

#include <fmt/format.h>

namespace tw::tns {

namespace {

// How long a row may wait for the market table while it loads: a Lookup
// port that never answers holds the window this long once per retry, not
// for the load's whole time-out; rows made meanwhile show no market name.
constexpr std::chrono::milliseconds kMarketTableWait{500};

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CHistoryProgramFrame(app, {"TWTimeAndSales.exe",
                                 {&TNSSettings().currentSymbol, &TNSSettings().symbols, &TNSSettings().dataType,
                                  &TNSSettings().intervalIndex},
                                 ID_RIBBON_DATA_TYPE,
                                 ID_RIBBON_TIMEANDSALES_INTERVAL,
                                 ID_STATUS_MAIN})
{
    // These callbacks reach m_markets and m_conditions through this; m_engine is declared after
    // both and is therefore destroyed before them.
    sTNSNameSources names{[this](int id) { return m_markets.GetShortNameWithin(id, kMarketTableWait); },
                          [this](int code) { return m_conditions.GetName(code); }};
    m_engine = std::make_unique<CTNSHistoryEngine>(
        m_store, std::move(names),
        [] {
            // Built anew on each call, so a changed filter or label setting reaches the engine
            // without a notification.
            sTNSRequestSettings settings;
            SplitByComma(TNSSettings().filterChecked.Get(), settings.filterChecked);
            settings.labelAtBeginning = TNSSettings().labelAtBeginning.Get();
            return settings;
        },
        [this](TNSChannel channel, const std::string& text) {
            // Level1 text counts as sent when the socket reports more than 0; text for other
            // channels goes out as a Lookup request.
            if (channel == TNSChannel::kLevel1) {
                return Links().SendToSocket(kLevel1Connection, text) > 0;
            }
            return SendLookupRequest(text);
        });
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::ResetSettingsAtStart()
{
    // Nor with a search filter.
    TNSSettings().filterOn.Set(false);
}

void CMainFrame::AddStatusPanes() { Window()->AddStatusPane(ID_STATUS_REQUEST_INFO, "", "Request Info"); }

void CMainFrame::RegisterSettings()
{
    TNSSettings().Register([this](const std::string& key, uint32_t color) { RegisterColorSetting(key, color); });
}

void CMainFrame::OnOtherLookupLine(std::string_view line)
{
    if (line.starts_with("LN,")) {
        m_engine->AddHeadline(line);
    }
}

void CMainFrame::OnZuvuMessage(std::string_view line)
{
    // The colons on both sides demand a whole symbol: with AB current, ":AB:" matches and ":ABC:"
    // does not.
    const std::string key = ":" + TNSSettings().currentSymbol.Get() + ":";
    if (line.find(key) != std::string_view::npos) {
        // The prefix gives the line the same start as the headlines taken from the Lookup
        // connection.
        m_engine->AddHeadline("LN," + std::string(line));
    }
}

void CMainFrame::OnLookupLost()
{
    if (m_view != nullptr) {
        m_view->OnLookupLost();
    }
}

bool CMainFrame::SendHistoryRequest()
{
    const bool sent = m_engine->SendHistoryRequest();
    if (!sent) {
        SetStatusText(Links().GetSocket(kLookupConnection) == nullptr ? "Unable to request data: not connected to Tidewell."
                                                              : "Unable to request data.",
                      ID_STATUS_MAIN);
    }
    return sent;
}

std::string CMainFrame::GetLaunchArguments(const std::string& exeName) const
{
    return exeName == GetExeName() ? std::string() : CHistoryProgramFrame::GetLaunchArguments(exeName);
}

void CMainFrame::OnDataType(int value)
{
    // Choosing the present type again must not drop the records and load them once more.
    if (value < 0 || value == TNSSettings().dataType.Get()) {
        return;
    }
    // Stored before SelectRecentRequestType, which reads the data type from the settings.
    TNSSettings().dataType.Set(value);
    SelectRecentRequestType(TNSSettings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
    if (!TNSSettings().currentSymbol.Get().empty()) {
        // The records belong to the former data type, so they go before the new load starts.
        UnwatchHistorySymbol();
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnCommandLineDataType()
{
    SelectRecentRequestType(TNSSettings());
    if (m_view != nullptr) {
        m_view->BuildColumnMap();
    }
}

void CMainFrame::LoadSymbolIntoView(const std::string& symbol)
{
    if (m_view != nullptr) {
        // LoadSymbol takes no argument; the setting has to hold the new symbol before the call.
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
        // The lock covers the three flags together and is released before the view repaints.
        // Extended trades apply to tick data (type 0) alone.
        std::lock_guard lock(m_store.Lock());
        m_store.extendedTrades = dataType == 0 && TNSSettings().extendedTrades.Get();
        // With "true,false", type 0 turns quote rows on, type 1 turns them off, and type 2 leaves
        // the flag as it was.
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
