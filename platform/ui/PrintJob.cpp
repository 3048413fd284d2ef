#include "platform/ui/PrintJob.h"

#include "platform/ui/UiApplication.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <spdlog/spdlog.h>

#include <algorithm>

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
        QPdfWriter writer(QString::fromStdString(m_choice.pdfPath));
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
    if (!CUiApplication::Active()) {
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
    dialog.exec();
    return true;
}

} // namespace tw
