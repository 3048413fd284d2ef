/*
 * Maps index-based list calls onto a QComboBox, converting between std::string and QString at the
 * edge. Both ways of adding an item pass through InsertQuietly, which blocks signals, while
 * selecting and deleting leave them on, so those can reach the selection handler. The searches
 * share one wrapping loop in Find.
 */
#include "platform/ui/ComboBox.h"

#include <QLineEdit>

namespace tw {

namespace {

// One past Qt::UserRole, so the callers' numbers stay apart from the user data Qt keeps under its
// default role.
constexpr int kComboDataRole = Qt::UserRole + 1;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CComboBox::CComboBox(unsigned style, QWidget* parent) : QComboBox(parent), m_style(style)
{
    setEditable((style & kEditable) != 0);
    // Items are placed by AddString itself, never by what the user types.
    setInsertPolicy(QComboBox::NoInsert);
    // The line edit exists only after setEditable(true), so this has to follow it. textEdited
    // fires for typing and not for setText, so the handler's own setText doesn't call it again;
    // setText moves the cursor to the end, hence the saved position.
    if ((style & kUpperCase) != 0 && lineEdit() != nullptr) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int cursor = lineEdit()->cursorPosition();
                lineEdit()->setText(upper);
                lineEdit()->setCursorPosition(cursor);
            }
        });
    }
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_onSelChange) {
            m_onSelChange(index);
        }
    });
}

CComboBox::~CComboBox() = default;

int CComboBox::AddString(const std::string& text)
{
    QString value = Q(text);
    if ((m_style & kUpperCase) != 0) {
        value = value.toUpper();
    }
    int index = count();
    if ((m_style & kSorted) != 0) {
        index = 0;
        // Equal texts count as not greater, so a duplicate goes after those present: adding "abc"
        // to "ABC", "abd" returns 1. The scan stops at the first greater item, so the order holds
        // only if InsertString hasn't broken it.
        while (index < count() && QString::compare(itemText(index), value, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    InsertQuietly(index, value);
    return index;
}

int CComboBox::InsertString(int index, const std::string& text)
{
    if (index < 0 || index > count()) {
        index = count();
    }
    InsertQuietly(index, Q(text));
    return index;
}

void CComboBox::InsertQuietly(int index, const QString& text)
{
    // Adding selects nothing and leaves typed text alone (Qt would select
    // the first item of an empty box).
    const QSignalBlocker quiet(this);
    // Both are read before insertItem, which may select the first item and overwrite the edit
    // field. An existing selection stays on its item: with item 2 selected, inserting at 0 makes
    // the index 3 without a call to the handler.
    const int selected = currentIndex();
    const QString typed = lineEdit() != nullptr ? lineEdit()->text() : QString();
    insertItem(index, text);
    if (selected < 0) {
        setCurrentIndex(-1);
        if (lineEdit() != nullptr) {
            lineEdit()->setText(typed);
        }
    }
}

int CComboBox::DeleteString(int index)
{
    if (index < 0 || index >= count()) {
        return kError;
    }
    // Signals stay on here, so removing the selected item, or one before it, reaches the handler.
    removeItem(index);
    return count();
}

void CComboBox::ResetContent()
{
    const QSignalBlocker quiet(this);
    clear();
}

std::string CComboBox::GetLBText(int index) const
{
    return index >= 0 && index < count() ? itemText(index).toStdString() : std::string();
}

bool CComboBox::SetItemData(int index, intptr_t data)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    setItemData(index, QVariant::fromValue<qlonglong>(data), kComboDataRole);
    return true;
}

intptr_t CComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= count()) {
        return kError;
    }
    // An item without a number gives 0; a stored -1 looks the same as kError.
    return static_cast<intptr_t>(itemData(index, kComboDataRole).toLongLong());
}

int CComboBox::SetCurSel(int index)
{
    if (index < -1 || index >= count()) {
        return kError;
    }
    // Clearing with -1 returns -1, the same value as kError.
    setCurrentIndex(index);
    return index;
}

int CComboBox::Find(int start, const std::string& text, bool exact) const
{
    const int n = count();
    if (n == 0) {
        return kError;
    }
    const QString wanted = Q(text);
    // With three items and start 1 the order is 2, 0, 1, so the start item itself is tried last.
    // Start 2 gives 3, which the modulo wraps to 0.
    const int first = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const QString item = itemText(i);
        const bool match = exact ? QString::compare(item, wanted, Qt::CaseInsensitive) == 0
                                 : item.startsWith(wanted, Qt::CaseInsensitive);
        if (match) {
            return i;
        }
    }
    return kError;
}

int CComboBox::FindString(int start, const std::string& text) const
{
    return Find(start, text, false);
}

int CComboBox::FindStringExact(int start, const std::string& text) const
{
    return Find(start, text, true);
}

int CComboBox::SelectString(int start, const std::string& text)
{
    const int index = FindString(start, text);
    if (index != kError) {
        setCurrentIndex(index);
    }
    return index;
}

std::string CComboBox::GetWindowText() const
{
    return currentText().toStdString();
}

void CComboBox::SetWindowText(const std::string& text)
{
    if (lineEdit() != nullptr) {
        lineEdit()->setText(Q(text));
    } else {
        // findText matches the whole text with letter case, unlike Find; no match gives -1 and
        // clears the selection.
        setCurrentIndex(findText(Q(text)));
    }
}

} // namespace tw
