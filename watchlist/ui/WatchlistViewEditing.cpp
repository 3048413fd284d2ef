// The editing half of the watchlist view: what the grid shows after the
// document's editing rules ran, the row and column commands with their
// dialogs, and the clipboard.
#include "watchlist/ui/WatchlistView.h"

#include "client_framework/SettingsStore.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/grid/GridCell.h"
#include "platform/ui/grid/GridCellSpan.h"
#include "watchlist/ui/EditDialogs.h"
#include "watchlist/ui/GridCellOps.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistGrid.h"
#include "client_framework/marketdata/SymbolHash.h"

#include <algorithm>

namespace tw {

using watchlist::CWatchlistDoc;
using RowKind = watchlist::CWatchlistDoc::RowKind;

// An empty runDialog falls through to DoModal. The message boxes in OnEndEditCell and OnDelete do
// not pass through here, so a runDialog hook cannot answer them.
int CWatchlistView::RunDialog(CDialog& dialog)
{
    return runDialog ? runDialog(dialog) : dialog.DoModal();
}

// The document decides first and has already changed when the result comes back; the switch only
// brings the grid in line with it. A symbol, or an annotation that asks for it, rebuilds the whole
// grid, while the other outcomes touch one cell or row.
void CWatchlistView::OnEndEditCell(int row, int column, const std::string& previous, const std::string& text)
{
    CWatchlistDoc& doc = Doc();
    const CWatchlistDoc::sEditResult result = doc.EndCellEdit(row, column, previous, text);
    using K = CWatchlistDoc::sEditResult;
    // The row is made plain before the switch, because ShowPlainRow blanks every shown cell and
    // would wipe text written by the cases below.
    if (result.rowCleared) {
        ShowPlainRow(row);
    }
    switch (result.kind) {
    case K::kUnchanged:
        // After a cleared row the previous text must not come back, so it is restored only when
        // the row kept its content.
        if (!result.rowCleared) {
            m_grid->SetItemText(row, column, previous);
        }
        break;
    case K::kCleared:
        SetCellText(row, column, "", watchlist::kSame);
        break;
    case K::kRefused:
        m_grid->SetItemText(row, column, "");
        UiMessageBox(result.text, m_frame.GetProductTitle(), mb::kOk);
        break;
    case K::kAnnotation:
        if (result.rebuild) {
            RebuildGrid();
        } else {
            SetAnnotationRow(row, result.text);
        }
        break;
    case K::kSymbol:
        RebuildGrid();
        // Done after the rebuild so that the refresh of the symbol's rows works on a grid that
        // already shows the new symbol.
        doc.Live().UpdateSymbolRows(marketdata::SymbolHash(result.text));
        break;
    }
    // The edit may have used a row near the end of the grid, so the grid is grown when the
    // document now needs more rows than it has.
    if (m_grid->GetRowCount() < doc.GetGridRowCount()) {
        EnsureRows(true);
    }
    m_grid->RedrawRow(row);
}

void CWatchlistView::SetAnnotationRow(int row, const std::string& text)
{
    if (row < 1 || row >= m_grid->GetRowCount() || m_grid->GetVirtualMode()) {
        return;
    }
    // Heading row 0, rows outside the grid and virtual mode are left alone: the work below changes
    // the cells' type, span and font one by one.
    const int columns = m_grid->GetColumnCount();
    // An annotation in column 1 ends the sort display there, and heading cell (0, 1) is redrawn to
    // show that.
    if (m_grid->GetSortColumn() == 1) {
        m_grid->SetSortColumn(-1);
        m_grid->RedrawCell(0, 1);
    }
    if (columns >= 2) {
        // Column 1 spans to the last column; the rest are covered, read-only cells.
        for (int c = 2; c < columns; ++c) {
            // Cells still covered by an earlier span become ordinary cells first, so the row can
            // be spanned afresh. With 10 columns, cells 2 to 9 are covered, which is columns - 2 =
            // 8 cells beside column 1.
            if (m_grid->IsCellKind<CGridCellSpan>(row, c)) {
                m_grid->SetCellType<CGridCell>(row, c);
            }
        }
        m_grid->SpanCells(row, 1, columns - 2);
    }
    m_grid->SetItemText(row, 1, text);
    m_grid->SetModified(true, row, 1);
    const int lastVisible = Doc().GetColumnMap().LastVisibleColumn();
    const sLogFont* first = m_grid->GetItemFont(row, 1);
    // The font is copied by value, so the SetItemFont calls below do not depend on a pointer
    // obtained from the grid.
    const sLogFont font = first != nullptr ? *first : sLogFont();
    for (int c = 1; c <= lastVisible && c < columns; ++c) {
        ColourCell(row, c, kAnnotationState);
        if (c > 1) {
            m_grid->SetItemFont(row, c, &font);
        }
    }
    m_grid->RedrawRow(row);
}

// Undoes SetAnnotationRow: covered cells become ordinary ones and lose the read-only, focus and
// selection flags over the full grid width. Text and colours are reset only up to the last shown
// column. Callers that need the selection afterwards must set it again, as OnDelete does.
void CWatchlistView::ShowPlainRow(int row)
{
    if (row < 1 || row >= m_grid->GetRowCount()) {
        return;
    }
    const int lastVisible = Doc().GetColumnMap().LastVisibleColumn();
    for (int c = 1; c < m_grid->GetColumnCount(); ++c) {
        if (m_grid->IsCellKind<CGridCellSpan>(row, c)) {
            m_grid->SetCellType<CGridCell>(row, c);
        }
        m_grid->SetItemState(row, c, m_grid->GetItemState(row, c) & ~(GVIS_READONLY | GVIS_FOCUSED | GVIS_SELECTED));
        if (c <= lastVisible) {
            m_grid->SetItemText(row, c, "");
            ColourCell(row, c, watchlist::kSame);
        }
    }
    ApplyRowFormatting(row);
    m_grid->RedrawRow(row);
}

void CWatchlistView::ClearCell(int row, int column)
{
    // True from the document means the whole row is to be shown plain, not just this cell;
    // otherwise only the cell is blanked and the row's formatting applied again.
    if (Doc().ClearCell(row, column)) {
        ShowPlainRow(row);
    } else {
        SetCellText(row, column, "", watchlist::kSame);
        ApplyRowFormatting(row);
    }
    if (Doc().GetColumnId(column) == Doc().GetSpecialColumns().notes) {
        m_grid->SetItemText(row, column, "");
    }
}

void CWatchlistView::ClearRow(int row)
{
    Doc().ClearRow(row);
    ShowPlainRow(row);
}

void CWatchlistView::ShowAnnotationRows(const std::vector<int>& rows)
{
    for (const int row : rows) {
        // The document can name rows the grid has not grown to yet; those are skipped.
        if (row >= m_grid->GetRowCount()) {
            continue;
        }
        ApplyRowFormatting(row);
        SetAnnotationRow(row, Doc().GetAnnotations().GetTextAt(row));
    }
}

// Position 0 holds the headings and can be neither source nor target. The document moves its data
// first and the rebuild then draws the new order, so no cells are moved in the grid itself.
void CWatchlistView::MoveRowOrColumn(int from, int to, bool column)
{
    if (from == to || from < 1 || to < 1) {
        return;
    }
    if (column) {
        Doc().MoveColumn(from, to);
    } else {
        Doc().MoveRow(from, to);
    }
    RebuildGrid();
}

void CWatchlistView::DropGridRow()
{
    // The grid keeps at least three rows: 4 becomes 3, and 3 stays 3.
    if (m_grid->GetRowCount() > 3) {
        m_grid->SetRowCount(m_grid->GetRowCount() - 1);
    }
}

void CWatchlistView::DeleteRow(int row)
{
    Doc().DeleteRow(row);
    DropGridRow();
    // The row just dropped may still be needed by the document, so EnsureRows grows the grid back
    // if it is now too short, and rebuilds it.
    EnsureRows(true);
}

// A cancelled dialog, an empty name or a refusal by the document leaves the grid untouched.
void CWatchlistView::InsertColumn(int column)
{
    CWatchlistDoc& doc = Doc();
    CInsertColumns dialog(doc.GetColumnMap(), column != doc.GetSymbolColumn(), this);
    if (RunDialog(dialog) != CDialog::kIdOk) {
        return;
    }
    const std::string name = dialog.ChosenName();
    if (name.empty() || !doc.InsertColumn(name, column)) {
        return;
    }
    // Replacing is an insertion followed by a deletion: a column inserted at 4 pushes the old one
    // to 5, which is then deleted. DeleteColumn rebuilds the grid itself, so only the plain
    // insertion rebuilds here.
    if (dialog.replace != 0) {
        DeleteColumn(column + 1);
    } else {
        RebuildGrid();
    }
}

void CWatchlistView::DeleteColumn(int column)
{
    CWatchlistDoc& doc = Doc();
    // Deleting a column can switch the document's auto sort off, so the flag is remembered
    // beforehand and the timer is stopped only when the deletion changed it.
    const bool autoSort = doc.autoSort;
    if (!doc.DeleteColumn(column)) {
        return;
    }
    if (autoSort && !doc.autoSort) {
        KillTimer(kAutoSortTimer);
    }
    RebuildGrid();
}

void CWatchlistView::PasteText(const std::string& text)
{
    CWatchlistDoc& doc = Doc();
    const CCellID focus = m_grid->GetFocusCell();
    // Pasting starts at the focus row, or below the last used row when there is no focus; a focus
    // on the heading row counts as row 1.
    int start = focus.IsValid() ? std::max(focus.row, 1) : doc.GetLastUsedRow() + 1;
    const int lines = doc.PasteText(text, start);
    // Leaves one row free below the pasted lines: 3 lines from row 5 fill rows 5 to 7 and need 9
    // rows counting the heading, so row 8 stays free.
    if (m_grid->GetRowCount() < start + lines + 1) {
        m_grid->SetRowCount(start + lines + 1);
    }
    RebuildGrid();
    m_grid->SetFocusCell(start, 1);
    m_grid->SetSelectedRange(start, 1, start, 1);
}

std::string CWatchlistView::GetRangeText(int firstRow, int lastRow, int firstColumn, int lastColumn) const
{
    std::string text;
    if (firstRow > lastRow) {
        return text;
    }
    const CWatchlistDoc& doc = m_doc;
    for (int r = firstRow; r <= lastRow; ++r) {
        const bool annotation = doc.GetRowKind(r) == RowKind::kAnnotation;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (annotation) {
                // The other columns of an annotation row give empty texts, so its line keeps as
                // many tabs as a symbol row's: "Tech" over columns 1 to 3 gives Tech, two tabs, CR
                // LF.
                text += c == 1 ? doc.GetAnnotations().GetTextAt(r) : std::string();
            } else {
                text += m_grid->GetItemText(r, c);
            }
            text += c == lastColumn ? "\r\n" : "\t";
        }
    }
    return text;
}

std::string CWatchlistView::GetFocusRowText() const
{
    const CCellID focus = m_grid->GetFocusCell();
    if (!focus.IsValid() || focus.row < 1) {
        return {};
    }
    std::string text = GetRangeText(focus.row, focus.row, 1, m_doc.GetColumnMap().LastVisibleColumn());
    std::string joined;
    // The line comes from GetRangeText, so every tab turns into a comma and a space, and the
    // closing CR LF stays at the end.
    for (const char c : text) {
        if (c == '\t') {
            joined += ", ";
        } else {
            joined += c;
        }
    }
    return joined;
}

// Whole rows or whole columns selected decide what is inserted; with neither, the user is asked,
// and with both nothing happens. Focus and range are read before the change because the rebuild
// follows, and are restored after it.
void CWatchlistView::OnInsert()
{
    CWatchlistDoc& doc = Doc();
    const bool rows = m_grid->WholeRowsSelected();
    const bool columns = m_grid->WholeColumnsSelected();
    if (rows && columns) {
        return;
    }
    const CCellID focus = m_grid->GetFocusCell();
    const CCellRange range = m_grid->GetSelectedRange();
    bool insertColumn = columns;
    if (!rows && !columns) {
        CInsertDeleteChoiceDlg choice(this);
        if (RunDialog(choice) != CDialog::kIdOk) {
            return;
        }
        insertColumn = choice.choice == 1;
    }
    if (insertColumn) {
        InsertColumn(focus.IsValid() && range.IsValid() ? std::max(range.minCol, 1)
                                                        : doc.GetColumnMap().LastVisibleColumn() + 1);
        m_grid->RestoreSelection(focus, range);
        return;
    }
    int at = 1;
    int count = 1;
    if (focus.IsValid() && range.IsValid()) {
        at = std::max(range.minRow, 1);
        // As many rows are inserted as are selected: rows 3 to 5 give 3 rows at row 3. A range
        // starting at heading row 0 is counted from row 1, so 0 to 2 gives 2 rows.
        count = range.maxRow - std::max(range.minRow, 1) + 1;
    }
    const int before = doc.GetLastUsedRow();
    doc.InsertRows(at, count);
    // The grid grows only if the insertion moved the last used row or lay at or above it;
    // inserting in the unused area below needs no extra rows.
    if (doc.GetLastUsedRow() != before || at <= before) {
        m_grid->SetRowCount(m_grid->GetRowCount() + count);
    }
    RebuildGrid();
    m_grid->RestoreSelection(focus, range);
}

void CWatchlistView::OnDelete()
{
    CWatchlistDoc& doc = Doc();
    // Auto sort has to be off before anything is deleted; any answer but Yes leaves both the sort
    // and the selection as they are.
    if (doc.autoSort) {
        const int answer = UiMessageBox("The selection may not be deleted if the Auto Sort is turned on.\n\n"
                                        "Would you like to turn off Auto Sort?",
                                        "Turn Off Auto Sort", mb::kYesNo | mb::kIconError);
        if (answer != mb::kAnswerYes) {
            return;
        }
        doc.autoSort = false;
        KillTimer(kAutoSortTimer);
    }
    const bool rows = m_grid->WholeRowsSelected();
    const bool columns = m_grid->WholeColumnsSelected();
    const CCellRange range = m_grid->GetSelectedRange();
    if ((rows && columns) || !range.IsValid()) {
        return;
    }
    if (rows) {
        // Runs from the bottom up, because each deletion shifts the rows below it: 5, 4, 3 hits
        // the chosen rows, while 3, 4, 5 would not. The document is called directly so that the
        // grid is rebuilt once, not per row.
        for (int r = range.maxRow; r >= std::max(range.minRow, 1); --r) {
            doc.DeleteRow(r);
            DropGridRow();
        }
        RebuildGrid();
        if (range.maxRow < m_grid->GetRowCount() - 1) {
            m_grid->RestoreSelection(CCellID(range.minRow, range.minCol), range);
        } else {
            m_grid->RestoreSelection(CCellID(1, 1), CCellRange(1, 1, 1, 1));
        }
        return;
    }
    if (columns) {
        // Also from the last column to the first, so that the numbers of the columns still to be
        // deleted stay valid.
        for (int c = range.maxCol; c >= std::max(range.minCol, 1); --c) {
            DeleteColumn(c);
        }
        if (range.maxCol <= doc.GetColumnMap().LastVisibleColumn()) {
            m_grid->RestoreSelection(CCellID(1, range.minCol), range);
        } else {
            m_grid->RestoreSelection(CCellID(1, 1), CCellRange(1, 1, 1, 1));
        }
        return;
    }
    for (int r = std::max(range.minRow, 1); r <= range.maxRow; ++r) {
        for (int c = std::max(range.minCol, 1); c <= range.maxCol; ++c) {
            // The row kind is asked for each cell, since clearing an earlier cell can have turned
            // the row plain.
            if (doc.GetRowKind(r) == RowKind::kSymbol && doc.IsDataColumn(c)) {
                continue; // live data stays
            }
            ClearCell(r, c);
        }
    }
    EnsureRows(true);
    // ShowPlainRow takes the selected flag off the cells, so the range is selected again at the
    // end.
    m_grid->SetSelectedRange(range);
}

void CWatchlistView::OnEditCopy()
{
    const CCellRange range = m_grid->GetSelectedRange();
    if (!range.IsValid()) {
        return;
    }
    const int lastVisible = Doc().GetColumnMap().LastVisibleColumn();
    // Cuts the headings and anything past the grid or the last shown column out of the range: rows
    // 0 to 12 in a grid of 10 rows become 1 to 9.
    const int firstRow = std::max(range.minRow, 1);
    const int lastRow = std::min(range.maxRow, m_grid->GetRowCount() - 1);
    const int firstColumn = std::max(range.minCol, 1);
    const int lastColumn = range.maxCol <= lastVisible ? range.maxCol : lastVisible;
    SetClipboardText(GetRangeText(firstRow, lastRow, firstColumn, lastColumn));
}

void CWatchlistView::OnCopyQuote()
{
    SetClipboardText(GetFocusRowText());
}

void CWatchlistView::OnEditPaste()
{
    const std::string text = GetClipboardText();
    if (text.empty()) {
        return;
    }
    PasteText(text);
}

void CWatchlistView::EditNote(int row)
{
    CWatchlistDoc& doc = Doc();
    CNoteDlg dialog(doc.GetNotes(), this);
    dialog.Prepare(row);
    if (RunDialog(dialog) != CDialog::kIdOk) {
        return;
    }
    // The dialog was given the document's own notes, so after OK only the modified mark and the
    // shown cell remain to be updated.
    doc.SetModified(true);
    const watchlist::sColumnInfo* notes = doc.GetColumnMap().ByCatalogue(doc.GetSpecialColumns().notes);
    // The Notes column may be absent from the map or have no width; then there is no cell to
    // refresh.
    if (notes != nullptr && notes->width > 0) {
        SetCellText(row, notes->displayPosition, doc.GetNotes().GetTextAt(row), watchlist::kSame);
        m_grid->RedrawCell(row, notes->displayPosition);
    }
}

} // namespace tw
