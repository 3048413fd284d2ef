// The headline list at the top right of the news window: the headlines,
// sources, filters and bookmarks of what the tree has selected.
#include "zuvu/ui/ZuvuViews.h"

#include "client_framework/SettingsResetNotice.h"
#include "client_framework/ui/WebPageLink.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/UiMessageBox.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/ui/ZuvuDialogs.h"
#include "zuvu/ui/ZuvuViewsInternal.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace tw::zuvu {

namespace {

// The stored width of each column, in column order.
constexpr sNumberValue kWidthValues[3] = {kListTitleWidthValue, kListTimeWidthValue, kListSymbolWidthValue};

// The number a key ends in (its six or more digits); 0 when none.
intptr_t KeyNumber(std::string_view key)
{
    // Walks back from the end over the digits: for "NEWS000123" start stops at 4 and the result is
    // 123. The digits must fit a long long, since std::stoll throws when they do not.
    size_t start = key.size();
    // The cast is needed because isdigit is undefined for negative char values.
    while (start > 0 && std::isdigit(static_cast<unsigned char>(key[start - 1])) != 0) {
        --start;
    }
    return start == key.size() ? 0 : static_cast<intptr_t>(std::stoll(std::string(key.substr(start))));
}

// "IBM, MSFT" from ":IBM::MSFT:".
std::string SymbolsText(std::string_view symbols)
{
    // Two characters are the least that can hold the outer colons, which are cut off next.
    if (symbols.size() < 2) {
        return {};
    }
    std::string text(symbols.substr(1, symbols.size() - 2));
    // Without its outer colons the text is "IBM::MSFT". The replacement is as long as the pair it
    // replaces, so at + 2 goes on right behind it.
    for (size_t at = text.find("::"); at != std::string::npos; at = text.find("::", at + 2)) {
        text.replace(at, 2, ", ");
    }
    return text;
}

// The local day in the form the Time/Date column ends in, so the two can be compared as texts. It
// takes 10 characters and the closing zero.
std::string TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

// ==================================================================== list

namespace {

// A headline's row: its texts are the kept headline's, shared with the
// document, and made into what the columns show when they are painted.
class CHeadlineRow : public CListRow {
public:
    // Takes over a reference to the headline, which keeps the headline there for as long as the
    // row lives.
    explicit CHeadlineRow(CKeptHeadline::Ref headline) : m_headline(std::move(headline)) {}

    // A key stored in the row itself goes first; without one the headline's key is given. RowKey
    // reads it through this role.
    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == kKeyRole) {
            const QVariant held = CListRow::data(column, role);
            return held.isValid() ? held : QVariant(QString::fromStdString(std::string(m_headline->Key())));
        }
        return CListRow::data(column, role);
    }
    // Without this override Qt would copy the row as its base type and lose the computed texts.
    // The copy refers to the same headline.
    QTreeWidgetItem* clone() const override { return new CHeadlineRow(*this); }

protected:
    // Builds the text anew on each call and stores nothing in the row. False says that the column
    // has no computed text.
    bool ComputedText(int column, std::string& text) const override
    {
        const CKeptHeadline& h = *m_headline;
        switch (column) {
        case 0:
            // The 3 extra characters are the opening bracket, the closing bracket and the blank
            // after it.
            text.reserve(h.Source().size() + h.Headline().size() + 3);
            text.append("(").append(h.Source()).append(") ").append(h.Headline());
            return true;
        case 1:
            text = h.DisplayTime();
            return true;
        case 2:
            text = SymbolsText(h.Symbols());
            return true;
        default:
            return false;
        }
    }

private:
    CKeptHeadline::Ref m_headline;
};

// Draws each row in the colour its Time/Date text gives at the time of the
// paint, so rows turn lighter when the day changes while they are shown.
class DayColourDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent and deletes it, so the reference does not outlive the
    // list.
    DayColourDelegate(const CZuvuListView& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The colour comes from column 1 of the same row whichever column is painted, so a row has
        // one colour across its width.
        const uint32_t color =
            m_list.TextColorFor(index.sibling(index.row(), 1).data(Qt::DisplayRole).toString().toStdString());
        option->palette.setColor(QPalette::Text, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    }

private:
    const CZuvuListView& m_list;
};

} // namespace

// The report style is this widget itself; the icon styles are shown by a second view laid over it.
// Both use one model and one selection, so rows exist once and a change of style keeps the
// selection. The sign and the timer serve the rows held back while the pointer is in the list.
CZuvuListView::CZuvuListView(CZuvuHub& hub, QWidget* parent) : CListCtrl(kSingleSelection, parent), m_hub(hub)
{
    setObjectName("zuvuList");
    setItemDelegate(new DayColourDelegate(*this, this));
    m_iconView = new QListView(this);
    m_iconView->setObjectName("zuvuListIcons");
    m_iconView->setModel(model());
    // Has to follow setModel, which gives the view a new selection model of its own.
    m_iconView->setSelectionModel(selectionModel());
    m_iconView->setModelColumn(0);
    m_iconView->setItemDelegate(itemDelegate());
    m_iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setWrapping(true);
    // Key presses go to the view and mouse events to its viewport, so both need the filter.
    m_iconView->installEventFilter(this);
    m_iconView->viewport()->installEventFilter(this);
    m_iconView->hide();
    // A child of the viewport, so PlaceHeldSign can place it in the viewport's coordinates. It
    // takes no focus, so a click on it leaves the keyboard where it was.
    m_heldSign = new QPushButton(viewport());
    m_heldSign->setObjectName("zuvuHeldRows");
    m_heldSign->setCursor(Qt::PointingHandCursor);
    m_heldSign->setFocusPolicy(Qt::NoFocus);
    m_heldSign->setStyleSheet("QPushButton { background: #ffc000; color: #000000; font-weight: bold; border: none;"
                              " border-top: 2px solid #c00000; padding: 2px; }");
    m_heldSign->hide();
    connect(m_heldSign, &QPushButton::clicked, this, [this] { ReleaseHeld(); });
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    // Ends the hold even when the pointer never leaves the list. ForgetHeld stops the timer, and
    // the next row held starts it again.
    connect(m_holdTimer, &QTimer::timeout, this, [this] { ReleaseHeld(); });
    SetDoubleClickHandler([this](int row) {
        if (row >= 0) {
            Open();
        }
    });
    // The symbols column gets what the first two leave, so it is fitted again when one of them
    // changes. Its own changes are left out.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section < 2) {
            FitSymbolsColumn();
        }
    });
}

// Gives this list as the sender, by which OnUpdate knows its own hints and drops them. A method
// that sends a hint must therefore change the rows itself.
void CZuvuListView::Send(const CCommunicationObject& hint)
{
    m_hub.SendHint(this, hint);
}

// Keeps the low 24 bits, the three colour bytes. The value is also the base from which
// TextColorFor makes the colour of earlier days.
void CZuvuListView::SetTextColor(uint32_t color)
{
    m_textColor = color & 0xFFFFFF;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, QColor(GetRValue(m_textColor), GetGValue(m_textColor), GetBValue(m_textColor)));
    setPalette(palette);
}

// A missing value, 1 and unknown numbers give the report.
CZuvuListView::ViewStyle CZuvuListView::StyleFromSetting(bool present, uint32_t value)
{
    if (!present) {
        return ViewStyle::kReport;
    }
    switch (value) {
    case 0:
        return ViewStyle::kIcon;
    case 2:
        return ViewStyle::kSmallIcon;
    case 3:
        return ViewStyle::kList;
    default:
        return ViewStyle::kReport;
    }
}

// For the report the second view is hidden; for the other styles it is fitted over this widget,
// raised and given the focus. The rows are not touched.
void CZuvuListView::SetViewStyle(ViewStyle style)
{
    m_style = style;
    if (style == ViewStyle::kReport) {
        m_iconView->hide();
        // Without this the focus would still be passed on to the hidden icon view.
        setFocusProxy(nullptr);
        return;
    }
    // Icons: large images over their names in rows that wrap; small icons:
    // image and name side by side in rows that wrap; list: the same in
    // columns that fill top to bottom.
    const bool large = style == ViewStyle::kIcon;
    m_iconView->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    m_iconView->setFlow(style == ViewStyle::kList ? QListView::TopToBottom : QListView::LeftToRight);
    m_iconView->setWrapping(true);
    m_iconView->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    m_iconView->setWordWrap(large);
    // An empty size turns the fixed grid off, so small icons and the list are laid out by the size
    // of the items.
    m_iconView->setGridSize(large ? QSize(140, 72) : QSize());
    m_iconView->setUniformItemSizes(!large);
    m_iconView->setGeometry(rect());
    m_iconView->show();
    m_iconView->raise();
    setFocusProxy(m_iconView);
}

// Splits at the first blank: in "HH:MM:SS YYYY-MM-DD" it is at 8, and the 10 characters from 9 on
// are the date. A text without a blank gets the plain colour, as today's rows do.
uint32_t CZuvuListView::TextColorFor(const std::string& timeDate) const
{
    const size_t blank = timeDate.find(' ');
    if (blank == std::string::npos) {
        return m_textColor;
    }
    const std::string date = timeDate.substr(blank + 1, 10);
    // The mask keeps the sum within the three colour bytes.
    return date == TodayText() ? m_textColor : (m_textColor + kEarlierDayLift) & 0xFFFFFF;
}

// Reads the same Time/Date text as the delegate, so it gives the colour the row is painted in.
uint32_t CZuvuListView::RowTextColor(int row) const
{
    return TextColorFor(GetItemText(row, 1));
}

// Sets up the columns before the rows, then the style, and ends with the list of all headlines.
// Settings that cannot be read leave the defaults in force, so the list also comes up without a
// stored configuration.
void CZuvuListView::OnInitialUpdate()
{
    m_showingBookmarks = false;
    m_listMode = 0;
    int widths[3] = {kDefaultWidths[0], kDefaultWidths[1], kDefaultWidths[2]};
    CZuvuKey key(kListConfigKey);
    if (key.Open().Ok()) {
        for (int i = 0; i < 3; ++i) {
            uint32_t value = 0;
            // Read one by one: a missing width keeps its default while the others still apply.
            if (key.Read(kWidthValues[i], value).Ok()) {
                widths[i] = static_cast<int>(value);
            }
        }
    }
    InsertColumn(0, "Title", widths[0]);
    InsertColumn(1, "Time/Date", widths[1]);
    InsertColumn(2, "Symbols", widths[2]);
    uint32_t style = 0;
    CZuvuKey zuvuKey(kZuvuKey);
    // Counts as present only when the key opens and the value can be read; otherwise
    // StyleFromSetting chooses the report.
    const bool stylePresent = zuvuKey.Open().Ok() && zuvuKey.Read(kListStartupStyleValue, style).Ok();
    SetViewStyle(StyleFromSetting(stylePresent, style));
    m_showingAllZuvu = true;
    m_listName = Globals().AllZuvuName;
    // Mode 4 stands for a list of headlines, whose rows Open opens as stories.
    m_listMode = 4;
    std::vector<CKeptHeadline::Ref> all;
    m_hub.Doc().GetAllHeadlines(all);
    for (CKeptHeadline::Ref& item : all) {
        InsertHeadline(GetItemCount(), std::move(item), kImageHeadline);
    }
}

// Returns whether the widths were written.
bool CZuvuListView::SaveColumnWidths() const
{
    uint32_t widths[3] = {static_cast<uint32_t>(GetColumnWidth(0)), static_cast<uint32_t>(GetColumnWidth(1)),
                          static_cast<uint32_t>(GetColumnWidth(2))};
    // Widths of 0, 0, 0 or 128, 128, 128 are not stored; the defaults are written in their place.
    // A mix such as 0, 200, 90 is stored as it stands.
    const bool allZero = widths[0] == 0 && widths[1] == 0 && widths[2] == 0;
    const bool allDefault = widths[0] == 128 && widths[1] == 128 && widths[2] == 128;
    if (allZero || allDefault) {
        for (int i = 0; i < 3; ++i) {
            widths[i] = static_cast<uint32_t>(kDefaultWidths[i]);
        }
    }
    // The three widths together: all of them or none.
    return WriteSettings([&] {
        CZuvuKey key(kListConfigKey);
        return key.Create().Ok() && key.Write(kWidthValues[0], widths[0]).Ok() &&
               key.Write(kWidthValues[1], widths[1]).Ok() && key.Write(kWidthValues[2], widths[2]).Ok();
    }).Ok();
}

int CZuvuListView::InsertHeadline(int position, const tagHeadlineItem& item, int image)
{
    return InsertHeadline(position, CKeptHeadline::Make(item), image);
}

// Returns the index of the new row, or -1 when the row waits and is not in the list yet. Callers
// must not use the result as an index without that check.
int CZuvuListView::InsertHeadline(int position, CKeptHeadline::Ref headline, int image)
{
    // Made whole before it joins the list: a new headline at the top then
    // costs the same however many rows are listed.
    const intptr_t number = KeyNumber(headline->Key());
    // The headline moves into the row here, so its key had to be read before.
    std::unique_ptr<QTreeWidgetItem> row = MakeRow(std::make_unique<CHeadlineRow>(std::move(headline)), number, image);
    // Only a row for the top of a filled report with the pointer in it needs care. A row placed
    // further down by its time, or one for the icon styles, goes in at once.
    if (position != 0 || GetItemCount() == 0 || !m_pointerInList || m_style != ViewStyle::kReport) {
        return InsertRow(position, std::move(row));
    }
    // The user points into the list: a row arriving at the top must not
    // move the rows under the pointer (a click or double click would land
    // on another row than the one aimed at), as in mail and news readers.
    // The view moves down with it where it can; where it cannot (the rows
    // all fit, or rows already wait), the row waits until the pointer
    // leaves the list.
    if (m_waiting.empty()) {
        // The topmost visible row serves as the mark: how far it moves shows how far the view must
        // scroll to keep the rows still.
        QTreeWidgetItem* anchor = itemAt(0, 0);
        const int anchorTop = anchor != nullptr ? visualItemRect(anchor).top() : 0;
        QScrollBar* scroll = verticalScrollBar();
        const int scrolled = scroll->value();
        InsertRow(0, std::move(row));
        QTreeWidgetItem* inserted = topLevelItem(0);
        if (anchor == nullptr) {
            return 0;
        }
        const QRect moved = visualItemRect(anchor);
        updateGeometries(); // the scroll range takes the new row
        // The scroll bar counts pixels in one mode and rows in the other. A row of height 20 that
        // moved by 20 gives a step of 20 or of 1. The lower bound of 1 avoids a division by zero
        // for an empty rectangle.
        const int step = verticalScrollMode() == QAbstractItemView::ScrollPerPixel
                             ? moved.top() - anchorTop
                             : (moved.top() - anchorTop) / std::max(1, moved.height());
        // With room left in the range, the scroll makes up for the move and the rows stay under
        // the pointer.
        if (scrolled + step <= scroll->maximum()) {
            scroll->setValue(scrolled + step);
            // Counts rows only while the view still stands where the list put it from the top. In
            // rows: from 0 it goes to 1 and 1 is kept; the next headline finds 1, goes to 2 and
            // keeps 2. Once the user scrolls elsewhere the values differ, and ReleaseHeld will not
            // jump to the top either.
            if (scrolled == 0 || m_heldFromTopAt == scrolled) {
                m_heldFromTopAt = scroll->value();
                ++m_heldAbove; // above the view the user looks at
                ShowHeld();
            }
            return 0;
        }
        // No room to scroll, so the row is taken out again and the old position restored.
        // takeTopLevelItem hands the ownership back, and row holds it until it is queued.
        row.reset(takeTopLevelItem(indexOfTopLevelItem(inserted)));
        scroll->setValue(scrolled);
    }
    // Queued in order of arrival, which InsertWaitingRows relies on. Once one row waits, later
    // ones for the top wait too, as long as the pointer stays, so none overtakes it.
    m_waiting.push_back(std::move(row));
    ShowHeld();
    return -1;
}

// For rows that stand for a folder, filter or source. They carry no key, and by that Open and
// IsBookmarkFolderSelected tell them from headlines. The item data 0 makes them equal for
// SortByItemData, which then leaves them in the order they were added.
void CZuvuListView::InsertNamedRow(const std::string& name, int image)
{
    const int row = InsertItem(GetItemCount(), name);
    SetItemImage(row, image);
    SetItemData(row, 0);
}

// Lists the filters by name only; Open later looks a filter up by that name.
void CZuvuListView::InsertFilterRows()
{
    std::vector<tagFilterItem> filters;
    m_hub.Doc().GetFilterList(filters);
    for (const tagFilterItem& filter : filters) {
        InsertNamedRow(filter.Name, kImageFilter);
    }
}

void CZuvuListView::InsertSourceRows(const std::string& category, const std::string& major)
{
    std::vector<tagMinorItem> minors;
    m_hub.Doc().Sources().GetMinorItems(category, major, minors);
    for (const tagMinorItem& minor : minors) {
        // The icon number is a text that counts from 1, the images from 0: "3" gives image 2.
        InsertNamedRow(minor.Name, std::atoi(minor.IconId.c_str()) - 1);
    }
}

// Shows the headlines of one source. The caller sets the list name, group and filter; the code
// kept here is what OnUpdate compares with the source of a new headline.
void CZuvuListView::ShowSource(const std::string& code)
{
    Clear();
    m_shownSource = code;
    m_listMode = 3;
    std::vector<CKeptHeadline::Ref> rows;
    m_hub.Doc().GetSourceHeadlines(code, rows);
    InsertByDate(std::move(rows), kImageHeadline);
}

// Returns at once; the list keeps its rows, since OnUpdate drops hints of its own.
void CZuvuListView::SendOpenBookmark(const std::string& key)
{
    // The story view asks for a bookmarked story itself.
    CCommunicationObject hint;
    hint.IsBookmark = 1;
    hint.ItemKey = key;
    Send(hint);
}

// Neither clears the list nor sets the mode, so callers clear it first. Bookmarks and folders are
// added apart, and the sort at the end brings them into one order.
void CZuvuListView::ShowBookmarkRoot()
{
    m_showingBookmarks = true;
    m_listName = "Bookmarks";
    m_shownGroup.clear();
    m_shownSource.clear();
    std::vector<tagHeadlineItem> items;
    m_hub.Doc().GetBookmarkItems("Bookmark", items);
    for (const tagHeadlineItem& item : items) {
        InsertHeadline(GetItemCount(), item, kImageHeadline);
    }
    std::vector<std::string> folders;
    m_hub.Doc().GetBookmarkFolders(folders);
    for (const std::string& folder : folders) {
        InsertNamedRow(folder, kImageFolder);
    }
    SortByItemData();
}

// Complete in itself, unlike ShowBookmarkRoot: it clears the list and sets the mode. OnUpdate
// passes m_shownGroup as the folder, so that member must not be cleared here before the bookmarks
// are fetched.
void CZuvuListView::ShowFolder(const std::string& folder)
{
    Clear();
    m_showingBookmarks = true;
    m_listName = "Bookmarks";
    m_shownGroup = folder;
    m_shownSource.clear();
    m_shownFilter.clear();
    m_listMode = 2;
    std::vector<tagHeadlineItem> items;
    m_hub.Doc().GetBookmarkItems(folder, items);
    for (const tagHeadlineItem& item : items) {
        InsertHeadline(GetItemCount(), item, kImageHeadline);
    }
    SortByItemData();
}

// Takes the rows out, sorts the pointers by their number, lowest first, and puts them back. In
// between the rows belong to nobody, so a return before the last loop would lose them. Equal
// numbers keep their order.
void CZuvuListView::SortByItemData()
{
    std::vector<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0) {
        rows.push_back(takeTopLevelItem(0));
    }
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->data(0, Qt::UserRole + 1).toLongLong() < b->data(0, Qt::UserRole + 1).toLongLong();
    });
    for (QTreeWidgetItem* row : rows) {
        addTopLevelItem(row);
    }
}

// Gives an empty text for a row outside the list, -1 included, as well as for a row without a key.
// Callers can thus pass the result of Selected unchecked.
std::string CZuvuListView::RowKey(int row) const
{
    QTreeWidgetItem* item = row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
    return item == nullptr ? std::string() : item->data(0, kKeyRole).toString().toStdString();
}

// The list allows a single selection, so the first row is the selected one; -1 means none.
int CZuvuListView::Selected() const
{
    const std::vector<int> rows = GetSelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::string CZuvuListView::SelectedKey() const
{
    return RowKey(Selected());
}

// In the bookmark list a row without a key is a folder.
bool CZuvuListView::IsBookmarkFolderSelected() const
{
    const int row = Selected();
    return m_listName == "Bookmarks" && row >= 0 && RowKey(row).empty();
}

// Brings the list in line with what happened elsewhere. A hint can have several fields set, so the
// order of the tests decides: search results, changed filters, bookmarks and new headlines are
// dealt with first, and what is left is a selection in the tree.
void CZuvuListView::OnUpdate(const void* sender, const CCommunicationObject& hint)
{
    if (sender == this) {
        return;
    }
    CZuvuDoc& doc = m_hub.Doc();
    const std::string& allZuvu = Globals().AllZuvuName;
    if (hint.ConfigLoaded != 0) {
        return;
    }
    // The results replace whatever was shown, newest first. The other shown members are emptied so
    // that later hints do not take the list for a source, filter or folder.
    if (hint.SearchDone != 0) {
        m_showingSearch = true;
        Clear();
        m_listName = "Search";
        m_shownGroup.clear();
        m_shownSource.clear();
        m_shownFilter.clear();
        m_listMode = 4;
        std::vector<CKeptHeadline::Ref> results;
        if (doc.GetSearchResults(results) > 0) {
            InsertHeadlines(std::move(results), kImageHeadline, true);
        }
        return;
    }
    // A selection ends the search and drops its results. New headlines do not, so a search list
    // can go on growing.
    if (m_showingSearch && hint.NewHeadline == 0 &&
        (hint.IsMinorTypeSelection() || hint.IsMajorTypeSelection() || !hint.Selection.empty())) {
        m_showingSearch = false;
        doc.ClearSearch();
    }
    m_showingAllZuvu = false;
    if (hint.FiltersChanged != 0) {
        // Only the list of filter names is built again; a list of the headlines one filter caught
        // stays as it is.
        if (m_listName == "Filters" && m_shownFilter.empty() && m_shownSource.empty() && m_shownGroup.empty()) {
            Clear();
            m_listMode = 2;
            InsertFilterRows();
        }
        return;
    }
    if (hint.BookmarkAdded != 0 && m_listName == "Bookmarks") {
        // An empty group means the top level of the bookmarks, otherwise it is the name of the
        // open folder.
        if (m_shownGroup.empty()) {
            Clear();
            ShowBookmarkRoot();
        } else {
            ShowFolder(m_shownGroup);
        }
        return;
    }
    if (hint.RemoveItem != 0 && m_showingBookmarks) {
        // The rows of that bookmark go (the row carries its key).
        for (int row = GetItemCount() - 1; row >= 0 && !hint.ItemKey.empty(); --row) {
            // The loop runs from the last row up, so a deletion does not shift the rows still to
            // be looked at.
            if (RowKey(row) == hint.ItemKey) {
                DeleteItem(row);
            }
        }
        return;
    }
    if (hint.NewHeadline == 0 && !hint.ItemKey.empty()) {
        // A story stored or a bookmark opened: what is shown stays as it is.
        return;
    }
    if (hint.NewHeadline != 0) {
        m_showingBookmarks = false;
        const CKeptHeadline::Ref row = doc.FindHeadline(hint.ItemKey);
        // A key the document does not find adds no row.
        if (!row) {
            return;
        }
        if (!hint.FilterName.empty()) {
            // A filter caught a headline its own hint has already listed
            // wherever it belongs: only that filter's list takes it now.
            if (m_listName == "Filters" && hint.FilterName == m_shownFilter) {
                InsertHeadline(0, row, kImageCaught);
            }
            return;
        }
        // A headline asked for after an outage takes its place by time; a
        // new one comes on top.
        const int position = hint.ByTime != 0 ? PositionByTime(*row) : 0;
        // A source's own list takes the headline when the sources match, whatever else is set.
        if (m_shownSource == row->Source()) {
            InsertHeadline(position, row, kImageHeadline);
        } else if (m_shownFilter.empty() && m_shownSource.empty() && m_shownGroup.empty() && m_listName != "Search" &&
                   m_listName != "Bookmarks" && m_listName != "Filters") {
            InsertHeadline(position, row, kImageHeadline);
            m_showingAllZuvu = true;
        } else if (m_showingSearch && m_listName == "Search") {
            // Splits the search text at the colons: "IBM:MSFT" gives "IBM" and "MSFT", while
            // ":IBM:" also gives an empty piece at each end, which the test below skips.
            std::vector<std::string> tokens;
            std::string text = doc.GetSearchText();
            size_t start = 0;
            while (start <= text.size()) {
                const size_t colon = text.find(':', start);
                tokens.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
                if (colon == std::string::npos) {
                    break;
                }
                start = colon + 1;
            }
            for (const std::string& token : tokens) {
                // The colons make the match a whole symbol: ":IBM:" is not found in ":IBMX:". The
                // break keeps a headline with two of the symbols from being listed twice.
                if (!token.empty() && row->Symbols().find(":" + token + ":") != std::string::npos) {
                    InsertHeadline(0, row, kImageHeadline);
                    break;
                }
            }
        }
        return;
    }
    // A selection.
    Clear();
    // With a filter name the headlines it caught are shown, newest first; without one, the names
    // of the filters.
    if (hint.Selection == "Filters/Alerts") {
        m_showingBookmarks = false;
        m_listName = "Filters";
        m_shownGroup.clear();
        m_shownSource.clear();
        if (!hint.FilterName.empty()) {
            m_listMode = 3;
            m_shownFilter = hint.FilterName;
            std::vector<tagHeadlineItem> caught;
            doc.GetFilterHeadlines(hint.FilterName, caught);
            InsertHeadlines(caught, kImageCaught, true);
        } else {
            m_listMode = 2;
            m_shownFilter.clear();
            InsertFilterRows();
        }
        return;
    }
    // The minor type is the code of the source, the major type its group. ShowSource sets the mode
    // and the source.
    if (hint.IsMinorTypeSelection()) {
        m_showingBookmarks = false;
        m_listName = hint.Selection;
        m_shownGroup = hint.MajorType;
        m_shownFilter.clear();
        ShowSource(hint.MinorType);
        return;
    }
    if (hint.IsMajorTypeSelection()) {
        m_listMode = 2;
        // The tree names a bookmark folder as a major type with the bookmark mark set, so this
        // test must come before the sources.
        if (hint.IsBookmark != 0) {
            ShowFolder(hint.MajorType);
            return;
        }
        m_showingBookmarks = false;
        m_listName = hint.Selection;
        m_shownGroup = hint.MajorType;
        m_shownSource.clear();
        m_shownFilter.clear();
        InsertSourceRows(m_listName, m_shownGroup);
        SortByItemData();
        return;
    }
    if (!hint.Selection.empty()) {
        m_listMode = 1;
        m_shownFilter.clear();
        if (hint.Selection == allZuvu) {
            m_showingSearch = false;
            doc.ClearSearch();
        }
        // Leaves before the members are emptied below, since ShowBookmarkRoot sets the group and
        // source itself.
        if (hint.Selection == "Bookmarks") {
            ShowBookmarkRoot();
            return;
        }
        m_shownGroup.clear();
        m_shownSource.clear();
        if (hint.Selection == allZuvu) {
            m_showingAllZuvu = true;
            m_showingBookmarks = false;
            m_listName = allZuvu;
            // Replaces the 1 set above: these rows are headlines, which Open must not take for
            // names of a category.
            m_listMode = 4;
            std::vector<CKeptHeadline::Ref> all;
            doc.GetAllHeadlines(all);
            InsertHeadlines(std::move(all), kImageHeadline, false);
            return;
        }
        // Any other selection is a category: its major types are listed by name, and mode 1 lets
        // Open go down from them.
        m_showingBookmarks = false;
        m_listName = hint.Selection;
        std::vector<tagMajorItem> majors;
        doc.Sources().GetMajorItems(m_listName, majors);
        for (const tagMajorItem& major : majors) {
            InsertNamedRow(major.Name, std::atoi(major.IconId.c_str()) - 1);
        }
    }
    SortByItemData();
}

// What opening a row means depends on m_listMode. In mode 1 the rows are a category's major types
// or the top of the bookmarks; in mode 2 sources, filters or the bookmarks of a folder; in modes 3
// and 4 headlines. Opening goes one level down until a story is reached.
void CZuvuListView::Open()
{
    const int row = Selected();
    if (row < 0) {
        return;
    }
    CZuvuDoc& doc = m_hub.Doc();
    // Title and key are copied first, because the branches below clear the list and the row goes
    // with it.
    const std::string title = GetItemText(row, 0);
    const std::string key = RowKey(row);
    if (m_listMode == 1) {
        if (m_listName == "Bookmarks") {
            if (!key.empty()) {
                SendOpenBookmark(key);
            } else {
                ShowFolder(title);
            }
            return;
        }
        m_shownGroup = title;
        m_shownSource.clear();
        m_shownFilter.clear();
        tagMajorItem major;
        // A major type with minor types opens into their list. One without is a source itself, and
        // its Type is the code ShowSource needs.
        if (doc.Sources().HasMinorTypes(m_listName, title)) {
            Clear();
            InsertSourceRows(m_listName, title);
            m_listMode = 2;
        } else if (doc.Sources().GetMajorItem(m_listName, title, major)) {
            ShowSource(major.Type);
        }
        return;
    }
    if (m_listMode == 2) {
        if (m_listName == "Bookmarks") {
            if (!key.empty()) {
                SendOpenBookmark(key);
            }
            return;
        }
        m_shownSource = title;
        tagFilterItem filter;
        // A row at this level may name a filter or a source; the document's lookups tell which.
        if (doc.GetFilter(title, filter) != 0) {
            m_shownFilter = title;
            Clear();
            std::vector<tagHeadlineItem> caught;
            doc.GetFilterHeadlines(title, caught);
            for (const tagHeadlineItem& item : caught) {
                InsertHeadline(GetItemCount(), item, kImageCaught);
            }
            SortByItemData();
            m_listMode = 3;
        }
        tagMinorItem minor;
        if (doc.Sources().GetMinorItem(m_listName, m_shownGroup, title, minor)) {
            ShowSource(minor.Type);
        }
        return;
    }
    if (key.empty()) {
        if (!m_showingAllZuvu && m_listMode == 3) {
            ShowFolder(title); // a bookmark folder row
        }
        return;
    }
    // A bookmarked story goes by a hint to the story view, which can offer to remove a bookmark
    // whose story is gone. Other stories are asked for directly.
    if (m_listName == "Bookmarks") {
        SendOpenBookmark(key);
        return;
    }
    doc.OpenStory(key);
}

// Does nothing for a row without a key, such as a folder or filter, or when the dialog is
// cancelled. The folder chosen in the dialog goes to the document with the key.
void CZuvuListView::BookmarkSelected()
{
    const std::string key = SelectedKey();
    if (key.empty()) {
        return;
    }
    CSelectFolderDialog dialog(m_hub.DialogParent());
    if (dialog.DoModal() != CDialog::kIdOk) {
        return;
    }
    if (m_hub.Doc().SaveBookmark(key, dialog.Folder) != 0) {
        // Kept when the settings cannot be written now (a full disk): said
        // as it is, and saved when they can be.
        // The store's own news of the kept save goes into the same box.
        std::string text = RegistrySavesKept()
                               ? "Bookmark was Created. It will be saved as soon as the settings can be written."
                               : "Bookmark was Created Successfully";
        if (const std::string news = TakeSettingsFaultNews(static_cast<int>(RegistryFault::SavesKept)); !news.empty()) {
            text += "\n\n" + news;
        }
        m_hub.Box(text, mb::kIconInformation);
    } else {
        m_hub.Box("Error Occured While Saving the Bookmark.", mb::kIconError);
    }
}

// As for bookmarks, a row without a key is passed over before the dialog opens.
void CZuvuListView::EmailSelected()
{
    const std::string key = SelectedKey();
    if (key.empty()) {
        return;
    }
    CEmailDialog dialog(m_hub.DialogParent());
    if (dialog.DoModal() == CDialog::kIdOk) {
        m_hub.Doc().EmailStory(key, dialog.Address);
    }
}

// Works only on a bookmark row, never on a folder. The document goes first: the row is deleted and
// the other views told only when it reports success.
void CZuvuListView::RemoveSelectedBookmark()
{
    const int row = Selected();
    const std::string key = RowKey(row);
    if (m_listName != "Bookmarks" || row < 0 || key.empty()) {
        return;
    }
    if (m_hub.Doc().RemoveBookmark(key) != 0) {
        // Taken out here because OnUpdate ignores the hint sent below.
        DeleteItem(row);
        CCommunicationObject hint;
        hint.RemoveItem = 1;
        hint.ItemKey = key;
        Send(hint);
        m_hub.Box("Bookmark was removed Successfully", mb::kIconInformation);
    } else {
        m_hub.Box("Error occured while Removing the Bookmark", mb::kIconError);
    }
}

// Gives the last column the rest of the width: 600 less 350 and 130 leaves 120. When the rest is
// below kMinSymbolsWidth that minimum is used, and the columns become wider than the view.
void CZuvuListView::FitSymbolsColumn()
{
    // A resize can come before OnInitialUpdate has made the columns.
    if (GetColumnCount() < 3) {
        return;
    }
    const int width = viewport()->width() - GetColumnWidth(0) - GetColumnWidth(1);
    // The width set here is not reported to listeners of the header. The earlier state is put
    // back, not simply switched off, in case signals were already blocked.
    const bool blocked = header()->blockSignals(true);
    SetColumnWidth(2, std::max(width, kMinSymbolsWidth));
    header()->blockSignals(blocked);
}

// The icon view and the sign are in no layout, so they are fitted by hand when the list changes
// size.
void CZuvuListView::resizeEvent(QResizeEvent* event)
{
    CListCtrl::resizeEvent(event);
    m_iconView->setGeometry(rect());
    PlaceHeldSign();
    FitSymbolsColumn();
}

// A right click first selects the row below it, so that the menu acts on that row, and does not
// reach the base class. Another button marks this pane as the active one and then selects as
// usual.
void CZuvuListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_hub.SetContextTarget(ContextTarget::kList);
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        if (item != nullptr) {
            setCurrentItem(item);
        }
        m_hub.ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    // A press proves that the pointer is in the list, even if no enter event came before it.
    m_pointerInList = true;
    m_hub.PostTab(1);
    CListCtrl::mousePressEvent(event);
}

// From here on InsertHeadline keeps the rows still when new ones arrive at the top, until
// leaveEvent.
void CZuvuListView::enterEvent(QEnterEvent* event)
{
    m_pointerInList = true;
    CListCtrl::enterEvent(event);
}

void CZuvuListView::leaveEvent(QEvent* event)
{
    // Headlines that arrive from now on go straight to the top.
    m_pointerInList = false;
    // Held at the top while the user pointed into it: back to the top,
    // where the rows that arrived meanwhile are, unless the user scrolled.
    ReleaseHeld();
    CListCtrl::leaveEvent(event);
}

// Shared by the report and the icon view. True means the key is used up; false lets the view
// handle it in its own way.
bool CZuvuListView::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
        m_hub.PostTab(0);
        return true;
    case Qt::Key_Menu:
        // The menu key names no pane as the target, unlike a right click, and returns false so
        // that the key's usual handling goes on.
        m_hub.SetContextTarget(ContextTarget::kNobody);
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Open();
        return true;
    case Qt::Key_Delete:
        // A bookmark goes as the menu's "Remove This Bookmarked Story" takes it.
        if (m_listName == "Bookmarks" && !GetSelectedRows().empty()) {
            // On a folder this does nothing, since a folder has no key, but the Delete key still
            // counts as used.
            RemoveSelectedBookmark();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CZuvuListView::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key())) {
        CListCtrl::keyPressEvent(event);
    }
}

// The icon styles' view answers the user as the report does.
bool CZuvuListView::eventFilter(QObject* watched, QEvent* event)
{
    // False from HandleKey lets the icon view have the key, so the arrows still move its
    // selection.
    if (watched == m_iconView && event->type() == QEvent::KeyPress) {
        return HandleKey(static_cast<QKeyEvent*>(event)->key());
    }
    if (watched == m_iconView->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                m_hub.SetContextTarget(ContextTarget::kList);
                const QModelIndex index = m_iconView->indexAt(mouse->position().toPoint());
                if (index.isValid()) {
                    // The selection is shared with the report, so the menu's commands find this
                    // row through Selected.
                    m_iconView->setCurrentIndex(index);
                }
                m_hub.ShowContextMenu(mouse->globalPosition().toPoint());
                return true;
            }
            // Not used up: the event goes on to the icon view, which selects the item itself.
            m_hub.PostTab(1);
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click on empty space opens nothing. The event ends here in either case, so
            // the icon view does not act on it as well.
            const QModelIndex index = m_iconView->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (index.isValid()) {
                m_iconView->setCurrentIndex(index);
                Open();
            }
            return true;
        }
    }
    return CListCtrl::eventFilter(watched, event);
}

// Qt asks this first when Tab is pressed; only after a false does the key reach keyPressEvent.
bool CZuvuListView::focusNextPrevChild(bool)
{
    return false; // Tab switches panes (keyPressEvent)
}

} // namespace tw::zuvu
