// Printing: a print job sends pages to a printer or to a PDF file, and a
// printable object draws them. PrintDocument runs the three steps a
// printable has: OnBeginPrinting once (it may fix the page count in the
// print information), OnPrint for every page of the chosen range (until it
// clears continuePrinting), OnEndPrinting once, also when a page failed.
// Preview draws the same pages into pictures (the preview window shows
// them) instead of a device.
//
// A job owns its device; the painter is valid from Begin to End. Drawing
// coordinates are the device's pixels (PageRect), at Dpi dots per inch.
//
// PrintWithDialog is a print a person asked for: the print dialog chooses
// the printer (or a PDF file) and the pages. Without a display nobody can
// answer that dialog, so the pages go to a PDF file instead. CHtmlPrintable
// prints an HTML text (a report, a story page) through the same steps,
// laid out by Qt's rich text engine: no script of the page ever runs.
// UI thread only (a face is not needed: PDF files print without one, but
// Qt's application must exist for fonts).
#pragma once

#include "platform/ui/CommonDialogs.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QFont;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace tw {

struct CPrintInfo {
    int minPage = 1;
    int maxPage = 0xFFFF; // OnBeginPrinting sets the real last page
    int fromPage = 1;     // the chosen range, within min and max
    int toPage = 0xFFFF;
    int currentPage = 1;
    bool preview = false;
    bool continuePrinting = true;
    QRect rectDraw; // the page's printable area, device pixels
};

class IPrintable {
public:
    virtual void OnBeginPrinting(QPainter& dc, CPrintInfo& info) = 0;
    virtual void OnPrint(QPainter& dc, CPrintInfo& info) = 0;
    virtual void OnEndPrinting(QPainter& dc, CPrintInfo& info) = 0;

protected:
    ~IPrintable() = default;
};

// An HTML text as pages: laid out on the printing device at its
// resolution, inside margins of half an inch, cut into pages of the
// printable area (a block never straddles two pages; CSS
// "page-break-before: always" starts a new one). A table's heading rows
// (its leading rows of heading cells, <TH>, or a <THEAD>) repeat at the top
// of every page the table runs onto. Each page ends with a footer under a
// rule: "Page N of M" at the left, the date and time the printing began at
// the right. Scripts and other active content are not run; Qt's rich text
// shows what its HTML subset knows.
class CHtmlPrintable final : public IPrintable {
public:
    explicit CHtmlPrintable(const std::string& html);
    ~CHtmlPrintable();
    CHtmlPrintable(const CHtmlPrintable&) = delete;
    CHtmlPrintable& operator=(const CHtmlPrintable&) = delete;

    void OnBeginPrinting(QPainter& dc, CPrintInfo& info) override;
    void OnPrint(QPainter& dc, CPrintInfo& info) override;
    void OnEndPrinting(QPainter& dc, CPrintInfo& info) override;
    // The text as the document holds it (tests read what reached the page).
    std::string PlainText() const;

private:
    static QFont FooterFont(QPainter& dc);

    std::unique_ptr<QTextDocument> m_document;
    QRect m_body;
    QRect m_footer;
    QString m_printedAt;
};

// How a print a person asked for ended.
enum class PrintOutcome {
    Printed,    // to the printer or PDF file the print dialog chose
    SavedAsPdf, // no display: to the PDF file of PrintWithDialog's rule
    Cancelled,  // the print dialog was cancelled
    Failed,     // the device could not be opened, or nothing was printed
};

class CPrintJob {
public:
    // To the choice's PDF file, or its printer when no file is named.
    CPrintJob(const sPrintChoice& choice, const std::string& title);
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // Runs the printable over the choice's page range; false when the
    // device could not be opened or nothing was printed.
    bool PrintDocument(IPrintable& printable);
    int PagesPrinted() const { return m_pages; }

    // The pages a preview shows, drawn at the given resolution on a
    // letter-size page (or the choice's orientation).
    static std::vector<QImage> PreviewPages(IPrintable& printable, const std::string& title, int dpi = 96,
                                            bool landscape = false);
    // Shows the preview window (with a face); false without one, or
    // without a display (headless), where nobody could close it.
    static bool ShowPreview(IPrintable& printable, const std::string& title, QWidget* parent = nullptr);

    // Asks with the print dialog (page range minPage to maxPage) and prints
    // there. Without a display (no face, or a headless one) the whole
    // document goes to the PDF file pdfWithoutDisplay, or, when that is
    // empty, to PdfPathWithoutDisplay(title); pdfWritten then names it.
    static PrintOutcome PrintWithDialog(IPrintable& printable, const std::string& title, QWidget* parent = nullptr,
                                        const std::string& pdfWithoutDisplay = {}, std::string* pdfWritten = nullptr,
                                        int minPage = 1, int maxPage = 0xFFFF);
    // The same for an HTML text (CHtmlPrintable).
    static PrintOutcome PrintHtml(const std::string& html, const std::string& title, QWidget* parent = nullptr,
                                  const std::string& pdfWithoutDisplay = {}, std::string* pdfWritten = nullptr);
    // Where a print without a display goes: "<title>.pdf" (characters a
    // file name cannot hold made "_") in the private folder "Printed" of
    // the Tidewell home folder, made when missing; empty when it cannot be.
    static std::string PdfPathWithoutDisplay(const std::string& title);

private:
    sPrintChoice m_choice;
    std::string m_title;
    int m_pages = 0;
};

} // namespace tw
