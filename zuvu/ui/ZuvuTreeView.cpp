// The category tree at the left of the news window: categories, their
// sources, the filters, the bookmark folders and the search.
#include "zuvu/ui/ZuvuViews.h"

#include "client_framework/SettingsStore.h"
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
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace tw::zuvu {

// ==================================================================== tree

CZuvuTreeView::CZuvuTreeView(CZuvuHub& hub, QWidget* parent) : CTreeCtrl(parent), m_hub(hub)
{
    setObjectName("zuvuTree");
    // Without tracking Qt reports mouse moves only while a button is held, and mouseMoveEvent
    // could not follow the bare pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // A press on a node's expand button still brings the tree pane forward, but it neither selects
    // nor opens the node. SelectItem does not run the action, so both calls are made here.
    SetLeftPressHandler([this](HTREEITEM item, bool onButton) {
        m_hub.PostTab(2);
        if (!onButton && item != nullptr) {
            SelectItem(item);
            SelectionAction(item, true);
        }
    });
    SetRightPressHandler([this](HTREEITEM item) {
        if (item != nullptr) {
            // The target is set before the menu opens, because the menu is chosen by the pane last
            // pressed.
            m_hub.SetContextTarget(ContextTarget::kTree);
            m_hub.ShowContextMenu(QCursor::pos());
        }
    });
    SetDoubleClickHandler([this](HTREEITEM item) { SelectionAction(item, false); });
    SetKeyHandler([this](int key) {
        if (key == Qt::Key_Tab) {
            m_hub.PostTab(0);
        }
    });
}

// Following the pointer moves just the tree's own selection; m_selected and the stored folder stay
// with the node last acted on. IsFilterNode, IsBookmarkFolder, CanRemoveBookmark and CanBookmark
// read the tree's selection, so they judge the node last pointed at, not the one last opened.
void CZuvuTreeView::mouseMoveEvent(QMouseEvent* event)
{
    HTREEITEM item = HitTest(event->position().toPoint());
    if (item != nullptr && item != currentItem()) {
        SelectItem(item);
    }
    CTreeCtrl::mouseMoveEvent(event);
}

void CZuvuTreeView::Send(const CCommunicationObject& hint)
{
    m_hub.SendHint(this, hint);
}

HTREEITEM CZuvuTreeView::RootOf(HTREEITEM item) const
{
    while (item != nullptr && item->parent() != nullptr) {
        item = item->parent();
    }
    return item;
}

// A category is recognised by exclusion: it is a top-level node that is none of the three fixed
// roots. A null item is not a category.
bool CZuvuTreeView::IsCategoryRoot(HTREEITEM item) const
{
    return item != nullptr && item->parent() == nullptr && item != m_filters && item != m_bookmarks && item != m_search;
}

void CZuvuTreeView::OnUpdate(const void* sender, const CCommunicationObject& hint)
{
    if (sender == this) {
        return;
    }
    // The hint AnnounceFirst sends cannot set this off, since the tree's own hints have already
    // been turned away above. The flag is set before the timer fires, so a second such hint
    // arriving in between does not queue another reopening.
    if (hint.ConfigLoaded == 0 && hint.Selection == kAllZuvuCategory && !m_folderReopened) {
        // The first load is in and the list shows it all: the folder of
        // the last run comes back, after every view has taken this hint.
        m_folderReopened = true;
        QTimer::singleShot(0, this, [this] { ReopenStoredFolder(); });
    }
    if (hint.ConfigLoaded != 0) {
        if (!m_built) {
            Build(hint);
        } else if (!SameCategories()) {
            // The sources changed: the tree is made anew.
            Build(hint);
        } else if (!hint.Selection.empty()) {
            // A repeated configuration that names a selection puts the tree back on its first root
            // and passes that selection on. With an empty selection no branch runs and the tree is
            // left untouched.
            AnnounceFirst(hint);
        }
        // The same configuration again (a new connection after an outage):
        // the node and the list the user had stay as they are.
        return;
    }
    // Every removal hint is acted on (a bookmark node of that key goes).
    if (hint.RemoveItem != 0 && !hint.ItemKey.empty() && m_bookmarks != nullptr) {
        m_removedKey = hint.ItemKey;
        // The walk keeps its own stack and covers all levels below the bookmark root, so several
        // nodes with the same key all go. A deleted child is not pushed, so its subtree is never
        // visited afterwards.
        std::vector<HTREEITEM> pending{m_bookmarks};
        while (!pending.empty()) {
            HTREEITEM node = pending.back();
            pending.pop_back();
            // Counting down keeps the indexes still to come valid: deleting child 1 of 0..2 shifts
            // child 2, which has been looked at already.
            for (int i = node->childCount() - 1; i >= 0; --i) {
                HTREEITEM child = node->child(i);
                if (child->data(0, kKeyRole).toString().toStdString() == m_removedKey) {
                    DeleteItem(child);
                } else {
                    pending.push_back(child);
                }
            }
        }
    }
}

// The root texts are compared with the document's names in order, so a mere change of order counts
// as different. The sources below the categories take no part in the comparison.
bool CZuvuTreeView::SameCategories() const
{
    std::vector<std::string> categories;
    m_hub.Doc().Sources().GetCategoryNames(categories);
    std::vector<std::string> shown;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        HTREEITEM root = topLevelItem(i);
        if (IsCategoryRoot(root)) {
            shown.push_back(GetItemText(root));
        }
    }
    return shown == categories;
}

void CZuvuTreeView::Build(const CCommunicationObject& trigger)
{
    m_built = true;
    // Every node pointer held from before is invalid after this. The three fixed roots are
    // assigned again below, and m_selected in AnnounceFirst.
    DeleteAllItems();
    CZuvuDoc& doc = m_hub.Doc();
    std::vector<std::string> categories;
    doc.Sources().GetCategoryNames(categories);
    for (const std::string& category : categories) {
        HTREEITEM root = InsertItem(category, kImageCategory, kImageCategory);
        std::vector<tagMajorItem> majors;
        doc.Sources().GetMajorItems(category, majors);
        for (size_t i = 0; i < majors.size(); ++i) {
            HTREEITEM major = InsertItem(majors[i].Name, kImageFolder, kImageOpenFolder, root);
            // The item data of a major node is its index in the category's list, so the first one
            // carries 0.
            SetItemData(major, static_cast<intptr_t>(i));
            std::vector<tagMinorItem> minors;
            doc.Sources().GetMinorItems(category, majors[i].Name, minors);
            SetHasChildren(major, !minors.empty());
            for (const tagMinorItem& minor : minors) {
                InsertItem(minor.Name, kImageFolder, kImageOpenFolder, major);
            }
        }
    }
    m_filters = InsertItem("Filters/Alerts", kImageFilter, kImageFilter);
    InsertFilters();
    m_bookmarks = InsertItem("Bookmarks", kImageBookmarks, kImageBookmarks);
    // A result of 0 leaves the bookmark root without folders; the root itself is inserted either
    // way, since the other methods compare nodes with it.
    if (doc.LoadBookmarks() != 0) {
        InsertFolders();
    }
    m_search = InsertItem("Search", kImageSearch, kImageSearch);
    AnnounceFirst(trigger);
}

// Selects and expands the first root without going through SelectionAction. No headlines are
// requested, and "SelectedFolder" is not overwritten before ReopenStoredFolder has read it.
void CZuvuTreeView::AnnounceFirst(const CCommunicationObject& trigger)
{
    HTREEITEM first = GetRootItem();
    if (first == nullptr) {
        return;
    }
    SelectItem(first);
    Expand(first);
    m_selected = first;
    m_selectedText = GetItemText(first);
    CCommunicationObject hint;
    // The views get the selection the trigger named, not the text of the node selected here.
    // Nothing else of the trigger is passed on.
    hint.Selection = trigger.Selection;
    Send(hint);
}

std::string CZuvuTreeView::PathOf(HTREEITEM item) const
{
    std::string path;
    for (; item != nullptr; item = item->parent()) {
        // Each parent is put in front of what is there: "C", then "B\C", then "A\B\C".
        path = path.empty() ? GetItemText(item) : GetItemText(item) + "\\" + path;
    }
    return path;
}

// Goes down one level for each name and takes the first sibling whose text matches exactly. One
// missing name gives null, so a folder that has since gone is simply not reopened.
HTREEITEM CZuvuTreeView::FindPath(const std::string& path) const
{
    HTREEITEM found = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        // The last name has no separator after it, so its end is clamped to the path's length. For
        // "A\BC" the names span 0 to 1 and 2 to 4; start then becomes 5, beyond the length of 4,
        // and the loop ends.
        const size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = path.substr(start, end - start);
        HTREEITEM next = nullptr;
        const int count = found == nullptr ? topLevelItemCount() : found->childCount();
        for (int i = 0; i < count && next == nullptr; ++i) {
            HTREEITEM child = found == nullptr ? topLevelItem(i) : found->child(i);
            if (GetItemText(child) == name) {
                next = child;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        found = next;
        start = end + 1;
    }
    return found;
}

void CZuvuTreeView::ReopenStoredFolder()
{
    const std::string path = SettingsStore::Instance().GetString("SelectedFolder");
    HTREEITEM item = path.empty() ? nullptr : FindPath(path);
    // The search asks its dialog: it is never opened by itself.
    if (item == nullptr || item == m_search || item == m_selected) {
        return;
    }
    for (HTREEITEM up = item->parent(); up != nullptr; up = up->parent()) {
        Expand(up);
    }
    SelectItem(item);
    // Opened as a click, so that a minor source is announced even while it has no headlines.
    SelectionAction(item, true);
}

void CZuvuTreeView::InsertFilters()
{
    std::vector<tagFilterItem> filters;
    m_hub.Doc().GetFilterList(filters);
    for (const tagFilterItem& filter : filters) {
        InsertItem(filter.Name, kImageFilter, kImageFilter, m_filters);
    }
}

void CZuvuTreeView::InsertFolders()
{
    std::vector<std::string> folders;
    m_hub.Doc().GetBookmarkFolders(folders);
    for (const std::string& folder : folders) {
        InsertItem(folder, kImageFolder, kImageOpenFolder, m_bookmarks);
    }
}

void CZuvuTreeView::RefreshFilters()
{
    if (m_filters == nullptr) {
        return;
    }
    // The children go but the root stays, so m_filters remains valid for the nodes inserted next.
    DeleteChildren(m_filters);
    InsertFilters();
    CCommunicationObject hint;
    hint.Selection = "Filters";
    hint.FiltersChanged = 1;
    Send(hint);
}

// A blank hint goes out before the dialog and a second one only when the dialog returns 1. Unlike
// the search node in SelectionAction, this shows no message when the result is 0 and leaves
// m_selected alone.
void CZuvuTreeView::StartSearch()
{
    Send(CCommunicationObject());
    if (m_hub.Doc().RunSearchDialog() == 1) {
        Send(CCommunicationObject());
    }
}

// First sees that the document has headlines, then remembers the node, then sends the hints that
// fit its place in the tree. The search and bookmark roots are tested before the general depth 1
// case, because they are top-level nodes too and would otherwise be announced by their text.
void CZuvuTreeView::SelectionAction(HTREEITEM item, bool click)
{
    if (item == nullptr) {
        return;
    }
    CZuvuDoc& doc = m_hub.Doc();
    HTREEITEM root = RootOf(item);
    if (item->parent() != nullptr || IsCategoryRoot(item)) {
        std::vector<CKeptHeadline::Ref> all; // only counted: no texts copied
        // Headlines are requested just when the document holds none, and not for the three fixed
        // roots. A failed request is reported, but the action still goes on with what there is.
        if (doc.GetAllHeadlines(all) == 0) {
            if (item->parent() != nullptr) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
            const bool requested = doc.RequestHeadlines();
            if (item->parent() != nullptr) {
                // Qt stacks override cursors, so this must run under the same condition as the
                // call that set the wait cursor.
                QApplication::restoreOverrideCursor();
            }
            if (!requested) {
                m_hub.Box("Failed to get Headlines", mb::kIconError);
            }
        }
    }
    m_selected = item;
    // Opening the search leaves the previously stored folder in place for the next run.
    if (item != m_search) {
        SettingsStore::Instance().SetString("SelectedFolder", PathOf(item));
    }
    const int depth = Depth(item);
    if (item == m_search) {
        if (doc.RunSearchDialog() == 0) {
            m_hub.Box("Unable to Find any Zuvu Items.", mb::kIconInformation);
            return;
        }
        CCommunicationObject hint;
        hint.SearchDone = click ? 1 : 0;
        Send(hint);
    } else if (item == m_bookmarks) {
        // The folders are read afresh at each opening, so the old nodes must go first or they
        // would appear twice.
        DeleteChildren(m_bookmarks);
        if (doc.LoadBookmarks() != 0) {
            InsertFolders();
        }
        CCommunicationObject hint;
        hint.Selection = "Bookmarks";
        Send(hint);
    } else if (depth == 1) { // a category or "Filters/Alerts"
        m_selectedText = GetItemText(item);
        CCommunicationObject hint;
        hint.Selection = m_selectedText;
        Send(hint);
    } else if (root == m_filters) {
        DeleteChildren(item);
        CCommunicationObject hint;
        hint.Selection = "Filters/Alerts";
        hint.FilterName = GetItemText(item);
        // A filter named "Oil" gives the selected text "Filters,Oil", while the hint carries the
        // name by itself in FilterName.
        m_selectedText = "Filters," + hint.FilterName;
        Send(hint);
    } else if (root == m_bookmarks && depth == 2) {
        CCommunicationObject hint;
        hint.IsBookmark = 1;
        hint.Selection = "Bookmarks";
        hint.MajorType = GetItemText(item);
        m_selectedText = hint.MajorType;
        Send(hint);
    } else if (root != m_search && root != m_bookmarks && depth == 2) {
        const std::string category = GetItemText(root);
        tagMajorItem major;
        if (doc.Sources().GetMajorItem(category, GetItemText(item), major)) {
            CCommunicationObject hint;
            hint.Selection = category;
            hint.MajorType = major.Name;
            // The major type is announced first in every case. When it has no minor types and its
            // source has headlines, the same hint goes out again with the source code as
            // MinorType, and only then does m_selectedText change.
            Send(hint);
            std::vector<CKeptHeadline::Ref> rows;
            if (!doc.Sources().HasMinorTypes(category, major.Name) && doc.GetSourceHeadlines(major.Type, rows) > 0) {
                hint.MinorType = major.Type;
                m_selectedText = major.Type;
                Send(hint);
                DeleteChildren(item);
            }
        }
    } else if (root != m_search && root != m_bookmarks && depth == 3) {
        const std::string category = GetItemText(root);
        const std::string majorName = GetItemText(item->parent());
        tagMinorItem minor;
        if (doc.Sources().GetMinorItem(category, majorName, GetItemText(item), minor)) {
            std::vector<CKeptHeadline::Ref> rows;
            const bool any = doc.GetSourceHeadlines(minor.Type, rows) > 0;
            // A double click on a source without headlines does nothing, while a single click
            // still announces it.
            if (any || click) {
                CCommunicationObject hint;
                hint.Selection = category;
                hint.MajorType = majorName;
                hint.MinorType = minor.Type;
                m_selectedText = minor.Type;
                Send(hint);
                if (any) {
                    DeleteChildren(item);
                }
            }
        }
    }
}

// This test also writes shared state: the filter root clears SelectedFilterName and a filter
// directly below it sets the name. For other nodes the global keeps its earlier value.
bool CZuvuTreeView::IsFilterNode()
{
    HTREEITEM item = GetSelectedItem();
    if (item == nullptr || m_filters == nullptr) {
        return false;
    }
    if (item == m_filters) {
        Globals().SelectedFilterName.clear();
        return true;
    }
    if (item->parent() == m_filters) {
        Globals().SelectedFilterName = GetItemText(item);
        return true;
    }
    return false;
}

// Below the bookmark root, item data of 0 marks a folder and any other value an entry.
// CanRemoveBookmark asks for the opposite, so the two are never true for the same node.
bool CZuvuTreeView::IsBookmarkFolder() const
{
    HTREEITEM item = GetSelectedItem();
    return item != nullptr && m_bookmarks != nullptr && item->parent() == m_bookmarks && GetItemData(item) == 0;
}

bool CZuvuTreeView::CanRemoveBookmark() const
{
    HTREEITEM item = GetSelectedItem();
    return item != nullptr && GetItemData(item) != 0 && RootOf(item) == m_bookmarks &&
           (Depth(item) == 2 || Depth(item) == 3);
}

bool CZuvuTreeView::CanBookmark() const
{
    HTREEITEM item = GetSelectedItem();
    if (item == nullptr) {
        return false;
    }
    const int depth = Depth(item);
    HTREEITEM root = RootOf(item);
    // Three places qualify: directly below the search root, at depth 3 outside the bookmarks when
    // the node has item data, and anywhere from depth 4 down.
    return (root == m_search && depth == 2) || (root != m_bookmarks && depth == 3 && GetItemData(item) != 0) ||
           depth >= 4;
}

void CZuvuTreeView::RemoveBookmarkFolder()
{
    if (!IsBookmarkFolder()) {
        return;
    }
    HTREEITEM item = GetSelectedItem();
    std::string name = GetItemText(item);
    // Trims spaces at both ends: " Tech  " becomes "Tech  " and then "Tech". A name of spaces
    // alone ends up empty, as the first erase removes it all and npos + 1 wraps to 0 in the
    // second.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    // The document removes the folder first, so the node stays in the tree when that fails.
    if (m_hub.Doc().RemoveBookmarkFolder(name) != 0) {
        DeleteItem(item);
        m_hub.Box("Bookmark was removed Successfully", mb::kIconInformation);
    } else {
        m_hub.Box("Error occured while Removing the Bookmark", mb::kIconError);
    }
}

} // namespace tw::zuvu
