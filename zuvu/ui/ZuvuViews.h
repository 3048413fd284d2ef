// The news window's three views on the document: the category tree at the
// left, the headline list at the top right and the story pane below it.
// Each view changes only through the document's update hints (OnUpdate),
// through the user's own clicks and keys, and through the commands the
// frame forwards; a view ignores the hints it sent itself.
//
// Headline rows carry their document key whole, so opening, bookmarking,
// e-mailing and removing work for source codes of any length and for any
// number of headlines in a run.
//
// The views are children of the window's splitters; the hub (the news
// window) outlives them. UI thread only.
#pragma once

#include "platform/ui/HtmlView.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/TreeCtrl.h"
#include "zuvu/engine/KeptHeadline.h"
#include "zuvu/engine/ZuvuHeadline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QListView;
class QPoint;

class QPushButton;
class QTimer;

namespace tw::zuvu {

class CZuvuDoc;

// Which pane the last right button press went to.
enum class ContextTarget { kNobody, kTree, kList };

// What the views ask of the news window they sit in.
class CZuvuHub {
public:
    virtual CZuvuDoc& Doc() = 0;
    // Every view but sender gets the hint (sender null: all of them).
    virtual void SendHint(const void* sender, const CCommunicationObject& hint) = 0;
    virtual void SetContextTarget(ContextTarget target) = 0;
    // The pane switch: 0 toggles, 1 the list, 2 the tree (posted).
    virtual void PostTab(int lParam) = 0;
    virtual int Box(const std::string& text, unsigned type) = 0;
    virtual QWidget* DialogParent() = 0;
    // The symbol search dialog: the chosen symbol, empty when cancelled.
    virtual std::string LookupSymbol() = 0;
    virtual void ShowContextMenu(const QPoint& global) = 0;

protected:
    ~CZuvuHub() = default;
};

// The images of the tree and the list, by index.
enum ZuvuImage : int {
    kImageFilter = 0,
    kImageCaught = 1,
    kImageCategory = 2,
    kImageHeadline = 3,
    kImageBookmarks = 4,
    kImageFolder = 5,
    kImageOpenFolder = 6,
    kImageSearch = 7,
};

class CZuvuTreeView : public CTreeCtrl {
public:
    explicit CZuvuTreeView(CZuvuHub& hub, QWidget* parent = nullptr);

    void OnUpdate(const void* sender, const CCommunicationObject& hint);
    // The tests the frame chooses its context menu by.
    bool IsFilterNode();
    bool IsBookmarkFolder() const;
    bool CanRemoveBookmark() const;
    bool CanBookmark() const;
    void RefreshFilters();
    void StartSearch();
    // Command 32785 on a bookmark folder.
    void RemoveBookmarkFolder();
    // The selection action, as a click (true) or a double click / Enter.
    void SelectionAction(HTREEITEM item, bool click);

    HTREEITEM FiltersItem() const { return m_filters; }
    HTREEITEM BookmarksItem() const { return m_bookmarks; }
    HTREEITEM SearchItem() const { return m_search; }
    const std::string& SelectedText() const { return m_selectedText; }

protected:
    // The node under the mouse becomes the selected one.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Build(const CCommunicationObject& trigger);
    // Whether the tree's category roots are the document's categories.
    bool SameCategories() const;
    void AnnounceFirst(const CCommunicationObject& trigger);
    void InsertFilters();
    void InsertFolders();
    void Send(const CCommunicationObject& hint);
    HTREEITEM RootOf(HTREEITEM item) const;
    bool IsCategoryRoot(HTREEITEM item) const;
    // The folder the user last opened is kept in "SelectedFolder" as the
    // texts from its root down, joined by "\\"; it is opened again once the
    // first load of headlines is in.
    std::string PathOf(HTREEITEM item) const;
    HTREEITEM FindPath(const std::string& path) const;
    void ReopenStoredFolder();

    CZuvuHub& m_hub;
    HTREEITEM m_filters = nullptr;
    HTREEITEM m_bookmarks = nullptr;
    HTREEITEM m_search = nullptr;
    HTREEITEM m_selected = nullptr;
    std::string m_selectedText;
    std::string m_removedKey;
    bool m_built = false;
    bool m_folderReopened = false; // once per run, after the first load
};

class CZuvuListView : public CListCtrl {
public:
    static constexpr int kDefaultWidths[3] = {500, 250, 100};
    static constexpr int kMinSymbolsWidth = 50;
    // While the pointer rests in the list, new rows at its top are held out
    // of sight (the rows under the pointer stay still), and a sign across
    // the bottom of the list tells at once how many wait; a click on it, the
    // pointer leaving, or this long after the first one came shows them.
    static constexpr std::chrono::milliseconds kMaxHold{10000};
    void SetMaxHold(std::chrono::milliseconds hold) { m_maxHold = hold; }
    // The new rows held out of sight now.
    int HeldRows() const { return static_cast<int>(m_waiting.size()) + m_heldAbove; }
    // The sign of the held rows (hidden while none wait).
    QPushButton* HeldRowsSign() const { return m_heldSign; }
    static constexpr uint32_t kEarlierDayLift = 0x606060;
    static constexpr const char* kListConfigKey =
        "Software\\Korvex\\KorvexTW\\Applications\\Zuvu\\WindowConfig\\ListConfig";
    // How the rows are laid out, as the setting "ListStartupStyle" names
    // them (0 icons, 2 small icons, 3 list, any other value or none the
    // report with its three columns).
    enum class ViewStyle { kIcon, kSmallIcon, kList, kReport };
    static ViewStyle StyleFromSetting(bool present, uint32_t value);

    explicit CZuvuListView(CZuvuHub& hub, QWidget* parent = nullptr);

    void OnInitialUpdate();
    void OnUpdate(const void* sender, const CCommunicationObject& hint);
    // Double click and Enter on the selected row.
    void Open();
    void BookmarkSelected();
    void EmailSelected();
    void RemoveSelectedBookmark();
    bool IsBookmarkFolderSelected() const;
    // Stores the column widths (the window closes); false when they could
    // not be written.
    bool SaveColumnWidths() const;
    void SetTextColor(uint32_t color);
    void SetViewStyle(ViewStyle style);
    ViewStyle GetViewStyle() const { return m_style; }
    // The view showing the rows in the icon, small icon and list styles
    // (hidden in the report style); it shares the rows and the selection.
    QListView* IconView() const { return m_iconView; }
    // The colour a row is drawn in, decided at each paint from its
    // Time/Date text: the list's text colour for today's rows (and rows
    // without a time), 0x606060 lighter for earlier days'.
    uint32_t RowTextColor(int row) const;
    uint32_t TextColorFor(const std::string& timeDate) const;

    int ListMode() const { return m_listMode; }
    const std::string& ListName() const { return m_listName; }
    bool ShowsHeadlines() const { return m_listMode == 3 || m_listMode == 4; }
    // The key of a headline row; empty for other rows.
    std::string RowKey(int row) const;
    // The "Symbols" column takes the room the first two leave.
    void FitSymbolsColumn();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tab, the context-menu key and Enter; true when the key was used up.
    bool HandleKey(int key);
    void Clear()
    {
        m_waiting.clear();
        DeleteAllItems();
        ForgetHeld();
    }
    // A row was held: the sign tells how many, the hold's clock runs.
    void ShowHeld();
    // Every held row shown at the top, the view back at the top.
    void ReleaseHeld();
    void ForgetHeld();
    void PlaceHeldSign();
    // The row of a headline asked for after an outage: its place by time
    // among the rows (newest first; a new one before rows of its time).
    int PositionByTime(const CKeptHeadline& headline) const;
    // The rows that arrived while the pointer was in the list and could
    // not be added without moving the rows under it.
    void InsertWaitingRows();
    // A row that shows the kept headline itself; a row made from a row's
    // texts (bookmarks, filters' catches) keeps them once, in the same way.
    int InsertHeadline(int position, CKeptHeadline::Ref headline, int image);
    int InsertHeadline(int position, const tagHeadlineItem& item, int image);
    void InsertHeadlines(std::vector<CKeptHeadline::Ref> items, int image, bool newestFirst);
    void InsertHeadlines(const std::vector<tagHeadlineItem>& items, int image, bool newestFirst);
    // Appends the headlines newest day first (a day's by time, newest
    // first; alike ones in the order given).
    void InsertByDate(std::vector<CKeptHeadline::Ref> items, int image);
    void InsertNamedRow(const std::string& name, int image);
    void InsertFilterRows();
    void InsertSourceRows(const std::string& category, const std::string& major);
    // The source's headlines by date.
    void ShowSource(const std::string& code);
    void SendOpenBookmark(const std::string& key);
    void ShowBookmarkRoot();
    void ShowFolder(const std::string& folder);
    void SortByItemData();
    std::string SelectedKey() const;
    int Selected() const;
    void Send(const CCommunicationObject& hint);

    CZuvuHub& m_hub;
    bool m_showingBookmarks = false;
    bool m_showingAllZuvu = false;
    std::string m_shownFilter;
    std::string m_shownSource;
    std::string m_shownGroup;
    std::string m_listName;
    int m_listMode = 0;
    bool m_showingSearch = false;
    uint32_t m_textColor = 0;
    ViewStyle m_style = ViewStyle::kReport;
    QListView* m_iconView = nullptr;
    // The pointer is over the list: rows arriving above hold the view.
    bool m_pointerInList = false;
    // The view was held while at its top, at this scroll value: when the
    // pointer leaves and the user has not scrolled since, it goes back to
    // the top to show what arrived. -1 when not held.
    int m_heldFromTopAt = -1;
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_waiting;
    int m_heldAbove = 0; // rows that came above the held view
    std::chrono::milliseconds m_maxHold = kMaxHold;
    QPushButton* m_heldSign = nullptr;
    QTimer* m_holdTimer = nullptr;
};

class CZuvuHtmlView : public CHtmlView {
public:
    explicit CZuvuHtmlView(CZuvuHub& hub, QWidget* parent = nullptr);

    void OnUpdate(const void* sender, const CCommunicationObject& hint);
    int ReloadStory();
    void Redisplay();
    // A link of the story: "Symbol:" shows the symbol, http(s) opens the
    // web page, anything else is not followed.
    void OnLink(const std::string& address);
    const std::string& CurrentStoryKey() const { return m_currentKey; }
    bool ShowPage();
    // Prints the page shown (the print dialog; a PDF file without a
    // display, whose path goes to pdfWritten). False when none is shown.
    bool Print(QWidget* parent, std::string* pdfWritten = nullptr);

private:
    CZuvuHub& m_hub;
    std::string m_currentKey;
};

} // namespace tw::zuvu
