// CMainFrame: the time and sales program's main frame (its logic; the
// window is the framework's). At creation it starts twconnect and opens the
// Admin connection; once the feed is connected it opens the Lookup and the
// Level1 connections, the latter selecting the 24 update fields the engine
// reads. Lookup replies, headlines and Level1 lines reach the engine, which
// fills the one history store the view shows. The frame also carries the
// ribbon's commands (symbol, data type, interval, settings, print, save,
// filter, autosize, data settings), the command line's -symbol, -type and
// -interval, and the texts it gives workspaces and sibling launches.
//
// The ribbon's combos are reached through ITNSRibbon and the view through
// ITNSView (the window gives both; tests may give none). The frame owns the
// store, the engine and the name tables; ribbon and view, when set, must
// outlive their use here. UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "time_and_sales/engine/TNSHistRequest.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <memory>
#include <string>

namespace tw::tns {

class ITNSRibbon {
public:
    virtual ~ITNSRibbon() = default;
    virtual bool HasCombo(uint32_t id) const = 0;
    // The text of item index; empty when the combo or item is missing.
    virtual std::string ComboItemText(uint32_t id, int index) const = 0;
    // Selects the item with the text; its index, or -1 when none has it.
    virtual int SelectComboText(uint32_t id, const std::string& text) = 0;
    virtual void SelectComboIndex(uint32_t id, int index) = 0;
    virtual std::string SymbolComboText() const = 0;
    virtual void ShowDataSettings() {}
};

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

class CMainFrame : public CKorvexMainFrame {
public:
    static constexpr const char* kClientName = "TWTimeAndSales";
    static constexpr const char* kProtocol = "6.2";

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetRibbon(ITNSRibbon* ribbon) { m_ribbon = ribbon; }
    void SetView(ITNSView* view) { m_view = view; }
    ITNSView* View() const { return m_view; }
    CTNSHistRequest& Store() { return m_store; }
    CTNSHistoryEngine& Engine() { return *m_engine; }
    CTradeConditions& TradeConditions() { return m_conditions; }

    int OnCreate() override;
    void RegisterSettings() override;
    void OnFeedConnected() override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    void OnQuoteMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnSummaryMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnFundamentalMessage(std::string_view line) override { OnLevel1Update(line); }
    void OnZuvuMessage(std::string_view line) override;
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
    // Ends the Level1 watch of the store's symbol.
    void UnwatchHistorySymbol();

    // Ribbon commands.
    void OnSymbolCombo();
    void OnDataType(int value);
    void OnInterval(int index);
    void OnSettings();
    void OnMoreDataSettings();
    void OnRequestSettingsChanged();
    void OnDisplaySettingsChanged();

    // The view, made during OnCreate after the settings are registered
    // (false fails the creation).
    std::function<bool()> MakeView;

private:
    CTNSHistRequest m_store;
    CTradeConditions m_conditions;
    CListedMarkets m_markets;
    std::unique_ptr<CTNSHistoryEngine> m_engine;
    ITNSView* m_view = nullptr;
    ITNSRibbon* m_ribbon = nullptr;
    bool m_requestWaiting = false; // a request waits for the Lookup connection
};

} // namespace tw::tns
