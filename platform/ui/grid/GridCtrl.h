// CGridCtrl: a grid of cells with fixed rows at the top and fixed columns
// at the left (headings that do not scroll), drawn and scrolled by the
// grid itself on a Qt scroll area, so that fixed and ordinary cells are
// addressed alike (row 0 is the first fixed row) and the screen and the
// printed page share one drawing path.
//
// Cells: stored (each a CGridCell, or a derived cell set with SetCellType)
// or, in virtual mode, asked of the owner one at a time through
// GVN_GETDISPINFO while painting, for millions of rows without storage;
// before each paint the owner gets GVN_ODCACHEHINT with the visible range.
// Only visible cells are ever asked for.
//
// Text source: a stored grid whose owner keeps the texts itself lets cells
// show them instead of copies (SetTextSource); see ShowSourceText.
//
// A stored cell is made only when something gives it its own text or
// attributes (or GetCell hands it out): until then every read sees what a
// new cell of its area would hold, so a wide grid of long, mostly empty or
// hidden columns costs memory only for the cells in use.
//
// The owner: a notification handler (SetNotifyHandler) receives NM_DBLCLK,
// GVN_SELCHANGED (mouse selection), GVN_COLUMNWIDTHSCHANGED (the user
// resized a column), and the two virtual-mode codes. A derived grid sees
// keys and mouse first (OnKeyDown, OnChar, OnLButtonDown, OnLButtonUp,
// OnLButtonDblClk, OnRButtonDown) and calls the base for the kit's own
// handling; an input hook (SetInputHook) sees them even before that.
// OnEndEditCell is the end-of-edit hook.
//
// Rows and columns: counts include the fixed ones; a row height of 0 hides
// the row; columns may be shown in another order (SetColumnOrder). The
// vertical scroll position is the first non-fixed row shown, so a paint
// costs the same at any depth of a long grid.
//
// Printing: the grid is an IPrintable (begin, page, end), with WYSIWYG
// scaling, shaded or plain printout and a job title; Print sends it to a
// printer or a PDF file, PreviewPages draws the pages into pictures.
//
// Owned by its Qt parent. UI thread only.
#pragma once

#include "platform/ui/PrintJob.h"
#include "platform/ui/grid/GridCell.h"

#include <QAbstractScrollArea>

#include <algorithm>
#include <array>
#include <cstdint>

#include <functional>
#include <limits>
#include <set>
#include <memory>
#include <string>
#include <vector>

class QRegion;
class QTimer;

namespace tw {

class CInPlaceEdit;
class CUiDialog;

class CGridCtrl : public QAbstractScrollArea, public IPrintable {
public:
    using NotifyHandler = std::function<intptr_t(NMHDR& header)>;
    using InputHook = std::function<bool(QEvent& event)>;
    using CellFactory = std::function<std::unique_ptr<CGridCellBase>()>;
    using CompareFunction = std::function<bool(const std::string& a, const std::string& b)>;
    // The text the owner keeps for a cell (null: none, the cell reads as
    // empty). Asked by the cell's row and column when it is drawn, printed,
    // measured, edited or read; it must stay valid until the next change of
    // the grid's cells.
    using TextSource = std::function<const std::string*(int row, int col)>;

    // The window class a dialog layout names for a grid control.
    static constexpr const char* kWindowClass = "MFCGridCtrl";

    explicit CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
    ~CGridCtrl() override;

    // A child window of parent with a control id, or a control registered
    // under its id in a dialog.
    bool Create(const QRect& rect, QWidget* parent, int id);
    bool CreateInDialog(CUiDialog& dialog, int id, const QRect& rect);
    int GetDlgCtrlID() const { return m_id; }

    void SetNotifyHandler(NotifyHandler handler) { m_notify = std::move(handler); }
    void SetInputHook(InputHook hook) { m_inputHook = std::move(hook); }
    intptr_t SendMessageToParent(int row, int col, int code);

    // Set-up.
    void SetVirtualMode(bool virtualMode);
    bool GetVirtualMode() const { return m_virtual; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }
    void SetHeaderSort(bool sort) { m_headerSort = sort; }
    bool GetHeaderSort() const { return m_headerSort; }
    void SetListMode(bool listMode) { m_listMode = listMode; } // whole rows selected
    bool GetListMode() const { return m_listMode; }
    bool SetRowCount(int rows);
    bool SetColumnCount(int cols);
    bool SetFixedRowCount(int rows);
    bool SetFixedColumnCount(int cols);
    int GetRowCount() const { return static_cast<int>(m_rowHeights.size()); }
    int GetColumnCount() const { return static_cast<int>(m_colWidths.size()); }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedCols; }
    int InsertRow(const std::string& heading, int before = -1); // index of the new row
    // Virtual mode: rows more rows, new at the top of the non-fixed rows;
    // the owner's rows shown so far are now that many rows further down
    // (their heights go with them; the new rows get the default height).
    // With the view scrolled to its top and no selection, focus cell or
    // in-place edit, the pixels painted move down with their rows (Qt
    // scrolls the viewport: what covered part of it is painted as usual)
    // and only the new rows are painted; otherwise every cell in view is
    // painted again. Rows whose contents changed otherwise are the owner's
    // to redraw, after this call. False, with nothing changed, outside
    // virtual mode or for rows < 0.
    bool InsertRowsAtTop(int rows);
    bool DeleteRow(int row);
    bool DeleteAllItems();
    void SetGridBkColor(COLORREF colour);
    COLORREF GetGridBkColor() const { return m_gridBk; }
    void SetGridLineColor(COLORREF colour);
    COLORREF GetGridLineColor() const { return m_gridLineColour; }
    void SetGridLines(int lines);
    int GetGridLines() const { return m_gridLines; }
    // Drawing off: changes are not painted until it is on again.
    void SetRedraw(bool allow, bool resetScrollBars = false);
    bool IsRedrawAllowed() const { return m_redraw; }
    void EnableScrollBars(int bar, bool enable = true);
    void ResetScrollBars();
    // The grid's font: every default cell's, and the default row height.
    void SetGridFont(const sLogFont& font);

    // Cells. GetCell makes a stored cell that was not made yet (it may be
    // changed through the pointer); virtual mode: a filled scratch cell.
    CGridCellBase* GetCell(int row, int col) const;
    bool IsValid(int row, int col) const;
    bool IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    // Replaces the cell with a new one of the factory's kind (attributes kept).
    bool SetCellType(int row, int col, const CellFactory& factory);
    template <typename T>
    bool SetCellType(int row, int col)
    {
        return SetCellType(row, col, [] { return std::make_unique<T>(); });
    }
    template <typename T>
    bool IsCellKind(int row, int col) const
    {
        return dynamic_cast<const T*>(PeekCell(row, col)) != nullptr;
    }
    void SetDefaultCellType(CellFactory factory);
    CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedCol) const;

    bool SetItem(const GV_ITEM& item);
    bool GetItem(GV_ITEM& item) const;
    bool SetItemText(int row, int col, const std::string& text);
    // The text the cell shows: its own, or the source's when it shows that.
    std::string GetItemText(int row, int col) const;
    // Stored cells may show the text source's text instead of their own:
    // ShowSourceText switches a cell to it (its own text is dropped); giving
    // the cell a text (SetItemText, SetItem, the end of an edit) or starting
    // an in-place edit on it (the edit starts from what it showed, which
    // becomes its own) switches it back. Cells keep the switch when rows
    // are sorted or swapped, and are then asked by their new place: an
    // owner whose texts stay put orders its own rows.
    void SetTextSource(TextSource source) { m_textSource = std::move(source); }
    bool ShowSourceText(int row, int col);
    // What a cell at (row, col) shows.
    std::string CellText(int row, int col, const CGridCellBase& cell) const;
    bool SetItemData(int row, int col, intptr_t data);
    intptr_t GetItemData(int row, int col) const;
    bool SetItemBkColour(int row, int col, COLORREF colour = CLR_DEFAULT);
    bool SetItemFgColour(int row, int col, COLORREF colour = CLR_DEFAULT);
    // SetItemText, SetItemFgColour and SetItemBkColour in one call, for an
    // owner that writes a cell's text and colours together: true when the
    // stored cell took anything new, false when it already showed that text
    // in those colours (or is no stored cell). Like them, it repaints
    // nothing: the owner repaints what changed.
    bool SetItemTextAndColours(int row, int col, const std::string& text, COLORREF fore, COLORREF back);
    COLORREF GetItemBkColour(int row, int col) const;
    COLORREF GetItemFgColour(int row, int col) const;
    bool SetItemFont(int row, int col, const sLogFont* font);
    const sLogFont* GetItemFont(int row, int col) const;
    bool SetItemFormat(int row, int col, unsigned format);
    unsigned GetItemFormat(int row, int col) const;
    bool SetItemState(int row, int col, unsigned state);
    unsigned GetItemState(int row, int col) const; // with the selection and focus bits
    bool IsCellEditable(int row, int col) const;
    void SetModified(bool modified = true, int row = -1, int col = -1);
    bool GetModified(int row = -1, int col = -1) const;

    void RedrawCell(int row, int col);
    void RedrawRow(int row);
    void Invalidate();
    // A cell whose content changed: repainted at once (RedrawCell) or, with
    // a refresh interval, marked; when the interval ends every marked cell
    // then in view is repainted in one paint. The interval's timer runs
    // only while a cell is marked; 0 (the default) repaints at once.
    void SetRefreshInterval(int milliseconds);
    int GetRefreshInterval() const { return m_refreshInterval; }
    void CellChanged(int row, int col);

    // Sizes; -1 for a row or column that does not exist.
    bool SetRowHeight(int row, int height);
    int GetRowHeight(int row) const;
    bool SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const;
    // Display order of the columns (a permutation; fixed ones stay first).
    bool SetColumnOrder(const std::vector<int>& order);
    const std::vector<int>& GetColumnOrder() const { return m_colOrder; }
    bool AutoSizeColumn(int col);
    void AutoSizeColumns();
    bool AutoSizeRow(int row);
    void AutoSizeRows();
    void AutoSize();
    QSize GetTextExtent(int row, int col, const std::string& text) const;
    // Top-left of the cell in the grid's client area (also when scrolled
    // out of sight); false for an invalid cell.
    bool GetCellOrigin(int row, int col, QPoint* origin) const;
    // The cell's area when any of it is visible; false otherwise.
    bool GetCellRect(int row, int col, QRect* rect) const;
    // GetCellRect of many cells in one walk over the rows on screen: for
    // each row it passes, columnsOf names the row's cells by a bit per
    // column (the first 64), and take is given each of them that has a
    // rectangle, the one GetCellRect gives. Rows off screen are not asked.
    // Inline, columnsOf and take called without going through a function
    // object: a repaint of a line's cells walks every row on screen.
    template <typename ColumnsOf, typename Take>
    void ForEachCellRect(const ColumnsOf& columnsOf, const Take& take) const
    {
        const sCellWalk walk = StartCellWalk();
        const auto rowCells = [&](int row, int top) {
            const uint64_t wanted = columnsOf(row);
            if (wanted == 0) {
                return;
            }
            const int height = m_rowHeights[static_cast<size_t>(row)];
            for (int col = 0; col < walk.columns; ++col) {
                const int left = walk.lefts[static_cast<size_t>(col)];
                if ((wanted & (uint64_t{1} << col)) == 0 || left == sCellWalk::kNotShown) {
                    continue;
                }
                QRect shown;
                if (ShownPart(row, col, QRect(left, top, m_colWidths[static_cast<size_t>(col)], height), walk.view,
                              walk.fixedHeight, walk.fixedWidth, shown)) {
                    take(row, col, shown);
                }
            }
        };
        int y = 0;
        for (int row = 0; row < std::min(m_fixedRows, walk.rows); ++row) {
            rowCells(row, y);
            y += m_rowHeights[static_cast<size_t>(row)];
        }
        // The scrolled rows on screen, as LastVisibleRow counts them.
        y = walk.fixedHeight;
        for (int row = walk.firstScrolled; row < walk.rows && y < walk.view.height(); ++row) {
            rowCells(row, y);
            y += m_rowHeights[static_cast<size_t>(row)];
        }
    }
    // A cell's whole text when its column is too narrow to show it (beside
    // its sort arrow on a heading), empty when it shows whole. The grid
    // shows that text as the cell's tooltip.
    std::string CutText(int row, int col) const;
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;

    // Focus and selection.
    CCellID GetFocusCell() const { return m_focus; }
    void SetFocusCell(int row, int col); // (-1,-1) clears it
    void SetFocusCell(const CCellID& cell) { SetFocusCell(cell.row, cell.col); }
    CCellRange GetSelectedRange() const { return m_selection; }
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                          bool selectCells = true);
    void SetSelectedRange(const CCellRange& range, bool forceRepaint = false, bool selectCells = true);
    void ResetSelectedRange();
    bool IsCellSelected(int row, int col) const;
    int GetSelectedCount() const;
    // The cell under a client point (fixed cells included); (-1,-1) outside.
    CCellID GetCellFromPt(const QPoint& point, bool allowFixed = true) const;
    CCellID GetTopleftNonFixedCell() const;
    CCellRange GetVisibleNonFixedCellRange() const;
    bool EnsureVisible(int row, int col);
    // Scroll positions: the first non-fixed row shown (as an offset from
    // the fixed rows) and the horizontal pixel offset.
    int GetScrollPos(int bar) const;
    void SetScrollPos(int bar, int position);

    // Editing and mouse state.
    bool IsEditing() const { return m_edit != nullptr; }
    CInPlaceEdit* GetEditWnd() const { return m_edit; }
    int GetMouseMode() const { return m_mouseMode; }
    // How near a column's edge (pixels) the mouse sizes the column.
    int GetResizeCaptureRange() const;
    // Whether the user may make rows zero high; no row sizing by mouse
    // exists, so this is only kept for the grids that switch it.
    void SetRowResize(bool allowHide) { m_allowRowHide = allowHide; }
    bool GetRowResize() const { return m_allowRowHide; }
    bool IsResizingColumn() const { return m_mouseMode == MOUSE_SIZING_COL; }
    void EditCell(int row, int col, char32_t firstChar = 0);
    void EndEditing();

    // Sorting by a column's texts (stored mode; virtual mode only records it).
    // The sort column's heading shows the direction with an arrow.
    int GetSortColumn() const { return m_sortColumn; }
    bool GetSortAscending() const { return m_sortAscending; }
    void SetSortColumn(int col);
    void SetSortAscending(bool ascending);
    // Owners that order rows by several columns of their own name them here
    // (column, ascending), first key first: each heading shows its arrow.
    // An empty list leaves only the sort column's arrow.
    void SetSortMarks(std::vector<std::pair<int, bool>> marks);
    // What a column's heading shows: 1 an ascending arrow, -1 a descending
    // one, 0 none.
    int SortMarkOf(int col) const;
    // With two or more sort keys each key's heading shows its place among
    // them (1 the first key) as a small number beside its arrow, so that the
    // first key stands apart; 0 for any other column, and always with a
    // single key, whose arrow says it all.
    int SortRankOf(int col) const;
    // The room the arrow takes beside the heading's text (auto-sizing adds it).
    static constexpr int kSortArrowRoom = 12;
    // The room each digit of a sort rank takes, left of the arrow.
    static constexpr int kSortRankDigitRoom = 8;
    // The room a column's heading keeps beside its text for its arrow and
    // rank: 0 without an arrow.
    int SortMarkRoom(int col) const;
    // The width a column's heading needs for a text (with its margins) of
    // textWidth pixels: the arrow's (and rank's) room is added when the
    // heading shows an arrow, and the arrow's room always with anyColumn (a
    // grid that reserves it for the sort column to come). Every fitting of a
    // heading goes through here.
    int HeadingWidth(int col, int textWidth, bool anyColumn = false) const
    {
        return textWidth + std::max(SortMarkRoom(col), anyColumn ? kSortArrowRoom : 0);
    }
    void SetCompareFunction(CompareFunction compare) { m_compare = std::move(compare); }
    bool SortItems(int col, bool ascending);
    // Exchanges two stored rows whole (cells and heights); false for a row
    // outside the grid or in virtual mode.
    bool SwapRows(int row1, int row2);

    // Printing.
    void EnablePrintWYSIWYG(bool wysiwyg) { m_printWysiwyg = wysiwyg; }
    bool GetPrintWYSIWYG() const { return m_printWysiwyg; }
    void SetShadedPrintOut(bool shaded) { m_shadedPrint = shaded; }
    bool GetShadedPrintOut() const { return m_shadedPrint; }
    void SetPrintTitle(const std::string& title) { m_printTitle = title; }
    const std::string& GetPrintTitle() const { return m_printTitle; }
    // Prints with the choice (a printer or a PDF file); false on failure.
    bool Print(const sPrintChoice& choice);
    std::vector<QImage> PreviewPages(int dpi = 96);
    bool ShowPrintPreview();
    // A font as a printed page draws it. Pages are laid out in screen
    // pixels, mapped onto the paper by the painter; left in points, a font
    // would be scaled by the printer's resolution a second time. With the
    // device, its point size is scaled by screen over device resolution
    // (measured with the device's metrics it keeps the screen's widths);
    // without, it gets the pixel size it has on this screen.
    QFont PrintFont(const QFont& font, const QPaintDevice* device = nullptr) const;
    int GetPrintPageCount() const { return m_printPages; }
    // A column's width on the printed page: while printing, at least what
    // its widest text needs in the printing device's metrics; otherwise
    // (and for a column the print set-up did not measure) its screen width.
    int GetPrintColumnWidth(int col) const;

    void OnBeginPrinting(QPainter& dc, CPrintInfo& info) override;
    void OnPrint(QPainter& dc, CPrintInfo& info) override;
    void OnEndPrinting(QPainter& dc, CPrintInfo& info) override;

    // Input as the kit handles it; derived grids call these from overrides.
    virtual void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    virtual void OnChar(const QString& text);
    virtual void OnLButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers);
    virtual void OnLButtonUp(const QPoint& point);
    virtual void OnLButtonDblClk(const QPoint& point);
    virtual void OnRButtonDown(const QPoint& point);
    virtual void OnMouseMove(const QPoint& point, Qt::MouseButtons buttons);
    // The end-of-edit hook: the base stores the text and marks the cell
    // modified.
    virtual void OnEndEditCell(int row, int col, const std::string& text);

    // Called by CInPlaceEdit when it ends.
    void OnInPlaceEditEnded(CInPlaceEdit& edit, bool cancel, int lastKey);
    // Copies the selected cells as tab-separated lines.
    std::string SelectionText() const;

protected:
    // The print set-up step of OnBeginPrinting: page metrics and count.
    // The kit's step: the logical page from the paper, then the pages.
    virtual void OnBeginPrintingSetup(QPainter& dc, CPrintInfo& info);
    // Page bands of rows and columns for m_print.logicalPage, with the font
    // of header and footer; sets the page count into info. The device is
    // the one printed on: columns and rows are measured with its metrics.
    void ComputePrintPages(CPrintInfo& info, const QFont& font, const QPaintDevice* device);
    virtual void PrintHeader(QPainter& dc, CPrintInfo& info);
    virtual void PrintFooter(QPainter& dc, CPrintInfo& info);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

    // Page layout found by the set-up step (logical units of the page).
    struct sPrintLayout {
        QSize logicalPage;      // the page in the drawing's units
        double unitsPerScreenPixel = 1.0;
        int headerHeight = 0;
        int footerHeight = 0;
        int margin = 0;
        std::vector<int> rowPageStarts; // first non-fixed row of each page band
        std::vector<int> colPageStarts; // first non-fixed display column of each band
        std::vector<int> colWidths;     // printed width of each column
        std::vector<int> rowHeights;    // printed height of each row
        QFont font;
    };
    sPrintLayout m_print;
    int m_printPages = 0;

private:
    // A row's cells by column; a null slot, or one past the end, is a cell
    // not made yet.
    struct sRowCells {
        std::vector<std::unique_ptr<CGridCellBase>> cells;
    };

    std::unique_ptr<CGridCellBase> MakeCell(int row, int col) const;
    // Repaints the heading rows (a sort arrow changed).
    void RedrawHeadings();
    // The stored cell if it was made, else null (no check of the bounds
    // beyond the row's slots).
    CGridCellBase* MadeCell(int row, int col) const;
    // The cell for reading: the stored one, or the blank cell of its area
    // when none was made; virtual mode: the filled scratch cell; null for a
    // bad cell. Nothing is made.
    const CGridCellBase* PeekCell(int row, int col) const;
    // Runs change on a stored cell (made when needed); false in virtual mode
    // or for a bad cell.
    template <typename Change>
    bool WithStoredCell(int row, int col, Change change)
    {
        CGridCellBase* cell = m_virtual ? nullptr : GetCell(row, col);
        if (cell != nullptr) {
            change(*cell);
        }
        return cell != nullptr;
    }
    // A value read from a cell, or fallback for a bad cell.
    template <typename T, typename Read>
    T FromCell(int row, int col, T fallback, Read read) const
    {
        const CGridCellBase* cell = PeekCell(row, col);
        return cell == nullptr ? fallback : read(*cell);
    }
    unsigned AreaState(int row, int col) const;
    void RenumberSpans(int fromRow);
    void FillVirtualCell(int row, int col) const;
    int DisplayColumn(int col) const; // display position of a column
    int ColumnAt(int position) const { return m_colOrder[static_cast<size_t>(position)]; }
    int ColumnLeft(int position) const; // client x of a display position
    int RowTop(int row) const;          // client y of a row (visible or not)
    int LastVisibleRow() const;
    // The part of a cell at full (client coordinates) that GetCellRect
    // gives, the grid lines' pixels taken off: false where it is empty or
    // shows nowhere in view (scrolled cells only outside the fixed area).
    bool ShownPart(int row, int col, const QRect& full, const QRect& view, int fixedHeight, int fixedWidth,
                   QRect& shown) const
    {
        if (full.isEmpty()) {
            return false;
        }
        // Scrolled cells are visible only outside the fixed area.
        QRect area = view;
        if (row >= m_fixedRows) {
            area.setTop(fixedHeight);
        }
        if (col >= m_fixedCols) {
            area.setLeft(fixedWidth);
        }
        if (!full.intersects(area)) {
            return false;
        }
        const bool fixed = row < m_fixedRows || col < m_fixedCols;
        const int right = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
        const int bottom = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
        shown = full.adjusted(0, 0, -right, -bottom);
        return true;
    }
    // What ForEachCellRect walks with: the grid's size, the view, the
    // fixed area, the first scrolled row on screen and each column's left
    // (the first 64), as ColumnLeft gives it for the column's place.
    struct sCellWalk {
        static constexpr int kNotShown = std::numeric_limits<int>::min();
        int rows = 0;
        int columns = 0;
        int fixedHeight = 0;
        int fixedWidth = 0;
        int firstScrolled = 0;
        QRect view;
        std::array<int, 64> lefts;
    };
    sCellWalk StartCellWalk() const;
    int ViewportHeightForRows() const;
    void UpdateScrollRanges();
    // The rows and columns on screen, walked once per paint for all its
    // bands: the fixed rows, then the rows from the scroll position on while
    // their tops are in view (so tops increase); the fixed columns, then the
    // scrolled ones that reach past the fixed columns while their lefts are
    // in view. bottom and right: where the last row and column end, at most
    // the viewport's height and width.
    struct sPaintRow {
        int row, top, height;
    };
    struct sPaintColumn {
        int position, col, left, width;
    };
    struct sPaintLayout {
        std::vector<sPaintRow> rows;
        std::vector<sPaintColumn> cols;
        int bottom = 0;
        int right = 0;
    };
    void LayOutPaint(sPaintLayout& layout) const;
    // Where area is exactly one cell's inside, lying wholly in its part of
    // the grid (as a changed cell repainted alone has it): draws that cell
    // there, as DrawGrid would, without walking the rest of the grid, and
    // says true; false, with nothing drawn, for any other area.
    bool DrawOneCell(QPainter& painter, const QRect& area, const sPaintLayout& layout);
    // Draws the cells meeting area, and the lines and the grid background
    // where no cell draws; the painter clips to no more than area across.
    void DrawGrid(QPainter& painter, const QRect& area, const sPaintLayout& layout);
    sPaintLayout m_paintLayout; // the paint's, kept for its vectors' room
    // Repaints the cells CellChanged marked that are in view, and unmarks all.
    void RepaintChangedCells();
    // False when no cell drew there (its rect is left as it was).
    bool DrawCellAt(QPainter& painter, int row, int col, const QRect& rect);
    // While a paint draws one rectangle of its region: that rectangle, which
    // the painter is clipped to only once a cell drawn might reach out of it
    // (a plain cell inside it draws inside itself); whether the painter is
    // clipped to it now.
    QRect m_owedClip;
    bool m_clipOwed = false;
    bool m_clipSet = false;
    int ColumnDividerAt(const QPoint& point) const; // the column whose right edge is near, or -1
    void SelectForMouse(const CCellID& cell, Qt::KeyboardModifiers modifiers);
    void MoveFocus(int row, int col, bool extend);
    int PageRows(int fromRow, int pageHeight, double unitsPerPixel) const;
    // Fills m_print.colWidths and rowHeights from the cells' texts as the
    // device draws them.
    void MeasurePrintedCells(const QPaintDevice* device);
    bool FilterInput(QEvent& event);

    int m_id = 0;
    bool m_virtual = false;
    bool m_editable = false;
    bool m_headerSort = false;
    bool m_listMode = false;
    bool m_allowRowHide = false;
    // Rows picked one by one with Ctrl+click in list mode; the selection is
    // then their bounding range, and only they count as selected.
    std::set<int> m_pickedRows;
    bool m_redraw = true;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    std::vector<int> m_rowHeights;
    std::vector<int> m_colWidths;
    std::vector<int> m_colOrder;
    mutable std::vector<sRowCells> m_rows; // stored mode only; GetCell makes cells
    // What a cell not made yet reads as, one per area (made when first read).
    mutable std::unique_ptr<CGridCellBase> m_blank[4];
    std::unique_ptr<CGridDefaultCell> m_defaults[4];
    mutable std::unique_ptr<CGridCell> m_virtualCell;
    CellFactory m_defaultFactory;
    COLORREF m_gridBk;
    COLORREF m_gridLineColour;
    int m_gridLines = GVL_BOTH;
    CCellID m_focus;
    CCellID m_selectionAnchor;
    CCellRange m_selection;
    int m_mouseMode = MOUSE_NOTHING;
    int m_sizingCol = -1;
    int m_sizingStartX = 0;
    int m_sizingStartWidth = 0;
    CCellRange m_selectionAtPress;
    CInPlaceEdit* m_edit = nullptr;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    std::vector<std::pair<int, bool>> m_sortMarks;
    CompareFunction m_compare;
    TextSource m_textSource;
    bool m_printWysiwyg = false;
    bool m_shadedPrint = true;
    bool m_printing = false;
    std::string m_printTitle;
    NotifyHandler m_notify;
    InputHook m_inputHook;
    // Cells marked by CellChanged: by row, bit c for column c (bit 63 for
    // column 63 and every column after it), and the rows with a bit set.
    int m_refreshInterval = 0;
    QTimer* m_refreshTimer = nullptr;
    bool m_refreshPending = false;
    std::vector<uint64_t> m_changedColumns;
    std::vector<int> m_changedRows;
};

} // namespace tw
