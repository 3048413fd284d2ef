// CKorvexMainFrame: the logic of every display program's main window. It
// sets up the settings store (writer, logger, the program's registrations,
// then sealed), owns the five connections to twconnect (ConnectionIndex),
// made from the program's table of them (Connections),
// routes every line from them by its first byte to the hooks below, keeps
// the last "S,STATS," line (FeedStats) and turns its status changes into
// OnFeedConnected / OnFeedDisconnected, brings the connections back when
// twconnect or one of them goes (see "losing twconnect" below), queues
// Level1 watches beyond the
// account's symbol limit, starts twconnect and the sibling programs from the
// install folder, and saves the window into a workspace on request.
//
// The window itself (ribbon, status bar, title, placement, message boxes)
// is reached through IKorvexFrameWindow; a frame without one (tests) skips
// every window step and answers message boxes with their default. Each
// program derives its CMainFrame from this class, calls OnCreate first and
// overrides the hooks it needs.
//
// The frame owns its connections and settings writer; the application
// object (log, command line) and the window must outlive it. UI thread only.
#pragma once

#include "client_framework/FeedStats.h"
#include "client_framework/InFlightWatches.h"
#include "client_framework/KorvexFrameWindow.h"
#include "client_framework/SymbolSearch.h"
#include "client_framework/TidewellClientAppSocket.h"
#include "common/KorvexPorts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tw::marketdata {
class CL1DataStore;
class CL2DataStore;
class IClientConnection;
} // namespace tw::marketdata

namespace tw {

class CConfigLogger;
class CConfigWriter;
class CKorvexCommandLineInfo;
class CKorvexWinAppEx;
class CProgramLauncher;
class CWorkspaceSave;

enum ConnectionIndex : int {
    kLevel1Connection = 0,
    kMarketDepthConnection = 1,
    kLookupConnection = 2,
    kAdminConnection = 3,
    kScansConnection = 4,
    kConnectionCount = 5,
};

// Command and pane ids the framework's window uses.
inline constexpr uint32_t ID_APP_ABOUT = 57664;
inline constexpr uint32_t ID_HELP = 57670;
inline constexpr uint32_t ID_STATUS_PANE = 45030;
inline constexpr uint32_t ID_SYMBOL_BOX = 32772;
inline constexpr uint32_t ID_SYMBOL_SEARCH = 45000;
inline constexpr uint32_t ID_SEARCH_EDIT = 45001;
inline constexpr uint32_t ID_SEARCH_BY_SYMBOL = 45027;
inline constexpr uint32_t ID_SEARCH_BY_DESCRIPTION = 45028;
inline constexpr uint32_t ID_LOOK_FIRST = 45201;
inline constexpr uint32_t ID_LOOK_LAST = 45204;

// When the frame makes a connection of its program's table.
enum class eConnectAt {
    Start,         // OnCreate (after twconnect is started) and every reconnection round
    FeedConnected, // the status line that says the feed is connected
};

// One connection of a program's table, as the frame makes it: the slot, when,
// the port's registry value name with its default (text and number), the
// connect attempts, the receive buffer, and the handshake (protocol, Level1
// field list, a command queued after them; an empty text sends nothing).
struct sConnectionPlan {
    ConnectionIndex index = kLevel1Connection;
    eConnectAt when = eConnectAt::FeedConnected;
    int retries = 0;
    const char* portName = "";
    const char* defaultPortText = "";
    uint16_t defaultPort = 0;
    std::string updateFields;
    int bufferSize = CTidewellClientAppSocket::kDefaultBufferSize;
    std::string protocol;
    std::string pendingCommand;

    sConnectionPlan WithBuffer(int size) const
    {
        sConnectionPlan plan = *this;
        plan.bufferSize = size;
        return plan;
    }
    sConnectionPlan WithProtocol(std::string text) const
    {
        sConnectionPlan plan = *this;
        plan.protocol = std::move(text);
        return plan;
    }
    sConnectionPlan WithPendingCommand(std::string text) const
    {
        sConnectionPlan plan = *this;
        plan.pendingCommand = std::move(text);
        return plan;
    }
};
// A program's connections in the order they are made.
using ConnectionTable = std::vector<sConnectionPlan>;

// True when text is exactly the one character c.
inline bool IsSingleCharacter(std::string_view text, char c)
{
    return text.size() == 1 && text[0] == c;
}

class CKorvexMainFrame {
public:
    static constexpr int kAdminRetries = 10;
    static constexpr int kDataRetries = 240;
    static constexpr const char* kHomeCategory = "Home";
    static constexpr const char* kLocalHost = "127.0.0.1";

    // app may be null (tests): no log, no command line, no profile writes.
    explicit CKorvexMainFrame(CKorvexWinAppEx* app);
    virtual ~CKorvexMainFrame();
    CKorvexMainFrame(const CKorvexMainFrame&) = delete;
    CKorvexMainFrame& operator=(const CKorvexMainFrame&) = delete;

    void SetWindow(IKorvexFrameWindow* window) { m_window = window; }
    IKorvexFrameWindow* Window() const { return m_window; }
    CKorvexWinAppEx* App() const { return m_app; }

    // Settings, status bar with "Ready...", ribbon. 0, or -1 when the
    // status bar cannot be made. A program's override calls this first and
    // returns -1 when it does.
    virtual int OnCreate();

    // --- connections ---
    // 0 when the slot is taken (nothing changes), else the result of
    // creating the socket (nonzero: success).
    int CreateSocket(int index, int retries, int bufferSize = CTidewellClientAppSocket::kDefaultBufferSize);
    // -1 for an empty slot, else the send's result; counts one message.
    int SendToSocket(int index, std::string_view text);
    CTidewellClientAppSocket* GetSocket(int index) const;
    // Whether the line being handled may come from the connection in slot:
    // each kind of line is taken only from the connection that serves it.
    // A line handed to a hook directly, not read from a connection, passes.
    bool LineFrom(int slot) const { return m_lineSlot < 0 || m_lineSlot == slot; }
    // Marks, for its lifetime, the slot whose line the frame handles.
    class LineSource {
    public:
        LineSource(CKorvexMainFrame& frame, int slot) : m_frame(frame), m_before(frame.m_lineSlot)
        {
            frame.m_lineSlot = slot;
        }
        ~LineSource() { m_frame.m_lineSlot = m_before; }
        LineSource(const LineSource&) = delete;
        LineSource& operator=(const LineSource&) = delete;

    private:
        CKorvexMainFrame& m_frame;
        int m_before;
    };
    // Creates the slot's connection and, when made now, sets it up as the
    // plan says and connects it to 127.0.0.1 at the port read by its port
    // name. True when a new connection was made.
    bool OpenConnection(const sConnectionPlan& plan);
    // The program's connections (default: none), each made by the frame
    // from the table: those of eConnectAt::Start by StartConnections and in
    // every reconnection round, the others by OnFeedConnected's default.
    virtual const ConnectionTable& Connections() const;
    // The table's standard ports: Admin ("AdminPort", 9300) made at start
    // with kAdminRetries; Lookup ("LookupPort", 9100), MarketDepth
    // ("Level2Port", 9200) and Level1 ("Level1Port", 5009, with its field
    // list) made when the feed is connected, with kDataRetries. Protocol
    // kProtocolVersion, the default buffer.
    static sConnectionPlan AdminPort();
    static sConnectionPlan LookupPort();
    static sConnectionPlan Level2Port();
    static sConnectionPlan Level1Port(std::string updateFields = {});
    // Makes the table's connections of that time, in its order; the number
    // made now (a slot already taken stays as it is).
    int OpenConnections(eConnectAt when);
    // Starts twconnect (StartTwconnect) and makes the connections of
    // eConnectAt::Start.
    void StartConnections();
    // Runs right after the frame made a connection of the table (at start,
    // when the feed is connected and in every reconnection round), while it
    // connects; the default does nothing.
    virtual void OnConnectionOpened(int index) { (void)index; }
    virtual std::string GetConnectionInfoText() const;

    // --- losing twconnect ---
    // A connection that closes or fails after it was made (an orderly close,
    // a reset, a half-close, a close in the middle of a line) means twconnect
    // went, or will not serve this program as it was: at once the feed-status
    // pane shows the drop as for a feed that stopped (kFeedDownText,
    // OnFeedDisconnected, IsFeedDown) and OnConnectionClosed runs for every
    // connection that had been made. Then, from the event loop, the frame
    // starts again as a program starts: every connection is closed and its
    // slot emptied, twconnect is started ("-product", "-version", in rounds
    // 1, 2, 4, 8...; a frame without an application starts none) and the
    // table's connections of eConnectAt::Start are made as at the start.
    // The status line that says the feed is connected runs OnFeedConnected,
    // which makes the table's other connections;
    // the Level1 greeting on the new connection makes it watch again. While
    // reconnecting, a connection that gives up after its attempts shows no
    // box: another round begins after kRetryDelay. Reconnecting ends with
    // that greeting.
    bool IsReconnecting() const { return m_reconnecting; }
    // Reconnection rounds begun since the last loss (0 while connected).
    int ReconnectRounds() const { return m_reconnectRounds; }

    // --- the feed ---
    const FeedStats& GetFeedStats() const { return m_feedStats; }
    // Until the next "S,STATS" line every watch waits in the queue (after an
    // unwatch of everything, the counts it holds are out of date).
    void InvalidateFeedStats() { m_feedStats.valid = false; }
    void OnSystemLine(std::string_view line);
    // What the feed-status pane shows while the feed is down.
    static constexpr const char* kFeedDownText = "Disconnected from Tidewell";
    // From a drop of the feed ("Not Connected" after "Connected") until it
    // is back: the values shown are stale, and views leave the feed-status
    // pane to the drop's text.
    bool IsFeedDown() const { return m_feedDown; }

    // --- shared market data ---
    // The program's level 1 and level 2 stores (either may be null); they
    // must outlive the frame or be registered away (null) first. Registered,
    // they are fed by the frame's line step itself, the one switch on a
    // line's first byte: 'Q', 'P', 'F' and 'R' lines reach the level 1 store
    // and 'T' lines the level 2 store (line end removed) before the line's
    // hook runs, and a greeting ("S,IP,") hands the level 1 store its
    // connection before OnSystemMessage: level1Connection when given (it must
    // outlive the registration), else the frame's Level1 connection. A
    // program overrides a hook only for what is its own.
    void RegisterMarketData(marketdata::CL1DataStore* level1, marketdata::CL2DataStore* level2,
                            marketdata::IClientConnection* level1Connection = nullptr);
    // The line steps of 'Q', 'P' and 'R': the level 1 store, then the hook.
    void OnQuoteLine(std::string_view line);
    void OnSummaryLine(std::string_view line);
    void OnRegionalLine(std::string_view line);
    // The line step of 'N' (news headlines): OnZuvuMessage.
    void OnNewsLine(std::string_view line);

    // --- watch limit queue (Level1 connection) ---
    // A "S,SYMBOL LIMIT REACHED," line queues its symbol once, and only
    // when IsWatchedSymbol says the program asked for it.
    int WatchSymbol(const std::string& symbol);
    int UnwatchSymbol(const std::string& symbol);
    void OnFundamentalLine(std::string_view line);
    void OnTimeLine(std::string_view line);
    const std::deque<std::string>& PendingWatches() const { return m_pendingWatches; }
    // Drops every queued watch (a new set of symbols replaces them).
    void ClearPendingWatches()
    {
        m_pendingWatches.clear();
        m_queuedWatches.clear();
    }
    // The watches sent and not answered yet, in the order sent.
    std::vector<std::string> InFlightWatches() const { return m_inFlightWatches.InOrder(); }
    size_t InFlightWatchCount() const { return m_inFlightWatches.Size(); }

    // Registers a colour setting and stores the nearest colour the screen
    // shows when that differs from the default (true colour: the same one).
    void RegisterColorSetting(const std::string& key, uint32_t defaultColor);

    // --- window texts ---
    void SetStatusText(const std::string& text, uint32_t paneId);
    // The status bar's information text (logged when not empty).
    void SetStatusText(const std::string& text) { SetStatusText(text, 0); }
    void SetTitleSuffix(const std::string& text);
    void SetApplicationLook(uint32_t commandId);

    // --- programs ---
    // Starts twconnect from the install folder with "-product" and
    // "-version"; a failure shows its box and the start goes on. The result
    // of the launch (0 success).
    int StartTwconnect();
    // Starts the sibling of a ribbon link command (45050 to 45057).
    int OnApplicationLink(uint32_t commandId);
    // Where twconnect and the siblings are started from (default: the
    // running program's folder).
    void SetInstallFolder(const std::string& folder);
    const std::string& InstallFolder() const { return m_installFolder; }
    bool AddApplicationLinksPanel();

    // --- workspace ---
    // The command line that restarts this window as it is, placement included.
    std::string BuildWorkspaceCommandLine() const;
    // The save broadcast: stores that command line under the workspace.
    virtual void OnSaveWorkspace(int workspaceIndex);
    // Saves still running (their read-back pending).
    size_t PendingWorkspaceSaves() const;

    // --- symbol box and symbol search ---
    // The rows of the running search, filled from the Lookup replies.
    CSymbolSearchResults SymbolSearchResults;
    // "Symbol Search" on the frame's category; false without it.
    bool AddSymbolSearchPanel();
    // Fills the symbol box from the history setting (when both exist).
    void LoadSymbolCombo(const std::string& settingName);
    // Stores the box's items into the setting; a box tells when it cannot.
    bool SaveSymbolCombo(const std::string& settingName);
    // Puts symbol first in the box (at most 20) and, with a setting name,
    // saves the box.
    void AddSymbolToHistory(const std::string& settingName, const std::string& symbol);
    // The search button (and Enter in the search edit).
    void OnSymbolSearch();
    // The dialog's symbol on OK, else empty; the rows are emptied after.
    std::string RunSymbolSearchDialog(const std::string& seed);
    // Sends the search on the Lookup connection (nothing for an empty text).
    void SendSymbolSearchRequest(const std::string& text, const std::string& marketIds, const std::string& typeIds);
    // One Lookup line that begins "LSe": kept only while a search sent by
    // SendSymbolSearchRequest waits for its end line.
    void AddSymbolSearchResult(std::string_view line);
    void OnSearchBySymbol();
    void OnSearchByDescription();
    // "Search Type": 0 by symbol, 1 by description.
    int SearchType() const;
    // Enter in the symbol box: a non-blank text becomes "CurrentSymbol".
    void OnSymbolBoxEnter(const std::string& text);
    // "CurrentSymbol" when a watch line can carry it; else empty, and a
    // symbol it cannot carry is refused in the status bar.
    std::string SendableCurrentSymbol();
    // A pick in the symbol box: the symbol PickedSymbol gives becomes
    // "CurrentSymbol" and LoadCurrentSymbol runs (nothing without one).
    void OnSymbolBoxPick(int index);

    // --- hooks a program overrides ---
    // A pick in a ribbon combo box; the default hands the symbol box's to
    // OnSymbolBoxPick and leaves the others.
    virtual void OnRibbonComboSelection(uint32_t comboId, int index);
    // The symbol a pick of the symbol box's item at index chose: by default
    // that item of the window's box (none out of range or without a window).
    virtual std::optional<std::string> PickedSymbol(int index) const;
    virtual void LoadCurrentSymbol() {}
    virtual void OnSearchSymbolChosen() {}
    virtual std::string GetExeName() const { return {}; }
    virtual std::string GetWorkspaceCommandLine() const { return {}; }
    virtual void FocusSymbolBox();
    virtual std::string GetLaunchArguments(const std::string& exeName) const;
    virtual void ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info);
    virtual std::string GetProductTitle() const { return "Tidewell"; }
    virtual void RegisterSettings() {}
    virtual void OnRibbonCreated() {}
    virtual void OnRibbonCategoryChanged(const std::string&) {}
    virtual void OnQuoteMessage(std::string_view) {}
    virtual void OnSummaryMessage(std::string_view) {}
    virtual void OnFundamentalMessage(std::string_view) {}
    virtual void OnMessageZ(std::string_view) {}
    virtual void OnMessage2(std::string_view) {}
    virtual void OnMessage3(std::string_view) {}
    virtual void OnMessage4(std::string_view) {}
    virtual void OnMessage5(std::string_view) {}
    virtual void OnMessage6(std::string_view) {}
    virtual void OnMessage0(std::string_view) {}
    virtual void OnMessage7(std::string_view) {}
    virtual void OnMessage8(std::string_view) {}
    virtual void OnMessage9(std::string_view) {}
    virtual void OnRegionalMessage(std::string_view) {}
    virtual void OnMessageM(std::string_view) {}
    virtual void OnZuvuMessage(std::string_view) {}
    virtual void OnSystemMessage(std::string_view) {}
    virtual void OnTimeMessage(std::string_view) {}
    virtual void OnNotFoundMessage(std::string_view) {}
    virtual void OnMessageLowerQ(std::string_view) {}
    virtual void OnOtherMessage(std::string_view) {}
    virtual void OnLookupMessage(std::string_view) {}
    virtual void OnMessageA(std::string_view) {}
    // The feed's status changed. Before either hook runs the frame has
    // shown the drop (kFeedDownText) or, once the feed is back,
    // FeedRestoredText in the FeedStatusPane. OnFeedConnected's default
    // makes the table's connections of eConnectAt::FeedConnected (a
    // program's override calls it, or OpenConnections); OnFeedDisconnected's
    // does nothing more.
    virtual void OnFeedConnected();
    virtual void OnFeedDisconnected();
    virtual uint32_t FeedStatusPane() const { return ID_STATUS_PANE; }
    virtual std::string FeedRestoredText() const { return "Connected to Tidewell..."; }
    // Whether the program wants the symbol watched: by default, WatchSymbol
    // was called for it and UnwatchSymbol was not since. A program that
    // sends its own watch lines answers from its own list.
    virtual bool IsWatchedSymbol(const std::string& symbol) const;
    // An item of the window menu was chosen (after the window's own handling).
    virtual void OnSysCommand(uint32_t id) { (void)id; }
    // The connection of that slot (ConnectionIndex) closed, or is closed by
    // the frame because another one did: nothing asked on it will be
    // answered. Runs once per connection, before the slot is emptied.
    virtual void OnConnectionClosed(int index) { (void)index; }
    // The Level1 greeting that ends a reconnection was handled (after
    // OnSystemMessage): the level 1 store has sent its watches again and
    // the frame every symbol WatchSymbol holds. A program sends here what
    // else it had asked of the lost connections; the default does nothing.
    virtual void OnReconnected() {}

    // A box through the window (or its default answer without one).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type = 0);
    // The profile name settings are kept under (the application's).
    std::string ProfileName() const;
    // The caption of the frame's boxes: the exe name without ".exe".
    std::string BoxCaption() const;

    static const CTidewellClientAppSocket::LineHandlerTable& DefaultLineHandlers();

private:
    CProgramLauncher& Launcher();
    // Launches twconnect; quiet: a failure is logged, not shown in a box.
    int LaunchTwconnect(bool quiet);
    // The feed stopped or a connection went: the drop's text and hook.
    void ShowFeedDown();
    // The slot's own connection closed (its socket's notice).
    void OnSocketClosed(int index);
    // What ends with the slot's connection; once per connection.
    void ForgetConnection(int index);
    // The first loss of an outage shows it; every loss asks for a round.
    void LoseConnections(const char* what);
    void ArmReconnect(std::chrono::milliseconds delay);
    // One round: every slot emptied, twconnect started, Admin connected.
    void Reconnect();
    // A connection used its last attempt: during reconnection the next
    // round follows and no box is shown (true).
    bool OnConnectGaveUp(int index, int error);
    // Sends every symbol of WatchSymbol's list again (new connection).
    void WatchAgain();
    // Logs the first update of the Level1 connection after a reconnection.
    void NoteLiveLine(std::string_view line);
    // Puts symbol at the end of the limit queue unless it waits there already.
    void QueueWatch(const std::string& symbol);

    CKorvexWinAppEx* m_app;
    IKorvexFrameWindow* m_window = nullptr;
    std::unique_ptr<CConfigWriter> m_configWriter;
    std::unique_ptr<CConfigLogger> m_configLogger;
    std::string m_categoryName = kHomeCategory;
    FeedStats m_feedStats;
    bool m_feedDown = false;
    std::deque<std::string> m_pendingWatches;
    std::unordered_set<std::string> m_queuedWatches; // the symbols of m_pendingWatches
    std::unordered_set<std::string> m_watchedSymbols; // asked for through WatchSymbol
    std::string m_greeting; // the Level1 connection's last "S,IP," line
    int m_lineSlot = -1; // the connection whose line is being handled
    bool m_searchOutstanding = false; // a symbol search waits for its end line
    CInFlightWatches m_inFlightWatches;
    std::array<std::unique_ptr<CTidewellClientAppSocket>, kConnectionCount> m_sockets;
    std::array<bool, kConnectionCount> m_forgotten{}; // ForgetConnection ran for the slot's connection
    // Connections taken out of their slots: closed, deleted by the next
    // round (none of their notifications can be under way then).
    std::vector<std::unique_ptr<CTidewellClientAppSocket>> m_retired;
    bool m_reconnecting = false;
    bool m_reconnectArmed = false;
    bool m_awaitingLiveData = false; // log the first update after reconnecting
    bool m_destroying = false;
    int m_reconnectRounds = 0;
    CEventLoop* m_loop = nullptr; // the loop that runs the rounds
    CKorvexPorts m_ports;
    std::string m_installFolder;
    std::unique_ptr<CProgramLauncher> m_launcher;
    std::vector<std::unique_ptr<CWorkspaceSave>> m_workspaceSaves;
    marketdata::CL1DataStore* m_level1Store = nullptr;
    marketdata::CL2DataStore* m_level2Store = nullptr;
    marketdata::IClientConnection* m_level1StoreConnection = nullptr;
    std::unique_ptr<marketdata::IClientConnection> m_level1Sender; // the frame's Level1 slot
};

} // namespace tw
