// CGridCtrl's life and shape: construction, the owner's notifications,
// the row and column counts, fixed rows and columns, inserting and
// deleting rows, virtual mode, and the grid-wide colours, lines and font.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiDialog.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/GridScrollBar.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

namespace tw {

namespace {

// Widest auto-sized row count in virtual mode: only what can be seen is
// asked of the owner.
constexpr int kDefaultFixedBk = 0xF0F0F0;

} // namespace

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
    : m_gridBk(RGB(255, 255, 255)), m_gridLineColour(RGB(192, 192, 192))
{
    for (int i = 0; i < 4; ++i) {
        m_defaults[i] = std::make_unique<CGridDefaultCell>();
        m_defaults[i]->SetGrid(this);
        const bool fixed = i != 0;
        m_defaults[i]->SetState(fixed ? (GVIS_FIXED | ((i & 1) != 0 ? GVIS_FIXEDROW : 0) |
                                         ((i & 2) != 0 ? GVIS_FIXEDCOL : 0))
                                      : 0);
        m_defaults[i]->SetBackClr(fixed ? static_cast<COLORREF>(kDefaultFixedBk) : RGB(255, 255, 255));
        m_defaults[i]->SetTextClr(RGB(0, 0, 0));
        const int height = QFontMetrics(m_defaults[i]->QtFont()).height() + 2 * m_defaults[i]->GetMargin();
        m_defaults[i]->SetHeight(height);
    }
    m_virtualCell = std::make_unique<CGridCell>();
    m_virtualCell->SetGrid(this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBar(new CGridScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new CGridScrollBar(Qt::Horizontal, this));
    DrawScrollBarsInBands(*this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetColumnCount(cols);
    SetRowCount(rows);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl()
{
    if (m_edit != nullptr) {
        m_edit->EndEdit(true);
    }
}

bool CGridCtrl::Create(const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    show();
    return true;
}

bool CGridCtrl::CreateInDialog(CUiDialog& dialog, int id, const QRect& rect)
{
    Create(rect, &dialog, id);
    dialog.SetControl(id, this);
    return true;
}

intptr_t CGridCtrl::SendMessageToParent(int row, int col, int code)
{
    if (!m_notify) {
        return 0;
    }
    NM_GRIDVIEW header;
    header.hwndFrom = this;
    header.idFrom = m_id;
    header.code = code;
    header.iRow = row;
    header.iColumn = col;
    return m_notify(header);
}

// ---- structure ----

void CGridCtrl::RenumberSpans(int fromRow)
{
    // A span lies within one row: covered cells follow their row when rows
    // move, so the master is found where the row is now.
    for (int r = std::max(fromRow, 0); r < static_cast<int>(m_rows.size()); ++r) {
        for (auto& cell : m_rows[static_cast<size_t>(r)].cells) {
            if (auto* span = dynamic_cast<CGridCellSpan*>(cell.get()); span != nullptr && span->IsCovered()) {
                span->masterRow = r;
            }
        }
    }
}


void CGridCtrl::SetVirtualMode(bool virtualMode)
{
    EndEditing();
    m_virtual = virtualMode;
    m_rows.clear();
    if (!m_virtual) {
        const int rows = GetRowCount();
        m_rowHeights.clear();
        SetRowCount(rows);
    }
    Invalidate();
}

bool CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0) {
        return false;
    }
    EndEditing();
    const int old = GetRowCount();
    m_rowHeights.resize(static_cast<size_t>(rows), GetDefaultCell(false, false)->GetHeight());
    for (int r = old; r < std::min(rows, m_fixedRows); ++r) {
        m_rowHeights[static_cast<size_t>(r)] = GetDefaultCell(true, false)->GetHeight();
    }
    if (!m_virtual) {
        m_rows.resize(static_cast<size_t>(rows)); // new rows' cells are made when used
    }
    if (m_fixedRows > rows) {
        m_fixedRows = rows;
    }
    if (!IsValid(m_focus)) {
        m_focus = CCellID();
    }
    if (m_selection.IsValid() && m_selection.maxRow >= rows) {
        ResetSelectedRange();
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

bool CGridCtrl::SetColumnCount(int cols)
{
    if (cols < 0) {
        return false;
    }
    EndEditing();
    const int old = GetColumnCount();
    m_colWidths.resize(static_cast<size_t>(cols), GetDefaultCell(false, false)->GetWidth());
    // New columns are shown after the ones there; removed ones leave the order.
    std::erase_if(m_colOrder, [cols](int c) { return c >= cols; });
    for (int c = old; c < cols; ++c) {
        m_colOrder.push_back(c);
    }
    if (!m_virtual && cols < old) {
        for (sRowCells& row : m_rows) { // new columns' cells are made when used
            if (row.cells.size() > static_cast<size_t>(cols)) {
                row.cells.resize(static_cast<size_t>(cols));
            }
        }
    }
    if (m_fixedCols > cols) {
        m_fixedCols = cols;
    }
    if (!IsValid(m_focus)) {
        m_focus = CCellID();
    }
    if (m_selection.IsValid() && m_selection.maxCol >= cols) {
        ResetSelectedRange();
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

bool CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0 || rows > GetRowCount()) {
        return false;
    }
    const int old = m_fixedRows;
    m_fixedRows = rows;
    for (int r = std::min(old, rows); r < std::max(old, rows); ++r) {
        m_rowHeights[static_cast<size_t>(r)] = GetDefaultCell(r < rows, false)->GetHeight();
        for (int c = 0; !m_virtual && c < GetColumnCount(); ++c) {
            if (CGridCellBase* cell = MadeCell(r, c)) {
                cell->SetState((cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL)) | AreaState(r, c));
            }
        }
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int cols)
{
    if (cols < 0 || cols > GetColumnCount()) {
        return false;
    }
    const int old = m_fixedCols;
    m_fixedCols = cols;
    if (!m_virtual) {
        for (int r = 0; r < GetRowCount(); ++r) {
            for (int c = std::min(old, cols); c < std::max(old, cols); ++c) {
                if (CGridCellBase* cell = MadeCell(r, c)) {
                    cell->SetState((cell->GetState() & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL)) | AreaState(r, c));
                }
            }
        }
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::InsertRow(const std::string& heading, int before)
{
    EndEditing();
    const int rows = GetRowCount();
    if (before < 0 || before > rows) {
        before = rows;
    }
    m_rowHeights.insert(m_rowHeights.begin() + before,
                        GetDefaultCell(before < m_fixedRows, false)->GetHeight());
    if (!m_virtual) {
        m_rows.insert(m_rows.begin() + before, sRowCells());
        if (GetColumnCount() > 0 && !heading.empty()) {
            GetCell(before, 0)->SetText(heading);
        }
    }
    if (m_focus.row >= before) {
        ++m_focus.row;
    }
    RenumberSpans(before);
    UpdateScrollRanges();
    Invalidate();
    return before;
}

bool CGridCtrl::InsertRowsAtTop(int rows)
{
    if (!m_virtual || rows < 0) {
        return false;
    }
    if (rows == 0) {
        return true;
    }
    // An edit, a selection or a focus cell is kept by its row number, so
    // what it marks is no longer where its pixels were: everything in view
    // is painted again, as for any other change of the row count.
    const bool editing = m_edit != nullptr;
    EndEditing();
    const bool marked = editing || m_focus.IsValid() || m_selection.IsValid() || !m_pickedRows.empty();
    const int height = GetDefaultCell(false, false)->GetHeight();
    const auto first = static_cast<size_t>(m_fixedRows);
    m_rowHeights.insert(m_rowHeights.begin() + m_fixedRows, static_cast<size_t>(rows), height);
    // Cells marked for the next refresh go with their rows.
    if (m_changedColumns.size() > first) {
        m_changedColumns.insert(m_changedColumns.begin() + m_fixedRows, static_cast<size_t>(rows), 0);
        for (int& row : m_changedRows) {
            row += row >= m_fixedRows ? rows : 0;
        }
    }
    UpdateScrollRanges();
    if (!m_redraw) {
        return true;
    }
    const int top = GetFixedRowHeight();
    const QRect below(0, top, viewport()->width(), viewport()->height() - top);
    const long long moved = static_cast<long long>(rows) * height;
    if (marked || verticalScrollBar()->value() != 0 || moved >= below.height()) {
        Invalidate();
        return true;
    }
    // The rows painted move down as far as the new rows are high; Qt moves
    // a pending update of the area with them and paints what the move
    // exposes. The new rows are painted in any case. Right of the last
    // column and below the last row the grid shows its background alone,
    // the same before and after the move: only the rows' and columns' part
    // of the view moves (a short list, or columns narrower than the view,
    // copies no more pixels than it shows).
    const int fixedWidth = GetFixedColumnWidth();
    int right = fixedWidth - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < GetColumnCount() && right < below.width(); ++p) {
        right += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    int bottom = top;
    for (size_t r = first; r < m_rowHeights.size() && bottom <= below.bottom(); ++r) {
        bottom += m_rowHeights[r];
    }
    const QRect content(0, top, std::min(std::max(right, fixedWidth), below.width()),
                        std::min(bottom, below.bottom() + 1) - top);
    if (moved < content.height() && !content.isEmpty()) {
        viewport()->scroll(0, static_cast<int>(moved), content);
    }
    viewport()->update(QRect(0, top, below.width(), static_cast<int>(moved)));
    return true;
}

bool CGridCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    EndEditing();
    m_rowHeights.erase(m_rowHeights.begin() + row);
    if (!m_virtual) {
        m_rows.erase(m_rows.begin() + row);
    }
    if (row < m_fixedRows) {
        --m_fixedRows;
    }
    RenumberSpans(row);
    if (m_focus.row == row) {
        m_focus = CCellID();
    } else if (m_focus.row > row) {
        --m_focus.row;
    }
    ResetSelectedRange();
    UpdateScrollRanges();
    Invalidate();
    return true;
}

bool CGridCtrl::DeleteAllItems()
{
    EndEditing();
    m_rows.clear();
    m_rowHeights.clear();
    m_colWidths.clear();
    m_colOrder.clear();
    m_fixedRows = 0;
    m_fixedCols = 0;
    m_focus = CCellID();
    m_selection = CCellRange();
    m_sortColumn = -1;
    m_sortMarks.clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollRanges();
    Invalidate();
    return true;
}

void CGridCtrl::SetGridBkColor(COLORREF colour)
{
    m_gridBk = colour;
    Invalidate();
}

void CGridCtrl::SetGridLineColor(COLORREF colour)
{
    m_gridLineColour = colour;
    Invalidate();
}

void CGridCtrl::SetGridLines(int lines)
{
    m_gridLines = lines & GVL_BOTH;
    Invalidate();
}

void CGridCtrl::SetRedraw(bool allow, bool resetScrollBars)
{
    m_redraw = allow;
    if (allow) {
        if (resetScrollBars) {
            ResetScrollBars();
        }
        Invalidate();
    }
}

void CGridCtrl::EnableScrollBars(int bar, bool enable)
{
    const Qt::ScrollBarPolicy policy = enable ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (bar == SB_HORZ || bar == SB_BOTH) {
        setHorizontalScrollBarPolicy(policy);
    }
    if (bar == SB_VERT || bar == SB_BOTH) {
        setVerticalScrollBarPolicy(policy);
    }
}

void CGridCtrl::ResetScrollBars()
{
    UpdateScrollRanges();
}

void CGridCtrl::SetGridFont(const sLogFont& font)
{
    for (auto& def : m_defaults) {
        def->SetFont(&font);
        def->SetHeight(QFontMetrics(def->QtFont()).height() + 2 * def->GetMargin());
    }
    for (int r = 0; r < GetRowCount(); ++r) {
        if (m_rowHeights[static_cast<size_t>(r)] > 0) {
            m_rowHeights[static_cast<size_t>(r)] = GetDefaultCell(r < m_fixedRows, false)->GetHeight();
        }
    }
    UpdateScrollRanges();
    Invalidate();
}

} // namespace tw
