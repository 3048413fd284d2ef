/*
 * Extends the framework grid with the keyboard, mouse and printing behaviour of the two option
 * grids, and joins both into one print job. The press and double-click handlers store the hit cell
 * before they pass the event on, so code called from the base handler can already read it. Column
 * widths changed by mouse in one grid are pushed to its partner. For printing, CChainGridsPrintout
 * needs OnBeginPrinting before OnPrint: it counts the pages of each grid and fills in the title
 * and total that PrintHeader and PrintFooter draw.
 */
#include "option_chains/ui/OptionChainsGrid.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/PrintJob.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QPainter>

namespace tw {

COptionChainsGrid::COptionChainsGrid() = default;

std::string COptionChainsGrid::GetSelectedRowsText() const
{
    const CCellRange range = GetSelectedRange();
    std::string text;
    if (!range.IsValid()) {
        return text;
    }
    for (int row = range.minRow; row <= range.maxRow; ++row) {
        // The range gives only the first and last row, so a row between them is copied only if its
        // own first cell is selected.
        if (IsCellSelected(row, 0)) {
            text += GetItemText(row, 0) + "\r\n";
        }
    }
    return text;
}

void COptionChainsGrid::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & Qt::ControlModifier) != 0) {
        if (key == Qt::Key_C) {
            SetClipboardText(GetSelectedRowsText());
        }
        // Ctrl combinations end here and do not reach the base grid.
        return;
    }
    // The range is compared before and after the base handler, so a key that leaves the selection
    // as it was sends no notice.
    const CCellRange before = GetSelectedRange();
    CKorvexGridCtrl::OnKeyDown(key, modifiers);
    if (GetSelectedRange() != before) {
        SendMessageToParent(0, 0, GVN_SELCHANGED);
    }
}

void COptionChainsGrid::OnLButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    const CCellID cell = GetCellFromPt(point);
    m_nClickRow = cell.row;
    m_nClickCol = cell.col;
    const int mode = GetMouseMode();
    // A press on a column divider in the heading goes on to the base handler, so the column can
    // still be sized.
    if (cell.row == 0 && mode != MOUSE_OVER_COL_DIVIDE && mode != MOUSE_SIZING_COL) {
        return; // the heading row selects nothing
    }
    CKorvexGridCtrl::OnLButtonDown(point, modifiers);
}

void COptionChainsGrid::OnLButtonDblClk(const QPoint& point)
{
    const CCellID cell = GetCellFromPt(point);
    m_nClickRow = cell.row;
    m_nClickCol = cell.col;
    QPoint origin;
    // A double click on a column's left divider belongs to the column before.
    if (cell.col > 0 && GetCellOrigin(cell.row, cell.col, &origin) &&
        point.x() - origin.x() < GetResizeCaptureRange()) {
        // With column 3 starting at x = 200 and a capture range of 5, a hit at x = 203 gives 3 < 5
        // and so column 2.
        --m_nClickCol;
    }
    CKorvexGridCtrl::OnLButtonDblClk(point);
}

void COptionChainsGrid::PrintHeader(QPainter& dc, CPrintInfo& info)
{
    QFont bold = m_print.font;
    bold.setWeight(QFont::Bold);
    dc.setFont(bold);
    dc.setPen(Qt::black);
    dc.setBackgroundMode(Qt::TransparentMode);
    const QRect band(m_print.margin, m_print.margin, m_print.logicalPage.width() - 2 * m_print.margin,
                     m_print.headerHeight);
    if (!m_strPrintTitle.empty()) {
        dc.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(m_strPrintTitle));
    }
    dc.drawText(band, Qt::AlignRight | Qt::AlignVCenter, "OptionChains");
    dc.drawLine(band.bottomLeft(), band.bottomRight());
    (void)info;
}

void COptionChainsGrid::PrintFooter(QPainter& dc, CPrintInfo& info)
{
    QFont bold = m_print.font;
    bold.setWeight(QFont::Bold);
    const QRect band(m_print.margin, m_print.logicalPage.height() - m_print.margin - m_print.footerHeight,
                     m_print.logicalPage.width() - 2 * m_print.margin, m_print.footerHeight);
    dc.setPen(Qt::black);
    dc.drawLine(band.topLeft(), band.topRight());
    dc.setFont(bold);
    dc.setBackgroundMode(Qt::TransparentMode);
    // A joint print job sets both counters; while they are 0, the grid's own page number and page
    // count are used.
    const int done = m_nPrintPagesDone > 0 ? m_nPrintPagesDone : info.currentPage;
    const int total = m_nPrintPageTotal > 0 ? m_nPrintPageTotal : GetPrintPageCount();
    dc.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, QString("Page %1 of %2").arg(done).arg(total));
    dc.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void CCallsGrid::SyncPartnerColumnWidths()
{
    if (m_pPartner == nullptr) {
        return;
    }
    // The grids may differ in column count, so only the columns both have are copied.
    const int shared = std::min(GetColumnCount(), m_pPartner->GetColumnCount());
    for (int col = 0; col < shared; ++col) {
        const int width = GetColumnWidth(col);
        if (width >= 0 && width != m_pPartner->GetColumnWidth(col)) {
            m_pPartner->SetColumnWidth(col, width);
        }
    }
    m_pPartner->ResetScrollBars();
    if (m_pPartner->IsRedrawAllowed()) {
        m_pPartner->Invalidate();
    }
    SendMessageToParent(0, 0, GVN_COLUMNWIDTHSCHANGED);
}

void CCallsGrid::OnLButtonDblClk(const QPoint& point)
{
    m_bInDoubleClick = 1;
    COptionChainsGrid::OnLButtonDblClk(point);
    if (GetMouseMode() == MOUSE_OVER_COL_DIVIDE) {
        SyncPartnerColumnWidths();
    }
    m_bInDoubleClick = 0;
}

void CCallsGrid::OnLButtonUp(const QPoint& point)
{
    // Read before the base handler runs, because the release can end the sizing mode.
    const int mode = GetMouseMode();
    COptionChainsGrid::OnLButtonUp(point);
    if (mode == MOUSE_SIZING_COL) {
        SyncPartnerColumnWidths();
    }
}

void CCallsGrid::contextMenuEvent(QContextMenuEvent* event)
{
    m_bInContextMenu = 1;
    const CCellID focus = GetFocusCell();
    // Stored before the callback, which may read the click cell while it runs.
    m_nClickRow = focus.row;
    m_nClickCol = focus.col;
    if (OnContextMenu) {
        OnContextMenu(event->globalPos());
    }
    m_bInContextMenu = 0;
    event->accept();
}

std::string CChainGridsPrintout::CallsTitle(const std::string& title, const std::string& securityType)
{
    return securityType == "o" || securityType == "fo" ? title + " - CALLS" : title;
}

void CChainGridsPrintout::OnBeginPrinting(QPainter& dc, CPrintInfo& info)
{
    m_pages.clear();
    int total = 0;
    for (sPart& part : m_parts) {
        part.grid->m_strPrintTitle = part.title;
        part.grid->OnBeginPrinting(dc, info);
        m_pages.push_back(part.grid->GetPrintPageCount());
        total += m_pages.back();
    }
    // The total is known only after every grid has counted its pages, hence a second loop.
    for (sPart& part : m_parts) {
        part.grid->m_nPrintPageTotal = total;
        part.grid->m_nPrintPagesDone = 0;
    }
    info.maxPage = total;
    info.toPage = std::min(info.toPage, total);
}

void CChainGridsPrintout::OnPrint(QPainter& dc, CPrintInfo& info)
{
    int first = 1;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // With grids of 3 and 2 pages, job page 4 fails 4 < 1 + 3, so first becomes 4; then 4 < 4
        // + 2 holds and the second grid prints its own page 1, while its footer says "Page 4 of
        // 5".
        if (info.currentPage < first + m_pages[i]) {
            CPrintInfo own = info;
            own.currentPage = info.currentPage - first + 1;
            m_parts[i].grid->m_nPrintPagesDone = info.currentPage;
            m_parts[i].grid->OnPrint(dc, own);
            info.continuePrinting = own.continuePrinting;
            return;
        }
        first += m_pages[i];
    }
    // Reached when the page number lies beyond the last grid's pages, or when there are no grids.
    info.continuePrinting = false;
}

void CChainGridsPrintout::OnEndPrinting(QPainter& dc, CPrintInfo& info)
{
    for (sPart& part : m_parts) {
        part.grid->OnEndPrinting(dc, info);
    }
}

void CChainGridView::SetItemText(int row, int col, const std::string& text)
{
    m_grid.SetItemText(row, col, text);
    m_grid.CellChanged(row, col);
    // Called last, so a handler that measures the cell finds the new text in the grid.
    if (OnText) {
        OnText(row, col, text);
    }
}

void CChainGridView::ClearSelection()
{
    m_grid.SetSelectedRange(-1, -1, -1, -1);
    m_grid.SetFocusCell(-1, -1);
}

} // namespace tw
