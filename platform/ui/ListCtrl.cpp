/*
 * Presents a flat QTreeWidget as a report list addressed by row and column. Rows are top-level
 * items; the caller's number and the image index sit in column 0 under CListRow's roles, and the
 * icon is derived from that index and the current image list. Rows enter either directly through
 * InsertItem or in two steps, MakeRow and then InsertRow, which lets a row be complete before the
 * view sees it. Row() checks the range for the methods that act on one existing row, so a bad row
 * gives false or a neutral value.
 */
#include "platform/ui/ListCtrl.h"

#include "platform/ui/UiColor.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace tw {

namespace {

constexpr int kListDataRole = CListRow::kDataRole;
constexpr int kImageRole = CListRow::kImageRole;

} // namespace

CListCtrl::CListCtrl(unsigned style, QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    // These two settings make the tree look and act like a flat list: no expand marks and no
    // folding.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and use that height for the rest, which matters in long lists.
    // It requires that rows do have equal heights.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode((style & kSingleSelection) != 0 ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    if ((style & kNoHeader) != 0) {
        setHeaderHidden(true);
    }
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_onSelChange) {
            m_onSelChange();
        }
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (m_onHeaderClick) {
            m_onHeaderClick(col);
        }
    });
}

CListCtrl::~CListCtrl() = default;

int CListCtrl::InsertColumn(int col, const std::string& heading, int width)
{
    const int count = columnCount();
    col = std::clamp(col, 0, count);
    // The headings are collected with the new one in place, then set again as a whole: inserting B
    // at 1 into A, C gives A, B, C.
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        labels << headerItem()->text(i);
    }
    labels.insert(col, QString::fromStdString(heading));
    setColumnCount(count + 1);
    setHeaderLabels(labels);
    // Rows keep their texts where they were: shift the cells right of col.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        // Goes from right to left so that no text is overwritten before it is copied. With 3 old
        // columns and col 1, cell 3 takes 2, cell 2 takes 1, and cell 1 is then emptied.
        for (int i = count; i > col; --i) {
            item->setText(i, item->text(i - 1));
        }
        item->setText(col, QString());
    }
    SetColumnWidth(col, width);
    return col;
}

bool CListCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= columnCount()) {
        return false;
    }
    // Tested before the plain widths so that neither constant is taken for a pixel count. If the
    // texts need 80 and the heading 120, kAutoSize gives 80 and kAutoSizeUseHeader 120; with the
    // header hidden both give 80.
    if (width == kAutoSize || width == kAutoSizeUseHeader) {
        // Shown first, because Qt gives a hidden section a size hint of 0.
        setColumnHidden(col, false);
        int size = sizeHintForColumn(col);
        if (width == kAutoSizeUseHeader && !isHeaderHidden()) {
            size = std::max(size, header()->sectionSizeHint(col));
        }
        header()->resizeSection(col, std::max(size, 0));
        return true;
    }
    // A zero width hides the column: its texts stay readable by program.
    setColumnHidden(col, width <= 0);
    if (width > 0) {
        header()->resizeSection(col, width);
    }
    return true;
}

int CListCtrl::GetColumnWidth(int col) const
{
    // A hidden column reports 0, matching the width that SetColumnWidth hides it with.
    if (col < 0 || col >= columnCount() || isColumnHidden(col)) {
        return 0;
    }
    return header()->sectionSize(col);
}

// The returned item still belongs to the tree; null means the row is out of range.
QTreeWidgetItem* CListCtrl::Row(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CListCtrl::InsertItem(int row, const std::string& text)
{
    // A row out of range goes to the nearest end: with 5 rows, -1 inserts at 0 and 99 at 5.
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new CListRow({text});
    insertTopLevelItem(row, item);
    item->ReleaseEmptyColumns();
    return row;
}

std::unique_ptr<QTreeWidgetItem> CListCtrl::MakeRow(const std::vector<std::string>& texts, intptr_t data,
                                                    int image) const
{
    // Texts beyond the last column are dropped: 4 texts in a 3-column list keep 3. A list without
    // columns still keeps the first text.
    const size_t columns = std::min(texts.size(), static_cast<size_t>(std::max(columnCount(), 1)));
    return MakeRow(std::make_unique<CListRow>(std::vector<std::string>(texts.begin(), texts.begin() + columns)), data,
                   image);
}

std::unique_ptr<QTreeWidgetItem> CListCtrl::MakeRow(std::unique_ptr<CListRow> item, intptr_t data, int image) const
{
    item->setData(0, kListDataRole, QVariant::fromValue<qlonglong>(data));
    // The index is stored beside the icon so that SetImageList can rebuild the icon from another
    // list later.
    item->setData(0, kImageRole, image);
    item->setIcon(0, m_images == nullptr ? QIcon() : m_images->Icon(image));
    return item;
}

int CListCtrl::InsertRow(int row, std::unique_ptr<QTreeWidgetItem> item)
{
    row = std::clamp(row, 0, topLevelItemCount());
    // The tree owns its items, so the unique_ptr must let go or the row would be deleted twice.
    QTreeWidgetItem* taken = item.release();
    insertTopLevelItem(row, taken);
    // The parameter admits any QTreeWidgetItem; one that is not a CListRow is inserted without the
    // extra step.
    if (auto* own = dynamic_cast<CListRow*>(taken)) {
        own->ReleaseEmptyColumns();
    }
    return row;
}

bool CListCtrl::SetItemText(int row, int col, const std::string& text)
{
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr || col < 0 || col >= columnCount()) {
        return false;
    }
    item->setText(col, QString::fromStdString(text));
    return true;
}

std::string CListCtrl::GetItemText(int row, int col) const
{
    QTreeWidgetItem* item = Row(row);
    return item == nullptr || col < 0 || col >= columnCount() ? std::string() : item->text(col).toStdString();
}

bool CListCtrl::DeleteItem(int row)
{
    QTreeWidgetItem* item = Row(row);
    // Deleting an item also removes it from its tree, and deleting null does nothing, so a bad row
    // only yields false.
    delete item;
    return item != nullptr;
}

void CListCtrl::DeleteAllItems()
{
    clear();
}

bool CListCtrl::SetItemData(int row, intptr_t data)
{
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) {
        return false;
    }
    item->setData(0, kListDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

// A bad row gives 0, which a caller cannot tell from a stored 0.
intptr_t CListCtrl::GetItemData(int row) const
{
    QTreeWidgetItem* item = Row(row);
    return item == nullptr ? 0 : static_cast<intptr_t>(item->data(0, kListDataRole).toLongLong());
}

bool CListCtrl::SetRowColors(int row, COLORREF text, COLORREF background)
{
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) {
        return false;
    }
    for (int c = 0; c < columnCount(); ++c) {
        // CLR_DEFAULT sets an empty brush, which removes an earlier colour and lets the view's own
        // colours show again. Colours are kept per cell, hence the loop over the columns.
        item->setForeground(c, text == CLR_DEFAULT ? QBrush() : QBrush(ToQColor(text)));
        item->setBackground(c, background == CLR_DEFAULT ? QBrush() : QBrush(ToQColor(background)));
    }
    return true;
}

std::vector<int> CListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    // Walks the rows from the top so the result is ascending; selectedItems() promises no order.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        if (topLevelItem(r)->isSelected()) {
            rows.push_back(r);
        }
    }
    return rows;
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(selectedItems().size());
}

bool CListCtrl::SetSelected(int row, bool selected)
{
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) {
        return false;
    }
    if (selected && selectionMode() == QAbstractItemView::SingleSelection) {
        // setSelected alone adds to the selection whatever the mode is. Making the row current
        // first drops the row selected before, so single selection holds.
        setCurrentItem(item);
    }
    item->setSelected(selected);
    return true;
}

void CListCtrl::ClearSelection()
{
    clearSelection();
}

bool CListCtrl::EnsureVisible(int row)
{
    QTreeWidgetItem* item = Row(row);
    if (item != nullptr) {
        scrollToItem(item);
    }
    return item != nullptr;
}

void CListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class goes first, so the handler runs after Qt's own treatment of the click.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (m_onDoubleClick) {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        m_onDoubleClick(item == nullptr ? -1 : indexOfTopLevelItem(item));
    }
}

void CListCtrl::SetImageList(const CImageList* images)
{
    // Only the pointer is kept, and later calls read through it, so the list must stay alive until
    // it is replaced or set to null.
    m_images = images;
    if (images != nullptr) {
        setIconSize(images->ImageSize());
    }
    for (int row = 0; row < GetItemCount(); ++row) {
        QTreeWidgetItem* item = Row(row);
        // Null clears the icons but leaves the stored indexes, so a list set later brings the
        // images back.
        item->setIcon(0, images == nullptr ? QIcon() : images->Icon(item->data(0, kImageRole).toInt()));
    }
}

bool CListCtrl::SetItemImage(int row, int image)
{
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) {
        return false;
    }
    // Stored even when no image list is set; the icon then appears once SetImageList supplies one.
    item->setData(0, kImageRole, image);
    item->setIcon(0, m_images == nullptr ? QIcon() : m_images->Icon(image));
    return true;
}

int CListCtrl::GetItemImage(int row) const
{
    QTreeWidgetItem* item = Row(row);
    // The validity check keeps a row without a stored index (-1) apart from one showing image 0,
    // since toInt gives 0 for a missing value.
    return item == nullptr || !item->data(0, kImageRole).isValid() ? -1 : item->data(0, kImageRole).toInt();
}

} // namespace tw
