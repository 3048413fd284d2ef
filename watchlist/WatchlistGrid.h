// CWatchlistGrid: the watchlist's quote grid, the framework grid with the
// watchlist's double click (handed to the view), the end of an edit of a
// Symbol cell (handed to the view), a cursor that never rests on the hidden
// last row, and RestoreSelection, which puts back a focus cell and a
// selected range in one call. Owned by its view. UI thread only.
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

    void OnLButtonDblClk(const QPoint& point) override;
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void OnEndEditCell(int row, int col, const std::string& text) override;

private:
    // Moves the focus up from the hidden last row.
    void KeepOffHiddenRow();

    CWatchlistView* m_view = nullptr;
};

} // namespace tw
