// The calls and puts grids on their own: rows exchanged whole, and both
// grids printed as one job whose page numbers run on from calls to puts.
#include "option_chains/ui/OptionChainsGrid.h"
#include "platform/ui/UiApplication.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using namespace tw;

// Fills each grid with texts that spell out their own position, then checks where texts, colours
// and heights end up after a row swap, and what the page counters hold after a print preview. The
// fixture's application object is made before the grids, which are locals of the test bodies,
// because widgets need it alive for their whole life.
class ChainGrids : public ::testing::Test {
protected:
    ChainGrids() : ui(CUiApplication::Mode::Offscreen) {}
    void Fill(CCallsGrid& grid, int rows)
    {
        // One row more than asked for: row 0 holds the headings, so Fill(grid, 4) gives rows 0 to
        // 4.
        grid.SetRowCount(rows + 1);
        grid.SetColumnCount(3);
        grid.SetFixedRowCount(1);
        for (int row = 0; row <= rows; ++row) {
            for (int col = 0; col < 3; ++col) {
                grid.SetItemText(row, col, row == 0 ? fmt::format("H{}", col) : fmt::format("r{}c{}", row, col));
            }
        }
    }
    CUiApplication ui;
};

TEST_F(ChainGrids, RowsExchangeWholeAndHeadingsAreFound)
{
    CCallsGrid grid;
    Fill(grid, 4);
    grid.SetItemBkColour(1, 1, 0x80FFFF);
    grid.HideRow(3);
    EXPECT_TRUE(grid.GetRowResize());
    ASSERT_TRUE(grid.SwapRows(1, 3));
    EXPECT_EQ(grid.GetItemText(3, 1), "r1c1");
    EXPECT_EQ(grid.GetItemBkColour(3, 1), 0x80FFFFu);
    EXPECT_EQ(grid.GetRowHeight(1), 0);
    EXPECT_GT(grid.GetRowHeight(3), 0);
    // Row 9 lies outside the five rows, so the swap is refused.
    EXPECT_FALSE(grid.SwapRows(1, 9));
    grid.ShowRow(1);
    // Row 1 took over the hidden height in the swap; showing it leaves no row hidden.
    EXPECT_FALSE(grid.GetRowResize());
    EXPECT_EQ(grid.GetRowHeight(1), grid.GetDefaultCell(false, false)->GetHeight());
    grid.SetItemText(0, 2, "H1");
    EXPECT_EQ(grid.FindColumnByHeader("H1"), 2); // the last match
    EXPECT_EQ(grid.FindColumnByHeader("none"), -1);
}

TEST_F(ChainGrids, CallsThenPutsPrintAsOneJobWithRunningPageNumbers)
{
    CCallsGrid calls;
    CPutsGrid puts;
    Fill(calls, 120);
    // More rows than the calls get, so that the two page counts differ and cannot be mixed up
    // unnoticed.
    Fill(puts, 200);
    const std::string title = "Option Chains:   Base Symbol: KRNX";
    CChainGridsPrintout printout({{&calls, CChainGridsPrintout::CallsTitle(title, "o")},
                                  {&puts, CChainGridsPrintout::PutsTitle(title)}});
    const std::vector<QImage> pages = CPrintJob::PreviewPages(printout, title);
    ASSERT_GT(calls.GetPrintPageCount(), 1);
    ASSERT_GT(puts.GetPrintPageCount(), calls.GetPrintPageCount());
    const int total = calls.GetPrintPageCount() + puts.GetPrintPageCount();
    EXPECT_EQ(static_cast<int>(pages.size()), total);
    EXPECT_EQ(calls.m_nPrintPageTotal, total);
    EXPECT_EQ(calls.m_nPrintPagesDone, calls.GetPrintPageCount());
    EXPECT_EQ(puts.m_nPrintPagesDone, total);
    EXPECT_EQ(calls.m_strPrintTitle, title + " - CALLS");
    EXPECT_EQ(puts.m_strPrintTitle, title + "  - PUTS");
    EXPECT_EQ(CChainGridsPrintout::CallsTitle(title, "f"), title);
}

} // namespace
