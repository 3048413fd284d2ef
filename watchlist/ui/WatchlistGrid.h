// CWatchlistGrid: the watchlist's quote grid, the framework grid with the
// watchlist's keys and typing. Insert and Delete run the view's commands;
// with a whole column selected Left and Right move the column, with a whole
// row selected Up and Down move the row; typing starts an edit except on a
// symbol row's live data cells; the end of every edit goes to the view; the
// cursor never rests on the hidden last row. RestoreSelection puts back a
// focus cell and a selected range in one call. Owned by its view. UI
// thread only.
#pragma once

#include "client_framework/ui/KorvexGridCtrl.h"

namespace tw {

class CWatchlistView;

class CWatchlistGrid : public CKorvexGridCtrl {
public:
    CWatchlistGrid();
    ~CWatchlistGrid() override;

    void SetOwnerView(CWatchlistView* view) { m_view = view; }
    CWatchlistView* GetOwnerView() const { return m_view; }

    // Focus cell and selected range together (an invalid range selects none).
    void RestoreSelection(const CCellID& focus, const CCellRange& range);
    // The selection runs from column 1 to the last column.
    bool WholeRowsSelected() const;
    // The selection runs from row 1 to the last row.
    bool WholeColumnsSelected() const;
    // A key left the focus cell in an in-place edit (cleared when it ends).
    bool IsEditingFlag() const { return m_editing; }

    void OnLButtonDblClk(const QPoint& point) override;
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void OnChar(const QString& text) override;
    void OnEndEditCell(int row, int col, const std::string& text) override;

private:
    // Moves the focus up from the hidden last row.
    void KeepOffHiddenRow();
    void CollapseToFocus();

    CWatchlistView* m_view = nullptr;
    bool m_editing = false;
};

} // namespace tw
