/*
 * Each value of a row lives either in the row's plain fields or in QTreeWidgetItem's own storage,
 * and setData picks the place by role, column and exact QVariant type. The flags and the bits of
 * m_textSet record which place counts, and data() follows them, so a value reads back with the
 * type it was written with. ComputedText is asked last, when neither place has a text.
 */
#include "platform/ui/ListRow.h"

#include <algorithm>

namespace tw {

namespace {

constexpr int kOwnTextColumns = 64; // columns whose texts a row keeps itself

bool IsTextRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole;
}

} // namespace

CListRow::CListRow(std::vector<std::string> texts) : m_texts(std::move(texts))
{
    // Columns past those a row keeps itself are kept as Qt keeps them.
    for (size_t col = kOwnTextColumns; col < m_texts.size(); ++col) {
        QTreeWidgetItem::setData(static_cast<int>(col), Qt::DisplayRole, QString::fromStdString(m_texts[col]));
    }
    // Trimmed only after the loop above has copied the rest: of 70 texts, 64 to 69 go to Qt and 0
    // to 63 stay here.
    m_texts.resize(std::min<size_t>(m_texts.size(), kOwnTextColumns));
    for (size_t col = 0; col < m_texts.size(); ++col) {
        m_textSet |= uint64_t{1} << col;
    }
}

bool CListRow::HasText(int column) const
{
    // The range test must come first, since shifting by a negative count or by 64 or more is
    // undefined. A set bit also promises that m_texts reaches this column.
    return column >= 0 && column < kOwnTextColumns && (m_textSet & (uint64_t{1} << column)) != 0;
}

bool CListRow::ComputedText(int, std::string&) const
{
    return false;
}

QVariant CListRow::data(int column, int role) const
{
    if (IsTextRole(role)) {
        if (HasText(column)) {
            return QString::fromStdString(m_texts[static_cast<size_t>(column)]);
        }
        QVariant held = QTreeWidgetItem::data(column, role);
        std::string text;
        if (!held.isValid() && ComputedText(column, text)) {
            return QString::fromStdString(text);
        }
        return held;
    }
    if (column == 0) {
        if (role == kDataRole && m_hasData) {
            return QVariant::fromValue<qlonglong>(m_data);
        }
        if (role == kImageRole && m_hasImage) {
            return m_image;
        }
        if (role == Qt::DecorationRole && m_hasIcon) {
            return QVariant::fromValue(m_icon);
        }
    }
    return QTreeWidgetItem::data(column, role);
}

QTreeWidgetItem* CListRow::clone() const
{
    // A subclass that gives texts through ComputedText must override this, or its copy is a plain
    // CListRow without them.
    return new CListRow(*this);
}

void CListRow::ReleaseEmptyColumns()
{
    if (columnCount() != 0) { // a value of Qt's own kind is held
        return;
    }
    // Assignment takes the other item's (empty) places, flags and child
    // indicator: the row's own flags and indicator are given to it first.
    QTreeWidgetItem empty;
    empty.setFlags(flags());
    empty.setChildIndicatorPolicy(childIndicatorPolicy());
    // Only the base part is assigned, so the row's own texts, number, image and icon stay.
    QTreeWidgetItem::operator=(empty);
}

void CListRow::setData(int column, int role, const QVariant& value)
{
    const int type = value.userType();
    if (IsTextRole(role) && column >= 0 && column < kOwnTextColumns) {
        const uint64_t bit = uint64_t{1} << column;
        if (type != QMetaType::QString) { // kept as Qt keeps it, with its type
            // Cleared before Qt stores the value, so that a view reading back on Qt's announcement
            // gets the new one. An invalid value thus removes the row's text and lets ComputedText
            // answer again.
            m_textSet &= ~bit;
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        std::string text = value.toString().toStdString();
        if (HasText(column) && m_texts[static_cast<size_t>(column)] == text) {
            return;
        }
        // Setting column 5 of a row with two texts makes six entries; 2 to 4 keep clear bits and
        // still count as having no text.
        if (m_texts.size() <= static_cast<size_t>(column)) {
            m_texts.resize(static_cast<size_t>(column) + 1);
        }
        m_texts[static_cast<size_t>(column)] = std::move(text);
        m_textSet |= bit;
        emitDataChanged();
        return;
    }
    if (column == 0 && role == kDataRole) {
        // Only a qlonglong goes into the field. A plain int clears the flag and falls through to
        // Qt's storage at the end, from where data() then reads it as an int.
        m_hasData = type == QMetaType::LongLong;
        if (m_hasData) {
            m_data = value.toLongLong();
            emitDataChanged();
            return;
        }
    } else if (column == 0 && role == kImageRole) {
        m_hasImage = type == QMetaType::Int;
        if (m_hasImage) {
            m_image = value.toInt();
            emitDataChanged();
            return;
        }
    } else if (column == 0 && role == Qt::DecorationRole) {
        m_hasIcon = type == QMetaType::QIcon;
        if (m_hasIcon) {
            m_icon = qvariant_cast<QIcon>(value);
            emitDataChanged();
            return;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

} // namespace tw
