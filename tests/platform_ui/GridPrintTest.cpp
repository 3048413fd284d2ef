// The grid kit printing on Qt's offscreen platform: pages of a PDF file and
// of the preview, each cell's text whole inside its cell on the page, and
// columns sized to the screen printing their texts whole.
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/grid/GridCtrl.h"

#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/platform_ui/NumberedGrid.h"
#include "tests/support/Screenshots.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tw;

class GridPrintTest : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using twtest::CountPdfPages;

TEST_F(GridPrintTest, OneHundredFiftyRowsPrintToAPdfOfSeveralPagesAndPreviewTheSame)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 151, 5);
    grid.SetPrintTitle("Grid Print");
    grid.SetItemBkColour(3, 2, RGB(255, 200, 200));
    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/grid.pdf";
    sPrintChoice choice;
    choice.pdfPath = path;
    ASSERT_TRUE(grid.Print(choice));
    const int pages = grid.GetPrintPageCount();
    EXPECT_GT(pages, 1);
    const std::string pdf = ReadFile(path);
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_EQ(CountPdfPages(pdf), pages);

    grid.EnablePrintWYSIWYG(true);
    const std::vector<QImage> preview = grid.PreviewPages(96);
    EXPECT_EQ(static_cast<int>(preview.size()), grid.GetPrintPageCount());
    ASSERT_FALSE(preview.empty());
    preview.front().save(QString::fromStdString(twtest::ScreenshotPath("grid_print_preview_page1.png")));
    // WYSIWYG prints larger, so more pages.
    EXPECT_GE(grid.GetPrintPageCount(), pages);

    // A page range prints only those pages.
    choice.fromPage = 2;
    choice.toPage = 2;
    ASSERT_TRUE(grid.Print(choice));
    EXPECT_EQ(CountPdfPages(ReadFile(path)), 1);
}

// A printed page is the grid at the page's scale: every cell's text is on
// the page whole (not elided away) and lies inside its cell, left of the
// next column's text, above the next row's, no wider than its column.
TEST_F(GridPrintTest, PrintedCellTextsLieInsideTheirCellsOnThePage)
{
    CGridCtrl grid;
    const int rows = 6;
    const int cols = 4;
    grid.SetRowCount(rows);
    grid.SetColumnCount(cols);
    grid.SetFixedRowCount(1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            grid.SetItemText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        }
    }
    for (int c = 0; c < cols; ++c) {
        grid.SetColumnWidth(c, 90);
    }
    grid.SetItemFormat(2, 1, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/cells.pdf";
    sPrintChoice choice;
    choice.pdfPath = path;
    ASSERT_TRUE(grid.Print(choice));
    twtest::RenderPdfPage(path, 1, twtest::ScreenshotPath("grid_printed_page1"));
    const std::vector<twtest::sPdfWord> words = twtest::PdfPageWords(path, 1);
    auto find = [&](int r, int c) -> const twtest::sPdfWord* {
        const std::string text = "r" + std::to_string(r) + "c" + std::to_string(c);
        for (const auto& word : words) {
            if (word.text == text) {
                return &word;
            }
        }
        return nullptr;
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            ASSERT_NE(find(r, c), nullptr) << "r" << r << "c" << c << " not on the page whole";
        }
    }
    // Points per screen pixel on this page, from the row pitch.
    const double pitch = find(2, 0)->yMin - find(1, 0)->yMin;
    ASSERT_GT(pitch, 0.0);
    const double scale = pitch / grid.GetRowHeight(1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const twtest::sPdfWord& word = *find(r, c);
            EXPECT_LT(word.yMax - word.yMin, pitch) << word.text;
            EXPECT_LE(word.xMax - word.xMin, 90 * scale) << word.text;
            // As wide as the screen draws it, within hinting.
            const double screen =
                QFontMetricsF(grid.GetDefaultCell(r < 1, false)->QtFont(), &grid).horizontalAdvance(
                    QString::fromStdString(word.text));
            EXPECT_NEAR(word.xMax - word.xMin, screen * scale, screen * scale * 0.15) << word.text;
            if (c + 1 < cols) {
                EXPECT_LE(word.xMax, find(r, c + 1)->xMin) << word.text;
            }
            if (r + 1 < rows) {
                EXPECT_LE(word.yMax, find(r + 1, c)->yMin) << word.text;
            }
        }
    }
}

// Columns sized to their texts on the screen still hold them whole on
// paper, where the printing device's glyphs may be wider: symbols, dates
// and prices are neither elided nor cut, names do not run into the page's
// margin, in
// a font of the grid's own and in a cell's font of its own; the screen's
// widths stay as they were.
TEST_F(GridPrintTest, ColumnsSizedToTheScreenTextsPrintTheTextsWhole)
{
    const std::vector<std::vector<std::string>> table = {
        {"Symbol", "Exp Date", "Strike", "Last", "Open Int", "Name"},
        {"KRNX261218C120", "12/18/2026", "120.00", "20.14", "18493", "Korvex Holdings"},
        {"KRNX270122P1250", "01/22/2027", "1250.00", "1.5", "9", "A & B <Trust>"},
        {"WWWW", "11/11/2111", "88888.88", "0.00", "0", "MMMMMMMMMMMM"},
    };
    for (const bool ownFont : {false, true}) {
        SCOPED_TRACE(ownFont ? "a cell's own font" : "the grid's font");
        CGridCtrl grid;
        grid.SetRowCount(static_cast<int>(table.size()));
        grid.SetColumnCount(static_cast<int>(table[0].size()));
        grid.SetFixedRowCount(1);
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            for (int c = 0; c < grid.GetColumnCount(); ++c) {
                grid.SetItemText(r, c, table[static_cast<size_t>(r)][static_cast<size_t>(c)]);
                // The names run on, unelided, where the others elide.
                grid.SetItemFormat(r, c,
                                   c == 5 ? DT_LEFT | DT_VCENTER | DT_SINGLELINE
                                          : DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            }
        }
        if (ownFont) {
            sLogFont bold = *grid.GetDefaultCell(false, false)->GetFont();
            bold.lfWeight = 700;
            bold.lfHeight = -11;
            for (int c = 0; c < grid.GetColumnCount(); ++c) {
                grid.SetItemFont(3, c, &bold);
            }
        }
        grid.AutoSizeColumns();
        std::vector<int> screenWidths;
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            screenWidths.push_back(grid.GetColumnWidth(c));
        }
        const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/sized.pdf";
        sPrintChoice choice;
        choice.pdfPath = path;
        ASSERT_TRUE(grid.Print(choice));
        twtest::RenderPdfPage(path, 1, twtest::ScreenshotPath(ownFont ? "grid_sized_printed_own_font"
                                                                      : "grid_sized_printed_page1"));
        EXPECT_TRUE(twtest::PrintedCellsWhole(path, 1, twtest::PrintedGridTexts(grid)));
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            EXPECT_EQ(grid.GetColumnWidth(c), screenWidths[static_cast<size_t>(c)]) << c;
        }
    }
}

// A text longer than a page (a long headline) widens its column to the
// page at most: the column's right line stays on the paper, and the text
// ends in an ellipsis there.
TEST_F(GridPrintTest, ATextLongerThanAPageKeepsItsColumnOnThePaper)
{
    CGridCtrl grid;
    grid.SetRowCount(3);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetItemText(0, 0, "Symbol");
    grid.SetItemText(0, 1, "Headline");
    grid.SetItemText(1, 0, "KRNX");
    std::string headline;
    while (headline.size() < 400) {
        headline += "Kernex Systems completes acquisition of private competitor; ";
    }
    grid.SetItemText(1, 1, headline);
    grid.SetItemFormat(1, 1, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    grid.SetColumnWidth(0, 60);
    grid.SetColumnWidth(1, 200);
    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/long.pdf";
    sPrintChoice choice;
    choice.pdfPath = path;
    ASSERT_TRUE(grid.Print(choice));
    EXPECT_EQ(grid.GetPrintPageCount(), 1);
    EXPECT_EQ(grid.GetColumnWidth(1), 200);
    const twtest::sPrintedGridLines lines = twtest::PdfPageGridLines(path, 1);
    ASSERT_EQ(lines.xs.size(), 3u);
    const double letterWidth = 612.0; // points
    EXPECT_LE(lines.xs.back(), letterWidth - lines.xs.front() + 0.5) << "the column runs into the margin";
    EXPECT_GT(lines.xs[2] - lines.xs[1], letterWidth / 2) << "the column was not widened";
    bool elided = false;
    for (const twtest::sPdfWord& word : twtest::PdfPageWords(path, 1)) {
        elided = elided || word.text.ends_with("\u2026");
        EXPECT_LE(word.xMax, lines.xs.back() + 0.3) << word.text;
    }
    EXPECT_TRUE(elided);
}

} // namespace
