// Drawing in bands (scroll bars through band images, the grid in bands of
// whole rows) must give the picture the widget gives when drawn whole.
#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/grid/GridCtrl.h"

#include "tests/support/Screenshots.h"

#include <QColor>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace tw;

class BandedPaint : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

QImage Picture(QWidget& widget)
{
    widget.ensurePolished();
    return widget.grab().toImage();
}

TEST_F(BandedPaint, AScrollBarDrawnInBandsLooksAsOneDrawnWhole)
{
    struct sCase {
        Qt::Orientation orientation;
        QSize size;
        int maximum;
        int value;
    };
    const sCase cases[] = {
        {Qt::Vertical, {16, 300}, 100, 0},    {Qt::Vertical, {16, 301}, 1000, 517}, // a last band shorter than the rest
        {Qt::Vertical, {16, 41}, 10, 10},     {Qt::Horizontal, {600, 16}, 50, 25},
        {Qt::Horizontal, {39, 16}, 5, 2},     // shorter than one band: drawn whole
    };
    for (const sCase& c : cases) {
        QScrollBar whole(c.orientation);
        QScrollBar banded(c.orientation);
        DrawScrollBarInBands(banded);
        for (QScrollBar* bar : {&whole, &banded}) {
            bar->setRange(0, c.maximum);
            bar->setPageStep(10);
            bar->setValue(c.value);
            bar->resize(c.size);
        }
        const QImage expected = Picture(whole);
        const QImage got = Picture(banded);
        ASSERT_EQ(got.size(), expected.size());
        // A vertical bar comes out the same to the pixel; along a horizontal
        // one a few antialiased edge pixels of the handle and the buttons
        // may round differently through the band images.
        int differing = 0;
        int most = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                const QColor a = got.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
                differing += d != 0 ? 1 : 0;
                most = std::max(most, d);
            }
        }
        const bool vertical = c.orientation == Qt::Vertical;
        EXPECT_LE(differing, vertical ? 0 : 4) << c.size.width() << "x" << c.size.height() << " at " << c.value;
        EXPECT_LE(most, vertical ? 0 : 24) << c.size.width() << "x" << c.size.height() << " at " << c.value;
        if (c.maximum == 1000) {
            got.save(QString::fromStdString(twtest::ScreenshotPath("banded_scroll_bar.png")));
        }
    }
}

TEST_F(BandedPaint, ATallGridDrawnInBandsGivesEveryRowItsOwnColour)
{
    // Rows of the default height: band edges fall on row edges, and a row taller
    // than a band is drawn as one band of its own.
    CGridCtrl grid(30, 3, 1, 0);
    grid.resize(300, 700);
    grid.SetRowHeight(7, 90);
    for (int r = 1; r < 30; ++r) {
        grid.SetItemBkColour(r, 1, RGB(r * 8, 255 - r * 8, 100));
    }
    const QImage image = Picture(grid);
    const int left = grid.GetColumnWidth(0) + 2;
    for (int r = 1; r < 30; ++r) {
        QPoint origin;
        ASSERT_TRUE(grid.GetCellOrigin(r, 1, &origin));
        if (origin.y() + grid.GetRowHeight(r) > grid.viewport()->height()) {
            break;
        }
        const QPoint top = grid.viewport()->mapTo(&grid, QPoint(left, origin.y() + 1));
        const QPoint bottom = grid.viewport()->mapTo(&grid, QPoint(left, origin.y() + grid.GetRowHeight(r) - 3));
        const QColor want(r * 8, 255 - r * 8, 100);
        EXPECT_EQ(image.pixelColor(top), want) << "row " << r;
        EXPECT_EQ(image.pixelColor(bottom), want) << "row " << r;
    }
    image.save(QString::fromStdString(twtest::ScreenshotPath("banded_grid.png")));
}

} // namespace
