/*
 * Wraps QListWidget in an index-based interface where a bad index gives an error value instead of
 * a crash. Both ways of adding a text build the entry through the virtual MakeItem, which is how
 * the check-box variant gives its entries a box. The selection is not stored here: the queries
 * read it from the items each time. Qt's selection signal and double-click event are passed on to
 * the optional handlers.
 */
#include "platform/ui/ListBox.h"

#include <QMouseEvent>

namespace tw {

namespace {

// The caller's number lives in the item itself, so it moves and dies with the entry.
constexpr int kListBoxDataRole = Qt::UserRole + 1;

} // namespace

CListBox::CListBox(bool extendedSelection, QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(extendedSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // Qt emits this for changes made by program too, so SetSel and SetCurSel can also run the
    // handler.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_onSelChange) {
            m_onSelChange();
        }
    });
}

CListBox::~CListBox() = default;

// The item is made without a parent; the list owns it once addItem or insertItem has taken it.
QListWidgetItem* CListBox::MakeItem(const std::string& text) const
{
    return new QListWidgetItem(QString::fromStdString(text));
}

int CListBox::AddString(const std::string& text)
{
    addItem(MakeItem(text));
    return count() - 1;
}

int CListBox::InsertString(int index, const std::string& text)
{
    // Any index out of range means the end: with 3 entries, both -1 and 7 insert at 3.
    if (index < 0 || index > count()) {
        index = count();
    }
    insertItem(index, MakeItem(text));
    return index;
}

int CListBox::DeleteString(int index)
{
    if (index < 0 || index >= count()) {
        return kError;
    }
    // takeItem gives up the list's ownership, so the entry must be deleted here.
    delete takeItem(index);
    return count();
}

void CListBox::ResetContent()
{
    clear();
}

std::string CListBox::GetText(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry == nullptr ? std::string() : entry->text().toStdString();
}

bool CListBox::SetItemData(int index, intptr_t data)
{
    QListWidgetItem* entry = item(index);
    if (entry == nullptr) {
        return false;
    }
    entry->setData(kListBoxDataRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

// An entry whose number was never set gives 0. A stored -1 looks the same as kError.
intptr_t CListBox::GetItemData(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry == nullptr ? kError : static_cast<intptr_t>(entry->data(kListBoxDataRole).toLongLong());
}

// With several entries selected this is the topmost one, not the one clicked last.
int CListBox::GetCurSel() const
{
    const std::vector<int> selected = GetSelItems();
    return selected.empty() ? kError : selected.front();
}

// Index -1 is valid and just clears the selection; it returns -1, the same value as kError.
int CListBox::SetCurSel(int index)
{
    if (index < -1 || index >= count()) {
        return kError;
    }
    clearSelection();
    if (index >= 0) {
        setCurrentRow(index);
        item(index)->setSelected(true);
    }
    return index;
}

bool CListBox::GetSel(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry != nullptr && entry->isSelected();
}

bool CListBox::SetSel(int index, bool selected)
{
    QListWidgetItem* entry = item(index);
    if (entry == nullptr) {
        return false;
    }
    entry->setSelected(selected);
    return true;
}

int CListBox::GetSelCount() const
{
    return static_cast<int>(GetSelItems().size());
}

std::vector<int> CListBox::GetSelItems() const
{
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

int CListBox::FindStringExact(int start, const std::string& text) const
{
    const int n = count();
    const QString wanted = QString::fromStdString(text);
    // The search begins after start and reaches start itself last: with 4 entries and start 2 the
    // order is 3, 0, 1, 2. A start out of range begins at 0. In an empty list the loop never runs,
    // so the modulo by n is not reached.
    const int first = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (QString::compare(item(i)->text(), wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return kError;
}

void CListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (m_onDoubleClick) {
        const QListWidgetItem* entry = itemAt(event->position().toPoint());
        m_onDoubleClick(entry == nullptr ? -1 : row(entry));
    }
}

CCheckListBox::CCheckListBox(QWidget* parent) : CListBox(false, parent)
{
}

QListWidgetItem* CCheckListBox::MakeItem(const std::string& text) const
{
    auto* entry = new QListWidgetItem(QString::fromStdString(text));
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a box only for an item that has a check state; the flag above merely lets the user
    // change it.
    entry->setCheckState(Qt::Unchecked);
    return entry;
}

bool CCheckListBox::SetCheck(int index, bool checked)
{
    QListWidgetItem* entry = item(index);
    if (entry == nullptr) {
        return false;
    }
    entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool CCheckListBox::GetCheck(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry != nullptr && entry->checkState() == Qt::Checked;
}

} // namespace tw
