// CListCtrl: a report-style list view: columns with headings and widths (a
// width of 0 hides the column, as a hidden data column holds ids), rows of
// texts addressed by row and column, each row with a number of the
// caller's (each a CListRow, which keeps its texts in UTF-8 until they are
// painted). Rows are always selected whole (full-row selection); the list
// takes one row or many at a time, and may have no header.
//
// Handlers: double click on a row (-1 below the rows), selection change,
// click on a column heading. UI thread only.
#pragma once

#include "platform/ColorRef.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListRow.h"

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CListCtrl : public QTreeWidget {
public:
    enum Style : unsigned {
        kSingleSelection = 1,
        kNoHeader = 2,
    };
    // Column widths that size a column instead of setting it.
    static constexpr int kAutoSize = -1;          // to the widest text
    static constexpr int kAutoSizeUseHeader = -2; // to the widest text or the heading

    explicit CListCtrl(unsigned style = 0, QWidget* parent = nullptr);
    ~CListCtrl() override;

    // Index of the new column; at the end when col is beyond them.
    int InsertColumn(int col, const std::string& heading, int width);
    int GetColumnCount() const { return columnCount(); }
    bool SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const; // 0 for a hidden or unknown column

    // Index of the new row; at the end when row is beyond them.
    int InsertItem(int row, const std::string& text);
    // A row made whole before it joins the list: its texts (from column 0),
    // the caller's number and the image, and whatever else the caller sets
    // on it; InsertRow then adds it (index as InsertItem). A change to a row
    // already in the list must find the row among all others to announce
    // it, so a long list filled at its top takes its rows this way.
    std::unique_ptr<QTreeWidgetItem> MakeRow(const std::vector<std::string>& texts, intptr_t data, int image) const;
    // The same for a row of the caller's kind (one that gives its texts
    // itself): its number and image set.
    std::unique_ptr<QTreeWidgetItem> MakeRow(std::unique_ptr<CListRow> row, intptr_t data, int image) const;
    int InsertRow(int row, std::unique_ptr<QTreeWidgetItem> item);
    bool SetItemText(int row, int col, const std::string& text);
    std::string GetItemText(int row, int col) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }
    bool SetItemData(int row, intptr_t data);
    intptr_t GetItemData(int row) const;
    // Text colours of a row; CLR_DEFAULT keeps the list's own.
    bool SetRowColors(int row, COLORREF text, COLORREF background);

    // Images beside the first column: the list (not owned; null: none)
    // and a row's index into it (-1: none).
    void SetImageList(const CImageList* images);
    bool SetItemImage(int row, int image);
    int GetItemImage(int row) const;

    // Rows in list order.
    std::vector<int> GetSelectedRows() const;
    int GetSelectedCount() const;
    bool SetSelected(int row, bool selected);
    void ClearSelection();
    bool EnsureVisible(int row);

    void SetDoubleClickHandler(std::function<void(int row)> handler) { m_onDoubleClick = std::move(handler); }
    void SetSelChangeHandler(std::function<void()> handler) { m_onSelChange = std::move(handler); }
    void SetHeaderClickHandler(std::function<void(int col)> handler) { m_onHeaderClick = std::move(handler); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;

    const CImageList* m_images = nullptr;

    std::function<void(int)> m_onDoubleClick;
    std::function<void()> m_onSelChange;
    std::function<void(int)> m_onHeaderClick;
};

} // namespace tw
