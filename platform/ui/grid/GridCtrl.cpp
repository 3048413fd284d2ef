#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiDialog.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <set>
#include <numeric>

namespace tw {

namespace {

// The height of the bands a repaint is drawn in (see paintEvent).
constexpr int kPaintBand = 40;

// How near a column's right edge the mouse resizes it (pixels).
constexpr int kResizeCapture = 3;
// Widest auto-sized row count in virtual mode: only what can be seen is
// asked of the owner.
constexpr int kDefaultFixedBk = 0xF0F0F0;

int DefaultIndex(bool fixedRow, bool fixedCol)
{
    return (fixedRow ? 1 : 0) + (fixedCol ? 2 : 0);
}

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

std::unique_ptr<CGridCellBase> CGridCtrl::MakeCell(int row, int col) const
{
    std::unique_ptr<CGridCellBase> cell = m_defaultFactory ? m_defaultFactory() : std::make_unique<CGridCell>();
    cell->SetGrid(const_cast<CGridCtrl*>(this));
    cell->SetState(AreaState(row, col));
    return cell;
}

void CGridCtrl::SetDefaultCellType(CellFactory factory)
{
    // The cells of the grid keep the kind they had: those not made yet are
    // made now, of the old kind.
    for (int r = 0; !m_virtual && r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            GetCell(r, c);
        }
    }
    m_defaultFactory = std::move(factory);
    for (auto& blank : m_blank) {
        blank.reset();
    }
}

CGridCellBase* CGridCtrl::MadeCell(int row, int col) const
{
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= m_rows.size()) {
        return nullptr;
    }
    const auto& cells = m_rows[static_cast<size_t>(row)].cells;
    return static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)].get() : nullptr;
}

const CGridCellBase* CGridCtrl::PeekCell(int row, int col) const
{
    if (!IsValid(row, col)) {
        return nullptr;
    }
    if (m_virtual) {
        FillVirtualCell(row, col);
        return m_virtualCell.get();
    }
    if (const CGridCellBase* cell = MadeCell(row, col)) {
        return cell;
    }
    // A blank cell of the area reads as a new cell there would.
    auto& blank = m_blank[DefaultIndex(row < m_fixedRows, col < m_fixedCols)];
    if (!blank) {
        blank = MakeCell(row, col);
    }
    return blank.get();
}

unsigned CGridCtrl::AreaState(int row, int col) const
{
    unsigned state = 0;
    if (row < m_fixedRows) {
        state |= GVIS_FIXED | GVIS_FIXEDROW;
    }
    if (col < m_fixedCols) {
        state |= GVIS_FIXED | GVIS_FIXEDCOL;
    }
    return state;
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

// ---- cells ----

bool CGridCtrl::IsValid(int row, int col) const
{
    return row >= 0 && row < GetRowCount() && col >= 0 && col < GetColumnCount();
}

void CGridCtrl::FillVirtualCell(int row, int col) const
{
    GV_DISPINFO info;
    info.hwndFrom = const_cast<CGridCtrl*>(this);
    info.idFrom = m_id;
    info.code = GVN_GETDISPINFO;
    info.item.row = row;
    info.item.col = col;
    info.item.mask = GVIF_TEXT | GVIF_BKCLR | GVIF_FGCLR | GVIF_FORMAT | GVIF_STATE | GVIF_PARAM;
    info.item.nState = AreaState(row, col);
    const CGridDefaultCell* def = GetDefaultCell(row < m_fixedRows, col < m_fixedCols);
    info.item.nFormat = def->GetFormat();
    CGridCell& cell = *m_virtualCell;
    if (m_notify) {
        m_notify(info);
    }
    cell.SetText(info.item.strText);
    cell.SetState((info.item.nState & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL)) | AreaState(row, col));
    cell.SetFormat(info.item.nFormat);
    cell.SetBackClr(info.item.crBkClr);
    cell.SetTextClr(info.item.crFgClr);
    cell.SetData(info.item.lParam);
    cell.SetFont((info.item.mask & GVIF_FONT) != 0 ? &info.item.lfFont : nullptr);
}

CGridCellBase* CGridCtrl::GetCell(int row, int col) const
{
    if (!IsValid(row, col)) {
        return nullptr;
    }
    if (m_virtual) {
        FillVirtualCell(row, col);
        return m_virtualCell.get();
    }
    auto& cells = m_rows[static_cast<size_t>(row)].cells;
    if (cells.size() <= static_cast<size_t>(col)) {
        cells.resize(static_cast<size_t>(col) + 1);
    }
    auto& slot = cells[static_cast<size_t>(col)];
    if (!slot) {
        slot = MakeCell(row, col);
    }
    return slot.get();
}

bool CGridCtrl::SetCellType(int row, int col, const CellFactory& factory)
{
    if (m_virtual || !IsValid(row, col) || !factory) {
        return false;
    }
    std::unique_ptr<CGridCellBase> cell = factory();
    if (!cell) {
        return false;
    }
    GetCell(row, col);
    auto& slot = m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
    cell->SetGrid(this);
    cell->CopyFrom(*slot);
    slot = std::move(cell);
    RedrawCell(row, col);
    return true;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedCol) const
{
    return m_defaults[DefaultIndex(fixedRow, fixedCol)].get();
}

bool CGridCtrl::SetItem(const GV_ITEM& item)
{
    CGridCellBase* cell = m_virtual ? nullptr : GetCell(item.row, item.col);
    if (cell == nullptr) {
        return false;
    }
    if ((item.mask & GVIF_TEXT) != 0) {
        cell->SetText(item.strText);
    }
    if ((item.mask & GVIF_PARAM) != 0) {
        cell->SetData(item.lParam);
    }
    if ((item.mask & GVIF_STATE) != 0) {
        SetItemState(item.row, item.col, item.nState);
    }
    if ((item.mask & GVIF_FORMAT) != 0) {
        cell->SetFormat(item.nFormat);
    }
    if ((item.mask & GVIF_BKCLR) != 0) {
        cell->SetBackClr(item.crBkClr);
    }
    if ((item.mask & GVIF_FGCLR) != 0) {
        cell->SetTextClr(item.crFgClr);
    }
    if ((item.mask & GVIF_FONT) != 0) {
        cell->SetFont(&item.lfFont);
    }
    return true;
}

bool CGridCtrl::GetItem(GV_ITEM& item) const
{
    const CGridCellBase* cell = PeekCell(item.row, item.col);
    if (cell == nullptr) {
        return false;
    }
    item.strText = cell->GetText();
    item.lParam = cell->GetData();
    item.nState = GetItemState(item.row, item.col);
    item.nFormat = cell->GetFormat();
    item.crBkClr = cell->GetBackClr();
    item.crFgClr = cell->GetTextClr();
    if (const sLogFont* font = cell->GetFont()) {
        item.lfFont = *font;
    }
    return true;
}

bool CGridCtrl::SetItemText(int row, int col, const std::string& text)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetText(text); });
}

std::string CGridCtrl::GetItemText(int row, int col) const
{
    return FromCell(row, col, std::string(), [](const CGridCellBase& cell) { return cell.GetText(); });
}

bool CGridCtrl::SetItemData(int row, int col, intptr_t data)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetData(data); });
}

intptr_t CGridCtrl::GetItemData(int row, int col) const
{
    return FromCell(row, col, intptr_t{0}, [](const CGridCellBase& cell) { return cell.GetData(); });
}

bool CGridCtrl::SetItemBkColour(int row, int col, COLORREF colour)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetBackClr(colour); });
}

bool CGridCtrl::SetItemFgColour(int row, int col, COLORREF colour)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetTextClr(colour); });
}

COLORREF CGridCtrl::GetItemBkColour(int row, int col) const
{
    return FromCell(row, col, CLR_DEFAULT, [](const CGridCellBase& cell) { return cell.GetBackClr(); });
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const
{
    return FromCell(row, col, CLR_DEFAULT, [](const CGridCellBase& cell) { return cell.GetTextClr(); });
}

bool CGridCtrl::SetItemFont(int row, int col, const sLogFont* font)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetFont(font); });
}

const sLogFont* CGridCtrl::GetItemFont(int row, int col) const
{
    return FromCell(row, col, static_cast<const sLogFont*>(nullptr), [](const CGridCellBase& cell) { return cell.GetFont(); });
}

bool CGridCtrl::SetItemFormat(int row, int col, unsigned format)
{
    return WithStoredCell(row, col, [&](CGridCellBase& cell) { cell.SetFormat(format); });
}

unsigned CGridCtrl::GetItemFormat(int row, int col) const
{
    return FromCell(row, col, 0u, [](const CGridCellBase& cell) { return cell.GetFormat(); });
}

bool CGridCtrl::SetItemState(int row, int col, unsigned state)
{
    CGridCellBase* cell = m_virtual ? nullptr : GetCell(row, col);
    if (cell == nullptr) {
        return false;
    }
    // The area bits follow the fixed counts; focus and selection follow the
    // grid's focus cell and range.
    const unsigned kept = state & ~(GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL | GVIS_FOCUSED | GVIS_SELECTED);
    cell->SetState(kept | AreaState(row, col));
    if ((state & GVIS_FOCUSED) != 0) {
        SetFocusCell(row, col);
    }
    return true;
}

unsigned CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    if (cell == nullptr) {
        return 0;
    }
    unsigned state = cell->GetState();
    if (IsCellSelected(row, col)) {
        state |= GVIS_SELECTED;
    }
    if (m_focus == CCellID(row, col)) {
        state |= GVIS_FOCUSED;
    }
    return state;
}

bool CGridCtrl::IsCellEditable(int row, int col) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    return m_editable && cell != nullptr && !cell->IsFixed() && !cell->IsReadOnly();
}

void CGridCtrl::SetModified(bool modified, int row, int col)
{
    if (m_virtual) {
        return;
    }
    auto mark = [modified](CGridCellBase* cell) {
        cell->SetState(modified ? (cell->GetState() | GVIS_MODIFIED) : (cell->GetState() & ~GVIS_MODIFIED));
    };
    if (row >= 0 && col >= 0) {
        if (IsValid(row, col) && (modified || MadeCell(row, col) != nullptr)) {
            mark(GetCell(row, col));
        }
        return;
    }
    // Cells not made yet are unmodified: only marking them makes them.
    if (modified) {
        for (int r = 0; r < GetRowCount(); ++r) {
            for (int c = 0; c < GetColumnCount(); ++c) {
                mark(GetCell(r, c));
            }
        }
        return;
    }
    for (auto& r : m_rows) {
        for (auto& cell : r.cells) {
            if (cell) {
                mark(cell.get());
            }
        }
    }
}

bool CGridCtrl::GetModified(int row, int col) const
{
    if (row >= 0 && col >= 0) {
        const CGridCellBase* cell = PeekCell(row, col);
        return cell != nullptr && cell->IsModified();
    }
    if (m_virtual) {
        return false;
    }
    for (const auto& r : m_rows) {
        for (const auto& cell : r.cells) {
            if (cell && cell->IsModified()) {
                return true;
            }
        }
    }
    return false;
}

void CGridCtrl::RedrawCell(int row, int col)
{
    QRect rect;
    if (m_redraw && GetCellRect(row, col, &rect)) {
        viewport()->update(rect.adjusted(0, 0, 1, 1));
    }
}

void CGridCtrl::RedrawRow(int row)
{
    if (!m_redraw || row < 0 || row >= GetRowCount()) {
        return;
    }
    const int top = RowTop(row);
    viewport()->update(QRect(0, top, viewport()->width(), m_rowHeights[static_cast<size_t>(row)]));
}

void CGridCtrl::Invalidate()
{
    if (m_redraw) {
        viewport()->update();
    }
}

// ---- sizes and geometry ----

bool CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= GetRowCount() || height < 0) {
        return false;
    }
    m_rowHeights[static_cast<size_t>(row)] = height;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::GetRowHeight(int row) const
{
    return row < 0 || row >= GetRowCount() ? -1 : m_rowHeights[static_cast<size_t>(row)];
}

bool CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= GetColumnCount() || width < 0) {
        return false;
    }
    m_colWidths[static_cast<size_t>(col)] = width;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::GetColumnWidth(int col) const
{
    return col < 0 || col >= GetColumnCount() ? -1 : m_colWidths[static_cast<size_t>(col)];
}

bool CGridCtrl::SetColumnOrder(const std::vector<int>& order)
{
    if (order.size() != m_colWidths.size()) {
        return false;
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] != static_cast<int>(i)) {
            return false;
        }
    }
    for (int i = 0; i < m_fixedCols; ++i) {
        if (order[static_cast<size_t>(i)] != i) {
            return false; // fixed columns stay where they are
        }
    }
    m_colOrder = order;
    Invalidate();
    return true;
}

int CGridCtrl::DisplayColumn(int col) const
{
    const auto it = std::find(m_colOrder.begin(), m_colOrder.end(), col);
    return it == m_colOrder.end() ? -1 : static_cast<int>(it - m_colOrder.begin());
}

bool CGridCtrl::AutoSizeColumn(int col)
{
    if (col < 0 || col >= GetColumnCount()) {
        return false;
    }
    // Virtual mode asks only for the fixed rows and the rows on screen.
    std::vector<int> rows;
    for (int r = 0; r < m_fixedRows; ++r) {
        rows.push_back(r);
    }
    if (m_virtual) {
        const CCellRange visible = GetVisibleNonFixedCellRange();
        for (int r = visible.minRow; visible.IsValid() && r <= visible.maxRow; ++r) {
            rows.push_back(r);
        }
    } else {
        for (int r = m_fixedRows; r < GetRowCount(); ++r) {
            rows.push_back(r);
        }
    }
    int width = 0;
    for (int r : rows) {
        if (const CGridCellBase* cell = PeekCell(r, col)) {
            width = std::max(width, cell->GetCellExtent().width());
        }
    }
    m_colWidths[static_cast<size_t>(col)] = width;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

void CGridCtrl::AutoSizeColumns()
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        AutoSizeColumn(c);
    }
}

bool CGridCtrl::AutoSizeRow(int row)
{
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    int height = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        if (const CGridCellBase* cell = PeekCell(row, c)) {
            height = std::max(height, cell->GetCellExtent().height());
        }
    }
    m_rowHeights[static_cast<size_t>(row)] = height;
    UpdateScrollRanges();
    Invalidate();
    return true;
}

void CGridCtrl::AutoSizeRows()
{
    const int last = m_virtual ? std::min(GetRowCount(), m_fixedRows) : GetRowCount();
    for (int r = 0; r < last; ++r) {
        AutoSizeRow(r);
    }
}

void CGridCtrl::AutoSize()
{
    AutoSizeColumns();
    AutoSizeRows();
}

QSize CGridCtrl::GetTextExtent(int row, int col, const std::string& text) const
{
    const CGridCellBase* cell = PeekCell(row, col);
    if (cell != nullptr) {
        return cell->GetTextExtent(text);
    }
    const QFontMetrics metrics(GetDefaultCell(false, false)->QtFont());
    return metrics.size(Qt::TextSingleLine, QString::fromStdString(text));
}

int CGridCtrl::GetFixedRowHeight() const
{
    int height = 0;
    for (int r = 0; r < m_fixedRows; ++r) {
        height += m_rowHeights[static_cast<size_t>(r)];
    }
    return height;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int width = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        width += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    return width;
}

int CGridCtrl::ColumnLeft(int position) const
{
    int x = 0;
    if (position < m_fixedCols) {
        for (int p = 0; p < position; ++p) {
            x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
        }
        return x;
    }
    x = GetFixedColumnWidth() - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < position; ++p) {
        x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    return x;
}

int CGridCtrl::RowTop(int row) const
{
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
        }
        return y;
    }
    const int top = m_fixedRows + verticalScrollBar()->value();
    y = GetFixedRowHeight();
    if (row >= top) {
        for (int r = top; r < row; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
        }
    } else {
        for (int r = row; r < top; ++r) {
            y -= m_rowHeights[static_cast<size_t>(r)];
        }
    }
    return y;
}

bool CGridCtrl::GetCellOrigin(int row, int col, QPoint* origin) const
{
    const int position = DisplayColumn(col);
    if (!IsValid(row, col) || position < 0) {
        return false;
    }
    if (origin != nullptr) {
        *origin = QPoint(ColumnLeft(position), RowTop(row));
    }
    return true;
}

bool CGridCtrl::GetCellRect(int row, int col, QRect* rect) const
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin)) {
        return false;
    }
    const QRect full(origin, QSize(GetColumnWidth(col), GetRowHeight(row)));
    if (full.isEmpty()) {
        return false;
    }
    // Scrolled cells are visible only outside the fixed area.
    QRect area = viewport()->rect();
    if (row >= m_fixedRows) {
        area.setTop(GetFixedRowHeight());
    }
    if (col >= m_fixedCols) {
        area.setLeft(GetFixedColumnWidth());
    }
    if (!full.intersects(area)) {
        return false;
    }
    if (rect != nullptr) {
        const bool fixed = row < m_fixedRows || col < m_fixedCols;
        const int right = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
        const int bottom = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
        *rect = full.adjusted(0, 0, -right, -bottom);
    }
    return true;
}

int CGridCtrl::ViewportHeightForRows() const
{
    return viewport()->height() - GetFixedRowHeight();
}

int CGridCtrl::LastVisibleRow() const
{
    const int top = m_fixedRows + verticalScrollBar()->value();
    int y = GetFixedRowHeight();
    int last = top - 1;
    for (int r = top; r < GetRowCount() && y < viewport()->height(); ++r) {
        y += m_rowHeights[static_cast<size_t>(r)];
        last = r;
    }
    return last;
}

void CGridCtrl::UpdateScrollRanges()
{
    const int nonFixed = GetRowCount() - m_fixedRows;
    const int available = ViewportHeightForRows();
    int fit = 0;
    int used = 0;
    for (int r = GetRowCount() - 1; r >= m_fixedRows; --r) {
        used += m_rowHeights[static_cast<size_t>(r)];
        if (used > available) {
            break;
        }
        ++fit;
    }
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, nonFixed - std::max(fit, 1)));
    vertical->setPageStep(std::max(1, fit));
    vertical->setSingleStep(1);

    int total = 0;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        total += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    const int wide = viewport()->width() - GetFixedColumnWidth();
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, total - std::max(wide, 0)));
    horizontal->setPageStep(std::max(1, wide));
    horizontal->setSingleStep(std::max(1, GetDefaultCell(false, false)->GetWidth() / 4));
}

int CGridCtrl::GetScrollPos(int bar) const
{
    return bar == SB_VERT ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

void CGridCtrl::SetScrollPos(int bar, int position)
{
    (bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar())->setValue(position);
    Invalidate();
}

CCellID CGridCtrl::GetCellFromPt(const QPoint& point, bool allowFixed) const
{
    if (point.x() < 0 || point.y() < 0) {
        return {};
    }
    int row = -1;
    const int fixedHeight = GetFixedRowHeight();
    if (point.y() < fixedHeight) {
        int y = 0;
        for (int r = 0; r < m_fixedRows; ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
            if (point.y() < y) {
                row = r;
                break;
            }
        }
    } else {
        int y = fixedHeight;
        for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y <= point.y(); ++r) {
            y += m_rowHeights[static_cast<size_t>(r)];
            if (point.y() < y) {
                row = r;
                break;
            }
        }
    }
    int col = -1;
    const int fixedWidth = GetFixedColumnWidth();
    for (int p = point.x() < fixedWidth ? 0 : m_fixedCols; p < GetColumnCount(); ++p) {
        const int left = ColumnLeft(p);
        const int width = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (point.x() >= left && point.x() < left + width) {
            col = ColumnAt(p);
            break;
        }
        if (left > point.x()) {
            break;
        }
    }
    if (row < 0 || col < 0) {
        return {};
    }
    if (!allowFixed && (row < m_fixedRows || col < m_fixedCols)) {
        return {};
    }
    return {row, col};
}

CCellID CGridCtrl::GetTopleftNonFixedCell() const
{
    if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedCols) {
        return {};
    }
    const int fixedWidth = GetFixedColumnWidth();
    int col = -1;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        if (ColumnLeft(p) + m_colWidths[static_cast<size_t>(ColumnAt(p))] > fixedWidth) {
            col = p;
            break;
        }
    }
    return {m_fixedRows + verticalScrollBar()->value(), col < 0 ? m_fixedCols : col};
}

CCellRange CGridCtrl::GetVisibleNonFixedCellRange() const
{
    const CCellID topLeft = GetTopleftNonFixedCell();
    if (!topLeft.IsValid()) {
        return {};
    }
    const int lastRow = std::max(topLeft.row, LastVisibleRow());
    int lastCol = topLeft.col;
    for (int p = topLeft.col; p < GetColumnCount() && ColumnLeft(p) < viewport()->width(); ++p) {
        lastCol = p;
    }
    return {topLeft.row, topLeft.col, lastRow, lastCol};
}

bool CGridCtrl::EnsureVisible(int row, int col)
{
    if (!IsValid(row, col)) {
        return false;
    }
    QScrollBar* vertical = verticalScrollBar();
    if (row >= m_fixedRows) {
        const int top = m_fixedRows + vertical->value();
        if (row < top) {
            vertical->setValue(row - m_fixedRows);
        } else {
            // The row must end inside the view: find the top that shows it last.
            int used = 0;
            int first = row;
            for (int r = row; r >= m_fixedRows; --r) {
                used += m_rowHeights[static_cast<size_t>(r)];
                if (used > ViewportHeightForRows()) {
                    break;
                }
                first = r;
            }
            if (first > top) {
                vertical->setValue(first - m_fixedRows);
            }
        }
    }
    const int position = DisplayColumn(col);
    if (position >= m_fixedCols) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int left = ColumnLeft(position);
        const int width = m_colWidths[static_cast<size_t>(col)];
        const int fixedWidth = GetFixedColumnWidth();
        if (left < fixedWidth) {
            horizontal->setValue(horizontal->value() - (fixedWidth - left));
        } else if (left + width > viewport()->width()) {
            horizontal->setValue(horizontal->value() + std::min(left - fixedWidth, left + width - viewport()->width()));
        }
    }
    return true;
}

// ---- focus and selection ----

void CGridCtrl::SetFocusCell(int row, int col)
{
    const CCellID old = m_focus;
    m_focus = IsValid(row, col) ? CCellID(row, col) : CCellID();
    if (old.IsValid()) {
        RedrawCell(old.row, old.col);
    }
    if (m_focus.IsValid()) {
        RedrawCell(m_focus.row, m_focus.col);
    }
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint,
                                 bool selectCells)
{
    SetSelectedRange(CCellRange(minRow, minCol, maxRow, maxCol), forceRepaint, selectCells);
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, bool forceRepaint, bool selectCells)
{
    CCellRange wanted = range;
    if (wanted.IsValid()) {
        wanted.maxRow = std::min(wanted.maxRow, GetRowCount() - 1);
        wanted.maxCol = std::min(wanted.maxCol, GetColumnCount() - 1);
    }
    m_selection = selectCells && wanted.IsValid() ? wanted : CCellRange();
    m_pickedRows.clear();
    if (forceRepaint && m_redraw) {
        viewport()->repaint();
    } else {
        Invalidate();
    }
}

void CGridCtrl::ResetSelectedRange()
{
    m_selection = CCellRange();
    m_pickedRows.clear();
    Invalidate();
}

bool CGridCtrl::IsCellSelected(int row, int col) const
{
    return row >= m_fixedRows && col >= m_fixedCols && m_selection.InRange(row, col) &&
           (m_pickedRows.empty() || m_pickedRows.count(row) != 0);
}

int CGridCtrl::GetSelectedCount() const
{
    if (!m_selection.IsValid()) {
        return 0;
    }
    const int rows = m_pickedRows.empty() ? m_selection.maxRow - std::max(m_selection.minRow, m_fixedRows) + 1
                                          : static_cast<int>(m_pickedRows.size());
    const int cols = m_selection.maxCol - std::max(m_selection.minCol, m_fixedCols) + 1;
    return std::max(rows, 0) * std::max(cols, 0);
}

void CGridCtrl::MoveFocus(int row, int col, bool extend)
{
    if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedCols) {
        return;
    }
    row = std::clamp(row, m_fixedRows, GetRowCount() - 1);
    col = std::clamp(col, m_fixedCols, GetColumnCount() - 1);
    // Hidden rows cannot hold the focus: go on in the direction of travel.
    const int step = m_focus.IsValid() && row < m_focus.row ? -1 : 1;
    int probe = row;
    while (probe >= m_fixedRows && probe < GetRowCount() && m_rowHeights[static_cast<size_t>(probe)] == 0) {
        probe += step;
    }
    if (probe >= m_fixedRows && probe < GetRowCount()) {
        row = probe;
    }
    SetFocusCell(row, col);
    if (!extend || !m_selectionAnchor.IsValid()) {
        m_selectionAnchor = m_focus;
    }
    CCellRange range(std::min(m_selectionAnchor.row, row), std::min(m_selectionAnchor.col, col),
                     std::max(m_selectionAnchor.row, row), std::max(m_selectionAnchor.col, col));
    if (m_listMode) {
        range.minCol = m_fixedCols;
        range.maxCol = GetColumnCount() - 1;
    }
    SetSelectedRange(range);
    EnsureVisible(row, col);
}

void CGridCtrl::SelectForMouse(const CCellID& cell, Qt::KeyboardModifiers modifiers)
{
    const bool extend = (modifiers & Qt::ShiftModifier) != 0;
    if (!m_listMode || extend || (modifiers & Qt::ControlModifier) == 0 || cell.row < m_fixedRows) {
        MoveFocus(cell.row, cell.col, extend);
        return;
    }
    // Ctrl+click in list mode adds the row to the selection or takes it out.
    std::set<int> picked = std::move(m_pickedRows);
    if (picked.empty() && m_selection.IsValid()) {
        for (int r = std::max(m_selection.minRow, m_fixedRows); r <= m_selection.maxRow; ++r) {
            picked.insert(r);
        }
    }
    if (picked.erase(cell.row) == 0) {
        picked.insert(cell.row);
    }
    SetFocusCell(cell.row, cell.col);
    m_selectionAnchor = m_focus;
    if (picked.empty()) {
        ResetSelectedRange();
        return;
    }
    SetSelectedRange(CCellRange(*picked.begin(), m_fixedCols, *picked.rbegin(), GetColumnCount() - 1));
    m_pickedRows = std::move(picked);
}

std::string CGridCtrl::SelectionText() const
{
    std::string text;
    if (!m_selection.IsValid()) {
        return text;
    }
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r) {
        for (int c = m_selection.minCol; c <= m_selection.maxCol; ++c) {
            if (c > m_selection.minCol) {
                text += '\t';
            }
            text += GetItemText(r, c);
        }
        text += "\r\n";
    }
    return text;
}

// ---- editing ----

void CGridCtrl::EditCell(int row, int col, char32_t firstChar)
{
    if (IsEditing() || !IsCellEditable(row, col)) {
        return;
    }
    EnsureVisible(row, col);
    QRect rect;
    if (!GetCellRect(row, col, &rect)) {
        return;
    }
    CGridCellBase* cell = GetCell(row, col);
    if (cell->Edit(row, col, rect, firstChar)) {
        m_edit = cell->GetEditWnd();
    }
}

void CGridCtrl::EndEditing()
{
    if (m_edit != nullptr) {
        m_edit->EndEdit(false);
    }
}

void CGridCtrl::OnInPlaceEditEnded(CInPlaceEdit& edit, bool cancel, int lastKey)
{
    const int row = edit.Row();
    const int col = edit.Col();
    const std::string text = edit.text().toStdString();
    m_edit = nullptr;
    if (CGridCellBase* cell = GetCell(row, col)) {
        cell->OnEndEdit();
    }
    setFocus();
    if (!cancel) {
        OnEndEditCell(row, col, text);
    }
    RedrawCell(row, col);
    switch (lastKey) {
    case Qt::Key_Tab:
        MoveFocus(row, col + 1, false);
        break;
    case Qt::Key_Backtab:
        MoveFocus(row, col - 1, false);
        break;
    case Qt::Key_Up:
        MoveFocus(row - 1, col, false);
        break;
    case Qt::Key_Down:
        MoveFocus(row + 1, col, false);
        break;
    default:
        break;
    }
}

void CGridCtrl::OnEndEditCell(int row, int col, const std::string& text)
{
    if (m_virtual) {
        return;
    }
    if (GetItemText(row, col) != text) {
        SetItemText(row, col, text);
        SetModified(true, row, col);
    }
    RedrawCell(row, col);
}

// ---- sorting ----

bool CGridCtrl::SortItems(int col, bool ascending)
{
    if (col < 0 || col >= GetColumnCount()) {
        return false;
    }
    m_sortColumn = col;
    m_sortAscending = ascending;
    if (m_virtual) {
        Invalidate();
        return true; // the owner orders its own rows
    }
    EndEditing();
    std::vector<size_t> order(static_cast<size_t>(GetRowCount() - m_fixedRows));
    std::iota(order.begin(), order.end(), static_cast<size_t>(m_fixedRows));
    const CompareFunction less =
        m_compare ? m_compare : [](const std::string& a, const std::string& b) { return a < b; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string& left = PeekCell(static_cast<int>(a), col)->GetText();
        const std::string& right = PeekCell(static_cast<int>(b), col)->GetText();
        return ascending ? less(left, right) : less(right, left);
    });
    std::vector<sRowCells> rows;
    std::vector<int> heights;
    rows.reserve(order.size());
    for (size_t index : order) {
        rows.push_back(std::move(m_rows[index]));
        heights.push_back(m_rowHeights[index]);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        m_rows[static_cast<size_t>(m_fixedRows) + i] = std::move(rows[i]);
        m_rowHeights[static_cast<size_t>(m_fixedRows) + i] = heights[i];
    }
    RenumberSpans(m_fixedRows);
    ResetSelectedRange();
    Invalidate();
    return true;
}

bool CGridCtrl::SwapRows(int row1, int row2)
{
    if (m_virtual || row1 < 0 || row2 < 0 || row1 >= GetRowCount() || row2 >= GetRowCount()) {
        return false;
    }
    if (row1 == row2) {
        return true;
    }
    std::swap(m_rows[static_cast<size_t>(row1)], m_rows[static_cast<size_t>(row2)]);
    std::swap(m_rowHeights[static_cast<size_t>(row1)], m_rowHeights[static_cast<size_t>(row2)]);
    for (int row : {row1, row2}) {
        for (auto& cell : m_rows[static_cast<size_t>(row)].cells) {
            if (auto* span = dynamic_cast<CGridCellSpan*>(cell.get()); span != nullptr && span->IsCovered()) {
                span->masterRow = row;
            }
        }
    }
    UpdateScrollRanges();
    Invalidate();
    return true;
}

int CGridCtrl::GetResizeCaptureRange() const { return kResizeCapture; }

// ---- painting ----

void CGridCtrl::DrawCellAt(QPainter& painter, int row, int col, const QRect& rect)
{
    // Drawing reads the cell only: a cell not made yet is drawn as its
    // area's blank cell, and painting makes none.
    if (auto* cell = const_cast<CGridCellBase*>(PeekCell(row, col))) {
        cell->Draw(painter, row, col, rect, true);
    }
}

void CGridCtrl::DrawGrid(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, ToQColor(m_gridBk));
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();

    // Rows on screen: the fixed ones, then from the scroll position on.
    std::vector<std::pair<int, int>> rows; // row, top
    int y = 0;
    for (int r = 0; r < m_fixedRows; ++r) {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && y < height; ++r) {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    const int bottom = std::min(y, height);
    std::vector<std::pair<int, int>> cols; // display position, left
    int x = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        cols.emplace_back(p, x);
        x += m_colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    x = fixedWidth - horizontalScrollBar()->value();
    for (int p = m_fixedCols; p < GetColumnCount() && x < width; ++p) {
        const int w = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (x + w > fixedWidth) {
            cols.emplace_back(p, x);
        }
        x += w;
    }
    const int right = std::min(x, width);
    // The lines show where cells leave a pixel uncovered.
    if (m_gridLines != GVL_NONE || m_fixedRows > 0 || m_fixedCols > 0) {
        painter.fillRect(QRect(0, 0, right, bottom).intersected(area), ToQColor(m_gridLineColour));
    }

    auto drawPart = [&](bool fixedRowsPart, bool fixedColsPart) {
        painter.save();
        painter.setClipRect(QRect(fixedColsPart ? 0 : fixedWidth, fixedRowsPart ? 0 : fixedHeight,
                                  fixedColsPart ? fixedWidth : width - fixedWidth,
                                  fixedRowsPart ? fixedHeight : height - fixedHeight)
                                .intersected(area));
        for (const auto& [row, top] : rows) {
            if ((row < m_fixedRows) != fixedRowsPart) {
                continue;
            }
            const int h = m_rowHeights[static_cast<size_t>(row)];
            if (h <= 0) {
                continue;
            }
            for (const auto& [position, left] : cols) {
                if ((position < m_fixedCols) != fixedColsPart) {
                    continue;
                }
                const int col = ColumnAt(position);
                const int w = m_colWidths[static_cast<size_t>(col)];
                if (w <= 0) {
                    continue;
                }
                const QRect full(left, top, w, h);
                if (!full.intersects(area)) {
                    continue;
                }
                const bool fixed = fixedRowsPart || fixedColsPart;
                const int r = fixed || (m_gridLines & GVL_VERT) != 0 ? 1 : 0;
                const int b = fixed || (m_gridLines & GVL_HORZ) != 0 ? 1 : 0;
                DrawCellAt(painter, row, col, full.adjusted(0, 0, -r, -b));
            }
        }
        painter.restore();
    };
    drawPart(false, false);
    drawPart(true, false);
    drawPart(false, true);
    drawPart(true, true);
}

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    if (!m_redraw) {
        return;
    }
    if (m_virtual && m_notify) {
        GV_CACHEHINT hint;
        hint.hwndFrom = this;
        hint.idFrom = m_id;
        hint.code = GVN_ODCACHEHINT;
        hint.range = GetVisibleNonFixedCellRange();
        m_notify(hint);
    }
    // Qt's raster engine hands a fill or a line of more than some 96 pixel
    // rows to its thread pool and waits for it; drawn in bands of whole
    // rows lower than that, a repaint stays on this thread.
    QPainter painter(viewport());
    const QRect area = event->rect();
    int top = area.top();
    int y = 0;
    const auto rowBottom = [&](int row) {
        y += m_rowHeights[static_cast<size_t>(row)];
        if (y > top && (y - top >= kPaintBand || y > area.bottom())) {
            DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(y, area.bottom() + 1) - top));
            top = y;
        }
        return top <= area.bottom();
    };
    bool more = true;
    for (int r = 0; r < m_fixedRows && more; ++r) {
        more = rowBottom(r);
    }
    for (int r = m_fixedRows + verticalScrollBar()->value(); r < GetRowCount() && more; ++r) {
        more = rowBottom(r);
    }
    // Below the last row.
    for (; top <= area.bottom(); top += kPaintBand) {
        DrawGrid(painter, QRect(area.left(), top, area.width(), std::min(kPaintBand, area.bottom() + 1 - top)));
    }
}

void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void CGridCtrl::scrollContentsBy(int, int)
{
    if (m_edit != nullptr) {
        m_edit->EndEdit(false);
    }
    Invalidate();
}

// ---- input ----

bool CGridCtrl::FilterInput(QEvent& event)
{
    return m_inputHook && m_inputHook(event);
}

void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    OnKeyDown(event->key(), event->modifiers());
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && (event->modifiers() & Qt::ControlModifier) == 0) {
        OnChar(text);
    }
}

void CGridCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool control = (modifiers & Qt::ControlModifier) != 0;
    CCellID focus = m_focus;
    if (!focus.IsValid()) {
        focus = CCellID(m_fixedRows, m_fixedCols);
    }
    const int page = std::max(1, verticalScrollBar()->pageStep());
    switch (key) {
    case Qt::Key_F2:
        EditCell(m_focus.row, m_focus.col);
        break;
    case Qt::Key_Up:
        MoveFocus(focus.row - 1, focus.col, shift);
        break;
    case Qt::Key_Down:
        MoveFocus(focus.row + 1, focus.col, shift);
        break;
    case Qt::Key_Left:
        MoveFocus(focus.row, focus.col - 1, shift);
        break;
    case Qt::Key_Right:
        MoveFocus(focus.row, focus.col + 1, shift);
        break;
    case Qt::Key_PageUp:
        MoveFocus(focus.row - page, focus.col, shift);
        break;
    case Qt::Key_PageDown:
        MoveFocus(focus.row + page, focus.col, shift);
        break;
    case Qt::Key_Home:
        MoveFocus(control ? m_fixedRows : focus.row, control ? focus.col : m_fixedCols, shift);
        break;
    case Qt::Key_End:
        MoveFocus(control ? GetRowCount() - 1 : focus.row, control ? focus.col : GetColumnCount() - 1, shift);
        break;
    case Qt::Key_C:
        if (control) {
            SetClipboardText(SelectionText());
        }
        break;
    case Qt::Key_A:
        if (control && GetRowCount() > m_fixedRows && GetColumnCount() > m_fixedCols) {
            SetSelectedRange(m_fixedRows, m_fixedCols, GetRowCount() - 1, GetColumnCount() - 1);
        }
        break;
    default:
        break;
    }
}

void CGridCtrl::OnChar(const QString& text)
{
    if (m_focus.IsValid() && IsCellEditable(m_focus.row, m_focus.col) && !text.isEmpty()) {
        EditCell(m_focus.row, m_focus.col, text.toUcs4().value(0));
    }
}

int CGridCtrl::ColumnDividerAt(const QPoint& point) const
{
    if (point.y() >= GetFixedRowHeight()) {
        return -1;
    }
    for (int p = 0; p < GetColumnCount(); ++p) {
        const int col = ColumnAt(p);
        const int edge = ColumnLeft(p) + m_colWidths[static_cast<size_t>(col)];
        if (p >= m_fixedCols && edge <= GetFixedColumnWidth()) {
            continue; // scrolled under the fixed columns
        }
        if (std::abs(point.x() - edge) <= kResizeCapture) {
            return col;
        }
    }
    return -1;
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(point, event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(point);
    }
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(event->position().toPoint());
    }
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (FilterInput(*event)) {
        return;
    }
    OnMouseMove(event->position().toPoint(), event->buttons());
}

void CGridCtrl::OnLButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    setFocus();
    EndEditing();
    m_selectionAtPress = m_selection;
    const int divider = ColumnDividerAt(point);
    if (divider >= 0) {
        m_mouseMode = MOUSE_SIZING_COL;
        m_sizingCol = divider;
        m_sizingStartX = point.x();
        m_sizingStartWidth = m_colWidths[static_cast<size_t>(divider)];
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid()) {
        m_mouseMode = MOUSE_NOTHING;
        return;
    }
    const bool fixedRow = cell.row < m_fixedRows;
    const bool fixedCol = cell.col < m_fixedCols;
    if (fixedRow && fixedCol) {
        m_mouseMode = MOUSE_SELECT_ALL;
        if (GetRowCount() > m_fixedRows && GetColumnCount() > m_fixedCols) {
            SetSelectedRange(m_fixedRows, m_fixedCols, GetRowCount() - 1, GetColumnCount() - 1);
        }
    } else if (fixedRow) {
        if (m_headerSort) {
            m_mouseMode = MOUSE_NOTHING;
            SortItems(cell.col, cell.col == m_sortColumn ? !m_sortAscending : true);
        } else if (GetRowCount() > m_fixedRows) {
            m_mouseMode = MOUSE_SELECT_COL;
            m_selectionAnchor = CCellID(m_fixedRows, cell.col);
            SetFocusCell(m_fixedRows, cell.col);
            SetSelectedRange(m_fixedRows, cell.col, GetRowCount() - 1, cell.col);
        }
    } else if (fixedCol) {
        if (GetColumnCount() > m_fixedCols) {
            m_mouseMode = MOUSE_SELECT_ROW;
            m_selectionAnchor = CCellID(cell.row, m_fixedCols);
            SetFocusCell(cell.row, m_fixedCols);
            SetSelectedRange(cell.row, m_fixedCols, cell.row, GetColumnCount() - 1);
        }
    } else {
        m_mouseMode = MOUSE_SELECT_CELLS;
        SelectForMouse(cell, modifiers);
    }
}

void CGridCtrl::OnMouseMove(const QPoint& point, Qt::MouseButtons buttons)
{
    if (m_mouseMode == MOUSE_SIZING_COL) {
        m_colWidths[static_cast<size_t>(m_sizingCol)] = std::max(0, m_sizingStartWidth + point.x() - m_sizingStartX);
        UpdateScrollRanges();
        Invalidate();
        return;
    }
    if ((buttons & Qt::LeftButton) != 0 && m_mouseMode == MOUSE_SELECT_CELLS) {
        const CCellID cell = GetCellFromPt(point, false);
        if (cell.IsValid() && cell != m_focus) {
            MoveFocus(cell.row, cell.col, true);
        }
        return;
    }
    if ((buttons & Qt::LeftButton) == 0) {
        const bool over = ColumnDividerAt(point) >= 0;
        m_mouseMode = over ? MOUSE_OVER_COL_DIVIDE : MOUSE_NOTHING;
        viewport()->setCursor(over ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
}

void CGridCtrl::OnLButtonUp(const QPoint& point)
{
    (void)point;
    const int mode = m_mouseMode;
    m_mouseMode = MOUSE_NOTHING;
    if (mode == MOUSE_SIZING_COL) {
        UpdateScrollRanges();
        SendMessageToParent(-1, m_sizingCol, GVN_COLUMNWIDTHSCHANGED);
        m_sizingCol = -1;
        return;
    }
    if (m_selection != m_selectionAtPress) {
        SendMessageToParent(m_focus.row, m_focus.col, GVN_SELCHANGED);
    }
}

void CGridCtrl::OnLButtonDblClk(const QPoint& point)
{
    const int divider = ColumnDividerAt(point);
    if (divider >= 0) {
        m_mouseMode = MOUSE_OVER_COL_DIVIDE;
        AutoSizeColumn(divider);
        SendMessageToParent(-1, divider, GVN_COLUMNWIDTHSCHANGED);
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    SendMessageToParent(cell.row, cell.col, NM_DBLCLK);
}

void CGridCtrl::OnRButtonDown(const QPoint& point)
{
    const CCellID cell = GetCellFromPt(point, false);
    if (cell.IsValid() && !IsCellSelected(cell.row, cell.col)) {
        MoveFocus(cell.row, cell.col, false);
    }
}

// ---- printing ----

bool CGridCtrl::Print(const sPrintChoice& choice)
{
    CPrintJob job(choice, m_printTitle);
    return job.PrintDocument(*this);
}

std::vector<QImage> CGridCtrl::PreviewPages(int dpi)
{
    return CPrintJob::PreviewPages(*this, m_printTitle, dpi);
}

bool CGridCtrl::ShowPrintPreview()
{
    return CPrintJob::ShowPreview(*this, m_printTitle, this);
}

int CGridCtrl::PageRows(int fromRow, int pageHeight, double) const
{
    int used = 0;
    int count = 0;
    for (int r = fromRow; r < GetRowCount(); ++r) {
        const int h = m_rowHeights[static_cast<size_t>(r)];
        if (used + h > pageHeight && count > 0) {
            break;
        }
        used += h;
        ++count;
    }
    return count;
}

void CGridCtrl::OnBeginPrinting(QPainter& dc, CPrintInfo& info)
{
    m_printing = true;
    EndEditing();
    OnBeginPrintingSetup(dc, info);
}

void CGridCtrl::OnBeginPrintingSetup(QPainter& dc, CPrintInfo& info)
{
    const QPaintDevice* device = dc.device();
    const double printerX = device != nullptr ? device->logicalDpiX() : 96.0;
    const double printerY = device != nullptr ? device->logicalDpiY() : 96.0;
    const double screenX = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    const double screenY = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    // WYSIWYG prints screen pixels a little larger than life, so a grid
    // that fills the screen fills the page; otherwise at their true size.
    const double factor = m_printWysiwyg ? 0.75 : 1.0;
    const QSize paper = info.rectDraw.size();
    m_print.logicalPage = QSize(static_cast<int>(factor * paper.width() * screenX / printerX),
                                static_cast<int>(factor * paper.height() * screenY / printerY));
    ComputePrintPages(info, GetDefaultCell(false, false)->QtFont());
}

QFont CGridCtrl::PrintFont(const QFont& font, const QPaintDevice* device) const
{
    if (font.pixelSize() > 0) {
        return font;
    }
    QFont printed = font;
    const double screen = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    if (device != nullptr && device->logicalDpiY() > 0) {
        // The same size the screen shows, measured on the device itself.
        printed.setPointSizeF(font.pointSizeF() * screen / device->logicalDpiY());
    } else {
        printed.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF() * screen / 72.0))));
    }
    return printed;
}

void CGridCtrl::ComputePrintPages(CPrintInfo& info, const QFont& font)
{
    m_print.font = PrintFont(font);
    const QFontMetrics metrics(m_print.font, this);
    const int charWidth =
        std::max(1, metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ") / 52);
    m_print.margin = charWidth * 3;
    m_print.headerHeight = metrics.height() * 2;
    m_print.footerHeight = metrics.height() * 2;
    const int bodyHeight = m_print.logicalPage.height() - 2 * m_print.margin - m_print.headerHeight -
                           m_print.footerHeight - GetFixedRowHeight();
    const int bodyWidth = m_print.logicalPage.width() - 2 * m_print.margin - GetFixedColumnWidth();
    m_print.rowPageStarts.clear();
    for (int r = m_fixedRows; r < GetRowCount();) {
        m_print.rowPageStarts.push_back(r);
        r += std::max(1, PageRows(r, std::max(bodyHeight, 1), 1.0));
    }
    if (m_print.rowPageStarts.empty()) {
        m_print.rowPageStarts.push_back(m_fixedRows);
    }
    m_print.colPageStarts.clear();
    int used = 0;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        const int w = m_colWidths[static_cast<size_t>(ColumnAt(p))];
        if (m_print.colPageStarts.empty() || (used + w > bodyWidth && used > 0)) {
            m_print.colPageStarts.push_back(p);
            used = 0;
        }
        used += w;
    }
    if (m_print.colPageStarts.empty()) {
        m_print.colPageStarts.push_back(m_fixedCols);
    }
    m_printPages = static_cast<int>(m_print.rowPageStarts.size() * m_print.colPageStarts.size());
    info.maxPage = m_printPages;
    info.currentPage = 1;
}

void CGridCtrl::PrintHeader(QPainter& dc, CPrintInfo& info)
{
    (void)info;
    dc.setFont(m_print.font);
    dc.setPen(Qt::black);
    const QRect band(m_print.margin, m_print.margin, m_print.logicalPage.width() - 2 * m_print.margin,
                     m_print.headerHeight);
    dc.drawText(band, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(m_printTitle));
    dc.drawText(band, Qt::AlignRight | Qt::AlignTop, QDate::currentDate().toString("M/d/yyyy"));
}

void CGridCtrl::PrintFooter(QPainter& dc, CPrintInfo& info)
{
    dc.setFont(m_print.font);
    dc.setPen(Qt::black);
    const QRect band(m_print.margin, m_print.logicalPage.height() - m_print.margin - m_print.footerHeight,
                     m_print.logicalPage.width() - 2 * m_print.margin, m_print.footerHeight);
    dc.drawText(band, Qt::AlignHCenter | Qt::AlignBottom,
                QString("Page %1 of %2").arg(info.currentPage).arg(m_printPages));
}

void CGridCtrl::OnPrint(QPainter& dc, CPrintInfo& info)
{
    if (m_printPages <= 0 || info.currentPage < 1 || info.currentPage > m_printPages) {
        info.continuePrinting = false;
        return;
    }
    const size_t bands = m_print.colPageStarts.size();
    const size_t page = static_cast<size_t>(info.currentPage - 1);
    const size_t rowBand = page / bands;
    const size_t colBand = page % bands;
    const int firstRow = m_print.rowPageStarts[rowBand];
    const int endRow = rowBand + 1 < m_print.rowPageStarts.size() ? m_print.rowPageStarts[rowBand + 1] : GetRowCount();
    const int firstPos = m_print.colPageStarts[colBand];
    const int endPos = colBand + 1 < bands ? m_print.colPageStarts[colBand + 1] : GetColumnCount();

    dc.save();
    dc.setRenderHint(QPainter::TextAntialiasing);
    dc.setWindow(QRect(QPoint(0, 0), m_print.logicalPage));
    dc.setViewport(info.rectDraw);
    PrintHeader(dc, info);

    std::vector<int> rows;
    for (int r = 0; r < m_fixedRows; ++r) {
        rows.push_back(r);
    }
    for (int r = firstRow; r < endRow; ++r) {
        rows.push_back(r);
    }
    std::vector<int> positions;
    for (int p = 0; p < m_fixedCols; ++p) {
        positions.push_back(p);
    }
    for (int p = firstPos; p < endPos; ++p) {
        positions.push_back(p);
    }
    int y = m_print.margin + m_print.headerHeight;
    const QPen line(QColor(128, 128, 128), 0);
    for (int row : rows) {
        const int h = m_rowHeights[static_cast<size_t>(row)];
        if (h <= 0) {
            continue;
        }
        // Outlines first, so a cell drawn across its neighbours covers theirs.
        std::vector<std::pair<int, QRect>> cells;
        int x = m_print.margin;
        for (int position : positions) {
            const int col = ColumnAt(position);
            const int w = m_colWidths[static_cast<size_t>(col)];
            if (w > 0) {
                cells.emplace_back(col, QRect(x, y, w, h));
                x += w;
            }
        }
        dc.setPen(line);
        for (const auto& [col, rect] : cells) {
            dc.drawRect(rect);
        }
        for (const auto& [col, rect] : cells) {
            if (auto* cell = const_cast<CGridCellBase*>(PeekCell(row, col))) {
                cell->PrintCell(dc, row, col, rect.adjusted(1, 1, -1, -1));
            }
        }
        y += h;
    }
    PrintFooter(dc, info);
    dc.restore();
}

void CGridCtrl::OnEndPrinting(QPainter& dc, CPrintInfo& info)
{
    (void)dc;
    (void)info;
    m_printing = false;
}

} // namespace tw
