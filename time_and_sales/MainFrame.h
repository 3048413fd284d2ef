// CMainFrame: the time and sales program's main frame (its logic; the
// window is the framework's). At creation it starts twconnect and opens the
// Admin connection; what follows the feed's connection, the command line
// and the symbol, data type and interval combos are the history frame's
// (CHistoryProgramFrame). Lookup replies, headlines and Level1 lines reach
// the engine, which fills the one history store the view shows. The frame
// also carries the ribbon's other commands (settings, print, save, filter,
// autosize, data settings) and the texts it gives sibling launches.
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

    int OnCreate() override;
    void RegisterSettings() override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    void OnQuoteMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnSummaryMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnFundamentalMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnZuvuMessage(std::string_view line) override;
    void OnConnectionClosed(int index) override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;

    void OnLevel1Update(std::string_view line);
    // Sends the store's request on the Lookup connection; false (and a
    // status text) when nothing could go out.
    bool SendHistoryRequest();

    // Ribbon commands.
    void OnDataType(int value) override;
    void OnSettings();
    void OnRequestSettingsChanged();
    void OnDisplaySettingsChanged();

    // The view, made during OnCreate after the settings are registered
    // (false fails the creation).
    std::function<bool()> MakeView;

protected:
    void ClearHistory() override { m_store.Clear(); }
    void OnCommandLineDataType() override;
    void LoadSymbolIntoView(const std::string& symbol) override;
    void OnLookupRequestWithdrawn() override { m_engine->OnRequestWithdrawn(); }

private:
    CTNSHistRequest m_store;
    CTradeConditions m_conditions;
    CListedMarkets m_markets;
    std::unique_ptr<CTNSHistoryEngine> m_engine;
    ITNSView* m_view = nullptr;
};

} // namespace tw::tns
