// CMainFrame: the watchlist's main frame (its logic; the window is the
// framework's). At creation it starts twconnect (or reaches the running one,
// which keeps a single instance), opens the Admin connection and adds the
// ribbon's panels; once twconnect reports the feed connected it opens the
// Lookup and the Level1 connections, the latter selecting the watchlist's
// 69 level 1 fields.
//
// The frame owns the program's one level 1 store and its one document and
// routes every received line to them: quote, summary, fundamental,
// regional and headline lines to the store and the news counts, the
// greeting "S,IP," to the store (its connection) and the document (watch
// everything, place the command line's symbols once), time lines to the
// level 2 store, story-count replies to the news counts. The store's paint
// notices become marks in the document's pending repaint map; the view's
// 250 ms tick drains them, and the document hands the changed cells to the
// view straight. Alerts fire in that repaint (and on headlines); the window
// parts show their notices and hand resets back to the frame.
//
// With a window, the frame makes the watchlist's window parts (view, grid,
// file commands, ribbon panels) through CreateWatchlistUi; without one
// (tests) the document still loads, watches and paints its cell caches.
// UI thread only.
#pragma once

#include "client_framework/FrameLinks.h"
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/LookupSystemInfo.h"
#include "watchlist/engine/FrameworkAdapters.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "client_framework/marketdata/L2DataStore.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistLineRouter.h"

#include <memory>
#include <string>

namespace tw {

class CMainFrame;

// What the frame asks of the watchlist's window parts.
class IWatchlistUi {
public:
    virtual ~IWatchlistUi() = default;
    // Every cell again from the document (after rows or columns changed).
    virtual void Refresh() = 0;
    // Grows the grid to at least rows rows (header and hidden row included).
    virtual void EnsureGridRows(int rows) = 0;
    virtual int GetGridRowCount() const = 0;
    // The grid's focus row (-1 none) and selected rows (first > last: none).
    virtual int GetFocusRow() const = 0;
    virtual void GetSelectedRows(int& first, int& last) const = 0;
    // The symbol search's choice ("CurrentSymbol") on the focus row.
    virtual void ReplaceRowWithCurrentSymbol() = 0;
    // The file commands as the program's document template runs them.
    virtual bool OpenDocumentFile(const std::string& path) = 0;
    virtual bool NewDocument() = 0;
    // The placement a file gave, applied only when it is usable on one of
    // the screens (else the window stays where it is).
    virtual void ApplyFilePlacement(const watchlist::WindowPlacement& placement) = 0;
    // The window above all others or not, its window-menu item checked to match.
    virtual void SetAlwaysOnTop(bool onTop) = 0;
};

// Makes the watchlist's window parts for a frame whose window is the
// framework's frame window (nothing when it has none). The parts belong to
// the window and go with it; they register themselves with the frame
// (SetUi, AttachView) and unregister when they go.
void CreateWatchlistUi(CMainFrame& frame);

class CMainFrame : public CKorvexMainFrame,
                   private marketdata::IPaintPoster,
                   private watchlist::IWatchlistDocView {
public:
    // The status pane the document's status text goes to ("Status").
    static constexpr uint32_t kStatusPaneId = 311;
    // The window-menu item "&Always On Top".
    static constexpr uint32_t kAlwaysOnTopId = 10101;

    explicit CMainFrame(CKorvexWinAppEx* app);
    ~CMainFrame() override;

    // The field names joined by "," for "S,SELECT UPDATE FIELDS,".
    static const std::string& UpdateFieldList();

    int OnCreate() override;
    void RegisterSettings() override;
    const ConnectionTable& Connections() const override;
    // The feed's drop and return show in the "Status" pane; back, it says
    // the document's status text again.
    uint32_t FeedStatusPane() const override { return kStatusPaneId; }
    std::string FeedRestoredText() const override;
    std::string GetExeName() const override;
    std::string GetProductTitle() const override;
    std::string GetWorkspaceCommandLine() const override;
    std::string GetLaunchArguments(const std::string& exeName) const override;
    // After the command line is parsed: the file it names (or a new
    // watchlist) opens, then the command line's placement is applied.
    void ApplyCommandLinePlacement(const CKorvexCommandLineInfo& info) override;
    void OnSearchSymbolChosen() override;
    // "Always On Top" (10101) of the window menu flips the document's flag.
    void OnSysCommand(uint32_t id) override;

    // The stores take 'Q', 'P', 'F', 'R' and 'T' lines through the
    // framework's line step; these hooks are the watchlist's own lines.
    void OnZuvuMessage(std::string_view line) override;
    // A quote after a drop: the rows are live again (their stale mark goes).
    void OnQuoteMessage(std::string_view line) override;
    void OnSummaryMessage(std::string_view line) override;
    // "n,SYM": the symbol's rows become invalid-symbol rows.
    void OnNotFoundMessage(std::string_view line) override;
    void OnSystemMessage(std::string_view line) override;
    void OnLookupMessage(std::string_view line) override;
    // The store holds a record for every symbol a row watches.
    bool IsWatchedSymbol(const std::string& symbol) const override;

    // The paint notice of a symbol hash: marked once until the next tick.
    void OnPaintMessage(std::uint32_t hash);

    // "Set Alerts", "Alerts..." and a click on an Alerts cell: the alerts
    // dialog over a working copy; on OK the grid is rebuilt and the document
    // marked modified. False when cancelled (or no window shows dialogs).
    bool EditAlerts();
    // A reset chosen in a fired alert's notice: the alert armed with its new
    // threshold, the symbol's rows repainted (which checks the alert again),
    // the document marked modified. Nothing when the alert is gone.
    void OnAlertReset(const watchlist::sAlertReset& reset);

    // The document's file: opened (false with the reason in error), saved,
    // or a new watchlist. The path is what the workspace records.
    bool OpenWatchlist(const std::string& path, std::string& error);
    bool SaveWatchlist(const std::string& path, std::string& error);
    void NewWatchlist();
    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(const std::string& path) { m_pathName = path; }

    // The current window placement as a file records it.
    watchlist::WindowPlacement CurrentPlacement() const;

    watchlist::CWatchlistDoc& Document() { return m_doc; }
    marketdata::CL1DataStore& Store() { return m_store; }
    marketdata::CL2DataStore& Level2Store() { return m_level2; }
    watchlist::IWatchlistSettings& Settings() { return m_settings; }
    IWatchlistUi* Ui() const { return m_ui; }
    void SetUi(IWatchlistUi* ui) { m_ui = ui; }
    // The window's view takes the document's cells, status panes and title
    // while it lives; null gives them back to the frame.
    void AttachView(watchlist::IWatchlistDocView* view) { m_doc.SetView(view != nullptr ? view : this); }

private:
    void PostPaint(marketdata::WindowHandle window, int kind, std::uint32_t hash) override;
    void OnRowsChanged(const std::vector<int>& rows) override;
    void SetStatusText(int pane, const std::string& text) override;
    void SetTitleSuffix(const std::string& suffix) override;

    CListedMarkets m_markets;
    CSecurityTypes m_types;
    watchlist::CReferenceTables m_names;
    watchlist::CStoreSettings m_settings;
    CFrameConnection m_level1;
    CFrameConnection m_lookup;
    marketdata::CL1DataStore m_store;
    marketdata::CL2DataStore m_level2;
    watchlist::CWatchlistDoc m_doc;
    watchlist::CWatchlistLineRouter m_router;
    IWatchlistUi* m_ui = nullptr;
    std::string m_pathName;
};

} // namespace tw
