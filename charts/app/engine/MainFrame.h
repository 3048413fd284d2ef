// CMainFrame: the chart program's main frame (its logic; the window is the
// framework's). Creation, the connections, the command line, the symbol,
// data type and interval combos and the routing of Lookup and Level1 lines
// are the history frame's (CHistoryProgramFrame); the lines reach the
// history engine, which fills the one history store the view draws from.
// The frame adds the ribbon's other commands (chart style, grid, price bar,
// zoom, print) and the status texts of a request.
// The frame owns the store and the engine; the
// view, when set, must outlive its use here. UI thread only.
#pragma once

#include "charts/base/ChartHistRequest.h"
#include "charts/app/engine/ChartHistoryEngine.h"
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

    void RegisterSettings() override;
    void OnRibbonComboSelection(uint32_t comboId, int index) override;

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
    void OnRequestSettingsChanged() override;
    void OnDisplaySettingsChanged() override;

    // Hooks for the window: printing and the settings sheet need windows.
    std::function<void()> PrintHandler;
    std::function<void()> SettingsHandler;

protected:
    CHistorySession& HistorySession() override { return *m_engine; }
    void OnLevel1Update(std::string_view line) override { m_engine->OnLevel1Update(line); }
    void AddStatusPanes() override;
    void OnTidewellConnected() override;
    void ClearHistory() override { m_store.Clear(); }
    void OnCommandLineDataType() override;
    void LoadSymbolIntoView(const std::string& symbol) override;

private:
    CChartHistRequest m_store;
    std::unique_ptr<CChartHistoryEngine> m_engine;
    CChartFormView* m_view = nullptr;
};

} // namespace tw::charts
