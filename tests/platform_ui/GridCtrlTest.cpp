// The grid kit on Qt's offscreen platform: cells and their attributes,
// fixed areas, spans drawn across, in-place editing with its end hook,
// virtual mode over millions of rows, cells showing the owner's texts, the
// owner's notifications and sorting.
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/GridCellSpan.h"
#include "platform/ui/grid/GridCtrl.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include "tests/platform_ui/NumberedGrid.h"
#include "tests/support/PaintCount.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TextRecorder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>

namespace {

using namespace tw;

class GridTest : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

QImage Render(QWidget& widget)
{
    widget.ensurePolished();
    return widget.grab().toImage();
}

TEST_F(GridTest, CellsKeepTheirAttributesAndFallBackToTheDefaultCellOfTheirArea)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 5, 4);
    EXPECT_EQ(grid.GetItemText(2, 3), "2,3");
    EXPECT_EQ(grid.GetItemText(9, 0), "");
    EXPECT_FALSE(grid.SetItemText(5, 0, "x"));

    // Fixed cells carry their area; ordinary ones none.
    EXPECT_EQ(grid.GetItemState(0, 2) & (GVIS_FIXED | GVIS_FIXEDROW), GVIS_FIXED | GVIS_FIXEDROW);
    EXPECT_EQ(grid.GetItemState(3, 0) & (GVIS_FIXED | GVIS_FIXEDCOL), GVIS_FIXED | GVIS_FIXEDCOL);
    EXPECT_EQ(grid.GetItemState(3, 3) & GVIS_FIXED, 0u);

    // Colours, format, font: the cell's own, else its default cell's.
    EXPECT_EQ(grid.GetItemBkColour(2, 2), CLR_DEFAULT);
    grid.GetDefaultCell(false, false)->SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(grid.GetItemFormat(2, 2), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    grid.SetItemFormat(2, 2, DT_CENTER);
    EXPECT_EQ(grid.GetItemFormat(2, 2), DT_CENTER);
    EXPECT_EQ(grid.GetItemFormat(2, 1), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    grid.SetItemBkColour(2, 2, RGB(1, 2, 3));
    grid.SetItemFgColour(2, 2, RGB(4, 5, 6));
    EXPECT_EQ(grid.GetItemBkColour(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(grid.GetItemFgColour(2, 2), RGB(4, 5, 6));

    sLogFont font;
    font.SetFaceName(std::string(40, 'F'));
    font.lfHeight = -9;
    font.lfWeight = sLogFont::kBold;
    font.lfItalic = true;
    grid.SetItemFont(1, 1, &font);
    const sLogFont* stored = grid.GetItemFont(1, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->lfFaceName.size(), sLogFont::kMaxFaceName);
    EXPECT_EQ(stored->lfWeight, 700);
    EXPECT_TRUE(stored->lfItalic);
    EXPECT_EQ(grid.GetItemFont(1, 2), grid.GetDefaultCell(false, false)->GetFont());

    // Read-only and modified states; selection and focus are the grid's.
    grid.SetItemState(2, 2, GVIS_READONLY);
    EXPECT_NE(grid.GetItemState(2, 2) & GVIS_READONLY, 0u);
    EXPECT_NE(grid.GetItemState(2, 2) & GVIS_FIXED, GVIS_FIXED);
    grid.SetModified(true, 3, 3);
    EXPECT_TRUE(grid.GetModified(3, 3));
    EXPECT_TRUE(grid.GetModified());
    grid.SetModified(false);
    EXPECT_FALSE(grid.GetModified());

    // Sizes: -1 reports a row or column that does not exist.
    EXPECT_EQ(grid.GetColumnWidth(7), -1);
    EXPECT_EQ(grid.GetRowHeight(-1), -1);
    EXPECT_FALSE(grid.SetColumnOrder({0, 2, 2, 3}));
    EXPECT_FALSE(grid.SetColumnOrder({1, 0, 2, 3})); // the fixed column stays first
    EXPECT_TRUE(grid.SetColumnOrder({0, 3, 1, 2}));

    // Delete all: nothing left, not even fixed rows.
    grid.DeleteAllItems();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
}

// Each of the four areas (corner, heading row, heading column, body) has a
// default cell of its own: a cell without a format or margin of its own
// takes its area's, and one with its own keeps it.
TEST_F(GridTest, EachAreaReadsTheFormatAndMarginOfItsOwnDefaultCell)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 5, 4);
    struct sArea {
        const char* name;
        bool fixedRow;
        bool fixedCol;
        int row;
        int col;
        unsigned format;
        int margin;
    };
    const sArea areas[] = {
        {"corner", true, true, 0, 0, DT_CENTER | DT_SINGLELINE, 1},
        {"heading row", true, false, 0, 2, DT_RIGHT | DT_BOTTOM, 2},
        {"heading column", false, true, 3, 0, DT_LEFT | DT_BOTTOM, 4},
        {"body", false, false, 3, 3, DT_RIGHT | DT_VCENTER, 5},
    };
    for (const sArea& area : areas) {
        grid.GetDefaultCell(area.fixedRow, area.fixedCol)->SetFormat(area.format);
        grid.GetDefaultCell(area.fixedRow, area.fixedCol)->SetMargin(area.margin);
    }
    for (const sArea& area : areas) {
        SCOPED_TRACE(area.name);
        const CGridCellBase* cell = grid.GetCell(area.row, area.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetDefaultCell(), grid.GetDefaultCell(area.fixedRow, area.fixedCol));
        EXPECT_EQ(grid.GetItemFormat(area.row, area.col), area.format);
        EXPECT_EQ(cell->GetMargin(), area.margin);
    }
    // A cell's own format and margin stand before its area's.
    grid.SetItemFormat(0, 2, DT_NOPREFIX | DT_SINGLELINE);
    grid.GetCell(0, 2)->SetMargin(7);
    EXPECT_EQ(grid.GetItemFormat(0, 2), DT_NOPREFIX | DT_SINGLELINE);
    EXPECT_EQ(grid.GetCell(0, 2)->GetMargin(), 7);
    EXPECT_EQ(grid.GetItemFormat(0, 1), DT_RIGHT | DT_BOTTOM);
    EXPECT_EQ(grid.GetCell(0, 1)->GetMargin(), 2);
}

// Text and colours written in one call: the call says whether the cell
// took anything new, and the cell then reads as the three setters leave it.
TEST_F(GridTest, TextAndColoursInOneCallSayWhetherTheCellChanged)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 4, 3);
    std::string owned = "from the source";
    grid.SetTextSource([&](int, int) -> const std::string* { return &owned; });
    ASSERT_TRUE(grid.ShowSourceText(2, 2));
    struct sCase {
        const char* what;
        int row, col;
        std::string text;
        COLORREF fore, back;
        bool changed;
    };
    const sCase cases[] = {
        {"a new text", 1, 1, "new", RGB(1, 2, 3), RGB(4, 5, 6), true},
        {"all three as they are", 1, 1, "new", RGB(1, 2, 3), RGB(4, 5, 6), false},
        {"the text colour only", 1, 1, "new", RGB(9, 2, 3), RGB(4, 5, 6), true},
        {"the background only", 1, 1, "new", RGB(9, 2, 3), RGB(4, 5, 9), true},
        {"the text only, a longer one", 1, 1, std::string(40, 'x'), RGB(9, 2, 3), RGB(4, 5, 9), true},
        {"defaults on a cell that has them", 3, 2, "3,2", CLR_DEFAULT, CLR_DEFAULT, false},
        {"the source's own text: the cell takes it as its own", 2, 2, "from the source", CLR_DEFAULT, CLR_DEFAULT,
         true},
        {"no such cell", 4, 0, "x", CLR_DEFAULT, CLR_DEFAULT, false},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(grid.SetItemTextAndColours(c.row, c.col, c.text, c.fore, c.back), c.changed) << c.what;
        if (grid.IsValid(c.row, c.col)) {
            EXPECT_EQ(grid.GetItemText(c.row, c.col), c.text) << c.what;
            EXPECT_EQ(grid.GetItemFgColour(c.row, c.col), c.fore) << c.what;
            EXPECT_EQ(grid.GetItemBkColour(c.row, c.col), c.back) << c.what;
        }
    }
    EXPECT_FALSE(grid.GetCell(2, 2)->ShowsSourceText());
    owned = "changed behind the grid";
    EXPECT_EQ(grid.GetItemText(2, 2), "from the source");

    // A virtual grid stores no cell to write.
    CGridCtrl virtualGrid;
    virtualGrid.SetVirtualMode(true);
    virtualGrid.SetRowCount(3);
    virtualGrid.SetColumnCount(3);
    EXPECT_FALSE(virtualGrid.SetItemTextAndColours(1, 1, "x", RGB(1, 1, 1), RGB(2, 2, 2)));
}

TEST_F(GridTest, GeometryFindsFixedCellsHiddenRowsAndTheVisibleRange)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 100, 6);
    for (int c = 0; c < 6; ++c) {
        grid.SetColumnWidth(c, 50);
    }
    for (int r = 0; r < 100; ++r) {
        grid.SetRowHeight(r, 20);
    }
    grid.resize(300, 230);
    grid.show();
    QApplication::processEvents();
    const QSize view = grid.viewport()->size();
    ASSERT_GE(view.width(), 260); // every column shows

    EXPECT_EQ(grid.GetCellFromPt(QPoint(10, 10)), CCellID(0, 0)); // fixed corner
    EXPECT_EQ(grid.GetCellFromPt(QPoint(60, 10)), CCellID(0, 1));
    EXPECT_EQ(grid.GetCellFromPt(QPoint(60, 30)), CCellID(1, 1));
    EXPECT_EQ(grid.GetCellFromPt(QPoint(10, 30), false), CCellID());
    EXPECT_EQ(grid.GetTopleftNonFixedCell(), CCellID(1, 1));
    const CCellRange visible = grid.GetVisibleNonFixedCellRange();
    EXPECT_EQ(visible.minRow, 1);
    EXPECT_EQ(visible.minCol, 1);
    EXPECT_EQ(visible.maxRow, 1 + (view.height() - 20 + 19) / 20 - 1);
    EXPECT_EQ(visible.maxCol, 5);

    // A row of height 0 is hidden: the point finds the next one.
    grid.SetRowHeight(1, 0);
    EXPECT_EQ(grid.GetCellFromPt(QPoint(60, 30)), CCellID(2, 1));
    QRect rect;
    EXPECT_FALSE(grid.GetCellRect(1, 1, &rect));
    QPoint origin;
    ASSERT_TRUE(grid.GetCellOrigin(2, 1, &origin));
    EXPECT_EQ(origin, QPoint(50, 20));

    // Scrolling down keeps the fixed row where it is.
    grid.SetScrollPos(SB_VERT, 10);
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 11);
    EXPECT_EQ(grid.GetCellFromPt(QPoint(60, 10)), CCellID(0, 1));
    EXPECT_EQ(grid.GetCellFromPt(QPoint(60, 25)), CCellID(11, 1));
    ASSERT_TRUE(grid.GetCellOrigin(2, 1, &origin)); // above the view
    EXPECT_LT(origin.y(), 0);

    // A cell has a rectangle only where it shows: scrolled rows above or
    // below the view have none, the fixed row and the rows on screen have
    // theirs (rows 11 on at 20 pixels each under the fixed row).
    const int lastShown = 11 + (view.height() - 20 + 19) / 20 - 1;
    struct {
        int row;
        bool shown;
    } const cases[] = {{0, true}, {2, false}, {10, false}, {11, true}, {lastShown, true}, {lastShown + 1, false},
                       {99, false}};
    for (const auto& c : cases) {
        const bool has = grid.GetCellRect(c.row, 1, &rect);
        EXPECT_EQ(has, c.shown) << "row " << c.row;
        if (has && c.row > 0) {
            EXPECT_EQ(rect.top(), 20 + (c.row - 11) * 20) << "row " << c.row;
        }
    }

    // The selected range, with and without selecting the cells.
    grid.SetSelectedRange(2, 1, 4, 2, true, true);
    EXPECT_TRUE(grid.IsCellSelected(3, 2));
    EXPECT_FALSE(grid.IsCellSelected(3, 3));
    EXPECT_EQ(grid.GetSelectedCount(), 6);
    EXPECT_NE(grid.GetItemState(3, 2) & GVIS_SELECTED, 0u);
    grid.SetSelectedRange(2, 1, 4, 2, false, false);
    EXPECT_FALSE(grid.IsCellSelected(3, 2));
    grid.SetFocusCell(-1, -1);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
}

// The rectangles found for many cells in one walk are those GetCellRect
// gives each of them, whatever the fixed rows and columns, the columns'
// order, the scroll position, hidden rows and columns and the grid lines.
TEST_F(GridTest, CellRectsFoundTogetherAreThoseEachCellGivesAlone)
{
    struct {
        const char* name;
        int fixedRows, fixedCols;
        std::vector<int> order; // empty: as made
        int scrollRow, scrollCol;
        int hiddenRow, hiddenCol; // -1: none
        int lines;
    } const cases[] = {
        {"plain", 0, 0, {}, 0, 0, -1, -1, GVL_BOTH},
        {"fixed row and column", 1, 1, {}, 0, 0, -1, -1, GVL_BOTH},
        {"scrolled down and across", 1, 1, {}, 7, 2, -1, -1, GVL_HORZ},
        {"columns in another order", 0, 0, {3, 0, 5, 1, 4, 2, 6, 7}, 3, 0, -1, -1, GVL_VERT},
        {"reordered under a fixed column", 1, 1, {0, 4, 2, 7, 1, 3, 6, 5}, 2, 1, -1, -1, GVL_NONE},
        {"hidden row and column", 2, 0, {}, 4, 0, 6, 3, GVL_BOTH},
        {"hidden fixed row", 2, 1, {}, 1, 0, 1, -1, GVL_BOTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGridCtrl grid;
        grid.SetRowCount(40);
        grid.SetColumnCount(8);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedCols);
        for (int col = 0; col < 8; ++col) {
            grid.SetColumnWidth(col, 40 + 7 * col);
        }
        for (int row = 0; row < 40; ++row) {
            grid.SetRowHeight(row, 17 + row % 3);
        }
        if (!c.order.empty()) {
            ASSERT_TRUE(grid.SetColumnOrder(c.order));
        }
        if (c.hiddenRow >= 0) {
            grid.SetRowHeight(c.hiddenRow, 0);
        }
        if (c.hiddenCol >= 0) {
            grid.SetColumnWidth(c.hiddenCol, 0);
        }
        grid.SetGridLines(c.lines);
        grid.resize(260, 240);
        grid.show();
        QApplication::processEvents();
        grid.SetScrollPos(SB_VERT, c.scrollRow);
        grid.SetScrollPos(SB_HORZ, c.scrollCol);

        // Every other cell of every row is asked for, so that cells asked
        // and cells passed over sit side by side.
        const auto wanted = [](int row) -> uint64_t { return (row % 2) == 0 ? 0x55u : 0xAAu; };
        std::map<std::pair<int, int>, QRect> alone;
        for (int row = 0; row < 40; ++row) {
            for (int col = 0; col < 8; ++col) {
                QRect rect;
                if ((wanted(row) & (uint64_t{1} << col)) != 0 && grid.GetCellRect(row, col, &rect)) {
                    alone[{row, col}] = rect;
                }
            }
        }
        std::map<std::pair<int, int>, QRect> together;
        grid.ForEachCellRect(wanted, [&](int row, int col, const QRect& rect) {
            EXPECT_TRUE(together.emplace(std::make_pair(row, col), rect).second) << row << "," << col;
        });
        EXPECT_EQ(together, alone);
        EXPECT_GT(alone.size(), 10u); // the case shows cells at all
    }
}

// A grid that keeps the region of every repaint of its cells.
class CPaintRecordingGrid : public CGridCtrl {
public:
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted.push_back(event->region());
        CGridCtrl::paintEvent(event);
    }
};

// The area a cell takes in the grid's viewport (its grid lines included).
QRect CellArea(const CGridCtrl& grid, int row, int col)
{
    QRect rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect)) << row << "," << col;
    return rect.adjusted(0, 0, 1, 1);
}

TEST_F(GridTest, ChangedCellsInViewRepaintTogetherAtTheRefreshInterval)
{
    CPaintRecordingGrid grid;
    twtest::FillNumbered(grid, 200, 6);
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000));
    const auto settle = [&] {
        grid.painted.clear();
        QApplication::processEvents();
    };

    // Without an interval a changed cell is repainted at once.
    settle();
    grid.CellChanged(2, 1);
    QApplication::processEvents();
    ASSERT_EQ(grid.painted.size(), 1u);
    EXPECT_EQ(grid.painted[0], QRegion(CellArea(grid, 2, 1)));

    // With one, many changes of cells in view and out of it paint nothing
    // until the interval ends, then the cells in view once, in one paint.
    grid.SetRefreshInterval(60000);
    settle();
    for (int i = 0; i < 50; ++i) {
        grid.SetItemText(2, 1, std::to_string(i));
        grid.CellChanged(2, 1);
        grid.CellChanged(5, 4);
        grid.CellChanged(0, 3);   // the fixed row
        grid.CellChanged(150, 2); // scrolled out of view
    }
    grid.CellChanged(500, 1); // no such row
    QApplication::processEvents();
    EXPECT_TRUE(grid.painted.empty());
    grid.SetRefreshInterval(0); // what was marked is repainted now
    QApplication::processEvents();
    ASSERT_EQ(grid.painted.size(), 1u);
    EXPECT_EQ(grid.painted[0], QRegion(CellArea(grid, 2, 1)) + CellArea(grid, 5, 4) + CellArea(grid, 0, 3));

    // A short interval's timer repaints by itself.
    grid.SetRefreshInterval(1);
    settle();
    grid.CellChanged(3, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000));
    ASSERT_EQ(grid.painted.size(), 1u);
    EXPECT_EQ(grid.painted[0], QRegion(CellArea(grid, 3, 2)));
}

TEST_F(GridTest, ARepaintOfScatteredCellsLooksAsTheGridDrawnWhole)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 40, 6);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
    QImage picture = Render(grid);

    // Two cells far apart change; only they are repainted onto the old
    // picture, through a region of two rectangles.
    grid.SetItemText(2, 1, "changed");
    grid.SetItemFgColour(2, 1, RGB(200, 0, 0));
    grid.SetItemText(8, 4, "also");
    grid.SetItemBkColour(8, 4, RGB(0, 200, 0));
    const QPoint offset = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const QRegion changed = QRegion(CellArea(grid, 2, 1).translated(offset)) + CellArea(grid, 8, 4).translated(offset);
    ASSERT_EQ(changed.rectCount(), 2);
    // The region's top left lands at the offset given.
    grid.render(&picture, changed.boundingRect().topLeft(), changed, QWidget::DrawChildren);
    picture.save(QString::fromStdString(twtest::ScreenshotPath("grid_scattered_repaint.png")));
    const QImage whole = Render(grid);
    whole.save(QString::fromStdString(twtest::ScreenshotPath("grid_scattered_repaint_whole.png")));
    EXPECT_EQ(picture, whole);
}

// Every pixel of the grid's window is painted: a cell's background inside
// its rect, the line colour between cells (or the grid's background with no
// lines), the grid's background beyond the last cells, whatever the lines,
// the fixed rows and columns, hidden rows and columns and the scroll
// position. The window's own background is a colour the grid never paints,
// so a pixel left to it shows.
TEST_F(GridTest, EveryPixelShowsItsCellTheLinesOrTheGridBackground)
{
    struct sCase {
        int lines;
        int fixedRows;
        int fixedCols;
        QSize size;
        int scroll; // horizontal, in pixels
    };
    const sCase cases[] = {{GVL_BOTH, 1, 1, QSize(420, 240), 0}, {GVL_NONE, 0, 0, QSize(420, 240), 0},
                           {GVL_NONE, 1, 1, QSize(420, 240), 0}, {GVL_HORZ, 1, 0, QSize(420, 240), 0},
                           {GVL_VERT, 0, 1, QSize(420, 240), 0}, {GVL_BOTH, 1, 1, QSize(200, 120), 37},
                           {GVL_HORZ, 0, 0, QSize(200, 120), 52}};
    const int widths[] = {40, 55, 0, 70, 45, 60};
    const int heights[] = {18, 20, 0, 18, 1, 22, 18, 19};
    const QColor lineColour(200, 0, 0);
    const QColor gridBack(0, 160, 0);
    for (const sCase& c : cases) {
        CGridCtrl grid;
        grid.SetRowCount(8);
        grid.SetColumnCount(6);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedCols);
        grid.SetGridLines(c.lines);
        grid.SetGridLineColor(RGB(200, 0, 0));
        grid.SetGridBkColor(RGB(0, 160, 0));
        const auto cellBack = [](int row, int col) { return QColor(20 + 25 * row, 30 + 35 * col, 250); };
        for (int row = 0; row < 8; ++row) {
            grid.SetRowHeight(row, heights[row]);
            for (int col = 0; col < 6; ++col) {
                const QColor back = cellBack(row, col);
                grid.SetItemBkColour(row, col, RGB(back.red(), back.green(), back.blue()));
            }
        }
        for (int col = 0; col < 6; ++col) {
            grid.SetColumnWidth(col, widths[col]);
        }
        QPalette palette = grid.viewport()->palette();
        palette.setColor(QPalette::Base, QColor(255, 0, 255));
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        grid.viewport()->setPalette(palette);
        grid.resize(c.size);
        grid.show();
        QApplication::processEvents();
        grid.horizontalScrollBar()->setValue(c.scroll);
        QApplication::processEvents();
        const int scroll = grid.horizontalScrollBar()->value();
        EXPECT_EQ(scroll, c.scroll);

        // What the grid must show, from its rows and columns: the grid's
        // background, the line colour over the cells' extent, each cell's
        // background inside its lines, within its part.
        const QSize view = grid.viewport()->size();
        QImage expected(view, QImage::Format_RGB32);
        expected.fill(gridBack);
        {
            QPainter painter(&expected);
            int fixedWidth = 0;
            for (int col = 0; col < c.fixedCols; ++col) {
                fixedWidth += widths[col];
            }
            int fixedHeight = 0;
            for (int row = 0; row < c.fixedRows; ++row) {
                fixedHeight += heights[row];
            }
            std::vector<std::pair<int, int>> lefts; // col, left
            int x = 0;
            for (int col = 0; col < c.fixedCols; ++col) {
                lefts.emplace_back(col, x);
                x += widths[col];
            }
            x = fixedWidth - scroll;
            for (int col = c.fixedCols; col < 6 && x < view.width(); ++col) {
                lefts.emplace_back(col, x);
                x += widths[col];
            }
            std::vector<std::pair<int, int>> tops; // row, top
            int y = 0;
            for (int row = 0; row < 8 && y < view.height(); ++row) {
                tops.emplace_back(row, y);
                y += heights[row];
            }
            const bool anyLines = c.lines != GVL_NONE || c.fixedRows > 0 || c.fixedCols > 0;
            if (anyLines) {
                painter.fillRect(QRect(0, 0, std::min(x, view.width()), std::min(y, view.height())), lineColour);
            }
            for (const auto& [row, top] : tops) {
                for (const auto& [col, left] : lefts) {
                    const bool fixedRow = row < c.fixedRows;
                    const bool fixedCol = col < c.fixedCols;
                    const QRect part(fixedCol ? 0 : fixedWidth, fixedRow ? 0 : fixedHeight,
                                     fixedCol ? fixedWidth : view.width() - fixedWidth,
                                     fixedRow ? fixedHeight : view.height() - fixedHeight);
                    const bool fixed = fixedRow || fixedCol;
                    const int r = fixed || (c.lines & GVL_VERT) != 0 ? 1 : 0;
                    const int b = fixed || (c.lines & GVL_HORZ) != 0 ? 1 : 0;
                    const QRect inside =
                        QRect(left, top, widths[col], heights[row]).adjusted(0, 0, -r, -b).intersected(part);
                    if (widths[col] > 0 && heights[row] > 0 && !inside.isEmpty()) {
                        painter.fillRect(inside, cellBack(row, col));
                    }
                }
            }
        }
        const QImage got = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), expected.size());
        if (got != expected) {
            got.save(QString::fromStdString(twtest::ScreenshotPath("grid_every_pixel_got.png")));
            expected.save(QString::fromStdString(twtest::ScreenshotPath("grid_every_pixel_expected.png")));
        }
        EXPECT_EQ(got, expected) << "lines " << c.lines << ", fixed " << c.fixedRows << "x" << c.fixedCols
                                 << ", size " << c.size.width() << "x" << c.size.height() << ", scroll " << scroll;
    }
}

// What the window last put on screen (its backing store) against the window
// painted afresh.
bool ScreenShowsAFreshPaint(QWidget& top, const std::string& name)
{
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(top.winId(), 0, 0, top.width(), top.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = top.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!screen.isNull() && screen == fresh) {
        return true;
    }
    screen.save(QString::fromStdString(twtest::ScreenshotPath(name + "_screen.png")));
    fresh.save(QString::fromStdString(twtest::ScreenshotPath(name + "_fresh.png")));
    return false;
}

// The inside of the cell at row, col that a repaint of it asks for, inside
// its grid lines: a span's master's runs across the cells it covers. A
// failure is noted where the cell is not on screen.
QRect InsideOf(CGridCtrl& grid, int row, int col)
{
    QRect inside;
    if (!grid.GetCellRect(row, col, &inside)) {
        ADD_FAILURE() << "cell " << row << "," << col << " not on screen";
        return inside;
    }
    const auto* span = dynamic_cast<const CGridCellSpan*>(grid.GetCell(row, col));
    QRect last;
    if (span != nullptr && span->IsMaster() && grid.GetCellRect(row, col + span->spanCount, &last)) {
        inside.setRight(last.right());
    }
    return inside;
}

// Makes the cell at row, col the master of a span over the cell on its
// right, which it covers; the master, or null (a failure noted) where the
// cells could not be made spans.
CGridCellSpan* SpanOverNext(CGridCtrl& grid, int row, int col)
{
    if (!grid.SetCellType<CGridCellSpan>(row, col) || !grid.SetCellType<CGridCellSpan>(row, col + 1)) {
        ADD_FAILURE() << "no span at " << row << "," << col;
        return nullptr;
    }
    auto* master = dynamic_cast<CGridCellSpan*>(grid.GetCell(row, col));
    auto* covered = dynamic_cast<CGridCellSpan*>(grid.GetCell(row, col + 1));
    if (master == nullptr || covered == nullptr) {
        ADD_FAILURE() << "no span at " << row << "," << col;
        return nullptr;
    }
    master->spanCount = 1;
    covered->master = master;
    covered->masterRow = row;
    covered->masterCol = col;
    return master;
}

// Changed cells repainted together make a paint of a region of several
// rectangles. The window then shows what a paint from scratch shows, with
// or without lines, with fixed rows and columns, a scrolled cell partly
// under the fixed column (its repaint takes in fixed cells' pixels), a
// span's master and a covered cell, a text running past its cell, and a
// rectangle of the region taller than the bands a paint is drawn in.
TEST_F(GridTest, ScatteredRepaintsShowWhatAFreshPaintShows)
{
    struct sCase {
        int lines;
        int fixedRows;
        int fixedCols;
        int scroll; // horizontal, in pixels
    };
    const sCase cases[] = {{GVL_BOTH, 1, 1, 0}, {GVL_BOTH, 1, 1, 23}, {GVL_NONE, 0, 0, 0},
                           {GVL_HORZ, 1, 0, 31}, {GVL_VERT, 0, 1, 17}, {GVL_NONE, 2, 1, 40}};
    for (const sCase& c : cases) {
        CPaintRecordingGrid grid;
        twtest::FillNumbered(grid, 30, 7);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedCols);
        grid.SetGridLines(c.lines);
        grid.SetGridLineColor(RGB(200, 0, 0));
        for (int col = 0; col < 7; ++col) {
            grid.SetColumnWidth(col, 50 + 7 * col);
        }
        grid.SetRowHeight(12, 60); // one row taller than a band
        CGridCellSpan* master = SpanOverNext(grid, 4, 3);
        ASSERT_NE(master, nullptr);
        grid.resize(380, 420);
        grid.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000));
        grid.horizontalScrollBar()->setValue(c.scroll);
        QApplication::processEvents();
        ASSERT_EQ(grid.horizontalScrollBar()->value(), c.scroll);

        grid.SetRefreshInterval(60000);
        grid.painted.clear();
        const int scrolled = c.fixedCols; // the first scrolled column
        const std::pair<int, int> changed[] = {{3, scrolled}, {0, 2}, {6, 0}, {4, 3}, {4, 4}, {9, 5}, {12, 2}};
        for (const auto& [row, col] : changed) {
            grid.SetItemText(row, col, "new text " + std::to_string(row * 10 + col) + " running on past the cell");
            grid.SetItemBkColour(row, col, RGB(40 * row % 256, 200, 30 * col % 256));
            grid.CellChanged(row, col);
        }
        master->SetText("A span's text across both its columns");
        grid.SetRefreshInterval(0);
        QApplication::processEvents();
        const std::string name = "grid_scattered_" + std::to_string(&c - cases);
        ASSERT_EQ(grid.painted.size(), 1u) << name;
        EXPECT_GT(grid.painted[0].rectCount(), 1) << name;
        EXPECT_TRUE(ScreenShowsAFreshPaint(grid, name)) << name;
    }
}

// A plain cell inside a rectangle of a scattered repaint is drawn with no
// clip of its own; a cell that may draw out of its rectangle (a text running
// past its cell either way, the focus frame, a span, a cell partly in the
// rectangle) is clipped to it, and the next rectangle starts unclipped
// again. Rectangles of plain cells, of plain cells beside clipped ones in
// either order, and of clipped cells alone, one after another, all show
// what a paint from scratch shows.
TEST_F(GridTest, ScatteredRepaintsOfPlainAndClippedCellsShowWhatAFreshPaintShows)
{
    struct sChange {
        int row, col;
        const char* text;
        unsigned format;
    };
    constexpr unsigned kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    constexpr unsigned kRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    const char* longText = "a text running on past its cell";
    const std::vector<sChange> orders[] = {
        // Plain, then one row of plain beside running texts, then plain.
        {{1, 1, "12.5", kLeft}, {3, 1, "7", kRight}, {3, 2, longText, kLeft}, {3, 3, "8", kRight},
         {5, 2, "10:00:01", kLeft}, {7, 4, "KRNX", kLeft}},
        // Running texts first (to the left as well), then plain rows.
        {{2, 3, longText, kRight}, {2, 2, "1", kLeft}, {4, 4, longText, kLeft}, {6, 1, "99", kRight},
         {8, 2, "-0.25", kRight}, {8, 3, "+3", kLeft}},
        // The focus cell and a span among plain cells.
        {{2, 1, "5", kLeft}, {4, 3, "span", kLeft}, {4, 4, "covered", kLeft}, {5, 1, "focus", kLeft},
         {5, 2, "6", kRight}, {9, 5, "last", kLeft}},
    };
    int round = 0;
    for (const std::vector<sChange>& changes : orders) {
        CPaintRecordingGrid grid;
        twtest::FillNumbered(grid, 20, 7);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        grid.SetGridLines(GVL_BOTH);
        for (int col = 0; col < 7; ++col) {
            grid.SetColumnWidth(col, 48 + 5 * col);
        }
        ASSERT_NE(SpanOverNext(grid, 4, 3), nullptr);
        grid.SetFocusCell(5, 1);
        grid.resize(360, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000));
        // Scrolled by part of a column: the first scrolled column's cells lie
        // partly under the fixed column.
        grid.horizontalScrollBar()->setValue(13);
        QApplication::processEvents();

        grid.SetRefreshInterval(60000);
        grid.painted.clear();
        for (const sChange& change : changes) {
            grid.SetItemText(change.row, change.col, change.text);
            grid.SetItemFormat(change.row, change.col, change.format);
            grid.SetItemBkColour(change.row, change.col, RGB(250, 240 - 20 * change.row, 200 + 8 * change.col));
            grid.CellChanged(change.row, change.col);
        }
        grid.SetRefreshInterval(0);
        QApplication::processEvents();
        const std::string name = "grid_plain_and_clipped_" + std::to_string(round++);
        ASSERT_EQ(grid.painted.size(), 1u) << name;
        EXPECT_GT(grid.painted[0].rectCount(), 3) << name;
        EXPECT_TRUE(ScreenShowsAFreshPaint(grid, name)) << name;
    }
}

// The same with rows scrolled up out of view: the rows a paint meets are
// found among those on screen, which begin at the scroll position, so a
// repaint of one scrolled row draws that row and no other. With hidden rows
// (no height) and a hidden column among them, columns shown in another
// order, and a grid shorter than its view.
TEST_F(GridTest, ScatteredRepaintsOfAScrolledGridShowWhatAFreshPaintShows)
{
    struct sCase {
        int fixedRows;
        int fixedCols;
        int scrollRows; // vertical scroll position
        int rows;
        bool reordered;
    };
    const sCase cases[] = {{1, 1, 5, 40, false}, {0, 0, 9, 40, true}, {2, 0, 3, 40, false}, {1, 1, 0, 8, true}};
    for (const sCase& c : cases) {
        const std::string name = "grid_scrolled_" + std::to_string(&c - cases);
        CPaintRecordingGrid grid;
        twtest::FillNumbered(grid, c.rows, 6);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedCols);
        grid.SetGridLineColor(RGB(200, 0, 0));
        for (int col = 0; col < 6; ++col) {
            grid.SetColumnWidth(col, 40 + 5 * col);
        }
        grid.SetColumnWidth(3, 0);
        grid.SetRowHeight(c.fixedRows + c.scrollRows + 2, 0);
        grid.SetRowHeight(c.fixedRows + c.scrollRows + 4, 0);
        if (c.reordered) {
            ASSERT_TRUE(grid.SetColumnOrder({0, 4, 1, 5, 2, 3})) << name;
        }
        grid.resize(380, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000)) << name;
        grid.verticalScrollBar()->setValue(c.scrollRows);
        QApplication::processEvents();
        ASSERT_EQ(grid.verticalScrollBar()->value(), c.scrollRows) << name;

        grid.SetRefreshInterval(60000);
        grid.painted.clear();
        const int first = c.fixedRows + c.scrollRows; // the first scrolled row on screen
        const std::pair<int, int> changed[] = {{first, 1},     {first + 1, 4}, {first + 3, 2}, {first + 5, 5},
                                               {first + 6, 0}, {0, 2},         {first + 2, 1}, {first + 4, 3}};
        for (const auto& [row, col] : changed) {
            grid.SetItemText(row, col, "new " + std::to_string(row * 10 + col));
            grid.SetItemBkColour(row, col, RGB(40 * row % 256, 200, 30 * col % 256));
            grid.CellChanged(row, col);
        }
        grid.SetRefreshInterval(0);
        QApplication::processEvents();
        ASSERT_EQ(grid.painted.size(), 1u) << name;
        EXPECT_GT(grid.painted[0].rectCount(), 1) << name;
        EXPECT_TRUE(ScreenShowsAFreshPaint(grid, name)) << name;
    }
}

// A repaint of cells' insides only (grid lines left out, as an owner that
// repaints its changed cells asks for): each rectangle that is one cell's
// inside is that cell drawn alone, a span's is its master's across its
// columns. The window then shows what a paint from scratch shows, for one
// cell and for several, in the fixed rows and columns and beside a span,
// with or without lines.
TEST_F(GridTest, RepaintsOfCellInsidesShowWhatAFreshPaintShows)
{
    struct sCase {
        int lines;
        int fixedRows;
        int fixedCols;
        std::vector<std::pair<int, int>> cells;
    };
    const std::vector<std::pair<int, int>> scattered = {{0, 2}, {3, 0}, {2, 1}, {4, 2}, {4, 3}, {6, 5}, {7, 2}, {8, 2}};
    const sCase cases[] = {{GVL_BOTH, 1, 1, scattered}, {GVL_NONE, 0, 0, scattered}, {GVL_HORZ, 2, 0, scattered},
                           {GVL_VERT, 0, 1, scattered}, {GVL_BOTH, 1, 1, {{5, 2}}},  {GVL_NONE, 1, 1, {{6, 5}}}};
    for (const sCase& c : cases) {
        const std::string name = "grid_insides_" + std::to_string(&c - cases);
        CPaintRecordingGrid grid;
        twtest::FillNumbered(grid, 12, 6);
        grid.SetFixedRowCount(c.fixedRows);
        grid.SetFixedColumnCount(c.fixedCols);
        grid.SetGridLines(c.lines);
        grid.SetGridLineColor(RGB(200, 0, 0));
        grid.SetGridBkColor(RGB(0, 0, 120));
        for (int col = 0; col < 6; ++col) {
            grid.SetColumnWidth(col, 50 + 7 * col);
        }
        ASSERT_NE(SpanOverNext(grid, 4, 3), nullptr) << name;
        grid.resize(420, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000)) << name;
        QApplication::processEvents();

        grid.painted.clear();
        QRegion insides;
        for (const auto& [row, col] : c.cells) {
            EXPECT_TRUE(grid.SetItemTextAndColours(row, col, "new " + std::to_string(row * 10 + col),
                                                   RGB(0, 0, 30 * col % 256), RGB(40 * row % 256, 200, 30 * col % 256)))
                << name;
            insides += InsideOf(grid, row, col);
        }
        grid.viewport()->update(insides);
        QApplication::processEvents();
        ASSERT_EQ(grid.painted.size(), 1u) << name;
        EXPECT_EQ(grid.painted[0], insides) << name;
        EXPECT_TRUE(ScreenShowsAFreshPaint(grid, name)) << name;
    }
}

// Cells given the same text and colours by one change and repainted
// together: the first is drawn straight and the others of its size copy
// its pixels. The window shows what a paint from scratch shows: for texts
// new to the grid, beside cells of other sizes and a span drawn in the same
// paint, after a value changed and changed back, and beside a cell that
// changed alone.
TEST_F(GridTest, CellsGivenTheSameTextInOneRepaintShowWhatAFreshPaintShows)
{
    struct sChange {
        std::vector<std::pair<int, int>> cells;
        std::string text;
        COLORREF fore;
    };
    struct sCase {
        const char* name;
        std::vector<sChange> changes; // each repainted on its own
    };
    const COLORREF green = RGB(0, 150, 0);
    const COLORREF red = RGB(200, 0, 0);
    const sCase cases[] = {
        {"same_column", {{{{1, 2}, {5, 2}, {9, 2}}, "149.07", green}}},
        {"other_widths_and_a_span", {{{{2, 2}, {2, 4}, {4, 3}, {6, 2}, {6, 4}}, "10:00:15.453726", RGB(0, 0, 0)}}},
        {"changed_and_back",
         {{{{1, 2}, {5, 2}}, "149.07", green}, {{{1, 2}, {5, 2}}, "149.08", red}, {{{1, 2}, {5, 2}}, "149.07", green}}},
        {"beside_a_cell_changed_alone",
         {{{{3, 2}, {7, 2}}, "0.01", red}, {{{3, 2}}, "0.02", green}, {{{7, 2}, {8, 2}}, "0.02", green}}},
    };
    for (const sCase& c : cases) {
        const std::string name = std::string("grid_same_text_") + c.name;
        CPaintRecordingGrid grid;
        twtest::FillNumbered(grid, 12, 6);
        grid.SetGridLines(GVL_BOTH);
        for (int col = 0; col < 6; ++col) {
            grid.SetColumnWidth(col, 60 + 9 * col);
        }
        ASSERT_NE(SpanOverNext(grid, 4, 3), nullptr) << name;
        grid.resize(460, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.painted.empty(); }, 10000)) << name;
        QApplication::processEvents();
        for (const sChange& change : c.changes) {
            grid.painted.clear();
            QRegion insides;
            for (const auto& [row, col] : change.cells) {
                EXPECT_TRUE(grid.SetItemTextAndColours(row, col, change.text, change.fore, RGB(255, 255, 255)))
                    << name << " " << row << "," << col;
                insides += InsideOf(grid, row, col);
            }
            grid.viewport()->update(insides);
            QApplication::processEvents();
            ASSERT_EQ(grid.painted.size(), 1u) << name << " " << change.text;
            EXPECT_TRUE(ScreenShowsAFreshPaint(grid, name)) << name << " " << change.text;
        }
    }
}

// A grid rendered twice through one painter on an image (as a caller
// drawing several widgets onto one page does): the painter is not begun
// again, so the image keeps its cache key from the first render to the
// second. Two cells are given texts new to the grid once it is on screen,
// so that the first render draws them straight. The second render shows
// what a render of its own shows, whether the texts moved between the
// cells or the caller drew over the first render's pixels in between.
TEST_F(GridTest, AGridRenderedTwiceThroughOnePainterShowsWhatARenderAloneShows)
{
    struct sCase {
        const char* name;
        std::string first; // at 1,2 for the first render
        std::string other; // at 3,2 for the first render
        std::function<void(CGridCtrl&, QPainter&)> between;
    };
    const sCase cases[] = {
        {"texts_moved", "12.25", "30.00",
         [](CGridCtrl& grid, QPainter&) {
             EXPECT_TRUE(grid.SetItemText(1, 2, "77.50"));
             EXPECT_TRUE(grid.SetItemText(3, 2, "12.25"));
         }},
        {"painted_over", "41.75", "52.50",
         [](CGridCtrl&, QPainter& painter) { painter.fillRect(QRect(0, 0, 400, 300), Qt::red); }},
    };
    for (const sCase& c : cases) {
        CGridCtrl grid;
        twtest::FillNumbered(grid, 6, 4);
        grid.SetGridLines(GVL_BOTH);
        grid.resize(400, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid)) << c.name;
        QApplication::processEvents();
        EXPECT_TRUE(grid.SetItemText(1, 2, c.first));
        EXPECT_TRUE(grid.SetItemText(3, 2, c.other));
        QImage got(grid.size(), QImage::Format_RGB32);
        got.fill(Qt::white);
        {
            QPainter painter(&got);
            grid.render(&painter);
            c.between(grid, painter);
            grid.render(&painter);
        }
        QImage alone(grid.size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            grid.render(&painter);
        }
        if (got != alone) {
            const std::string name = std::string("grid_rendered_twice_") + c.name;
            got.save(QString::fromStdString(twtest::ScreenshotPath(name + ".png")));
            alone.save(QString::fromStdString(twtest::ScreenshotPath(name + "_alone.png")));
        }
        EXPECT_TRUE(got == alone) << c.name;
    }
}

// A virtual grid over a list of records, newest first, as a time and sales
// list shows them: each record has its own texts, colours and row label
// (the fixed column), so a row left showing another record's pixels shows.
class CNewestFirstGrid : public CPaintRecordingGrid {
public:
    explicit CNewestFirstGrid(int records)
    {
        SetVirtualMode(true);
        SetGridLines(GVL_HORZ);
        for (int i = records; i > 0; --i) {
            ids.push_back(i);
        }
        SetNotifyHandler([this](NMHDR& header) -> intptr_t {
            if (header.code != GVN_GETDISPINFO) {
                return 0;
            }
            GV_ITEM& item = static_cast<GV_DISPINFO&>(header).item;
            if (item.row == 0) {
                item.strText = "Column " + std::to_string(item.col);
                return 1;
            }
            const size_t at = static_cast<size_t>(item.row - 1);
            const int id = at < ids.size() ? ids[at] : -1;
            item.strText = item.col == 0 ? "#" + std::to_string(id) : std::to_string(id * 7 + item.col) + ".25";
            item.crBkClr = id % 2 == 0 ? RGB(255, 255, 255) : RGB(220, 235, 255);
            item.crFgClr = id % 3 == 0 ? RGB(0, 150, 0) : id % 3 == 1 ? RGB(200, 0, 0) : RGB(0, 0, 0);
            return 1;
        });
        SetColumnCount(5);
        SetRowCount(static_cast<int>(ids.size()) + 1);
        SetFixedRowCount(1);
        SetFixedColumnCount(1);
    }
    // count new records come in at the top.
    void Add(int count)
    {
        for (int i = 0; i < count; ++i) {
            ids.insert(ids.begin(), ids.empty() ? 1 : ids.front() + 1);
        }
        ASSERT_TRUE(InsertRowsAtTop(count));
    }

    std::vector<int> ids;
};

// Rows inserted at the top move the rows painted down with their pixels and
// paint only the new rows; where moving would show something wrong (a
// selection or focus kept by row number, a view scrolled away from the top,
// more new rows than the view holds) everything in view is painted again.
// Either way the window then shows what a paint from scratch shows, also
// with a change pending, columns resized, rows of other heights, part of
// the grid covered, or drawing switched off meanwhile.
TEST_F(GridTest, RowsInsertedAtTheTopShowWhatAFreshPaintShows)
{
    enum class Paint { NewRowsOnly, Everything, Any };
    using Step = std::function<void(CNewestFirstGrid& grid, QWidget& window, int round)>;
    const Step nothing = [](CNewestFirstGrid&, QWidget&, int) {};
    struct Case {
        const char* name;
        Step before;    // once, painted before the first insertion
        Step meanwhile; // just before each insertion, not painted yet
        int added;
        Paint paint;
    };
    const Case cases[] = {
        {"new rows", nothing, nothing, 2, Paint::NewRowsOnly},
        {"rows of other heights", [](CNewestFirstGrid& grid, QWidget&, int) { grid.SetRowHeight(3, 41); }, nothing, 2,
         Paint::NewRowsOnly},
        {"a record changed, its row not painted yet", nothing,
         [](CNewestFirstGrid& grid, QWidget&, int round) {
             grid.ids[4] = 900 + round;
             grid.RedrawRow(5);
         },
         1, Paint::Any},
        {"a column resized meanwhile", nothing,
         [](CNewestFirstGrid& grid, QWidget&, int round) { grid.SetColumnWidth(2, 90 + round * 7); }, 3, Paint::Any},
        {"part of the grid covered",
         [](CNewestFirstGrid&, QWidget& window, int) {
             auto* cover = new QLabel("covering", &window);
             cover->setAutoFillBackground(true);
             cover->setStyleSheet("background: #ffe080");
             cover->setGeometry(120, 60, 150, 45);
             cover->show();
             cover->raise();
         },
         nothing, 2, Paint::Any},
        {"a selected row", [](CNewestFirstGrid& grid, QWidget&, int) { grid.SetSelectedRange(3, 1, 3, 4, true); },
         nothing, 1, Paint::Everything},
        {"a focus cell", [](CNewestFirstGrid& grid, QWidget&, int) { grid.SetFocusCell(2, 2); }, nothing, 1,
         Paint::Everything},
        {"a view scrolled down", [](CNewestFirstGrid& grid, QWidget&, int) { grid.SetScrollPos(SB_VERT, 4); },
         nothing, 2, Paint::Everything},
        {"more new rows than the view holds", nothing, nothing, 40, Paint::Everything},
        {"drawing off meanwhile", nothing, [](CNewestFirstGrid& grid, QWidget&, int) { grid.SetRedraw(false); }, 2,
         Paint::Everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = "grid_rows_at_top_" + std::to_string(&c - cases);
        QWidget window;
        window.resize(420, 260);
        auto* grid = new CNewestFirstGrid(60);
        grid->setParent(&window);
        grid->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
        ASSERT_FALSE(grid->painted.empty());
        c.before(*grid, window, 0);
        QApplication::processEvents();
        for (int round = 0; round < 3; ++round) {
            c.meanwhile(*grid, window, round);
            grid->painted.clear();
            grid->Add(c.added);
            if (!grid->IsRedrawAllowed()) {
                grid->SetRedraw(true);
            }
            QApplication::processEvents();
            const QRegion painted = std::accumulate(grid->painted.begin(), grid->painted.end(), QRegion());
            EXPECT_TRUE(ScreenShowsAFreshPaint(window, shot)) << "after " << round + 1 << " insertions";
            const QRect view = grid->viewport()->rect();
            if (c.paint == Paint::NewRowsOnly) {
                EXPECT_EQ(painted, QRegion(0, grid->GetFixedRowHeight(), view.width(), c.added * grid->GetRowHeight(1)))
                    << "after " << round + 1 << " insertions";
            } else if (c.paint == Paint::Everything) {
                EXPECT_EQ(painted, QRegion(view)) << "after " << round + 1 << " insertions";
            }
        }
        EXPECT_EQ(grid->GetRowCount(), 61 + 3 * c.added);
        EXPECT_EQ(grid->GetItemText(1, 0), "#" + std::to_string(60 + 3 * c.added));
        ASSERT_TRUE(window.grab().save(QString::fromStdString(twtest::ScreenshotPath(shot + ".png"))));
    }
}

// Rows inserted at the top of a list shorter than its view, or of columns
// narrower than the view, move the rows' and columns' part alone (beside
// and below them the grid shows its background only): the new rows are
// painted alone and the window shows what a paint from scratch shows, also
// for the first rows of an empty list, with columns scrolled across, and
// once the list outgrows its view.
TEST_F(GridTest, RowsInsertedAtTheTopOfAShortOrNarrowListShowWhatAFreshPaintShows)
{
    struct sCase {
        const char* name;
        int records;
        int columnWidth; // 0: the default
        bool scrolledAcross;
        int added;
    };
    const sCase cases[] = {
        {"a short list", 3, 0, false, 1},
        {"an empty list", 0, 0, false, 2},
        {"a short list of narrow columns", 2, 30, false, 2},
        {"a long list of narrow columns", 60, 40, false, 1},
        {"wide columns scrolled across", 4, 150, true, 1},
        {"a list that outgrows its view", 7, 0, false, 3},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = "grid_short_rows_at_top_" + std::to_string(&c - cases);
        QWidget window;
        window.resize(420, 260);
        auto* grid = new CNewestFirstGrid(c.records);
        grid->setParent(&window);
        grid->setGeometry(window.rect());
        grid->SetGridBkColor(RGB(250, 220, 120)); // beside and below the rows
        if (c.columnWidth > 0) {
            for (int col = 0; col < grid->GetColumnCount(); ++col) {
                grid->SetColumnWidth(col, c.columnWidth);
            }
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->painted.empty(); }, 10000));
        QApplication::processEvents();
        if (c.scrolledAcross) {
            ASSERT_TRUE(grid->horizontalScrollBar()->isVisible());
            grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
            QApplication::processEvents();
        }
        bool outgrown = false;
        for (int round = 0; round < 4; ++round) {
            grid->painted.clear();
            const QSize view = grid->viewport()->size();
            grid->Add(c.added);
            QApplication::processEvents();
            // Before the fresh paint, which paints everything once more. A
            // scroll bar that comes with the rows narrows the view: then it
            // is painted whole.
            const QRegion painted = std::accumulate(grid->painted.begin(), grid->painted.end(), QRegion());
            if (grid->viewport()->size() != view) {
                outgrown = true;
                EXPECT_EQ(painted, QRegion(grid->viewport()->rect())) << "after " << round + 1 << " insertions";
            } else {
                EXPECT_EQ(painted, QRegion(0, grid->GetFixedRowHeight(), view.width(), c.added * grid->GetRowHeight(1)))
                    << "after " << round + 1 << " insertions";
            }
            EXPECT_TRUE(ScreenShowsAFreshPaint(window, shot)) << "after " << round + 1 << " insertions";
        }
        EXPECT_EQ(outgrown, &c == &cases[5]) << "the vertical bar came";
        ASSERT_TRUE(window.grab().save(QString::fromStdString(twtest::ScreenshotPath(shot + ".png"))));
    }
}

// A list that grows by a row at a time at its top, as the time and sales
// list does: its scroll bar is repainted while its handle shrinks, and no
// more once the handle is at its smallest; either way the window shows what
// a paint from scratch shows.
TEST_F(GridTest, AGrowingGridRepaintsItsScrollBarOnlyWhileItsHandleChanges)
{
    QWidget window;
    window.resize(420, 260);
    auto* grid = new CNewestFirstGrid(1);
    grid->setParent(&window);
    grid->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    QScrollBar& bar = *grid->verticalScrollBar();
    twtest::PaintCount paints(bar);
    std::vector<int> paintsAt; // the row counts the bar was painted at
    for (int rows = 2; rows <= 400; ++rows) {
        grid->Add(1);
        const int before = paints.count;
        QApplication::processEvents();
        if (paints.count > before) {
            paintsAt.push_back(rows);
        }
        if (rows % 20 == 0 || paints.count > before) {
            ASSERT_TRUE(ScreenShowsAFreshPaint(window, "grid_grown_list")) << rows << " rows";
        }
    }
    bar.removeEventFilter(&paints);
    ASSERT_TRUE(bar.isVisible());
    ASSERT_FALSE(paintsAt.empty());
    // The handle is at its smallest long before 250 rows of some 10 in view.
    EXPECT_LT(paintsAt.back(), 250) << paintsAt.size() << " paints";
    ASSERT_TRUE(window.grab().save(QString::fromStdString(twtest::ScreenshotPath("grid_grown_list.png"))));
}

// The same growing list with both scroll bars shown (its columns wider than
// the view): once the vertical handle is at its smallest, a new row paints
// neither bar nor the grid's frame around them, only the rows. A change that
// shows or hides a bar, or moves the view, still lays the bars out again.
TEST_F(GridTest, AGrowingGridWithBothScrollBarsPaintsNeitherBarOnceTheHandleStaysPut)
{
    QWidget window;
    window.resize(420, 260);
    auto* grid = new CNewestFirstGrid(1);
    grid->setParent(&window);
    grid->setGeometry(window.rect());
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        grid->SetColumnWidth(c, 120);
    }
    window.show();
    QApplication::processEvents();
    QScrollBar& vertical = *grid->verticalScrollBar();
    QScrollBar& horizontal = *grid->horizontalScrollBar();
    twtest::PaintCount verticalPaints(vertical);
    twtest::PaintCount horizontalPaints(horizontal);
    twtest::PaintCount framePaints(*grid);
    int lastBarPaint = 0; // the row count either bar or the frame was last painted at
    for (int rows = 2; rows <= 400; ++rows) {
        const int before = verticalPaints.count + horizontalPaints.count + framePaints.count;
        grid->Add(1);
        QApplication::processEvents();
        if (verticalPaints.count + horizontalPaints.count + framePaints.count > before) {
            lastBarPaint = rows;
        }
        if (rows % 20 == 0 || lastBarPaint == rows) {
            ASSERT_TRUE(ScreenShowsAFreshPaint(window, "grid_grown_list_both_bars")) << rows << " rows";
        }
    }
    ASSERT_TRUE(vertical.isVisible());
    ASSERT_TRUE(horizontal.isVisible());
    EXPECT_LT(lastBarPaint, 250) << verticalPaints.count << " + " << horizontalPaints.count << " bar paints, "
                                 << framePaints.count << " frame paints";
    vertical.removeEventFilter(&verticalPaints);
    horizontal.removeEventFilter(&horizontalPaints);
    grid->removeEventFilter(&framePaints);
    ASSERT_TRUE(window.grab().save(QString::fromStdString(twtest::ScreenshotPath("grid_grown_list_both_bars.png"))));

    // Changes the bars' layout follows: each leaves the bars shown as said,
    // the view where said, and the window as a paint from scratch shows it.
    struct Case {
        const char* name;
        std::function<void(CNewestFirstGrid&)> change;
        bool verticalShown;
        bool horizontalShown;
        int scroll; // the vertical position after, -1 for its largest
    };
    const Case cases[] = {
        {"scrolled to the end", [](CNewestFirstGrid& g) { g.SetScrollPos(SB_VERT, g.verticalScrollBar()->maximum()); },
         true, true, -1},
        {"rows gone from below the view", [](CNewestFirstGrid& g) { g.SetRowCount(100); }, true, true, -1},
        {"rows that fit", [](CNewestFirstGrid& g) { g.SetRowCount(3); }, false, true, 0},
        {"columns that fit",
         [](CNewestFirstGrid& g) {
             for (int c = 0; c < g.GetColumnCount(); ++c) {
                 g.SetColumnWidth(c, 60);
             }
         },
         false, false, 0},
        {"rows that do not fit", [](CNewestFirstGrid& g) { g.SetRowCount(80); }, true, false, 0},
        {"a row more", [](CNewestFirstGrid& g) { g.Add(1); }, true, false, 0},
        {"columns that do not fit", [](CNewestFirstGrid& g) { g.SetColumnWidth(4, 300); }, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*grid);
        QApplication::processEvents();
        EXPECT_EQ(vertical.isVisible(), c.verticalShown);
        EXPECT_EQ(horizontal.isVisible(), c.horizontalShown);
        EXPECT_EQ(grid->GetScrollPos(SB_VERT), c.scroll < 0 ? vertical.maximum() : c.scroll);
        EXPECT_TRUE(ScreenShowsAFreshPaint(window, "grid_bars_laid_out_" + std::to_string(&c - cases)));
    }
}

TEST_F(GridTest, SpansDrawAcrossTheirColumnsAndCoveredCellsAreReadOnly)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 4, 4);
    grid.SetGridLineColor(RGB(255, 0, 0));
    for (int c = 0; c < 4; ++c) {
        grid.SetColumnWidth(c, 60);
    }
    grid.SetEditable(true);
    // Row 1: column 1 masters columns 2 and 3.
    ASSERT_TRUE(grid.SetCellType<CGridCellSpan>(1, 1));
    ASSERT_TRUE(grid.SetCellType<CGridCellSpan>(1, 2));
    ASSERT_TRUE(grid.SetCellType<CGridCellSpan>(1, 3));
    EXPECT_TRUE(grid.IsCellKind<CGridCellSpan>(1, 2));
    EXPECT_FALSE(grid.IsCellKind<CGridCellSpan>(2, 2));
    auto* master = dynamic_cast<CGridCellSpan*>(grid.GetCell(1, 1));
    master->spanCount = 2;
    master->SetText("A note that runs across three columns of the row");
    master->SetBackClr(RGB(255, 255, 200));
    EXPECT_EQ(grid.GetItemText(1, 2), "1,2"); // the type change kept the text
    for (int c = 2; c <= 3; ++c) {
        auto* covered = dynamic_cast<CGridCellSpan*>(grid.GetCell(1, c));
        covered->master = master;
        covered->masterRow = 1;
        covered->masterCol = 1;
        grid.SetItemState(1, c, GVIS_READONLY);
    }
    EXPECT_FALSE(grid.IsCellEditable(1, 2));
    EXPECT_TRUE(grid.IsCellEditable(2, 2));

    grid.resize(300, 140);
    grid.show();
    QApplication::processEvents();
    const QImage picture = Render(grid);
    picture.save(QString::fromStdString(twtest::ScreenshotPath("grid_spans.png")));
    QRect row1;
    ASSERT_TRUE(grid.GetCellRect(1, 1, &row1));
    const QPoint offset = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const int y = offset.y() + row1.center().y();
    // Inside the span no grid line: the divider between 1 and 2 is covered.
    EXPECT_NE(picture.pixelColor(offset.x() + 119, y), QColor(255, 0, 0));
    // Row 2 keeps its divider there.
    QRect row2;
    ASSERT_TRUE(grid.GetCellRect(2, 1, &row2));
    EXPECT_EQ(picture.pixelColor(offset.x() + 119, offset.y() + row2.center().y()), QColor(255, 0, 0));
    // The master's text reaches into column 2 (dark pixels there).
    int dark = 0;
    for (int x = offset.x() + 122; x < offset.x() + 178; ++x) {
        for (int dy = -5; dy <= 5; ++dy) {
            if (picture.pixelColor(x, y + dy).lightness() < 100) {
                ++dark;
            }
        }
    }
    EXPECT_GT(dark, 10);
}

// Every cell of a grid read through GetItem, with its font and editability.
std::vector<std::string> ReadEveryCell(const CGridCtrl& grid)
{
    std::vector<std::string> cells;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            GV_ITEM item;
            item.row = r;
            item.col = c;
            EXPECT_TRUE(grid.GetItem(item));
            const sLogFont* font = grid.GetItemFont(r, c);
            cells.push_back(item.strText + "|" + std::to_string(item.nState) + "|" + std::to_string(item.nFormat) + "|" +
                            std::to_string(item.crBkClr) + "|" + std::to_string(item.crFgClr) + "|" +
                            std::to_string(item.lParam) + "|" + (font != nullptr ? font->lfFaceName : "-") + "|" +
                            std::to_string(grid.IsCellEditable(r, c)));
        }
    }
    return cells;
}

TEST_F(GridTest, CellsNotMadeYetReadDrawSortAndPrintAsNewCellsOfTheirArea)
{
    // The same few cells set on two grids; every cell of the second is made
    // at once, those of the first only when used.
    sLogFont bold;
    bold.SetFaceName("Serif");
    bold.lfWeight = sLogFont::kBold;
    auto build = [&](CGridCtrl& grid, bool makeAll) {
        grid.SetRowCount(30);
        grid.SetColumnCount(12);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        grid.SetEditable(true);
        if (makeAll) {
            for (int r = 0; r < 30; ++r) {
                for (int c = 0; c < 12; ++c) {
                    grid.GetCell(r, c);
                }
            }
        }
        grid.GetDefaultCell(false, false)->SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        for (int r = 1; r < 30; r += 3) {
            grid.SetItemText(r, 2, "v" + std::to_string((r * 7) % 30));
            grid.SetItemBkColour(r, 3, RGB(200, 220, 240));
        }
        grid.SetItemFont(4, 2, &bold);
        grid.SetItemState(5, 4, GVIS_READONLY);
        grid.SetItemText(0, 2, "Head");
        grid.SetColumnWidth(6, 0); // a hidden column
        grid.resize(700, 400);
        grid.show();
    };
    CGridCtrl lazy;
    CGridCtrl made;
    build(lazy, false);
    build(made, true);
    QApplication::processEvents();
    EXPECT_TRUE(Render(lazy) == Render(made));

    // The area of a cell not made yet follows the fixed counts.
    lazy.SetFixedRowCount(2);
    lazy.SetFixedColumnCount(2);
    made.SetFixedRowCount(2);
    made.SetFixedColumnCount(2);
    EXPECT_EQ(ReadEveryCell(lazy), ReadEveryCell(made));
    EXPECT_NE(lazy.GetItemState(1, 5) & GVIS_FIXEDROW, 0u);
    EXPECT_FALSE(lazy.GetModified());

    // Sorting moves the empty cells with their rows; copying reads them.
    lazy.SortItems(2, false);
    made.SortItems(2, false);
    for (CGridCtrl* grid : {&lazy, &made}) {
        grid->SetSelectedRange(2, 1, 29, 11);
    }
    EXPECT_EQ(lazy.SelectionText(), made.SelectionText());
    for (CGridCtrl* grid : {&lazy, &made}) {
        grid->SetFocusCell(4, 3);
        grid->SetSelectedRange(4, 3, 5, 4);
    }
    QApplication::processEvents();
    const QImage picture = Render(lazy);
    picture.save(QString::fromStdString(twtest::ScreenshotPath("grid_cells_made_when_used.png")));
    EXPECT_TRUE(picture == Render(made));
    const std::vector<QImage> lazyPages = lazy.PreviewPages(72);
    const std::vector<QImage> madePages = made.PreviewPages(72);
    ASSERT_EQ(lazyPages.size(), madePages.size());
    for (size_t i = 0; i < lazyPages.size(); ++i) {
        EXPECT_TRUE(lazyPages[i] == madePages[i]) << "page " << i + 1;
    }

    // Marking all cells modified reaches those not made yet.
    lazy.SetModified(true);
    EXPECT_TRUE(lazy.GetModified(20, 9));

    // A new default kind is for cells of rows added later: the grid's cells,
    // made or not, keep the kind they had.
    CGridCtrl kinds(3, 3, 1, 1);
    kinds.SetDefaultCellType([] { return std::make_unique<CGridCellSpan>(); });
    EXPECT_FALSE(kinds.IsCellKind<CGridCellSpan>(1, 2));
    EXPECT_EQ(dynamic_cast<CGridCellSpan*>(kinds.GetCell(2, 2)), nullptr);
    kinds.InsertRow("new");
    EXPECT_TRUE(kinds.IsCellKind<CGridCellSpan>(3, 2));
}

// A grid that records its end-of-edit hook.
class EditingGrid : public CGridCtrl {
public:
    std::vector<std::tuple<int, int, std::string>> ended;

    void OnEndEditCell(int row, int col, const std::string& text) override
    {
        ended.emplace_back(row, col, text);
        CGridCtrl::OnEndEditCell(row, col, text);
    }
};

TEST_F(GridTest, F2AndTypingEditACellAndTheEndHookGetsTheText)
{
    EditingGrid grid;
    twtest::FillNumbered(grid, 6, 4);
    grid.SetEditable(true);
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    grid.setFocus();

    grid.SetFocusCell(2, 2);
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(grid.IsEditing());
    CInPlaceEdit* edit = grid.GetEditWnd();
    EXPECT_EQ(edit->text().toStdString(), "2,2");
    edit->setText("changed");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(grid.IsEditing());
    ASSERT_EQ(grid.ended.size(), 1u);
    EXPECT_EQ(grid.ended[0], std::make_tuple(2, 2, std::string("changed")));
    EXPECT_EQ(grid.GetItemText(2, 2), "changed");
    EXPECT_TRUE(grid.GetModified(2, 2));

    // Typing starts an edit with the character; Escape drops it.
    QTest::keyClick(&grid, Qt::Key_Q);
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditWnd()->text().toStdString(), "q");
    QTest::keyClick(grid.GetEditWnd(), Qt::Key_Escape);
    EXPECT_EQ(grid.ended.size(), 1u);
    EXPECT_EQ(grid.GetItemText(2, 2), "changed");

    // Down ends the edit and moves the focus.
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClick(grid.GetEditWnd(), Qt::Key_Down);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));

    // Read-only cells and fixed cells do not edit; nor does a plain grid.
    grid.SetItemState(3, 2, GVIS_READONLY);
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_FALSE(grid.IsEditing());
    grid.SetEditable(false);
    grid.SetFocusCell(4, 2);
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_FALSE(grid.IsEditing());
}

TEST_F(GridTest, TheOwnerSeesInputFirstAndGetsClickDoubleClickAndResizeNotifications)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 10, 5);
    grid.SetHeaderSort(false);
    for (int c = 0; c < 5; ++c) {
        grid.SetColumnWidth(c, 50);
    }
    grid.resize(300, 200);
    grid.show();
    QApplication::processEvents();
    std::vector<std::tuple<int, int, int>> notes; // code, row, col
    grid.SetNotifyHandler([&](NMHDR& header) -> intptr_t {
        const auto& view = static_cast<NM_GRIDVIEW&>(header);
        notes.emplace_back(header.code, view.iRow, view.iColumn);
        return 0;
    });
    QWidget* area = grid.viewport();
    const int rowY = [&] {
        QPoint origin;
        grid.GetCellOrigin(3, 2, &origin);
        return origin.y() + 5;
    }();

    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(110, rowY));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::make_tuple(GVN_SELCHANGED, 3, 2));

    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(110, rowY));
    EXPECT_EQ(notes.back(), std::make_tuple(NM_DBLCLK, 3, 2));

    // Dragging the divider right of column 1 in the fixed row resizes it.
    notes.clear();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(grid.GetMouseMode(), MOUSE_SIZING_COL);
    QTest::mouseMove(area, QPoint(130, 5));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(130, 5));
    EXPECT_EQ(grid.GetColumnWidth(1), 80);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), std::make_tuple(GVN_COLUMNWIDTHSCHANGED, -1, 1));

    // The owner's hook takes the keys it wants before the grid.
    grid.SetFocusCell(3, 2);
    grid.SetInputHook([](QEvent& event) {
        return event.type() == QEvent::KeyPress && static_cast<QKeyEvent&>(event).key() == Qt::Key_Down;
    });
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 3));
}

TEST_F(GridTest, HeaderSortOrdersTheRowsAndTogglesTheDirection)
{
    CGridCtrl grid;
    grid.SetRowCount(5);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    const std::vector<std::string> names = {"delta", "alpha", "charlie", "bravo"};
    for (int r = 1; r <= 4; ++r) {
        grid.SetItemText(r, 0, names[static_cast<size_t>(r - 1)]);
        grid.SetItemText(r, 1, std::to_string(r));
    }
    grid.SetHeaderSort(true);
    grid.resize(200, 200);
    grid.show();
    QApplication::processEvents();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(grid.GetSortColumn(), 0);
    EXPECT_TRUE(grid.GetSortAscending());
    EXPECT_EQ(grid.GetItemText(1, 0), "alpha");
    EXPECT_EQ(grid.GetItemText(1, 1), "2"); // the row moved whole
    EXPECT_EQ(grid.GetItemText(4, 0), "delta");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_FALSE(grid.GetSortAscending());
    EXPECT_EQ(grid.GetItemText(1, 0), "delta");
}

// The heading of the column the rows are sorted by shows an arrow of the
// direction (read from the paint calls): a header click sorts ascending,
// the next descending; an owner's own keys mark their headings; no sort,
// no arrow.
TEST_F(GridTest, SortedColumnsShowTheDirectionInTheirHeadings)
{
    CGridCtrl grid;
    grid.SetRowCount(4);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    for (int c = 0; c < 3; ++c) {
        grid.SetItemText(0, c, "Heading");
        grid.SetColumnWidth(c, 90);
        for (int r = 1; r < 4; ++r) {
            grid.SetItemText(r, c, std::to_string((r * 7 + c) % 5));
        }
    }
    grid.SetHeaderSort(true);
    grid.resize(300, 150);
    grid.show();
    QApplication::processEvents();
    // Per column: 1 an up arrow, -1 a down arrow, 0 none, in its heading.
    const auto arrows = [&] {
        twtest::TextRecorder recorder(grid.viewport()->width(), grid.viewport()->height());
        grid.viewport()->render(&recorder);
        std::vector<int> shown(3, 0);
        for (const auto& polygon : recorder.Polygons()) {
            if (polygon.points.size() != 3) {
                continue;
            }
            const QPointF apex = polygon.points[2];
            const double baseY = polygon.points[0].y();
            const int col = static_cast<int>(apex.x()) / 90;
            if (apex.y() < grid.GetRowHeight(0) && col >= 0 && col < 3) {
                shown[static_cast<size_t>(col)] = apex.y() < baseY ? 1 : -1;
            }
        }
        return shown;
    };
    EXPECT_EQ(arrows(), (std::vector<int>{0, 0, 0}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    ASSERT_EQ(grid.GetSortColumn(), 1);
    EXPECT_EQ(grid.SortMarkOf(1), 1);
    EXPECT_EQ(arrows(), (std::vector<int>{0, 1, 0}));
    grid.grab().save(QString::fromStdString(twtest::ScreenshotPath("grid_sort_arrow_up.png")));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(arrows(), (std::vector<int>{0, -1, 0}));
    grid.grab().save(QString::fromStdString(twtest::ScreenshotPath("grid_sort_arrow_down.png")));
    // An owner's sort keys: column 2 ascending, then column 0 descending.
    grid.SetSortColumn(-1);
    grid.SetSortMarks({{2, true}, {0, false}});
    EXPECT_EQ(arrows(), (std::vector<int>{-1, 0, 1}));
    grid.SetSortMarks({});
    EXPECT_EQ(arrows(), (std::vector<int>{0, 0, 0}));
}

// Several sort keys: each key's heading carries its rank as a small number
// drawn just left of its arrow (read from the paint calls), so the first key
// stands apart, and fitting and tooltips keep room for it. One key, or the
// header-click sort column alone, shows its arrow only, as ever.
TEST_F(GridTest, SeveralSortKeysShowTheirRanksBesideTheirArrows)
{
    CGridCtrl grid;
    grid.SetRowCount(3);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    for (int c = 0; c < 3; ++c) {
        grid.SetItemText(0, c, "Head");
        grid.SetColumnWidth(c, 90);
    }
    grid.SetHeaderSort(true);
    grid.resize(300, 120);
    grid.show();
    QApplication::processEvents();
    struct sHeading {
        std::string rank; // the number drawn in the heading, empty when none
        bool leftOfArrow = true;
        bool operator==(const sHeading&) const = default;
    };
    const auto headings = [&] {
        twtest::TextRecorder recorder(grid.viewport()->width(), grid.viewport()->height());
        grid.viewport()->render(&recorder);
        std::vector<double> arrowLeft(3, 1e9);
        for (const auto& polygon : recorder.Polygons()) {
            if (polygon.points.size() == 3 && polygon.points[2].y() < grid.GetRowHeight(0)) {
                const int col = static_cast<int>(polygon.points[2].x()) / 90;
                for (const QPointF& point : polygon.points) {
                    arrowLeft[static_cast<size_t>(col)] = std::min(arrowLeft[static_cast<size_t>(col)], point.x());
                }
            }
        }
        std::vector<sHeading> shown(3);
        for (const auto& text : recorder.Texts()) {
            const int col = static_cast<int>(text.at.x()) / 90;
            if (text.at.y() >= grid.GetRowHeight(0) || col < 0 || col > 2 || text.text == "Head") {
                continue;
            }
            sHeading& heading = shown[static_cast<size_t>(col)];
            heading.rank += text.text.toStdString();
            heading.leftOfArrow = heading.leftOfArrow && text.at.x() < arrowLeft[static_cast<size_t>(col)] &&
                                  text.at.x() > arrowLeft[static_cast<size_t>(col)] - 20;
        }
        return shown;
    };
    // Column 2 first, then column 0, then column 1.
    grid.SetSortMarks({{2, true}, {0, false}, {1, true}});
    EXPECT_EQ(headings(), (std::vector<sHeading>{{"2", true}, {"3", true}, {"1", true}}));
    const std::vector<int> ranks = {grid.SortRankOf(0), grid.SortRankOf(1), grid.SortRankOf(2)};
    EXPECT_EQ(ranks, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(grid.SortMarkRoom(0), CGridCtrl::kSortArrowRoom + CGridCtrl::kSortRankDigitRoom);
    EXPECT_EQ(grid.HeadingWidth(2, 40), 40 + CGridCtrl::kSortArrowRoom + CGridCtrl::kSortRankDigitRoom);
    grid.grab().save(QString::fromStdString(twtest::ScreenshotPath("grid_sort_ranks.png")));
    // A heading that fits its text beside the arrow alone is cut by the rank.
    const int fits = grid.GetTextExtent(0, 1, "Head").width() + 2 * grid.GetCell(0, 1)->GetMargin() +
                     CGridCtrl::kSortArrowRoom;
    grid.SetColumnWidth(1, fits);
    EXPECT_EQ(grid.CutText(0, 1), "Head");

    // One key: its arrow, no rank, and the room of the arrow alone.
    for (const auto& [marks, sortColumn] : std::vector<std::pair<std::vector<std::pair<int, bool>>, int>>{
             {{{1, false}}, -1}, {{}, 1}}) {
        grid.SetSortMarks(marks);
        grid.SetSortColumn(sortColumn);
        EXPECT_EQ(grid.SortMarkOf(1), sortColumn < 0 ? -1 : 1);
        EXPECT_EQ(grid.SortRankOf(1), 0);
        EXPECT_EQ(grid.SortMarkRoom(1), CGridCtrl::kSortArrowRoom);
        EXPECT_EQ(grid.HeadingWidth(1, 40), 40 + CGridCtrl::kSortArrowRoom);
        EXPECT_EQ(grid.CutText(0, 1), "");
        grid.SetColumnWidth(1, 90);
        EXPECT_EQ(headings(), (std::vector<sHeading>(3))) << sortColumn;
        grid.SetColumnWidth(1, fits);
    }
}

TEST_F(GridTest, VirtualModeAsksOnlyForVisibleCellsOfMillionsOfRowsAfterACacheHint)
{
    CGridCtrl grid;
    grid.SetVirtualMode(true);
    grid.SetRowCount(5'000'000);
    grid.SetColumnCount(4);
    grid.SetFixedRowCount(1);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();

    std::vector<CCellRange> hints;
    int minRow = INT32_MAX;
    int maxRow = -1;
    int asked = 0;
    bool askedBeforeHint = false;
    grid.SetNotifyHandler([&](NMHDR& header) -> intptr_t {
        if (header.code == GVN_ODCACHEHINT) {
            hints.push_back(static_cast<GV_CACHEHINT&>(header).range);
        } else if (header.code == GVN_GETDISPINFO) {
            GV_ITEM& item = static_cast<GV_DISPINFO&>(header).item;
            askedBeforeHint = askedBeforeHint || hints.empty();
            ++asked;
            if (item.row > 0) {
                minRow = std::min(minRow, item.row);
                maxRow = std::max(maxRow, item.row);
            }
            item.strText = item.row == 0 ? "Heading" : std::to_string(item.row);
            item.crFgClr = item.row % 2 == 0 ? RGB(200, 0, 0) : CLR_DEFAULT;
        }
        return 0;
    });
    const CCellRange first = grid.GetVisibleNonFixedCellRange();
    Render(grid).save(QString::fromStdString(twtest::ScreenshotPath("grid_virtual_first.png")));
    ASSERT_FALSE(hints.empty());
    EXPECT_FALSE(askedBeforeHint);
    EXPECT_EQ(hints.back(), first);
    EXPECT_EQ(minRow, 1);
    EXPECT_EQ(maxRow, first.maxRow);
    EXPECT_LE(asked, (first.GetRowSpan() + 1) * 4);
    EXPECT_EQ(grid.GetItemText(42, 1), "42");
    EXPECT_FALSE(grid.SetItemText(42, 1, "x")); // the owner keeps the texts

    // The last screen: only rows near the end are asked for.
    minRow = INT32_MAX;
    maxRow = -1;
    asked = 0;
    grid.SetScrollPos(SB_VERT, grid.verticalScrollBar()->maximum());
    const CCellRange last = grid.GetVisibleNonFixedCellRange();
    EXPECT_EQ(last.maxRow, 4'999'999);
    const QImage picture = Render(grid);
    picture.save(QString::fromStdString(twtest::ScreenshotPath("grid_virtual_last.png")));
    EXPECT_EQ(hints.back(), last);
    EXPECT_EQ(minRow, last.minRow);
    EXPECT_EQ(maxRow, 4'999'999);
    EXPECT_LE(asked, (last.GetRowSpan() + 1) * 4);
}

TEST_F(GridTest, CellsShowingTheSourceTextKeepNoCopyAndReadItEverywhereUntilGivenTheirOwn)
{
    // The owner's texts, changed behind the grid's back: cells showing them
    // read the current one wherever the grid reads a text.
    std::map<std::pair<int, int>, std::string> owned;
    CGridCtrl grid;
    twtest::FillNumbered(grid, 4, 3);
    grid.SetEditable(true);
    grid.SetTextSource([&](int row, int col) -> const std::string* {
        const auto found = owned.find({row, col});
        return found != owned.end() ? &found->second : nullptr;
    });
    owned[{1, 1}] = "source one";
    owned[{2, 2}] = "a source text far longer than any other";
    ASSERT_TRUE(grid.ShowSourceText(1, 1));
    ASSERT_TRUE(grid.ShowSourceText(2, 2));
    ASSERT_TRUE(grid.ShowSourceText(3, 1)); // the source has none: empty
    EXPECT_TRUE(grid.GetCell(1, 1)->GetText().empty()); // no copy of its own
    EXPECT_TRUE(grid.GetCell(1, 1)->ShowsSourceText());
    owned[{1, 1}] = "source two";
    EXPECT_EQ(grid.GetItemText(1, 1), "source two");
    EXPECT_EQ(grid.GetItemText(3, 1), "");
    EXPECT_EQ(grid.GetItemText(1, 2), "1,2"); // other cells keep their own
    GV_ITEM item;
    item.row = 1;
    item.col = 1;
    ASSERT_TRUE(grid.GetItem(item));
    EXPECT_EQ(item.strText, "source two");
    grid.SetSelectedRange(1, 1, 1, 2);
    EXPECT_EQ(grid.SelectionText(), "source two\t1,2\r\n");

    // Drawn and measured from the source.
    grid.SetColumnWidth(1, 200);
    grid.resize(600, 200);
    grid.show();
    QApplication::processEvents();
    twtest::TextRecorder recorder(grid.viewport()->width(), grid.viewport()->height());
    grid.viewport()->render(&recorder);
    std::vector<QString> drawn;
    for (const auto& text : recorder.Texts()) {
        drawn.push_back(text.text);
    }
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), QString("source two")), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), QString("1,1")), drawn.end());
    grid.AutoSizeColumn(2);
    EXPECT_EQ(grid.GetColumnWidth(2),
              grid.GetCell(2, 2)->GetCellExtent(std::string("a source text far longer than any other")).width());

    // A new cell kind keeps showing the source.
    ASSERT_TRUE(grid.SetCellType<CGridCellSpan>(2, 2));
    EXPECT_EQ(grid.GetItemText(2, 2), "a source text far longer than any other");

    // An edit starts from what the cell shows, which becomes its own: the
    // source changing during the edit does not change it.
    grid.SetFocusCell(1, 1);
    grid.EditCell(1, 1);
    ASSERT_NE(grid.GetEditWnd(), nullptr);
    EXPECT_EQ(grid.GetEditWnd()->text().toStdString(), "source two");
    owned[{1, 1}] = "source three";
    EXPECT_EQ(grid.GetItemText(1, 1), "source two");
    QTest::keyClick(grid.GetEditWnd(), Qt::Key_Escape);
    EXPECT_FALSE(grid.GetCell(1, 1)->ShowsSourceText());
    EXPECT_EQ(grid.GetItemText(1, 1), "source two");

    // A text of its own ends the showing.
    ASSERT_TRUE(grid.ShowSourceText(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), "source three");
    grid.SetItemText(1, 1, "mine");
    owned[{1, 1}] = "source four";
    EXPECT_EQ(grid.GetItemText(1, 1), "mine");
    EXPECT_FALSE(grid.GetCell(1, 1)->ShowsSourceText());
}

// A cell is drawn straight the first time its text is shown, from a picture
// made the next time, and copied from the kept picture after that: every
// paint shows what the first showed, a text cut with an ellipsis or
// clipped at the cell's edge, at each column width. Two cells alike but
// for their ellipsis never share a picture.
TEST_F(GridTest, CellsCopiedFromKeptPicturesShowWhatTheyShowedDrawnStraight)
{
    const char* texts[] = {"12.5", "A long text that does not fit its cell", "Wide WWWWWWWW", "10:00:01.125",
                           "Ünïcödé €", "jgyq|"};
    const unsigned plain = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const unsigned formats[] = {DT_LEFT | plain | DT_END_ELLIPSIS, DT_LEFT | plain, DT_RIGHT | plain | DT_END_ELLIPSIS,
                                DT_CENTER | plain | DT_END_ELLIPSIS};
    constexpr int rows = std::size(texts);
    constexpr int cols = std::size(formats);
    CGridCtrl grid;
    grid.SetRowCount(rows);
    grid.SetColumnCount(cols);
    grid.SetFixedRowCount(0);
    grid.SetFixedColumnCount(0);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            grid.SetItemText(row, col, texts[row]);
            grid.SetItemFormat(row, col, formats[col]);
        }
    }
    grid.resize(460, 200);
    grid.show();
    QApplication::processEvents();
    for (const int width : {48, 96}) {
        for (int col = 0; col < cols; ++col) {
            grid.SetColumnWidth(col, width);
        }
        const QImage first = Render(*grid.viewport());
        for (int pass = 1; pass <= 2; ++pass) {
            const QImage again = Render(*grid.viewport());
            if (again != first) {
                again.save(QString::fromStdString(twtest::ScreenshotPath("grid_kept_pictures_got.png")));
                first.save(QString::fromStdString(twtest::ScreenshotPath("grid_kept_pictures_expected.png")));
            }
            ASSERT_TRUE(again == first) << "width " << width << ", pass " << pass;
        }
    }
    EXPECT_GT(CCellPictures::Instance().Count(), 0u) << "no cell was copied from a picture";
}

TEST_F(GridTest, AutoSizeFitsTheWidestTextAndHiddenRowsStayHidden)
{
    CGridCtrl grid;
    twtest::FillNumbered(grid, 4, 3);
    grid.SetItemText(2, 1, "a much longer text than the others");
    grid.SetRowHeight(3, 0);
    grid.AutoSizeColumns();
    const int expected = grid.GetCell(2, 1)->GetCellExtent().width();
    EXPECT_EQ(grid.GetColumnWidth(1), expected);
    EXPECT_GT(expected, grid.GetTextExtent(2, 1, "1,1").width());
    grid.AutoSizeRows();
    EXPECT_GT(grid.GetRowHeight(2), 0);
}

} // namespace
