// CListRow: the row a CListCtrl makes. It answers Qt exactly as a plain
// QTreeWidgetItem holding the same values would, but keeps what a list row
// mostly holds in plain fields instead of one QVariant per column and role:
// its texts in UTF-8 (the QString a view paints is made when the view asks),
// its number (Qt::UserRole + 1, a qlonglong), its image index (Qt::UserRole
// + 2, an int) and the icon of its first column. Any other role (colours,
// fonts, a caller's own data) is kept by QTreeWidgetItem as before.
//
// A change to a field announces the whole row to the view (a plain item
// announces the one column).
//
// A subclass may give texts the row does not hold itself (ComputedText),
// for example from a record it shares with others; a text set on the row
// afterwards takes precedence. UI thread only, as every item.
#pragma once

#include <QIcon>
#include <QTreeWidgetItem>

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

class CListRow : public QTreeWidgetItem {
public:
    // The roles of a row's number and image index.
    static constexpr int kDataRole = Qt::UserRole + 1;
    static constexpr int kImageRole = Qt::UserRole + 2;

    CListRow() = default;
    // Texts of columns 0, 1, ... as given.
    explicit CListRow(std::vector<std::string> texts);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    // A copy with the same texts and fields (not in any list).
    QTreeWidgetItem* clone() const override;
    // Qt reserves a place per column in every item a list takes in; a row
    // that keeps nothing there (its texts and fields are its own) gives
    // that memory back. Called once the row is in its list.
    void ReleaseEmptyColumns();

protected:
    // The text of a column the row has no text of its own for; false: none
    // (the column answers as a plain item's column without text).
    virtual bool ComputedText(int column, std::string& text) const;

private:
    bool HasText(int column) const;

    std::vector<std::string> m_texts;
    uint64_t m_textSet = 0; // bit c: column c holds a text of its own (columns 0-63)
    qlonglong m_data = 0;
    int m_image = 0;
    bool m_hasData = false;
    bool m_hasImage = false;
    bool m_hasIcon = false;
    QIcon m_icon;
};

} // namespace tw
