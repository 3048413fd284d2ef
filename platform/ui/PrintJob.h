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
// UI thread only (a face is not needed: PDF files print without one).
#pragma once

#include "platform/ui/CommonDialogs.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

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
    // Shows the preview window (with a face); false without one.
    static bool ShowPreview(IPrintable& printable, const std::string& title, QWidget* parent = nullptr);

private:
    sPrintChoice m_choice;
    std::string m_title;
    int m_pages = 0;
};

} // namespace tw
