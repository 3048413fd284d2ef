/*
 * Turns ribbon commands and settings changes into updates of the shared chart settings, the
 * history store and the view. Changes to what is requested empty the store and load the current
 * symbol again, while changes of look only redraw. The view may be absent: commands check m_view
 * first, and settings are still stored without it, except the symbol in LoadSymbolIntoView.
 * Requests go out through the engine, which hands its text line to the frame's lookup connection.
 */
#include "charts/app/engine/MainFrame.h"

#include "charts/base/ChartConstants.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/studies/ChartSettings.h"
#include "charts/studies/TrendLook.h"
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/PriceText.h"
#include "client_framework/ProgramConstants.h"

#include <fmt/format.h>

#include <algorithm>

namespace tw::charts {

namespace {

// The request kind := the recent request kind of the data type, when the
// list has one.
void TakeRecentRequestKind()
{
    // The list is indexed by data type: with entries 5 and 7, data type 1 selects 7. A type
    // outside the list leaves the request kind unchanged, and atoi turns an entry that is not a
    // number into 0.
    std::vector<std::string> recent;
    SplitByComma(ChartSettings().recentType.Get(), recent);
    const int type = ChartSettings().dataType.Get();
    if (type >= 0 && type < static_cast<int>(recent.size())) {
        ChartSettings().requestType.Set(std::atoi(recent[static_cast<size_t>(type)].c_str()));
    }
}

} // namespace

CMainFrame::CMainFrame(CKorvexWinAppEx* app)
    : CHistoryProgramFrame(app, {"TWCharts.exe",
                                 {&ChartSettings().currentSymbol, &ChartSettings().symbols, &ChartSettings().dataType,
                                  &ChartSettings().intervalIndex},
                                 ID_RIBBON_DATA_TYPE,
                                 ID_RIBBON_CHART_INTERVAL,
                                 ID_STATUS_INFO})
{
    // The engine works on m_store, which is declared before it and so is built first and destroyed
    // last. The callback reads the settings whenever it is called, so later changes reach the
    // engine without rebuilding it. Until this line has run m_engine is null, and HistorySession
    // and Engine must not be used.
    m_engine = std::make_unique<CChartHistoryEngine>(m_store, [] {
        sChartRequestSettings settings;
        SplitByComma(ChartSettings().filterOn.Get(), settings.requestFilterOn);
        settings.labelAtBeginning = ChartSettings().labelAtBeginning.Get();
        return settings;
    });
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AddStatusPanes()
{
    Window()->AddStatusPane(ID_STATUS_SYMBOL, "Symbol", "Symbol BUFFER");
    Window()->AddStatusPane(ID_STATUS_CHART_TYPE, "Chart Type", "120 - Monthly BUFFER");
}

void CMainFrame::RegisterSettings()
{
    ChartSettings().Register([this](const std::string& key, uint32_t color) { RegisterColorSetting(key, color); });
}

void CMainFrame::OnTidewellConnected()
{
    // Said before the command line's request, so the request's own text
    // (loading, or why it was refused) is the one left in the pane.
    if (m_view != nullptr) {
        SetStatusText("Connected to Tidewell...", ID_STATUS_INFO);
    }
}

bool CMainFrame::SendHistoryRequest()
{
    const bool sent = m_engine->SendHistoryRequest([this](const std::string& line) { return SendLookupRequest(line); });
    if (!sent) {
        // The reason is picked after the failure, by whether the lookup socket exists. On success
        // the status text is left as it was.
        SetStatusText(Links().GetSocket(kLookupConnection) == nullptr
                          ? "Unable to request data: not connected to Tidewell."
                          : "Unable to request data: the request settings are incomplete.",
                      ID_STATUS_INFO);
    }
    return sent;
}
// The request kind follows the data type here as well, as it does in OnDataType when there is no
// view.
void CMainFrame::OnCommandLineDataType() { TakeRecentRequestKind(); }

void CMainFrame::LoadSymbolIntoView(const std::string& symbol)
{
    if (m_view != nullptr) {
        // The symbol is stored only when a view can load it.
        ChartSettings().currentSymbol.Set(symbol);
        if (!m_view->IsInInitialUpdate()) {
            // Set before LoadSymbol, so that a text written during the load, such as a refused
            // request, is not overwritten by this one.
            SetStatusText("Loading Data...", ID_STATUS_INFO);
        }
        m_view->LoadSymbol();
    }
}
void CMainFrame::OnRibbonComboSelection(uint32_t comboId, int index)
{
    if (comboId == ID_RIBBON_CHART_STYLE) {
        OnChartStyle(index);
    } else {
        CHistoryProgramFrame::OnRibbonComboSelection(comboId, index);
    }
}
void CMainFrame::OnSettings()
{
    // The handler is tested as well because calling an empty std::function throws.
    if (m_view != nullptr && SettingsHandler) {
        SettingsHandler();
    }
}

void CMainFrame::OnChartStyle(int value)
{
    // A negative index or the style already in use changes nothing.
    if (value < 0 || value == ChartSettings().candleStyle.Get()) {
        return;
    }
    ChartSettings().candleStyle.Set(value);
    // The style is kept in any case, but a redraw needs a complete reply with at least one record.
    if (m_view != nullptr && m_store.ReplyComplete && m_store.GetRecordCount() >= 1) {
        m_view->RedrawAll();
    }
}

void CMainFrame::OnDataType(int value)
{
    // Choosing the current type again must stop here, or the store would be emptied and reloaded
    // for nothing.
    if (value < 0 || value == ChartSettings().dataType.Get()) {
        return;
    }
    // Stored before the steps below, since TakeRecentRequestKind reads the new type from the
    // settings to find its entry.
    ChartSettings().dataType.Set(value);
    if (m_view != nullptr) {
        m_view->OnDataTypeChanged();
    } else {
        TakeRecentRequestKind();
    }
    // Loading the symbol again unwatches it first.
    if (!ChartSettings().currentSymbol.Get().empty()) {
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnPrint()
{
    if (m_view != nullptr && PrintHandler) {
        PrintHandler();
    }
}

void CMainFrame::OnZoomIn()
{
    if (m_view != nullptr) {
        m_view->OnZoomIn();
    }
}

void CMainFrame::OnZoomOut()
{
    if (m_view != nullptr) {
        m_view->OnZoomOut();
    }
}

void CMainFrame::OnChartGrid()
{
    if (m_view != nullptr) {
        m_view->OnShowGrid();
    }
    // The layout and the cleared status text do not depend on a view.
    if (m_ribbon != nullptr) {
        m_ribbon->RecalcLayout();
    }
    SetStatusText("", ID_STATUS_INFO);
}

void CMainFrame::OnPriceBar()
{
    if (m_view != nullptr) {
        m_view->OnShowPriceBar();
    }
}

void CMainFrame::OnRequestSettingsChanged()
{
    // Unlike OnDataType, there is no test for an unchanged value, so each call with a current
    // symbol empties the store.
    ShowRequestSettingsInRibbon();
    // Loading the symbol again unwatches it first.
    if (!ChartSettings().currentSymbol.Get().empty()) {
        m_store.Clear();
    }
    LoadCurrentSymbol();
}

void CMainFrame::OnDisplaySettingsChanged()
{
    {
        // Both flags change under one hold of the store's lock, so a reader holding it sees them
        // together. The block ends before the window is invalidated, so the lock is not held
        // during that call.
        std::lock_guard lock(m_store.Lock());
        // Extended trades apply to data type 0 only; for other types the flag is false even when
        // the setting is on.
        m_store.ExtendedTrades =
            ChartSettings().dataType.Get() == 0 && ChartSettings().extendedTrades.Get();
        m_store.UseExchangeFormat = ChartSettings().useExchangeFormat.Get();
    }
    if (m_view != nullptr && m_view->Window() != nullptr) {
        m_view->Window()->Invalidate();
    }
}

} // namespace tw::charts
