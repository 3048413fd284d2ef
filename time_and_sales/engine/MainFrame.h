// CMainFrame: the time and sales program's main frame (its logic; the
// window is the framework's). Creation, the connections, the command line,
// the symbol, data type and interval combos and the routing of Lookup and
// Level1 lines are the history frame's (CHistoryProgramFrame); the lines
// and the headlines reach the engine, which fills the one history store the
// view shows. The frame adds the ribbon's other commands (settings, print,
// save, filter, autosize, data settings).
//
// The view is reached through ITNSView (the window gives one; tests may
// give none). The frame owns the
// store, the engine and the name tables; ribbon and view, when set, must
// outlive their use here. UI thread only.
#pragma once

#include "client_framework/HistoryProgramFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "time_and_sales/engine/TNSHistRequest.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <memory>
#include <string>

namespace tw::tns {

using ITNSRibbon = IHistoryRibbon;

// What the frame asks of its view.
class ITNSView {
public:
    virtual ~ITNSView() = default;
    virtual void LoadSymbol() = 0;
    virtual void SelectRecentRequestType() = 0;
    virtual void BuildColumnMap() = 0;
    virtual void OnSettings() = 0;
    virtual void OnPrintGrid() = 0;
    virtual void ExportToFile() = 0;
    virtual void OnFilter() = 0;
    virtual void OnAutosizeColumns() = 0;
    virtual void Repaint() = 0;
    // The Lookup connection is gone: a load that waits for its reply ends.
    virtual void OnLookupLost() = 0;
    // A Level1 line went to the store: the view looks for new rows on its
    // next tick.
    virtual void OnLevel1Line() {}
};

class CMainFrame : public CHistoryProgramFrame {
public:
    static constexpr const char* kClientName = "TWTimeAndSales";
    static constexpr const char* kProtocol = "6.2";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetView(ITNSView* view) { m_view = view; }
    ITNSView* View() const { return m_view; }
    CTNSHistRequest& Store() { return m_store; }
    CTNSHistoryEngine& Engine() { return *m_engine; }
    CTradeConditions& TradeConditions() { return m_conditions; }

    void RegisterSettings() override;
    void OnZuvuMessage(std::string_view line) override;
    // Nothing for another time and sales window.
    std::string GetLaunchArguments(const std::string& exeName) const override;

    // Sends the store's request on the Lookup connection; false (and a
    // status text) when nothing could go out.
    bool SendHistoryRequest();

    // Ribbon commands.
    void OnDataType(int value) override;
    void OnSettings();
    void OnRequestSettingsChanged() override;
    void OnDisplaySettingsChanged() override;

protected:
    CHistorySession& HistorySession() override { return *m_engine; }
    void OnLevel1Update(std::string_view line) override
    {
        m_engine->OnLevel1Update(line);
        if (m_view != nullptr) {
            m_view->OnLevel1Line();
        }
    }
    void ResetSettingsAtStart() override;
    void AddStatusPanes() override;
    void OnOtherLookupLine(std::string_view line) override;
    void OnLookupLost() override;
    void ClearHistory() override { m_store.Clear(); }
    void OnCommandLineDataType() override;
    void LoadSymbolIntoView(const std::string& symbol) override;

private:
    CTNSHistRequest m_store;
    CTradeConditions m_conditions;
    CListedMarkets m_markets;
    std::unique_ptr<CTNSHistoryEngine> m_engine;
    ITNSView* m_view = nullptr;
};

} // namespace tw::tns
