// CMainFrame: the chart program's main frame (its logic; the window is the
// framework's). At creation it starts twconnect and opens the Admin
// connection; once the feed is connected it opens the Lookup and Level1
// connections. Lookup replies and Level1 lines reach the history engine,
// which fills the one history store the view draws from. The frame also
// carries the ribbon's request commands (data type, interval, chart style,
// grid, price bar, zoom, print), the command line's -symbol, -type and
// -interval, the status texts of a request and the texts it contributes to
// workspaces and sibling launches.
//
// The ribbon's combos are reached through IChartRibbon (the window gives
// one; tests may give none). The frame owns the store and the engine; the
// view, when set, must outlive its use here. UI thread only.
#pragma once

#include "charts/app/ChartHistRequest.h"
#include "charts/app/ChartHistoryEngine.h"
#include "client_framework/KorvexMainFrame.h"

#include <functional>
#include <memory>
#include <string>

namespace tw::charts {

class CChartFormView;

// The ribbon combos the frame reads and selects, by command id.
class IChartRibbon {
public:
    virtual ~IChartRibbon() = default;
    virtual bool HasCombo(uint32_t id) const = 0;
    // The text of item index; empty when the combo or item is missing.
    virtual std::string ComboItemText(uint32_t id, int index) const = 0;
    // Selects the item with the text; its index, or -1 when none has it.
    virtual int SelectComboText(uint32_t id, const std::string& text) = 0;
    virtual void SelectComboIndex(uint32_t id, int index) = 0;
    virtual std::string SymbolComboText() const = 0;
    virtual void RecalcLayout() {}
    // Shows the data settings pop-up for the given keys.
    virtual void ShowDataSettings() {}
};

class CMainFrame : public CKorvexMainFrame {
public:
    static constexpr const char* kClientName = "TWCharts";
    static constexpr const char* kProtocol = "6.2";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    // The 24 Level1 fields joined by ",".
    static const std::string& UpdateFieldList();

    void SetRibbon(IChartRibbon* ribbon) { m_ribbon = ribbon; }
    void SetView(CChartFormView* view) { m_view = view; }
    CChartFormView* View() const { return m_view; }
    CChartHistRequest& Store() { return m_store; }
    CChartHistoryEngine& Engine() { return *m_engine; }

    int OnCreate() override;
    void RegisterSettings() override;
    void OnFeedConnected() override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    void OnQuoteMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnSummaryMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnFundamentalMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnNotFoundMessage(std::string_view line) override;
    void OnConnectionClosed(int index) override;
    void LoadCurrentSymbol() override;
    void OnRibbonComboSelection(uint32_t comboId, int index) override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    std::string GetWorkspaceCommandLine() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;

    void OnLevel1Update(std::string_view line);
    // Sends the store's request on the Lookup connection; false (and a
    // status text) when nothing could go out.
    bool SendHistoryRequest();
    void ApplyCommandLineRequest();
    // Removes the Level1 watch of the store's symbol.
    void UnwatchHistorySymbol();

    // Ribbon commands.
    void OnSettings();
    void OnSymbolCombo();
    void OnInterval(int index);
    void OnChartStyle(int value);
    void OnDataType(int value);
    void OnPrint();
    void OnZoomIn();
    void OnZoomOut();
    void OnChartGrid();
    void OnPriceBar();
    void OnMoreDataSettings();
    void OnRequestSettingsChanged();
    void OnDisplaySettingsChanged();

    // Hooks for the window: the view is made during OnCreate (after the
    // settings are registered; false fails the creation), and printing
    // needs a painter.
    std::function<bool()> MakeView;
    std::function<void()> PrintHandler;

private:
    CChartHistRequest m_store;
    std::unique_ptr<CChartHistoryEngine> m_engine;
    CChartFormView* m_view = nullptr;
    IChartRibbon* m_ribbon = nullptr;
    std::string m_watchedSymbol;
};

} // namespace tw::charts
