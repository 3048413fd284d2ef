// The calls and puts grids of the option chains view. COptionChainsGrid
// adds to the framework grid what both share: the cell of the last click,
// double click or right click (read by the view), Ctrl+C of the selected
// rows' first cells, a selection-change notice when the keyboard moved the
// selection, and the page header and footer of printouts. CCallsGrid (also
// serving as the puts grid) keeps its column widths equal to its partner's
// after the user sized or auto-sized a column, then tells the view (-18).
//
// CChainGridView shows any grid of the kit to the option chains logic as
// an IChainGrid. The grids belong to the view; a partner must outlive the
// link. UI thread only.
#pragma once

#include "client_framework/ui/KorvexGridCtrl.h"
#include "option_chains/engine/ChainGrid.h"
#include "platform/ui/PrintJob.h"

#include <functional>
#include <string>
#include <vector>

namespace tw {

class COptionChainsGrid : public CKorvexGridCtrl {
public:
    COptionChainsGrid();

    // Each selected row's first-column text followed by "\r\n", top down.
    std::string GetSelectedRowsText() const;

    int m_nClickRow = 0;
    int m_nClickCol = 0;
    std::string m_strPrintTitle;
    int m_nPrintPageTotal = 0;
    int m_nPrintPagesDone = 0;

protected:
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonDblClk(const QPoint& point) override;
    void PrintHeader(QPainter& dc, CPrintInfo& info) override;
    void PrintFooter(QPainter& dc, CPrintInfo& info) override;
};

class CCallsGrid : public COptionChainsGrid {
public:
    void SetPartner(CCallsGrid* partner) { m_pPartner = partner; }
    CCallsGrid* Partner() const { return m_pPartner; }
    void SyncPartnerColumnWidths();

    int m_bInContextMenu = 0;
    int m_bInDoubleClick = 0;
    // The view's context menu, run while the flag above is raised.
    std::function<void(const QPoint& global)> OnContextMenu;

protected:
    void OnLButtonDblClk(const QPoint& point) override;
    void OnLButtonUp(const QPoint& point) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CCallsGrid* m_pPartner = nullptr;
};

using CPutsGrid = CCallsGrid;

// The calls grid's and the puts grid's pages as one print job: each grid
// prints its own pages under its own title, the page numbers run on from
// one grid to the next and every footer carries the job's total. The grids
// must outlive the printout.
class CChainGridsPrintout : public IPrintable {
public:
    struct sPart {
        COptionChainsGrid* grid;
        std::string title;
    };
    explicit CChainGridsPrintout(std::vector<sPart> parts) : m_parts(std::move(parts)) {}

    // The calls grid's heading: " - CALLS" after the title for equity and
    // future options; the puts grid's: "  - PUTS" always.
    static std::string CallsTitle(const std::string& title, const std::string& securityType);
    static std::string PutsTitle(const std::string& title) { return title + "  - PUTS"; }

    void OnBeginPrinting(QPainter& dc, CPrintInfo& info) override;
    void OnPrint(QPainter& dc, CPrintInfo& info) override;
    void OnEndPrinting(QPainter& dc, CPrintInfo& info) override;

private:
    std::vector<sPart> m_parts;
    std::vector<int> m_pages;
};

class CChainGridView : public IChainGrid {
public:
    explicit CChainGridView(CKorvexGridCtrl& grid) : m_grid(grid) {}

    int GetRowCount() const override { return m_grid.GetRowCount(); }
    int GetColumnCount() const override { return m_grid.GetColumnCount(); }
    void SetRowCount(int rows) override { m_grid.SetRowCount(rows); }
    void SetColumnCount(int cols) override { m_grid.SetColumnCount(cols); }
    int GetFixedColumnCount() const override { return m_grid.GetFixedColumnCount(); }
    std::string GetItemText(int row, int col) const override { return m_grid.GetItemText(row, col); }
    // Sets the text and then tells OnText (when set), so that the view can
    // fit the column to it.
    void SetItemText(int row, int col, const std::string& text) override;
    void SetItemFgColour(int row, int col, uint32_t colour) override { m_grid.SetItemFgColour(row, col, colour); }
    void SetItemBkColour(int row, int col, uint32_t colour) override { m_grid.SetItemBkColour(row, col, colour); }
    uint32_t GetItemFgColour(int row, int col) const override { return m_grid.GetItemFgColour(row, col); }
    uint32_t GetItemBkColour(int row, int col) const override { return m_grid.GetItemBkColour(row, col); }
    int GetColumnWidth(int col) const override { return m_grid.GetColumnWidth(col); }
    void SetColumnWidth(int col, int width) override { m_grid.SetColumnWidth(col, width); }
    void ShowRow(int row) override { m_grid.ShowRow(row); }
    void HideRow(int row) override { m_grid.HideRow(row); }
    bool IsRowHidden(int row) const override { return m_grid.GetRowHeight(row) == 0; }
    void SwapRows(int row1, int row2) override { m_grid.SwapRows(row1, row2); }
    void ClearSelection() override;
    void Repaint() override { m_grid.Invalidate(); }
    void ShowSortKeys(std::vector<std::pair<int, bool>> keys) override
    {
        IChainGrid::ShowSortKeys(keys);
        m_grid.SetSortMarks(std::move(keys));
        if (OnSortKeys) {
            OnSortKeys();
        }
    }

    std::function<void(int row, int col, const std::string& text)> OnText;
    // Told after the headings' sort arrows were set, so that the view can
    // make room for them.
    std::function<void()> OnSortKeys;

private:
    CKorvexGridCtrl& m_grid;
};

} // namespace tw
