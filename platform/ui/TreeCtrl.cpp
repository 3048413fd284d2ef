/*
 * Adapts QTreeWidget to a handle-based tree in which a handle is simply the item pointer. Each
 * node carries its caller's number and two image indexes in private data roles, and UpdateIcon
 * picks between the images whenever the current item changes. Selection here means Qt's current
 * item, so SelectItem, the mouse and the keyboard all go through the same signal. The event
 * overrides call the installed handlers first and then either pass the event to Qt or end it
 * there.
 */
#include "platform/ui/TreeCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tw {

namespace {

// The three roles must stay distinct and above Qt::UserRole, or they would overwrite one another
// or Qt's own item data.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kTreeImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;

} // namespace

CTreeCtrl::CTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click belongs to the handler, so Qt must not also toggle the node.
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(16, 16));
    // The selected image follows the selection.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // currentItem() is already the new node when this signal arrives, so the old one gets its
        // normal image back. Either pointer may be null, which UpdateIcon ignores.
        UpdateIcon(before);
        UpdateIcon(now);
    });
}

CTreeCtrl::~CTreeCtrl() = default;

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent, Where where)
{
    auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(text)));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(0));
    item->setData(0, kTreeImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    if (parent == TVI_ROOT) {
        if (where == Where::kFirst) {
            insertTopLevelItem(0, item);
        } else {
            addTopLevelItem(item);
        }
    } else if (where == Where::kFirst) {
        parent->insertChild(0, item);
    } else {
        parent->addChild(item);
    }
    // Needs the stored image indexes, and an image list set beforehand; without a list the node
    // gets no icon here.
    UpdateIcon(item);
    return item;
}

bool CTreeCtrl::DeleteItem(HTREEITEM item)
{
    if (item == nullptr) {
        return false;
    }
    // The node's whole subtree goes with it, so handles to its descendants become invalid too.
    delete item; // Qt removes it from its parent
    return true;
}

void CTreeCtrl::DeleteChildren(HTREEITEM item)
{
    if (item != nullptr) {
        // takeChildren detaches the children before they are deleted; the node itself stays.
        // TVI_ROOT is null and therefore deletes nothing.
        qDeleteAll(item->takeChildren());
    }
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return item == nullptr ? std::string() : item->text(0).toStdString();
}

bool CTreeCtrl::SetItemData(HTREEITEM item, intptr_t data)
{
    if (item == nullptr) {
        return false;
    }
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

intptr_t CTreeCtrl::GetItemData(HTREEITEM item) const
{
    // A null handle gives 0, the same value as a node whose data was not set.
    return item == nullptr ? 0 : static_cast<intptr_t>(item->data(0, kDataRole).toLongLong());
}

void CTreeCtrl::SetHasChildren(HTREEITEM item, bool hasChildren)
{
    if (item != nullptr) {
        // With false, the button is hidden only while the node is childless; real children still
        // bring it up.
        item->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    // A node marked by SetHasChildren counts as having children even while GetChildItem still
    // returns null for it.
    return item != nullptr &&
           (item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    // TVI_ROOT is the null handle, so passing null yields the first root instead of failing.
    if (item == TVI_ROOT) {
        return GetRootItem();
    }
    return item->childCount() > 0 ? item->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (item == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->parent();
    // Qt reports no parent for a root, so its siblings must be looked up in the tree itself. With
    // three roots, the one at index 2 gives 3 < 3, which is false, and the walk ends with null.
    if (parent == nullptr) {
        const int index = indexOfTopLevelItem(item);
        return index + 1 < topLevelItemCount() ? topLevelItem(index + 1) : nullptr;
    }
    const int index = parent->indexOfChild(item);
    return index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return item == nullptr ? nullptr : item->parent();
}

int CTreeCtrl::Depth(HTREEITEM item)
{
    int depth = 0;
    // Counts the node and its ancestors: a root's grandchild takes three steps and gives 3, while
    // null skips the loop and gives 0.
    for (; item != nullptr; item = item->parent()) {
        ++depth;
    }
    return depth;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    return currentItem();
}

bool CTreeCtrl::SelectItem(HTREEITEM item)
{
    if (item == nullptr) {
        return false;
    }
    // Changing the current item emits currentItemChanged, which swaps the icons of the old and new
    // nodes.
    setCurrentItem(item);
    return true;
}

bool CTreeCtrl::Expand(HTREEITEM item, bool expand)
{
    if (item == nullptr) {
        return false;
    }
    item->setExpanded(expand);
    return true;
}

HTREEITEM CTreeCtrl::HitTest(const QPoint& point, bool* onButton) const
{
    QTreeWidgetItem* item = itemAt(point);
    if (onButton != nullptr) {
        *onButton = false;
        if (item != nullptr) {
            const QRect rect = visualItemRect(item);
            // The expand button sits in the indentation left of the row's text.
            *onButton = point.x() < rect.left() && point.x() >= rect.left() - indentation();
        }
    }
    return item;
}

void CTreeCtrl::UpdateIcon(HTREEITEM item)
{
    if (item == nullptr || m_images == nullptr) {
        return;
    }
    // Relies on currentItem() being up to date, so call this after the current item has changed,
    // not before.
    const int role = item == currentItem() ? kSelectedImageRole : kTreeImageRole;
    item->setIcon(0, m_images->Icon(item->data(0, role).toInt()));
}

void CTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    bool onButton = false;
    HTREEITEM item = HitTest(event->position().toPoint(), &onButton);
    if (event->button() == Qt::LeftButton && m_onLeft) {
        m_onLeft(item, onButton);
    } else if (event->button() == Qt::RightButton) {
        // The node is selected before the handler runs, so a handler that asks for the selection
        // gets the node under the pointer. On empty space the selection stays and the handler
        // receives null.
        if (item != nullptr) {
            SelectItem(item);
        }
        if (m_onRight) {
            m_onRight(item);
        }
        // A right press ends here and does not reach Qt's own press handling, unlike a left press.
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    HTREEITEM item = HitTest(event->position().toPoint());
    if (item != nullptr && m_onDouble) {
        SelectItem(item);
        m_onDouble(item);
        // Qt's handling is skipped once the handler has run; without a node or a handler the event
        // goes on to Qt.
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (m_onKey) {
        m_onKey(event->key());
    }
    // Enter acts as a double click on the current node. The key handler has already seen the key,
    // and the current item is read after it returns, so a selection change made there takes effect
    // here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onDouble && currentItem() != nullptr) {
        m_onDouble(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool CTreeCtrl::focusNextPrevChild(bool next)
{
    // Tab reaches the key handler (the window switches panes itself).
    if (m_onKey) {
        // Returning false tells Qt that focus did not move, so it delivers Tab to keyPressEvent as
        // an ordinary key.
        return false;
    }
    return QTreeWidget::focusNextPrevChild(next);
}

} // namespace tw
