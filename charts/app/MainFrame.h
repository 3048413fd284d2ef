// CMainFrame: the chart program's main frame (its logic; the window is the
// framework's). At creation it starts twconnect and opens the Admin
// connection; once the feed is connected it opens the Lookup and Level1
// connections; what follows the feed's connection, the command line and the
// symbol, data type and interval combos are the history frame's
// (CHistoryProgramFrame). Lookup replies and Level1 lines reach the history
// engine, which fills the one history store the view draws from. The frame
// also carries the ribbon's other commands (chart style, grid, price bar,
// zoom, print), the status texts of a request and the texts it gives
// sibling launches.
// The frame owns the store and the engine; the
// view, when set, must outlive its use here. UI thread only.
#pragma once

#include "charts/base/ChartHistRequest.h"
#include "charts/app/ChartHistoryEngine.h"
#include "client_framework/HistoryProgramFrame.h"

#include <functional>
#include <memory>
#include <string>

namespace tw::charts {

class CChartFormView;

using IChartRibbon = IHistoryRibbon;

class CMainFrame : public CHistoryProgramFrame {
public:
    static constexpr const char* kClientName = "TWCharts";
    static constexpr const char* kProtocol = "6.2";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetView(CChartFormView* view) { m_view = view; }
    CChartFormView* View() const { return m_view; }
    CChartHistRequest& Store() { return m_store; }
    CChartHistoryEngine& Engine() { return *m_engine; }

    int OnCreate() override;
    void RegisterSettings() override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    void OnQuoteMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnSummaryMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnFundamentalMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnConnectionClosed(int index) override;
    void OnRibbonComboSelection(uint32_t comboId, int index) override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;

    void OnLevel1Update(std::string_view line);
    // Sends the store's request on the Lookup connection; false (and a
    // status text) when nothing could go out.
    bool SendHistoryRequest();

    // Ribbon commands.
    void OnSettings();
    void OnChartStyle(int value);
    void OnDataType(int value) override;
    void OnPrint();
    void OnZoomIn();
    void OnZoomOut();
    void OnChartGrid();
    void OnPriceBar();
    void OnRequestSettingsChanged();
    void OnDisplaySettingsChanged();

    // Hooks for the window: the view is made during OnCreate (after the
    // settings are registered; false fails the creation), and printing
    // and the settings sheet need windows.
    std::function<bool()> MakeView;
    std::function<void()> PrintHandler;
    std::function<void()> SettingsHandler;

protected:
    void ClearHistory() override { m_store.Clear(); }
    void OnCommandLineDataType() override;
    void LoadSymbolIntoView(const std::string& symbol) override;
    void OnLookupRequestWithdrawn() override { m_engine->OnRequestWithdrawn(); }

private:
    CChartHistRequest m_store;
    std::unique_ptr<CChartHistoryEngine> m_engine;
    CChartFormView* m_view = nullptr;
};

} // namespace tw::charts
