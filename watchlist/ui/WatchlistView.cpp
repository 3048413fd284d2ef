/*
 * Shows a watchlist document in a grid and carries what the user does in the grid back into the
 * document. RebuildGrid is the centre: it drops every cell and makes the grid again from the
 * document's symbols, columns, notes and formats, so putting a symbol on a row or sorting changes
 * the document first and then rebuilds. Cells of live columns keep no text here but pull it from
 * the document when they are drawn, so new data needs just a redraw. One timer repaints the
 * symbols marked since its last tick, the other sorts the rows again. The view is registered with
 * the frame and the document from its constructor to its destructor.
 */
#include "watchlist/ui/WatchlistView.h"

#include "client_framework/KorvexMainFrame.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "common/TextUtil.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "watchlist/ui/WatchlistLiveCell.h"
#include "watchlist/engine/ColumnCatalogue.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/Sort.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tw {

using watchlist::CColumnMap;
using watchlist::CSettings;
using watchlist::CWatchlistDoc;
using watchlist::sColumnInfo;

namespace {

constexpr const char* kDefaultFace = "Times New Roman";
// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a name
// or note as a character instead of an underline mark.
constexpr unsigned kCellFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// Maps 1 to centre and 2 to right. Any other number, including one that has no meaning here, falls
// back to left.
unsigned AlignmentFormat(int alignment)
{
    return alignment == 1 ? DT_CENTER : alignment == 2 ? DT_RIGHT : DT_LEFT;
}

} // namespace

// The timers are children of the view and go with it. The hooks set below capture this, so those
// handed to objects outside the view have to be taken back in the destructor.
CWatchlistView::CWatchlistView(CMainFrame& frame, QWidget* parent)
    : CView(parent), m_frame(frame), m_doc(frame.Document()), m_grid(new CWatchlistGrid),
      m_repaintTimer(new QTimer(this)), m_autoSortTimer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid->Create(QRect(0, 0, width(), height()), this, kGridControlId);
    // The layout keeps the grid as large as the view, which is why resizeEvent has nothing to add
    // to the base class.
    layout->addWidget(m_grid);
    m_grid->SetOwnerView(this);
    m_grid->SetEditable(true);
    m_grid->EnablePrintWYSIWYG(true);
    m_grid->SetInputHook([this](QEvent& event) { return OnGridInput(event); });
    // The live cells show what the document answers when they are drawn or
    // read: the text here, the colours through the cells themselves.
    m_grid->SetTextSource([this](int row, int column) {
        // One member holds the text for every cell, and the grid gets a pointer to it. The text is
        // good until the next cell is asked for, so it must be used or copied before then.
        m_pulledText = m_doc.Live().GetCellText(row, column);
        return &m_pulledText;
    });
    m_liveColours = [this](int row, int column, std::string* text) { return LiveColours(row, column, text); };
    m_grid->SetNotifyHandler([this](NMHDR& header) -> intptr_t {
        // The cast to NM_GRIDVIEW belongs to this code alone. Other notifications are left unread
        // and answered with 0 as well.
        if (header.code == GVN_COLUMNWIDTHSCHANGED) {
            OnColumnWidthChanged(static_cast<NM_GRIDVIEW&>(header).iColumn);
        }
        return 0;
    });
    m_repaintTimer->setObjectName(QString::number(kRepaintTimer));
    m_autoSortTimer->setObjectName(QString::number(kAutoSortTimer));
    // A single shot, because OnTimer starts it again after the sort is done. A sort that takes
    // longer than the interval therefore cannot queue up further sorts behind it.
    m_autoSortTimer->setSingleShot(true);
    connect(m_repaintTimer, &QTimer::timeout, this, [this] { OnTimer(kRepaintTimer); });
    connect(m_autoSortTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoSortTimer); });
    m_frame.AttachView(this);
    m_doc.SetRowsChangedHandler([this](const std::vector<int>& rows) { ShowAnnotationRows(rows); });
}

CWatchlistView::~CWatchlistView()
{
    // Without this the document would call ShowAnnotationRows on a destroyed view at its next row
    // change.
    m_doc.SetRowsChangedHandler({});
    m_frame.AttachView(nullptr);
}

void CWatchlistView::StartTimer(int id, int periodMs)
{
    // Any id other than kRepaintTimer means the auto sort timer, here and in the two methods
    // below.
    QTimer* timer = id == kRepaintTimer ? m_repaintTimer : m_autoSortTimer;
    // Starting a running timer begins its period anew. The lower bound of 1 matters because a
    // QTimer with period 0 fires on every pass of the event loop, and a negative period is not
    // valid.
    timer->start(std::max(periodMs, 1));
}

void CWatchlistView::KillTimer(int id)
{
    (id == kRepaintTimer ? m_repaintTimer : m_autoSortTimer)->stop();
}

bool CWatchlistView::IsTimerRunning(int id) const
{
    // The auto sort timer is a single shot, so this answers false from the moment it fires until
    // it is armed again.
    return (id == kRepaintTimer ? m_repaintTimer : m_autoSortTimer)->isActive();
}

// Ends a header drag. The start row and column stay as they were, which does no harm: they are
// read after a drag, and a drag needs a new press, which sets them.
void CWatchlistView::ClearDrag()
{
    m_dragging = false;
    m_rowHeaderPressed = false;
    m_columnHeaderPressed = false;
}

void CWatchlistView::ResetToDefaults()
{
    KillTimer(kAutoSortTimer);
    ClearDrag();
    const int oldSort = m_grid->GetSortColumn();
    m_grid->SetSortAscending(false);
    // The old heading is redrawn so that its arrow goes. With no sort column (-1), or one past the
    // current column count, there is no such cell to redraw.
    if (oldSort >= 0 && oldSort < m_grid->GetColumnCount()) {
        m_grid->RedrawCell(0, oldSort);
    }
    m_grid->SetSortColumn(-1);
    m_grid->SetFocusCell(1, 1);
    m_grid->SetSelectedRange(1, 1, 1, 1);
    StartTimer(kRepaintTimer, kRepaintPeriodMs);
}

void CWatchlistView::OnInitialUpdate()
{
    ResetToDefaults();
    CWatchlistDoc& doc = Doc();
    // A file that names its sort column shows its rows in that order.
    m_sortShown = doc.sortColumn >= 1;
    // The grid takes the document's size with no cells yet: the rebuild
    // makes every cell once.
    m_grid->SetColumnCount(0);
    // Sizing the grid before the rebuild also means that EnsureRows finds enough rows there and
    // does not count the growth as a change to the document.
    m_grid->SetRowCount(doc.GetGridRowCount());
    RebuildGrid();
    // The rebuild replaced the cells that ResetToDefaults had focused and selected, so both are
    // set again.
    m_grid->SetFocusCell(1, 1);
    if (doc.autoSort) {
        StartTimer(kAutoSortTimer, doc.autoSortIntervalMs);
    }
    m_grid->SetSelectedRange(1, 1, 1, 1);
    // Has to come last: steps above can mark the document as modified, and a file just opened must
    // not ask to be saved.
    doc.SetModified(false);
}

int CWatchlistView::GetLastUsedRow() const
{
    return m_doc.GetLastUsedRow();
}

// Grows the grid to a number of rows the caller chooses and never shrinks it. RebuildGrid takes
// its row count from the grid, so the extra rows survive later rebuilds. Unlike EnsureRows, this
// does not itself mark the document as modified.
void CWatchlistView::EnsureGridRows(int rows)
{
    if (m_grid->GetRowCount() < rows) {
        m_grid->SetRowCount(rows);
        RebuildGrid();
    }
}

// Grows the grid to the document's row count and marks the document as modified when it had to. If
// the document wants 101 rows, a grid of 51 grows to 101 and one of 120 stays as it is. Pass false
// when a rebuild follows anyway, as RebuildGrid does itself.
void CWatchlistView::EnsureRows(bool rebuild)
{
    const int target = Doc().GetGridRowCount();
    if (m_grid->GetRowCount() >= target) {
        return;
    }
    m_grid->SetRowCount(target);
    Doc().SetModified(true);
    if (rebuild) {
        RebuildGrid();
    }
}

// Makes all cells again from the document. The focus and selection are not kept, so a caller that
// needs them saves both before the call and hands them to RestoreSelection after it.
void CWatchlistView::RebuildGrid()
{
    CWatchlistDoc& doc = Doc();
    CColumnMap& columns = doc.GetColumnMap();
    // Drawing stays off until all cells are filled, or the emptied grid and half-built rows could
    // be seen. OnRowsChanged also returns at once during this time.
    m_grid->SetRedraw(false);
    // Must run before the row count is read, since it may raise it.
    EnsureRows(false);
    const int rows = m_grid->GetRowCount();
    const int cols = columns.GetDisplayCount();
    // Every cell made anew: no text, colour or font of the old layout stays.
    m_grid->SetRowCount(0);
    m_grid->SetColumnCount(0);
    m_grid->SetRowCount(rows);
    m_grid->SetColumnCount(cols);
    m_grid->SetFixedRowCount(1);
    // The row number column is fixed in addition to the locked ones, but never more columns than
    // exist. Two locked of ten gives 3, five locked of four gives 4, and with no columns at all
    // the count is still 1.
    m_grid->SetFixedColumnCount(std::min(doc.lockedColumns + 1, std::max(cols, 1)));
    // The row heights are worked out for this number of rows, and ApplyFormatting reads them, so
    // these two calls come before it.
    doc.GetFormatting().SetGridGeometry(rows, 96);
    doc.GetFormatting().RecalcRowHeights();
    ApplyGridLines();
    ApplyFormatting();

    // The sort arrow: on the sort column while an auto sort runs, or while
    // the whole list is in the order of its last sort (a sort of a whole
    // column, or a file that names its sort column). A row added or edited
    // keeps it.
    m_grid->SetSortColumn(-1);
    if (doc.autoSort || (m_sortShown && doc.sortColumn >= 1 && doc.sortColumn < cols)) {
        m_grid->SetSortAscending(doc.sortAscending);
        m_grid->SetSortColumn(doc.sortColumn);
    }

    const watchlist::sSpecialColumns& special = doc.GetSpecialColumns();
    const int symbolColumn = doc.GetSymbolColumn();
    const int lastVisible = columns.LastVisibleColumn();
    const watchlist::CSymbolMap& symbols = doc.GetSymbolMap();
    // Row 0 holds the headings. When no column is shown, lastVisible is negative and no row is
    // filled.
    for (int r = 1; lastVisible >= 0 && r < rows; ++r) {
        SetCellText(r, 0, std::to_string(r), watchlist::kSame);
        const std::string symbol = symbols.GetSymbolAt(r);
        // A symbol wins over an annotation: a row is treated as an annotation row only when it has
        // no symbol.
        if (symbol.empty() && doc.GetAnnotations().HasRow(r)) {
            SetAnnotationRow(r, doc.GetAnnotations().GetTextAt(r));
            continue;
        }
        for (int c = 1; c <= lastVisible; ++c) {
            const sColumnInfo* info = columns.ByPosition(c);
            const int id = info != nullptr ? info->catalogueIndex : -1;
            // Live cells are made only where the row has a symbol. In a row without one the same
            // column falls through to the branches below, which set plain text or just colours.
            if (!symbol.empty() && IsLiveColumn(id)) {
                // The document answers what the cell shows whenever it is drawn.
                m_grid->SetCellType(r, c, [this, r, c] {
                    return std::make_unique<CWatchlistLiveCell>(m_liveColours, r, c);
                });
                m_grid->ShowSourceText(r, c);
            } else if (c == symbolColumn) {
                SetCellText(r, c, symbol, watchlist::kSame);
            } else if (id == special.notes) {
                SetCellText(r, c, doc.GetNotes().GetTextAt(r), watchlist::kSame);
            } else {
                SetCellState(r, c, watchlist::kSame);
            }
            // The focus and selection bits are masked out so that writing the state back does not
            // plant an old focus or selection in the cell. Rows without a symbol skip this step
            // and keep the state of their new cells.
            if (!symbol.empty() && info != nullptr) {
                // Live data is the feed's: only the symbol and the user's own columns take typing.
                const unsigned state = m_grid->GetItemState(r, c) & ~(GVIS_FOCUSED | GVIS_SELECTED);
                m_grid->SetItemState(r, c, doc.IsDataColumn(c) ? state | GVIS_READONLY : state & ~GVIS_READONLY);
            }
        }
    }
    for (int c = 0; c < cols; ++c) {
        const sColumnInfo* info = columns.ByPosition(c);
        if (c <= lastVisible && info != nullptr) {
            m_grid->SetItemText(0, c, info->name);
        }
    }
    RepaintAllSymbols();
    m_grid->SetRedraw(true, true);
    m_grid->Invalidate();
}

void CWatchlistView::RepaintAllSymbols()
{
    if (Doc().GetSymbolMap().GetSymbolCount() > 0) {
        Doc().Live().RepaintAllSymbols();
    }
}

// Tells whether a column shows what the document answers at drawing time. The ids from 1 up to,
// but not including, kFirstAnnotationColumnId count as one range; the special columns are matched
// one by one wherever their ids lie.
bool CWatchlistView::IsLiveColumn(int id) const
{
    const watchlist::sSpecialColumns& special = m_doc.GetSpecialColumns();
    return id == special.symbol || (id >= 1 && id < watchlist::kFirstAnnotationColumnId) || id == special.alerts
           || id == special.zuvu || id == special.latestHeadline;
}

// Gives the background and text colour of a cell, in that order. With a text pointer it also fills
// in the text; without one it asks for the state alone.
std::pair<COLORREF, COLORREF> CWatchlistView::LiveColours(int row, int column, std::string* text) const
{
    // The text and the state come from one reading of the cell.
    int state = marketdata::kSame;
    if (text != nullptr) {
        *text = m_doc.Live().GetCellText(row, column, state);
    }
    const sColumnInfo* info = row > 0 && column > 0 ? m_doc.GetColumnMap().ByPosition(column) : nullptr;
    // Headings, row numbers, unknown columns and hidden ones get the default colours. A text that
    // was asked for has been filled in by then all the same.
    if (info == nullptr || info->width <= 0) {
        return {CLR_DEFAULT, CLR_DEFAULT};
    }
    if (m_doc.GetRowKind(row) == CWatchlistDoc::RowKind::kAnnotation) {
        state = kAnnotationState;
    } else if (text == nullptr) {
        state = m_doc.Live().GetCellState(row, column);
    }
    return m_doc.GetFormatting().GetColours(row, column, state);
}

void CWatchlistView::OnRowsChanged(const std::vector<int>& rows)
{
    // Only the rows in view are looked at, and of each only the live cells
    // that would now show another text or colours than they drew are drawn
    // again (each pulls what it shows as it is painted). A row out of view
    // is drawn whole when it comes into view.
    if (!m_grid->IsRedrawAllowed()) {
        return;
    }
    const CCellRange visible = m_grid->GetVisibleNonFixedCellRange();
    // The columns in view: the locked ones, then the scrolled ones shown.
    const int last = std::min({Doc().GetColumnMap().LastVisibleColumn(), m_grid->GetColumnCount() - 1, visible.maxCol});
    const int fixed = m_grid->GetFixedColumnCount();
    std::vector<int> columns;
    // Walks the locked columns and then jumps to the first scrolled one in view. With fixed 3,
    // visible.minCol 7 and last 9 it collects 1, 2, 7, 8 and 9. The columns between are scrolled
    // out of sight. The max keeps the walk moving forward.
    for (int c = 1; c <= last; c = c + 1 < fixed ? c + 1 : std::max(c + 1, visible.minCol)) {
        columns.push_back(c);
    }
    for (const int row : rows) {
        if (row < visible.minRow || row > visible.maxRow) {
            continue;
        }
        for (const int c : columns) {
            // This test is what makes the cast below valid, so it must stay in front of it. Plain
            // cells, such as notes, are passed over.
            if (!m_grid->IsCellKind<CWatchlistLiveCell>(row, c)) {
                continue;
            }
            if (static_cast<const CWatchlistLiveCell*>(m_grid->GetCell(row, c))->ShowsOtherThanDrawn()) {
                m_grid->RedrawCell(row, c);
            }
        }
    }
}

// Sets the text and colours of a plain cell, except for the one being edited: writing there would
// replace what the user is typing. That cell keeps its colours too.
void CWatchlistView::SetCellText(int row, int column, const std::string& text, int state)
{
    const CCellID focus = m_grid->GetFocusCell();
    if (m_grid->IsEditing() && focus.row == row && focus.col == column) {
        return;
    }
    m_grid->SetItemText(row, column, text);
    ColourCell(row, column, state);
}

void CWatchlistView::SetCellState(int row, int column, int state)
{
    ColourCell(row, column, state);
}

// Colours a cell for a given state. Headings and row numbers are left out, as are columns with no
// width, whose colours nobody would see.
void CWatchlistView::ColourCell(int row, int column, int state)
{
    if (row <= 0 || column <= 0) {
        return;
    }
    const sColumnInfo* info = Doc().GetColumnMap().ByPosition(column);
    if (info == nullptr || info->width <= 0) {
        return;
    }
    // Annotation rows take the annotation colours whatever the state.
    if (Doc().GetRowKind(row) == CWatchlistDoc::RowKind::kAnnotation) {
        state = kAnnotationState;
    }
    const auto [background, text] = Doc().GetFormatting().GetColours(row, column, state);
    m_grid->SetItemBkColour(row, column, background);
    m_grid->SetItemFgColour(row, column, text);
}

void CWatchlistView::SetStatusText(int pane, const std::string& text)
{
    // Naming the base class calls its version directly, whatever CMainFrame declares under the
    // same name. The pane and text change places on the way.
    m_frame.CKorvexMainFrame::SetStatusText(text, static_cast<uint32_t>(pane));
}

void CWatchlistView::SetTitleSuffix(const std::string& suffix)
{
    m_frame.CKorvexMainFrame::SetTitleSuffix(suffix);
}

// Picks an alignment from what the column holds; the row makes no difference. The special columns
// are settled before the kind is looked up, so they are centred whatever their kind. A column in
// neither catalogue keeps kind -1.
unsigned CWatchlistView::DefaultAlignment(int row, int column) const
{
    (void)row;
    const CWatchlistDoc& doc = m_doc;
    const sColumnInfo* info = doc.GetColumnMap().ByPosition(column);
    if (info == nullptr) {
        return DT_LEFT;
    }
    const int id = info->catalogueIndex;
    const watchlist::sSpecialColumns& special = doc.GetSpecialColumns();
    if (id == special.alerts || id == special.bidTick || id == special.zuvu) {
        return DT_CENTER;
    }
    int kind = -1;
    if (const auto* quote = watchlist::QuoteColumn(id)) {
        kind = quote->kind;
    } else if (const auto* fundamental = watchlist::FundamentalColumn(id)) {
        kind = fundamental->kind;
    }
    if (kind == watchlist::kKindEmpty) {
        return DT_CENTER;
    }
    return watchlist::IsNumericKind(kind) ? DT_RIGHT : DT_LEFT;
}

void CWatchlistView::ApplyCellFormatting(int row, int column, bool ellipsis)
{
    const CWatchlistDoc& doc = Doc();
    const CSettings& formatting = Doc().GetFormatting();
    const CSettings::SETTINGS& record = formatting.GetEffective(row, column);
    // True when neither the cell nor its column (kept under row 0) has a format of its own. Only
    // then may the column's kind choose the alignment: a numeric column goes right by default, but
    // one the user centred stays centred.
    const bool gridRecord = formatting.GetCell(row, column) == nullptr && formatting.GetCell(0, column) == nullptr;
    unsigned alignment = AlignmentFormat(record.alignment);
    if (gridRecord && doc.useDefaultAlignment) {
        alignment = DefaultAlignment(row, column);
    }
    sLogFont font;
    font.SetFaceName(record.face.empty() ? kDefaultFace : record.face);
    font.lfWeight = record.bold != 0 ? sLogFont::kBold : sLogFont::kNormal;
    font.lfItalic = record.italic != 0;
    // In a Windows font description a negative height is the height of the characters and a
    // positive one that of the whole line cell. A size of 14 becomes -14.
    font.lfHeight = -record.size;
    // Comes after the record so that it overrides it: headings and row numbers are bold, upright
    // and centred, and take just the face and size from their format.
    if (row == 0 || column == 0) {
        font.lfWeight = sLogFont::kBold;
        font.lfItalic = false;
        alignment = DT_CENTER;
    }
    m_grid->SetItemFont(row, column, &font);
    m_grid->SetItemFormat(row, column, alignment | kCellFormat | (ellipsis ? DT_END_ELLIPSIS : 0u));
}

void CWatchlistView::ApplyRowFormatting(int row)
{
    const int rows = m_grid->GetRowCount();
    if (row < 0 || row >= rows) {
        return;
    }
    // The last row always gets height 0 and so stays out of sight. With 101 rows, row 100 is
    // hidden and row 99 is the last one shown, which is why the header drags below stop at the row
    // count minus 2.
    const int height = row == rows - 1 ? 0 : std::max(Doc().GetFormatting().GetRowHeight(row), 0);
    m_grid->SetRowHeight(row, height);
    const bool ellipsis = SettingsStore::Instance().GetBool("ShowEllipsis");
    const int lastVisible = Doc().GetColumnMap().LastVisibleColumn();
    for (int c = 0; c < m_grid->GetColumnCount(); ++c) {
        if (IsFormattedColumn(c, lastVisible)) {
            ApplyCellFormatting(row, c, ellipsis);
        }
    }
}

bool CWatchlistView::IsFormattedColumn(int column, int lastVisible) const
{
    // The columns after the last shown one are hidden and never hold text:
    // their cells take no fonts or formats (a wide catalogue would cost a
    // cell per row and column) until the grid shows them.
    return column <= lastVisible || m_grid->GetColumnWidth(column) > 0;
}

// Cells up to the last shown column are passed over, because ApplyRowFormatting has already given
// them their font.
void CWatchlistView::FormatCellForEdit(int row, int column)
{
    // A cell of a column after the last shown one that the grid shows (an
    // auto size widens every column) edits in its formatted font.
    if (row >= 0 && row < m_grid->GetRowCount() && column >= 0 && column < m_grid->GetColumnCount()
        && column > Doc().GetColumnMap().LastVisibleColumn()) {
        ApplyCellFormatting(row, column, SettingsStore::Instance().GetBool("ShowEllipsis"));
    }
}

// The widths have to be set before the rows are formatted: IsFormattedColumn asks the grid for
// them to decide which cells get a font.
void CWatchlistView::ApplyFormatting()
{
    CColumnMap& columns = Doc().GetColumnMap();
    for (int c = 0; c < m_grid->GetColumnCount(); ++c) {
        const sColumnInfo* info = columns.ByPosition(c);
        m_grid->SetColumnWidth(c, info != nullptr ? std::max(info->width, 0) : 0);
    }
    for (int r = 0; r < m_grid->GetRowCount(); ++r) {
        ApplyRowFormatting(r);
    }
}

void CWatchlistView::OnColumnWidthChanged(int column)
{
    // The width the user gave the column is its own from now on: the next
    // rebuild shows it and the saved watchlist holds it.
    if (column < 0 || column >= m_grid->GetColumnCount()) {
        return;
    }
    if (sColumnInfo* info = Doc().GetColumnMap().ByPosition(column)) {
        // The stored width is held between 0 and kMaxColumnWidth. The grid itself keeps the width
        // it was given until ApplyFormatting next sets it from here.
        info->width = std::min(std::max(m_grid->GetColumnWidth(column), 0), CColumnMap::kMaxColumnWidth);
        Doc().SetModified(true);
    }
}

void CWatchlistView::ApplyGridLines()
{
    m_grid->SetGridLines(SettingsStore::Instance().GetBool("ShowGridLines") ? GVL_BOTH : GVL_NONE);
    m_grid->SetShadedPrintOut(SettingsStore::Instance().GetBool("ShowShading"));
    // During a rebuild drawing is off, and RebuildGrid invalidates the grid itself at the end.
    if (m_grid->IsRedrawAllowed()) {
        m_grid->Invalidate();
    }
}

void CWatchlistView::OnTimer(int id)
{
    CWatchlistDoc& doc = Doc();
    if (id == kRepaintTimer) {
        // The document's marks are the work: every symbol marked since the
        // last tick (or before the window opened) is repainted once. Before
        // the feed is ready the marks wait. Lines that wait on the sockets
        // (held for the pump's pacing pause) are taken in first, so that
        // this tick shows everything that came before it.
        CUiApplication::TakeWaitingWork();
        // The count is taken before the repaint so that the statistics record how many symbols
        // were waiting. While not connected it is taken as 0, which leaves the marks in place for
        // a later tick.
        const std::size_t marked = doc.Live().IsConnected() ? doc.Live().GetUpdateMap().GetCount() : 0;
        if (marked > 0) {
            doc.Live().RepaintPendingSymbols();
            ++m_repaintStats.ticks;
            m_repaintStats.symbols += marked;
            m_repaintStats.most = std::max(m_repaintStats.most, marked);
        }
        return;
    }
    if (id != kAutoSortTimer) {
        return;
    }
    KillTimer(kAutoSortTimer);
    // A sort column the user cannot see (hidden, or beyond the shown ones) ends the auto sort.
    const sColumnInfo* sorted = doc.GetColumnMap().ByPosition(doc.sortColumn);
    const int lastVisible = doc.GetColumnMap().LastVisibleColumn();
    if (doc.autoSort && doc.sortColumn >= 1 && doc.sortColumn <= lastVisible && sorted != nullptr
        && sorted->width > 0) {
        // Saved before the sort because the rebuild loses them. They are restored by position, so
        // the focus stays on the same cell of the grid even when another symbol has moved there.
        const CCellID focus = m_grid->GetFocusCell();
        const CCellRange range = m_grid->GetSelectedRange();
        if (watchlist::CSort(doc).SortRows(-1, -1)) {
            RebuildGrid();
        }
        m_grid->RestoreSelection(focus, range);
        StartTimer(kAutoSortTimer, doc.autoSortIntervalMs);
    } else {
        doc.autoSort = false;
        doc.autoSortIntervalMs = watchlist::kDefaultAutoSortMs;
    }
}

// To be called after the auto sort or its interval has changed. Starting the timer anew makes a
// new interval count from now.
void CWatchlistView::ArmAutoSortTimer()
{
    if (Doc().autoSort) {
        StartTimer(kAutoSortTimer, Doc().autoSortIntervalMs);
    } else {
        KillTimer(kAutoSortTimer);
    }
}

// Answers a double click on a heading (wholeColumn) or on a cell. A heading sorts by its column,
// but while an auto sort is set it just explains why not, since the next automatic sort would undo
// the order.
void CWatchlistView::OnCellDoubleClick(int row, int column, bool wholeColumn)
{
    CWatchlistDoc& doc = Doc();
    CColumnMap& columns = doc.GetColumnMap();
    if (wholeColumn) {
        if (doc.autoSort) {
            const sColumnInfo* clicked = columns.ByPosition(column);
            const sColumnInfo* sorted = columns.ByPosition(doc.sortColumn);
            UiMessageBox(fmt::format("{}{}{}{}{}", "The \"", clicked != nullptr ? clicked->name : std::string(),
                                     "\" column may not be sorted because an Auto Sort has been set for the \"",
                                     sorted != nullptr ? sorted->name : std::string(), "\" column."),
                         "", mb::kOk | mb::kIconWarning);
        } else if (auto* window = dynamic_cast<CKorvexFrameWnd*>(m_frame.Window())) {
            // Sorting goes through the frame's command, the same one the menu item runs, and does
            // nothing when there is no such window.
            window->OnCommand(wlcmd::kSortSelection);
        }
        return;
    }
    // Only symbol rows react: the Notes cell opens the row's note, the Alerts
    // cell the alerts dialog.
    if (row >= 1 && doc.GetRowKind(row) == CWatchlistDoc::RowKind::kSymbol
        && doc.GetColumnId(column) == doc.GetSpecialColumns().notes) {
        EditNote(row);
    } else if (row >= 1 && doc.GetRowKind(row) == CWatchlistDoc::RowKind::kSymbol
               && doc.GetColumnId(column) == doc.GetSpecialColumns().alerts) {
        m_frame.EditAlerts();
    }
}

void CWatchlistView::ReplaceRowWithCurrentSymbol()
{
    const std::string symbol = SettingsStore::Instance().GetString("CurrentSymbol");
    const int row = m_grid->GetFocusCell().row;
    // A row below 1 covers both the headings and the case of no focused cell.
    if (symbol.empty() || row < 1) {
        return;
    }
    if (Doc().GetRowKind(row) != CWatchlistDoc::RowKind::kEmpty) {
        const int answer = UiMessageBox(
            "Would you like to replace the contents of the row with symbol information for \"" + symbol + "\"?",
            "Replace Row?", mb::kYesNo | mb::kIconQuestion);
        if (answer != mb::kAnswerYes) {
            return;
        }
        // PutSymbolOnRow takes off an old symbol but not an annotation, so the row is cleared
        // first.
        ClearRow(row);
    }
    PutSymbolOnRow(row, symbol);
}

// Puts a symbol on a row in place of the one there; an empty symbol just takes the old one off.
// Rows outside 1 to kMaxRow are ignored.
void CWatchlistView::PutSymbolOnRow(int row, const std::string& symbol)
{
    CWatchlistDoc& doc = Doc();
    if (row < 1 || row > watchlist::CSymbolMap::kMaxRow) {
        return;
    }
    watchlist::CSymbolMap& symbols = doc.GetSymbolMap();
    const std::string old = symbols.GetSymbolAt(row);
    if (!old.empty()) {
        // The row is removed before the check, so HasSymbol speaks of the other rows. A symbol on
        // rows 3 and 8 stays watched when row 3 loses it and is let go when row 8 does too.
        symbols.RemoveRow(old, row);
        if (!symbols.HasSymbol(old)) {
            doc.Live().UnwatchSymbol(old); // its last row went
        }
    }
    if (!symbol.empty()) {
        symbols.AddRow(symbol, row);
        doc.Live().WatchSymbol(symbol);
    }
    doc.SetModified(true);
    const CCellID focus = m_grid->GetFocusCell();
    const CCellRange range = m_grid->GetSelectedRange();
    // Comes after the symbol map has changed, so that the grid can grow to the row count the
    // document now gives.
    EnsureRows(false);
    RebuildGrid();
    m_grid->RestoreSelection(focus, range);
}

CMenu CWatchlistView::ContextMenuItems()
{
    CMenu menu;
    menu.AppendItem("S&witch...\tCtrl+O", wlcmd::kFileOpen);
    menu.AppendItem("&Save\tCtrl+S", wlcmd::kFileSave);
    menu.AppendItem("Save &As...", wlcmd::kFileSaveAs);
    menu.AppendItem("&Print...\tCtrl+P", wlcmd::kPrint);
    menu.AppendItem("Export To File...", wlcmd::kExport);
    menu.AppendSeparator();
    menu.AppendItem("&Insert", wlcmd::kInsert);
    menu.AppendItem("&Delete", wlcmd::kDelete);
    menu.AppendItem("Copy Quote", wlcmd::kCopyQuote);
    menu.AppendItem("&Copy\tCtrl+C", wlcmd::kEditCopy);
    menu.AppendItem("Pas&te\tCtrl+V", wlcmd::kEditPaste);
    menu.AppendSeparator();
    menu.AppendItem("Settings...\tCtrl+E", wlcmd::kSettingsMenu);
    CMenu view;
    view.AppendItem("&Status Bar", wlcmd::kStatusBar);
    menu.AppendPopup("View", view);
    menu.AppendItem("&Alerts...", wlcmd::kAlertsMenu);
    menu.AppendItem("Auto &Size Columns", wlcmd::kAutoSizeColumns);
    menu.AppendItem("AutoSort...", wlcmd::kAutoSortMenu);
    menu.AppendItem("Sort Selection", wlcmd::kSortSelection);
    menu.AppendItem("Insert Regionals", wlcmd::kInsertRegionals);
    menu.AppendSeparator();
    menu.AppendItem("&Help...\tF1", wlcmd::kHelp);
    menu.AppendItem("Symbol Lookup...\tCtrl+F", wlcmd::kSymbolLookup);
    return menu;
}

CMenu CWatchlistView::BuildContextMenu() const
{
    CMenu menu = ContextMenuItems();
    // Each item as enabled as the frame's command is.
    if (auto* window = dynamic_cast<CKorvexFrameWnd*>(m_frame.Window())) {
        // A std::function, because a plain lambda cannot name itself and this one calls itself for
        // each submenu. Items with id 0 have no command to ask about.
        std::function<void(CMenu&)> apply = [&](CMenu& m) {
            for (CMenu::sItem& item : m.Items()) {
                if (item.popup) {
                    apply(*item.popup);
                } else if (item.id != 0) {
                    const CCmdUI ui = window->QueryCommandUI(item.id);
                    item.enabled = ui.m_enabled;
                    item.checked = ui.m_checked;
                }
            }
        };
        apply(menu);
    }
    return menu;
}

void CWatchlistView::ShowContextMenu(const QPoint& globalPoint)
{
    auto* window = dynamic_cast<CKorvexFrameWnd*>(m_frame.Window());
    if (window == nullptr) {
        return;
    }
    QMenu* menu = BuildQMenu(BuildContextMenu(), this, [window](uint32_t id) { window->OnCommand(id); });
    // popup returns at once while the menu is still open, so the menu lives on the heap and
    // deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPoint);
}

bool CWatchlistView::Print(const sPrintChoice& choice)
{
    m_grid->SetPrintTitle(m_frame.GetProductTitle());
    return m_grid->Print(choice);
}

// Sees the grid's input before the grid does. True means the event is used up here, false lets the
// grid handle it as usual.
bool CWatchlistView::OnGridInput(QEvent& event)
{
    const auto type = event.type();
    if (type == QEvent::KeyPress) {
        auto& key = static_cast<QKeyEvent&>(event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            // Enter commits and moves one row down; a whole row or column
            // selected collapses to the focus cell first.
            if (m_grid->WholeRowsSelected() || m_grid->WholeColumnsSelected()) {
                const CCellID focus = m_grid->GetFocusCell();
                m_grid->SetSelectedRange(focus.row, focus.col, focus.row, focus.col);
            }
            // The edit is ended before the move, so the text goes to the cell it was typed in.
            m_grid->EndEditing();
            m_grid->OnKeyDown(Qt::Key_Down, Qt::NoModifier);
            return true;
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto& mouse = static_cast<QMouseEvent&>(event);
    const QPoint point = mouse.position().toPoint();
    if (type == QEvent::MouseButtonPress && mouse.button() == Qt::LeftButton) {
        const CCellID cell = m_grid->GetCellFromPt(point);
        m_columnHeaderPressed = cell.row == 0;
        m_rowHeaderPressed = cell.col == 0;
        // The corner cell is both a row and a column header and cannot be dragged. For other
        // presses the start cell is noted, and the grid still gets the press for its normal
        // selection.
        if (m_columnHeaderPressed && m_rowHeaderPressed) {
            ClearDrag();
        } else {
            m_dragStartRow = cell.row;
            m_dragStartColumn = cell.col;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        // A drag needs the left button alone, a press that began on a header, and no column resize
        // under way, which also starts on a heading.
        if (mouse.buttons() != Qt::LeftButton || !(m_rowHeaderPressed || m_columnHeaderPressed)
            || m_grid->IsResizingColumn()) {
            return false;
        }
        m_dragging = true;
        const CCellID cell = m_grid->GetCellFromPt(point);
        // While dragging, the selection marks the row or column under the mouse, where the dragged
        // one would land. Over the corner or outside the cells nothing is selected.
        m_grid->ResetSelectedRange();
        const int lastRow = m_grid->GetRowCount() - 2;
        const int lastCol = m_grid->GetColumnCount() - 1;
        if (m_columnHeaderPressed && cell.col >= 1) {
            m_grid->SetFocusCell(1, cell.col);
            m_grid->SetSelectedRange(1, cell.col, lastRow, cell.col);
        } else if (m_rowHeaderPressed && cell.row >= 1) {
            m_grid->SetSelectedRange(cell.row, 1, cell.row, lastCol);
        }
        return true;
    }
    if (mouse.button() == Qt::RightButton) {
        ShowContextMenu(mouse.globalPosition().toPoint());
        return true;
    }
    if (mouse.button() == Qt::LeftButton) {
        // A header dragged onto another row or column moves it there.
        const bool dragged = m_dragging;
        // Both flags are copied first because ClearDrag resets them. Left presses have returned
        // above, so this is the release.
        const bool column = m_columnHeaderPressed;
        ClearDrag();
        if (!dragged) {
            return false;
        }
        const CCellID cell = m_grid->GetCellFromPt(point);
        m_grid->ResetSelectedRange();
        if (column && cell.col >= 1 && m_dragStartColumn >= 1) {
            MoveRowOrColumn(m_dragStartColumn, cell.col, true);
            m_grid->SetFocusCell(1, cell.col);
            m_grid->SetSelectedRange(1, cell.col, m_grid->GetRowCount() - 2, cell.col);
        } else if (!column && cell.row >= 1 && cell.row < m_grid->GetRowCount() - 1 && m_dragStartRow >= 1) {
            MoveRowOrColumn(m_dragStartRow, cell.row, false);
            m_grid->SetFocusCell(cell.row, 1);
            m_grid->SetSelectedRange(cell.row, 1, cell.row, m_grid->GetColumnCount() - 1);
        }
        return true;
    }
    return false;
}

void CWatchlistView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
}

} // namespace tw
