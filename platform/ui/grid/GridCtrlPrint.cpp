// CGridCtrl's printing and print preview: paging the grid, and drawing
// each page with its header and footer.

#include "platform/ui/grid/GridCtrl.h"

#include "platform/ui/grid/GridCellSpan.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tw {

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

// Adds up printed row heights from fromRow and stops before the row that would pass pageHeight.
// Heights of 20, 20 and 20 on a page of 50 give 2, since the third would make 60. The first row is
// counted whatever its height, so a row taller than the page still gets printed. Hidden rows add 0
// but are counted. The heights come from m_print, so MeasurePrintedCells must have run before.
int CGridCtrl::PageRows(int fromRow, int pageHeight, double) const
{
    int used = 0;
    int count = 0;
    for (int r = fromRow; r < GetRowCount(); ++r) {
        const int h = m_print.rowHeights[static_cast<size_t>(r)];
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
    // From here until OnEndPrinting clears the flag, GetPrintColumnWidth may answer with printed
    // widths. Editing is ended before the setup measures any cell.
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
    // The paper's device pixels are turned into screen-sized units, in which all the page layout
    // is done. A paper 4800 pixels wide at 600 dpi, on a 96 dpi screen, is 768 units wide, or 576
    // with the WYSIWYG factor. Fewer units on the same paper make each one larger when OnPrint
    // stretches the logical page over rectDraw.
    const QSize paper = info.rectDraw.size();
    m_print.logicalPage = QSize(static_cast<int>(factor * paper.width() * screenX / printerX),
                                static_cast<int>(factor * paper.height() * screenY / printerY));
    ComputePrintPages(info, GetDefaultCell(false, false)->QtFont(), device);
}

QFont CGridCtrl::PrintFont(const QFont& font, const QPaintDevice* device) const
{
    // A font set in pixels has no point size to convert, and its pixels already count as page
    // units.
    if (font.pixelSize() > 0) {
        return font;
    }
    // Qt turns points into pixels by the device's own dpi, so the point size is scaled against it.
    // With a 96 dpi screen and a 600 dpi device, 10 points become 1.6, and both come to about 13.3
    // pixels. Without a device the same size is set directly in whole pixels, here 13, and never
    // below 1.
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

int CGridCtrl::GetPrintColumnWidth(int col) const
{
    // The printed widths stay in m_print after a job, so the flag decides whether they count. The
    // size check covers the time before they are measured and columns beyond them; those get the
    // screen's width.
    if (m_printing && col >= 0 && static_cast<size_t>(col) < m_print.colWidths.size()) {
        return m_print.colWidths[static_cast<size_t>(col)];
    }
    return GetColumnWidth(col);
}

void CGridCtrl::MeasurePrintedCells(const QPaintDevice* device)
{
    // Measuring starts from the screen's sizes and only ever enlarges them. Without a device these
    // copies are the result.
    m_print.colWidths = m_colWidths;
    m_print.rowHeights = m_rowHeights;
    if (device == nullptr) {
        return;
    }
    // The printing device's glyphs may be wider or taller than the screen's
    // (another face stands in, no hinting): a column is widened, a row made
    // taller, until each cell's text fits whole on the page. Widths are in
    // the page's units, as PrintFont's size on this device gives them.
    struct sMetrics {
        QFont font;
        QFontMetricsF metrics;
    };
    std::vector<sMetrics> measured; // few distinct fonts in a grid
    // The reference returned points into the vector, and a later call may add a font and move the
    // elements. It is good only until the next call, so each cell asks again.
    auto metricsOf = [&](const QFont& font) -> const QFontMetricsF& {
        for (const sMetrics& known : measured) {
            if (known.font == font) {
                return known.metrics;
            }
        }
        measured.push_back({font, QFontMetricsF(PrintFont(font, device), const_cast<QPaintDevice*>(device))});
        return measured.back().metrics;
    };
    const int rows = GetRowCount();
    const int cols = GetColumnCount();
    for (int r = 0; r < rows; ++r) {
        int& height = m_print.rowHeights[static_cast<size_t>(r)];
        if (height <= 0) {
            continue; // hidden rows stay hidden
        }
        for (int c = 0; c < cols; ++c) {
            int& width = m_print.colWidths[static_cast<size_t>(c)];
            // A hidden column's cells are passed over, so they neither open the column nor make
            // the row taller.
            const CGridCellBase* cell = width > 0 ? PeekCell(r, c) : nullptr;
            if (cell == nullptr) {
                continue;
            }
            const std::string text = CellText(r, c, *cell);
            if (text.empty()) {
                continue;
            }
            const QFontMetricsF& metrics = metricsOf(cell->ResolvedFont());
            // A cell is printed one unit inside its grid lines.
            const int inside = 2;
            // Rounded up, so that no fraction of a line is lost: a font height of 15.3 needs 16 +
            // 2 = 18 units. This comes before the span test below, so spanning cells still count
            // for the row's height, though not for a column's width.
            height = std::max(height, static_cast<int>(std::ceil(metrics.height())) + inside);
            // A text that runs across the following columns is not one
            // column's to hold.
            const auto* span = dynamic_cast<const CGridCellSpan*>(cell);
            if (span != nullptr && (span->IsMaster() || span->IsCovered())) {
                continue;
            }
            const double advance = metrics.horizontalAdvance(QString::fromStdString(text));
            // The text needs its advance rounded up, the cell's margin on both sides, the grid
            // lines' units and one spare. An advance of 50.2 with a margin of 3 gives 51 + 6 + 2 +
            // 1 = 60.
            width = std::max(width, static_cast<int>(std::ceil(advance)) + 2 * cell->GetMargin() + inside + 1);
        }
    }
}

// Lays out the whole job before the first page is drawn. The order matters: the font gives the
// margin and bands, measuring gives the sizes, the fixed rows and columns are taken off the page,
// the widths are capped, and only then are the page breaks set. Column breaks are display
// positions, turned into columns by ColumnAt, not column numbers.
void CGridCtrl::ComputePrintPages(CPrintInfo& info, const QFont& font, const QPaintDevice* device)
{
    m_print.font = PrintFont(font);
    const QFontMetrics metrics(m_print.font, this);
    const int charWidth =
        std::max(1, metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ") / 52);
    m_print.margin = charWidth * 3;
    m_print.headerHeight = metrics.height() * 2;
    m_print.footerHeight = metrics.height() * 2;
    MeasurePrintedCells(device);
    // Fixed rows and columns are repeated on each page, so their size is taken from the room for
    // the others. With a page 800 high, margins of 24, bands of 32 and 20 of fixed rows, the body
    // has 800 - 48 - 64 - 20 = 668.
    int fixedHeight = 0;
    for (int r = 0; r < m_fixedRows; ++r) {
        fixedHeight += m_print.rowHeights[static_cast<size_t>(r)];
    }
    int fixedWidth = 0;
    for (int p = 0; p < m_fixedCols; ++p) {
        fixedWidth += m_print.colWidths[static_cast<size_t>(ColumnAt(p))];
    }
    const int bodyHeight = m_print.logicalPage.height() - 2 * m_print.margin - m_print.headerHeight -
                           m_print.footerHeight - fixedHeight;
    const int bodyWidth = m_print.logicalPage.width() - 2 * m_print.margin - fixedWidth;
    // A text longer than a page (a headline) is not given more than a page:
    // its column keeps at least the screen's width, at most the page's.
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        const size_t col = static_cast<size_t>(ColumnAt(p));
        // With a body 600 wide, a column measured at 900 but 80 on the screen is cut to 600. One
        // that is 700 on the screen stays 700, because the outer max wins.
        m_print.colWidths[col] = std::max(m_colWidths[col], std::min(m_print.colWidths[col], std::max(bodyWidth, 1)));
    }
    m_print.rowPageStarts.clear();
    for (int r = m_fixedRows; r < GetRowCount();) {
        m_print.rowPageStarts.push_back(r);
        // At least one row is taken each time, so the loop ends even when the bands leave no body
        // height. With one fixed row, ten rows in all and four to a page, the starts are 1, 5 and
        // 9.
        r += std::max(1, PageRows(r, std::max(bodyHeight, 1), 1.0));
    }
    // A grid with nothing but fixed rows still prints one page; OnPrint then finds an empty range
    // of body rows.
    if (m_print.rowPageStarts.empty()) {
        m_print.rowPageStarts.push_back(m_fixedRows);
    }
    m_print.colPageStarts.clear();
    int used = 0;
    for (int p = m_fixedCols; p < GetColumnCount(); ++p) {
        const int w = m_print.colWidths[static_cast<size_t>(ColumnAt(p))];
        // The first column opens a page, and later ones do when they no longer fit. Widths of 200,
        // 300 and 250 in a body of 600 break before the third, as 750 is too much. Testing used >
        // 0 keeps a column wider than the body from leaving an empty page before it.
        if (m_print.colPageStarts.empty() || (used + w > bodyWidth && used > 0)) {
            m_print.colPageStarts.push_back(p);
            used = 0;
        }
        used += w;
    }
    if (m_print.colPageStarts.empty()) {
        m_print.colPageStarts.push_back(m_fixedCols);
    }
    // Each band of rows is printed once for each band of columns: 3 row bands and 2 column bands
    // make 6 pages.
    m_printPages = static_cast<int>(m_print.rowPageStarts.size() * m_print.colPageStarts.size());
    info.maxPage = m_printPages;
    info.currentPage = 1;
}

void CGridCtrl::PrintHeader(QPainter& dc, CPrintInfo& info)
{
    (void)info;
    dc.setFont(m_print.font);
    dc.setPen(Qt::black);
    // Measured in logical page units, so it comes out right only after OnPrint has set the
    // painter's window and viewport.
    const QRect band(m_print.margin, m_print.margin, m_print.logicalPage.width() - 2 * m_print.margin,
                     m_print.headerHeight);
    dc.drawText(band, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(m_printTitle));
    dc.drawText(band, Qt::AlignRight | Qt::AlignTop, QDate::currentDate().toString("M/d/yyyy"));
}

void CGridCtrl::PrintFooter(QPainter& dc, CPrintInfo& info)
{
    dc.setFont(m_print.font);
    dc.setPen(Qt::black);
    // The band ends at the bottom margin, in the space ComputePrintPages kept free of rows. The
    // total is the one worked out there for the whole job.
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
    // Pages run across the columns first, then down the rows. With 2 column bands, page 3 has
    // index 2 and shows row band 1, column band 0; page 4 shows row band 1, column band 1. There
    // is at least one column band once pages have been computed, so the division holds.
    const size_t rowBand = page / bands;
    const size_t colBand = page % bands;
    const int firstRow = m_print.rowPageStarts[rowBand];
    const int endRow = rowBand + 1 < m_print.rowPageStarts.size() ? m_print.rowPageStarts[rowBand + 1] : GetRowCount();
    const int firstPos = m_print.colPageStarts[colBand];
    const int endPos = colBand + 1 < bands ? m_print.colPageStarts[colBand + 1] : GetColumnCount();

    dc.save();
    dc.setRenderHint(QPainter::TextAntialiasing);
    // Window and viewport together scale logical units to the paper, so everything below draws in
    // the units the layout was measured in. The save and restore around it give the caller's
    // painter back unchanged.
    dc.setWindow(QRect(QPoint(0, 0), m_print.logicalPage));
    dc.setViewport(info.rectDraw);
    PrintHeader(dc, info);

    // The fixed rows and columns lead the lists on every page, so the headings are repeated beside
    // whatever part of the body follows.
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
    // A pen of width 0 is cosmetic in Qt: it stays one device pixel wide however the page is
    // scaled.
    const QPen line(QColor(128, 128, 128), 0);
    for (int row : rows) {
        const int h = m_print.rowHeights[static_cast<size_t>(row)];
        if (h <= 0) {
            continue;
        }
        // Outlines first, so a cell drawn across its neighbours covers theirs.
        std::vector<std::pair<int, QRect>> cells;
        int x = m_print.margin;
        for (int position : positions) {
            const int col = ColumnAt(position);
            const int w = m_print.colWidths[static_cast<size_t>(col)];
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
                // The inset of one unit on each side is the 2 that MeasurePrintedCells added as
                // inside; change both together or measured texts no longer fit. A place without a
                // cell keeps only its outline.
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
    // GetPrintColumnWidth goes back to the screen's widths.
    m_printing = false;
}

} // namespace tw
