#include "platform/ui/PrintJob.h"

#include "platform/Registry.h"
#include "platform/UserFile.h"
#include "platform/UserPaths.h"
#include "platform/ui/UiApplication.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QLocale>
#include <QPen>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace tw {

namespace {

// Runs the three steps on a device that can make new pages; newPage is
// called between pages. Returns the number of pages drawn.
template <typename NewPage>
int RunPages(IPrintable& printable, QPainter& painter, CPrintInfo& info, NewPage newPage)
{
    printable.OnBeginPrinting(painter, info);
    const int first = std::max(info.fromPage, info.minPage);
    const int last = std::min(info.toPage, info.maxPage);
    int pages = 0;
    for (int page = first; page <= last && info.continuePrinting; ++page) {
        if (pages > 0 && !newPage()) {
            break;
        }
        info.currentPage = page;
        printable.OnPrint(painter, info);
        ++pages;
    }
    printable.OnEndPrinting(painter, info);
    return pages;
}

} // namespace

CPrintJob::CPrintJob(const sPrintChoice& choice, const std::string& title) : m_choice(choice), m_title(title)
{
}

CPrintJob::~CPrintJob() = default;

bool CPrintJob::PrintDocument(IPrintable& printable)
{
    CPrintInfo info;
    if (m_choice.fromPage > 0) {
        info.fromPage = m_choice.fromPage;
        info.toPage = m_choice.toPage > 0 ? m_choice.toPage : info.toPage;
    }
    const QPageLayout::Orientation orientation =
        m_choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!m_choice.pdfPath.empty()) {
        // Opened by the helper every file of the user's goes through (no
        // link, no FIFO, a folder nobody else can write), then handed to Qt.
        std::string why;
        const int fd = OpenUserFile(m_choice.pdfPath, O_WRONLY | O_CREAT | O_TRUNC, 0666, why);
        QFile file;
        if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) {
                ::close(fd);
            }
            spdlog::error("Printing '{}': cannot write {}: {}", m_title, m_choice.pdfPath, why);
            return false;
        }
        QPdfWriter writer(&file);
        writer.setTitle(QString::fromStdString(m_title));
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageOrientation(orientation);
        QPainter painter;
        if (!painter.begin(&writer)) {
            spdlog::error("Printing '{}': cannot write {}", m_title, m_choice.pdfPath);
            return false;
        }
        info.rectDraw = QRect(QPoint(0, 0), QSize(writer.width(), writer.height()));
        m_pages = RunPages(printable, painter, info, [&] { return writer.newPage(); });
        painter.end();
        return m_pages > 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!m_choice.printerName.empty()) {
        printer.setPrinterName(QString::fromStdString(m_choice.printerName));
    }
    printer.setDocName(QString::fromStdString(m_title));
    printer.setCopyCount(std::max(1, m_choice.copies));
    printer.setPageOrientation(orientation);
    if (!printer.isValid()) {
        spdlog::error("Printing '{}': no printer available", m_title);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        spdlog::error("Printing '{}': the printer cannot be opened", m_title);
        return false;
    }
    info.rectDraw = QRect(QPoint(0, 0), QSize(printer.width(), printer.height()));
    m_pages = RunPages(printable, painter, info, [&] { return printer.newPage(); });
    painter.end();
    return m_pages > 0;
}

std::vector<QImage> CPrintJob::PreviewPages(IPrintable& printable, const std::string& title, int dpi, bool landscape)
{
    (void)title;
    QPageLayout layout(QPageSize(QPageSize::Letter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF());
    const QRect full = layout.fullRectPixels(dpi);
    std::vector<QImage> pages;
    CPrintInfo info;
    info.preview = true;
    info.rectDraw = QRect(QPoint(0, 0), full.size());
    auto blank = [&] {
        QImage page(full.size(), QImage::Format_RGB32);
        page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
        page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
        page.fill(Qt::white);
        return page;
    };
    // The painter moves from picture to picture; each page is finished
    // before the next begins.
    pages.push_back(blank());
    QPainter painter(&pages.back());
    RunPages(printable, painter, info, [&] {
        painter.end();
        pages.push_back(blank());
        return painter.begin(&pages.back());
    });
    painter.end();
    return pages;
}

bool CPrintJob::ShowPreview(IPrintable& printable, const std::string& title, QWidget* parent)
{
    // Without a display nobody could close the preview: it is not shown.
    if (!CUiApplication::Active() || CUiApplication::Headless()) {
        return false;
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setDocName(QString::fromStdString(title));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromStdString(title));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* device) {
        QPainter painter(device);
        CPrintInfo info;
        info.preview = true;
        info.rectDraw = QRect(QPoint(0, 0), QSize(device->width(), device->height()));
        RunPages(printable, painter, info, [&] { return device->newPage(); });
    });
    CRegSave::Pause pause; // nothing keeps the settings store locked while the preview is open
    dialog.exec();
    return true;
}

// ---- HTML pages ----

namespace {

// Heading cells (<TH>) come out of the HTML bold in their cell's own format,
// where a data cell's bold text is bold only in its characters.
bool IsHeadingRow(QTextTable& table, int row)
{
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (!cell.isValid() || cell.format().fontWeight() < QFont::Bold) {
            return false;
        }
    }
    return true;
}

// Marks the leading heading rows of every table, nested ones too, as the
// rows the layout repeats on each page; a table of headings only keeps none.
void MarkHeadingRows(QTextFrame& frame)
{
    for (QTextFrame* child : frame.childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            if (format.headerRowCount() == 0) {
                int rows = 0;
                while (rows < table->rows() && IsHeadingRow(*table, rows)) {
                    ++rows;
                }
                if (rows > 0 && rows < table->rows()) {
                    format.setHeaderRowCount(rows);
                    table->setFormat(format);
                }
            }
        }
        MarkHeadingRows(*child);
    }
}

// A table of one column without a border that holds tables only stacks
// what it holds, as a page would.
bool IsLayoutTable(QTextTable& table)
{
    if (table.columns() != 1 || table.format().border() > 0) {
        return false;
    }
    for (QTextFrame* child : table.childFrames()) {
        if (qobject_cast<QTextTable*>(child) != nullptr) {
            return true;
        }
    }
    return false;
}

bool HasLayoutTable(QTextFrame& frame)
{
    for (QTextFrame* child : frame.childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if ((table != nullptr && IsLayoutTable(*table)) || HasLayoutTable(*child)) {
            return true;
        }
    }
    return false;
}

// Copies the flow from it on into the cursor's document, with the cells of
// layout tables one after the other. first: the cursor stands in the empty
// block a new document starts with, which takes the first block's format.
void CopyFlow(QTextCursor& into, const QTextDocument& source, QTextFrame::iterator it, bool& first)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (table != nullptr && IsLayoutTable(*table)) {
                for (int row = 0; row < table->rows(); ++row) {
                    CopyFlow(into, source, table->cellAt(row, 0).begin(), first);
                }
                continue;
            }
            QTextCursor range(const_cast<QTextDocument*>(&source));
            range.setPosition(frame->firstPosition() - 1);
            range.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
            into.insertFragment(range.selection());
            first = false;
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (!block.isValid()) {
            continue;
        }
        if (first) {
            into.setBlockFormat(block.blockFormat());
            into.setBlockCharFormat(block.charFormat());
            first = false;
        } else {
            into.insertBlock(block.blockFormat(), block.charFormat());
        }
        for (QTextBlock::iterator piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            if (fragment.isValid()) {
                into.insertText(fragment.text(), fragment.charFormat());
            }
        }
    }
}

} // namespace

CHtmlPrintable::CHtmlPrintable(const std::string& html) : m_document(std::make_unique<QTextDocument>())
{
    // setHtml only parses: Qt's rich text has no script engine, and the
    // content of script and head elements is not shown.
    m_document->setHtml(QString::fromStdString(html));
    // Qt repeats no headings of a table nested in another that runs over
    // pages: the tables a layout table stacks are laid out as the page's own.
    if (HasLayoutTable(*m_document->rootFrame())) {
        auto flat = std::make_unique<QTextDocument>();
        flat->setDefaultFont(m_document->defaultFont());
        QTextCursor into(flat.get());
        bool first = true;
        CopyFlow(into, *m_document, m_document->rootFrame()->begin(), first);
        m_document = std::move(flat);
    }
    MarkHeadingRows(*m_document->rootFrame());
}

CHtmlPrintable::~CHtmlPrintable() = default;

QFont CHtmlPrintable::FooterFont(QPainter& dc)
{
    // Nine points on the device, whatever its resolution.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(std::max(1, dc.device()->logicalDpiY() * 9 / 72));
    font.setBold(true);
    return font;
}

void CHtmlPrintable::OnBeginPrinting(QPainter& dc, CPrintInfo& info)
{
    // Laid out on the device itself, so point sizes are the device's.
    m_document->documentLayout()->setPaintDevice(dc.device());
    const int margin = std::max(1, dc.device()->logicalDpiX() / 2);
    m_body = info.rectDraw.adjusted(margin, margin, -margin, -margin);
    if (m_body.width() < 1 || m_body.height() < 1) {
        m_body = info.rectDraw;
    }
    // The footer's line and a gap above it come off the body.
    dc.save();
    dc.setFont(FooterFont(dc));
    const int line = dc.fontMetrics().height();
    dc.restore();
    if (m_body.height() > 4 * line) {
        m_footer = QRect(m_body.left(), m_body.bottom() + 1 - line * 3 / 2, m_body.width(), line * 3 / 2);
        m_body.setBottom(m_footer.top() - line / 2);
    } else {
        m_footer = QRect();
    }
    m_printedAt = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    m_document->setPageSize(QSizeF(m_body.size()));
    info.maxPage = std::max(1, m_document->pageCount());
}

void CHtmlPrintable::OnPrint(QPainter& dc, CPrintInfo& info)
{
    const qreal top = static_cast<qreal>(info.currentPage - 1) * m_body.height();
    const QRectF page(0, top, m_body.width(), m_body.height());
    // A preview draws each page into a picture of its own (same resolution).
    if (m_document->documentLayout()->paintDevice() != dc.device()) {
        m_document->documentLayout()->setPaintDevice(dc.device());
    }
    dc.save();
    dc.translate(m_body.left(), m_body.top() - top);
    dc.setClipRect(page);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = page;
    context.palette.setColor(QPalette::Text, Qt::black);
    m_document->documentLayout()->draw(&dc, context);
    dc.restore();
    if (!m_footer.isEmpty()) {
        dc.save();
        dc.setPen(QPen(Qt::black, 0));
        dc.drawLine(m_footer.topLeft(), m_footer.topRight());
        dc.setFont(FooterFont(dc));
        dc.drawText(m_footer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QStringLiteral("Page %1 of %2").arg(info.currentPage).arg(info.maxPage));
        dc.drawText(m_footer, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_printedAt);
        dc.restore();
    }
}

void CHtmlPrintable::OnEndPrinting(QPainter& dc, CPrintInfo& info)
{
    (void)dc;
    (void)info;
}

std::string CHtmlPrintable::PlainText() const
{
    return m_document->toPlainText().toStdString();
}

// ---- a print a person asked for ----

std::string CPrintJob::PdfPathWithoutDisplay(const std::string& title)
{
    const std::string folder = TidewellHomeFolder() + "/Printed";
    if (!EnsurePrivateFolder(folder)) {
        spdlog::error("Printing '{}': the folder {} cannot be made", title, folder);
        return {};
    }
    std::string name = title.empty() ? std::string("Printout") : title.substr(0, 120);
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '_';
        }
    }
    if (name == "." || name == "..") {
        name = "Printout";
    }
    return folder + "/" + name + ".pdf";
}

PrintOutcome CPrintJob::PrintWithDialog(IPrintable& printable, const std::string& title, QWidget* parent,
                                        const std::string& pdfWithoutDisplay, std::string* pdfWritten, int minPage,
                                        int maxPage)
{
    if (CUiApplication::Active() && !CUiApplication::Headless()) {
        CPrintDialog dialog(false, parent);
        dialog.SetPageRange(minPage, maxPage);
        if (dialog.DoModal() != CCommonDialog::kOk) {
            return PrintOutcome::Cancelled;
        }
        CPrintJob job(dialog.GetChoice(), title);
        return job.PrintDocument(printable) ? PrintOutcome::Printed : PrintOutcome::Failed;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        spdlog::error("Printing '{}': no display and no Qt application to draw the pages", title);
        return PrintOutcome::Failed;
    }
    sPrintChoice choice;
    choice.pdfPath = pdfWithoutDisplay.empty() ? PdfPathWithoutDisplay(title) : pdfWithoutDisplay;
    if (choice.pdfPath.empty()) {
        return PrintOutcome::Failed;
    }
    CPrintJob job(choice, title);
    if (!job.PrintDocument(printable)) {
        return PrintOutcome::Failed;
    }
    spdlog::info("Printing '{}': no display, {} page(s) written to {}", title, job.PagesPrinted(), choice.pdfPath);
    if (pdfWritten != nullptr) {
        *pdfWritten = choice.pdfPath;
    }
    return PrintOutcome::SavedAsPdf;
}

PrintOutcome CPrintJob::PrintHtml(const std::string& html, const std::string& title, QWidget* parent,
                                  const std::string& pdfWithoutDisplay, std::string* pdfWritten)
{
    CHtmlPrintable printable(html);
    return PrintWithDialog(printable, title, parent, pdfWithoutDisplay, pdfWritten);
}

} // namespace tw
