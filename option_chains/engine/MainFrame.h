// CMainFrame: the option chains program's main frame (its logic; the window
// is the framework's). It registers the program's settings, starts
// twconnect and opens the Admin connection, then the Lookup and Level1
// connections once the feed is connected; it owns the program's level 1
// store (registered with the framework, which feeds it the 'Q', 'P' and 'F'
// lines) and hands the store's notices and the chain replies to the view's
// engine, loads the symbol of the command line
// or the symbol box, switches the security type (equity options, future
// options, futures, future spreads) with the display rules each allows,
// and gives sibling programs the chain's or the selected option's symbol.
//
// The view is reached through IOptionChainsView (the window gives one;
// tests of the logic may give none); it must outlive its use here.
// UI thread only.
#pragma once

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "option_chains/engine/OptionChainsEngine.h"

#include <array>
#include <string>

namespace tw {

// What the frame asks of its view.
class IOptionChainsView {
public:
    virtual ~IOptionChainsView() = default;
    virtual COptionChainsEngine& Engine() = 0;
    virtual void ShowLevelOnePane() = 0;
    virtual void RefreshLayout() = 0;
    virtual void RelayOut() = 0;
    virtual void ApplySecurityTypeLayout() = 0;
    virtual void AutoSizeGrids() = 0;
};

// Ribbon command ids of the frame.
inline constexpr uint32_t ID_CHAINS_CRITERIA = 32771;
inline constexpr uint32_t ID_EQUITY_OPTIONS = 45033;
inline constexpr uint32_t ID_FUTURE_OPTIONS = 45032;
inline constexpr uint32_t ID_FUTURES = 45029;
inline constexpr uint32_t ID_FUTURE_SPREADS = 45034;
inline constexpr uint32_t ID_GENERAL_SETTINGS = 45011;
inline constexpr uint32_t ID_UNDERLYING_GRID = 45013;
inline constexpr uint32_t ID_INACTIVE_CALLS = 45014;
inline constexpr uint32_t ID_INACTIVE_PUTS = 45015;
inline constexpr uint32_t ID_HEADERS = 45018;
inline constexpr uint32_t ID_CALL_AND_OR_PUT = 45020;
inline constexpr uint32_t ID_AUTOSIZE_COLUMNS = 45004;
inline constexpr uint32_t ID_RIBBON_PRINT = 45002;
inline constexpr uint32_t ID_RIBBON_SAVE = 45003;

class CMainFrame : public CKorvexMainFrame, private marketdata::IPaintPoster {
public:
    static constexpr int kLevel1Buffer = 65536;
    static constexpr int kAdminBuffer = 65536;
    static constexpr int kLookupBuffer = 524288;
    static constexpr const char* kUpdateFields = kChainUpdateFields;

    // Which display toggles the security type allows, in this order.
    enum Availability { kLevelOne, kZeroVolCalls, kZeroVolPuts, kHeaders, kCallsGrid, kPutsGrid, kCycling, kCount };
    enum SecurityType { kEquityOptions, kFutureOptions, kFutures, kFutureSpreads };

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    void SetView(IOptionChainsView* view) { m_view = view; }
    IOptionChainsView* View() const { return m_view; }

    int OnCreate() override;
    void RegisterSettings() override;
    const ConnectionTable& Connections() const override;
    void OnFeedConnected() override;
    void OnReconnected() override;
    // The chain and quote shown are live again at the next Level1 line once
    // the feed is back (the links mark them stale from a drop).
    void OnQuoteMessage(std::string_view line) override
    {
        (void)line;
        Links().DataShown();
    }
    void OnSummaryMessage(std::string_view line) override { OnQuoteMessage(line); }
    void OnSystemMessage(std::string_view line) override;
    void OnTimeMessage(std::string_view line) override;
    void OnNotFoundMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    void LoadCurrentSymbol() override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;
    std::string GetWorkspaceCommandLine() const override;

    // The program's level 1 store; the view's engine reads the chain's
    // records from it.
    marketdata::CL1DataStore& Level1Store() { return m_level1; }

    // After the window exists and the view has started: the stored
    // security type with its defaults and display flags.
    void LoadSecurityType();
    // The four ribbon check boxes: a new chain of that kind.
    void OnSecurityType(SecurityType type);
    void ApplySecurityTypeDefaults();
    void ApplyDisplayFlags();

    bool Available(Availability what) const { return m_available[what] != 0; }
    bool IsSecurityType(SecurityType type) const { return m_securityType[type] != 0; }

    // The view, made during OnCreate after the settings are registered
    // (false fails the creation).
    std::function<bool()> MakeView;
    // The selected rows' first cells of both grids (the watchlist link).
    std::function<std::string()> SelectedRowsText;

private:
    // The store's notice goes straight to the engine, which applies the
    // record's line at once (each line in turn, as the rows' tick colours
    // need).
    void PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash) override;

    // The store sends nothing: the chain's watches go through the frame's
    // watch queue (symbol limit, pending watches), its unwatch is one
    // "S,UNWATCH ALL" line.
    class CNoSendConnection final : public marketdata::IClientConnection {
    public:
        long Send(std::string_view text) override { return static_cast<long>(text.size()); }
    };
    CNoSendConnection m_storeConnection;
    marketdata::NoReferenceNames m_names; // the chain's fields name no market
    marketdata::CL1DataStore m_level1{*this, m_names};
    IOptionChainsView* m_view = nullptr;
    std::array<int, kCount> m_available{};
    std::array<int, 4> m_securityType{};
};

} // namespace tw
