// CKorvexMainFrame: the logic of every display program's main window. It
// sets up the settings store (writer, logger, the program's registrations,
// then sealed), keeps the window's texts, commands, the symbol box and
// search, starts the sibling programs from the install folder, and saves the
// window into a workspace on request.
//
// Its connection life is CFrameLinks (Links()): the connections to twconnect
// made from the program's table (Connections), the routing of their lines,
// the feed's state, the watch-limit queue, reconnection and starting
// twconnect. The links tell the frame what happened and the frame turns it
// into the hooks below (a line into its On...Message hook by the line's
// first byte, the feed's changes into the feed-status pane and
// OnFeedConnected / OnFeedDisconnected, a lost connection into
// OnConnectionClosed, the end of a reconnection into OnReconnected).
//
// The window itself (ribbon, status bar, title, placement, message boxes)
// is reached through IKorvexFrameWindow; a frame without one (tests) skips
// every window step and answers message boxes with their default. Each
// program derives its CMainFrame from this class, calls OnCreate first and
// overrides the hooks it needs.
//
// The frame owns its links and settings writer; the application object
// (log, command line) and the window must outlive it. UI thread only.
#pragma once

#include "client_framework/FrameLinks.h"
#include "client_framework/KorvexFrameWindow.h"
#include "client_framework/SymbolSearch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CConfigLogger;
class CConfigWriter;
class CKorvexCommandLineInfo;

// How far a new window of the same program opens below and right of the
// window that opened it.
inline constexpr int kCascadeStep = 30;
// Appends "-left", "-top", "-right" and "-bottom" for the window one
// cascade step from from; nothing for a maximized or minimized window.
void AddCascadedPlacement(const sFramePlacement& from, std::vector<std::string>& args);
class CKorvexWinAppEx;
class CProgramLauncher;
class CWorkspaceSave;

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

// True when text is exactly the one character c.
inline bool IsSingleCharacter(std::string_view text, char c)
{
    return text.size() == 1 && text[0] == c;
}

class CKorvexMainFrame {
public:
    static constexpr const char* kHomeCategory = "Home";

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

    // The connection life: connections, lines, the feed, watches, twconnect.
    CFrameLinks& Links() const;
    // The program's connections (default: none), each made by the links
    // from the table: those of eConnectAt::Start at the start and in every
    // reconnection round, the others by OnFeedConnected's default.
    virtual const ConnectionTable& Connections() const;
    // Runs right after the links made a connection of the table (at start,
    // when the feed is connected and in every reconnection round), while it
    // connects; the default does nothing.
    virtual void OnConnectionOpened(int index) { (void)index; }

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
    // the links because another one did: nothing asked on it will be
    // answered. Runs once per connection, before the slot is emptied.
    virtual void OnConnectionClosed(int index) { (void)index; }
    // The Level1 greeting that ends a reconnection was handled (after
    // OnSystemMessage): the level 1 store has sent its watches again and
    // the links every symbol WatchSymbol holds. A program sends here what
    // else it had asked of the lost connections; the default does nothing.
    virtual void OnReconnected() {}
    // The links' text of the feed's state ("Tidewell Status: Connected")
    // changed: a program that shows it puts it in its pane.
    virtual void OnTidewellStatus(const std::string& text) { (void)text; }
    // From a drop until a value shown is live again (the links' mark).
    bool ValuesStale() const { return Links().ValuesStale(); }

    // A box through the window (or its default answer without one).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type = 0);
    // The profile name settings are kept under (the application's).
    std::string ProfileName() const;
    // The caption of the frame's boxes: the exe name without ".exe".
    std::string BoxCaption() const;

private:
    class Link;
    CProgramLauncher& Launcher();

    CKorvexWinAppEx* m_app;
    IKorvexFrameWindow* m_window = nullptr;
    std::unique_ptr<CConfigWriter> m_configWriter;
    std::unique_ptr<CConfigLogger> m_configLogger;
    std::string m_categoryName = kHomeCategory;
    bool m_searchOutstanding = false; // a symbol search waits for its end line
    std::string m_installFolder;
    std::unique_ptr<CProgramLauncher> m_launcher;
    std::vector<std::unique_ptr<CWorkspaceSave>> m_workspaceSaves;
    std::unique_ptr<Link> m_link; // the links and their events
};

} // namespace tw
