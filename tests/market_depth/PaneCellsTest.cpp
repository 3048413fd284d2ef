// How a depth pane's list draws its cells (offscreen): the colours and
// alignment its model gives, texts that do not fit elided, and texts placed
// for the list's font after the font changed. The texts and pens are read
// from the paint calls, never from font pixels.
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/PaneList.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/FreshPaint.h"
#include "tests/support/PaintCount.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TextRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QRegion>
#include <QScrollBar>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>

#include <string>
#include <vector>

namespace {

using namespace tw;

class PaneCells : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

TEST_F(PaneCells, TextsTakeTheirColoursAndPlacesAndThoseThatDoNotFitAreElided)
{
    struct Cell {
        const char* text;
        Qt::Alignment alignment;
        QColor foreground;
        int width; // the column's
        bool elided;
    };
    const Cell cells[] = {
        {"175.4300", Qt::AlignRight, QColor(200, 0, 0), 110, false},
        {"MRDX", Qt::AlignLeft, QColor(0, 120, 0), 90, false},
        {"10:00:04.458339", Qt::AlignRight, QColor(0, 0, 200), 190, false},
        {"Market Depth Level 12", Qt::AlignLeft, QColor(90, 90, 90), 60, true},
    };
    QStandardItemModel model(1, static_cast<int>(std::size(cells)));
    tw::market_depth::CPaneList list(nullptr);
    list.setModel(&model);
    list.verticalHeader()->hide();
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
        const Cell& cell = cells[c];
        auto* item = new QStandardItem(cell.text);
        item->setForeground(cell.foreground);
        item->setBackground(QColor(255, 255, 200));
        item->setTextAlignment(cell.alignment | Qt::AlignVCenter);
        model.setItem(0, c, item);
        list.setColumnWidth(c, cell.width);
    }
    list.resize(600, 120);
    list.show();

    // Twice with one font (the second time from the kept layouts), then
    // with a larger one: each time every text in its colour, aligned
    // inside its cell's margins as the font measures it.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    for (const int pointSize : {9, 9, 14}) {
        QFont font = list.font();
        font.setPointSize(pointSize);
        list.setFont(font);
        const QFontMetrics metrics(font);
        twtest::TextRecorder recorder(list.viewport()->width(), list.viewport()->height());
        list.viewport()->render(&recorder);
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
            SCOPED_TRACE(std::string(cells[c].text) + " at " + std::to_string(pointSize) + " points");
            const Cell& cell = cells[c];
            // The texts drawn inside the cell (a text that does not fit may
            // take more than one line).
            std::vector<twtest::TextRecorder::sText> inCell;
            for (const auto& text : recorder.Texts()) {
                if (text.at.x() >= list.columnViewportPosition(c) &&
                    text.at.x() < list.columnViewportPosition(c) + cell.width) {
                    inCell.push_back(text);
                }
            }
            ASSERT_FALSE(inCell.empty());
            for (const auto& text : inCell) {
                EXPECT_EQ(text.colour, cell.foreground) << text.text.toStdString();
            }
            if (cell.elided) {
                EXPECT_TRUE(inCell.back().text.endsWith(QChar(0x2026))) << inCell.back().text.toStdString();
                continue;
            }
            ASSERT_EQ(inCell.size(), 1u);
            const auto& drawn = inCell.front();
            EXPECT_EQ(drawn.text, cell.text);
            const int left = list.columnViewportPosition(c) + margin;
            const int right = list.columnViewportPosition(c) + cell.width - margin;
            const double textLeft = cell.alignment == Qt::AlignLeft ? left : right - metrics.horizontalAdvance(cell.text);
            EXPECT_NEAR(drawn.at.x(), textLeft, 1.0);
        }
    }
    list.grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_pane_cells.png")));
}

// A list that grows by a row at a time at its top, as the trades list does:
// its scroll bar is repainted while its handle shrinks, and no more once the
// handle is at its smallest; either way the bar on screen is the bar painted
// afresh.
TEST_F(PaneCells, AGrowingListRepaintsItsScrollBarOnlyWhileItsHandleChanges)
{
    QStandardItemModel model(0, 2);
    tw::market_depth::CPaneList list(nullptr);
    list.setModel(&model);
    list.resize(300, 200);
    list.show();
    QApplication::processEvents();
    QScrollBar& bar = *list.verticalScrollBar();
    twtest::PaintCount paints(bar);
    std::vector<int> paintsAt; // the row counts the bar was painted at
    for (int rows = 1; rows <= 400; ++rows) {
        model.insertRow(0, {new QStandardItem(QString::number(rows)), new QStandardItem("175.4300")});
        const int before = paints.count;
        QApplication::processEvents();
        if (paints.count > before) {
            paintsAt.push_back(rows);
        }
        if (bar.isVisible()) {
            ASSERT_TRUE(twtest::ScreenShowsAFreshPaint(bar)) << rows << " rows";
        }
    }
    bar.removeEventFilter(&paints);
    ASSERT_TRUE(bar.isVisible());
    ASSERT_FALSE(paintsAt.empty());
    // The handle is at its smallest long before 250 rows of some 10 in view.
    EXPECT_LT(paintsAt.back(), 250) << paintsAt.size() << " paints";
    list.grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_grown_list.png")));
}

// The rectangles a list repaints for its changed cells: every changed cell
// inside them, as one rectangle where that repaints hardly more pixels,
// else a few rectangles around the runs of rows or the columns that
// changed, never one per cell.
// Nine columns 60 pixels wide, rows 18 high.
TEST(PaneDirtyRects, CoverEveryChangedCellInAFewRectangles)
{
    using tw::market_depth::sChangedRow;
    using tw::market_depth::sSpan;
    constexpr int kRow = 18;
    constexpr int kColumn = 60;
    struct sCell {
        int row;
        int column; // -1: the whole row (a row new to its place)
    };
    struct sCase {
        const char* what;
        std::vector<sCell> cells;
        int rects;       // the region's rectangles
        int cellsPainted; // its area in cells
    };
    auto column = [](int c, int from, int to) {
        std::vector<sCell> cells;
        for (int r = from; r <= to; ++r) {
            cells.push_back({r, c});
        }
        return cells;
    };
    auto plus = [](std::vector<sCell> a, const std::vector<sCell>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const sCase cases[] = {
        {"one cell", {{4, 2}}, 1, 1},
        {"the age of every row", column(5, 0, 19), 1, 20},
        {"the age of every row and one whole level", plus(column(5, 0, 19), {{3, 0}, {3, 1}, {3, 2}, {3, 3},
                                                                             {3, 4}, {3, 6}, {3, 7}, {3, 8}}),
         3, 28},
        {"five cells of two rows", {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}, 1, 6},
        {"two cells of two rows", {{0, 1}, {1, 2}}, 2, 2},
        {"a size far above rows that came in", {{1, 3}, {5, -1}, {6, -1}, {7, -1}}, 2, 1 + 3 * 10},
        {"a size far above rows that came in, and rows below a new level", [&] {
             std::vector<sCell> cells{{0, 2}};
             for (int c = 0; c < 9; ++c) {
                 cells = plus(cells, column(c, 14, 19));
             }
             return cells;
         }(), 2, 1 + 6 * 9},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sChangedRow> changed;
        QRegion cells;
        std::vector<sCell> sorted = c.cells;
        std::sort(sorted.begin(), sorted.end(),
                  [](const sCell& a, const sCell& b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
        for (const sCell& cell : sorted) {
            if (changed.empty() || changed.back().top != cell.row * kRow) {
                changed.push_back({cell.row * kRow, kRow, {}});
            }
            // A whole row spans the viewport, one column wider than the columns.
            const sSpan span = cell.column < 0 ? sSpan{0, 10 * kColumn} : sSpan{cell.column * kColumn, kColumn};
            changed.back().spans.push_back(span);
            cells += QRect(span.left, cell.row * kRow, span.width, kRow);
        }
        QRegion painted;
        for (const QRect& rect : tw::market_depth::DirtyRects(changed)) {
            painted += rect;
        }
        EXPECT_TRUE((cells - painted).isEmpty()) << "a changed cell is left out";
        EXPECT_EQ(painted.rectCount(), c.rects);
        long long area = 0;
        for (const QRect& rect : painted) {
            area += static_cast<long long>(rect.width()) * rect.height();
        }
        EXPECT_EQ(area, static_cast<long long>(c.cellsPainted) * kRow * kColumn);
    }
    EXPECT_TRUE(tw::market_depth::DirtyRects({}).empty());
}

} // namespace
