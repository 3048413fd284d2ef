// HTML printed as a person asks for it: through the print dialog (answered
// with a PDF path in place of a printer) with a face, or straight into a PDF
// file without a display. The page's script never runs and never shows.
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/PdfPages.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace {

using namespace tw;

// Two pages: the second starts at the page break. The script would
// replace the body and show a box, were it run.
const std::string kPage =
    "<HTML><HEAD><SCRIPT language=\"JScript\">document.body.innerHTML='scripted'; alert('ran');</SCRIPT>"
    "<STYLE>.pagebreak {page-break-before: always}</STYLE></HEAD><BODY>"
    "<B>KRNX</B> - Kernex &lt;b&gt;&amp;"
    "<div class=\"pagebreak\">&nbsp;</div><TABLE border=1><TR><TD><font color=\"#ff8000\">10.2500</font></TD></TR>"
    "</TABLE></BODY>";

TEST(HtmlPrint, ThroughThePrintDialogToTheChosenPdfWithoutRunningTheScript)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CHtmlPrintable page(kPage);
    EXPECT_EQ(page.PlainText().find("scripted"), std::string::npos);
    EXPECT_EQ(page.PlainText().find("alert"), std::string::npos);
    EXPECT_NE(page.PlainText().find("KRNX - Kernex <b>&"), std::string::npos) << page.PlainText();

    const std::string pdf = twtest::Home() + "/report.pdf";
    sCommonDialogAnswer answer;
    answer.print.pdfPath = pdf;
    QueueCommonDialogAnswer(answer);
    std::string written;
    EXPECT_EQ(CPrintJob::PrintHtml(kPage, "Depth Report", nullptr, {}, &written), PrintOutcome::Printed);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(CommonDialogLog().back(), "Print");
    const std::string text = twtest::ReadFile(pdf);
    ASSERT_EQ(text.rfind("%PDF", 0), 0u);
    EXPECT_EQ(twtest::CountPdfPages(text), 2);

    // Cancelled in the dialog: nothing printed.
    std::filesystem::remove(pdf);
    sCommonDialogAnswer cancel;
    cancel.ok = false;
    QueueCommonDialogAnswer(cancel);
    EXPECT_EQ(CPrintJob::PrintHtml(kPage, "Depth Report"), PrintOutcome::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    CHtmlPrintable preview(kPage);
    const std::vector<QImage> pages = CPrintJob::PreviewPages(preview, "Depth Report");
    ASSERT_EQ(pages.size(), 2u);
    pages.front().save(QString::fromStdString(twtest::ScreenshotPath("html_print_page1.png")));
}

TEST(HtmlPrint, WithoutADisplayTheDocumentGoesToAPdfFile)
{
    CUiApplication ui(CUiApplication::Mode::Headless);
    // The log is the process's: earlier tests of this process may have run dialogs.
    const size_t dialogsBefore = CommonDialogLog().size();
    std::string written;
    EXPECT_EQ(CPrintJob::PrintHtml(kPage, "KRNX/Depth Report", nullptr, {}, &written), PrintOutcome::SavedAsPdf);
    EXPECT_EQ(written, CPrintJob::PdfPathWithoutDisplay("KRNX/Depth Report"));
    EXPECT_EQ(std::filesystem::path(written).filename(), "KRNX_Depth Report.pdf");
    EXPECT_EQ(twtest::CountPdfPages(twtest::ReadFile(written)), 2);
    EXPECT_EQ(CommonDialogLog().size(), dialogsBefore); // no dialog nobody could answer

    const std::string chosen = twtest::Home() + "/given.pdf";
    EXPECT_EQ(CPrintJob::PrintHtml("<p>one</p>", "Story", nullptr, chosen, &written), PrintOutcome::SavedAsPdf);
    EXPECT_EQ(written, chosen);
    EXPECT_EQ(twtest::CountPdfPages(twtest::ReadFile(chosen)), 1);
    EXPECT_EQ(CPrintJob::PrintHtml("<p>one</p>", "Story", nullptr, "/nonexistent/folder/x.pdf"), PrintOutcome::Failed);
}

} // namespace
