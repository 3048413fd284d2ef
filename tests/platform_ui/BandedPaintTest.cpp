// Drawing in bands (scroll bars through band images, the grid in bands of
// whole rows) must give the picture the widget gives when drawn whole.
#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/grid/GridCtrl.h"

#include "tests/support/Screenshots.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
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

TEST_F(BandedPaint, AScrollBarRepaintedAfterEachChangeLooksAsOneDrawnWholeWithTheSameSettings)
{
    // The banded bar keeps its picture between paints: whatever changes,
    // the next paint must show the change (and an unchanged look the same
    // pixels), as a bar drawn whole with the same settings shows it.
    QScrollBar banded(Qt::Vertical);
    DrawScrollBarInBands(banded);
    banded.resize(16, 400);
    struct sStep {
        const char* what;
        std::function<void(QScrollBar&)> change;
    };
    const sStep steps[] = {
        {"first look", [](QScrollBar& bar) { bar.setRange(0, 100); bar.setPageStep(10); bar.setValue(0); }},
        {"value moved", [](QScrollBar& bar) { bar.setValue(40); }},
        {"long list", [](QScrollBar& bar) { bar.setRange(0, 100000); }},
        {"one more row", [](QScrollBar& bar) { bar.setRange(0, 100001); }},
        {"at the end", [](QScrollBar& bar) { bar.setValue(bar.maximum()); }},
        {"back to the start", [](QScrollBar& bar) { bar.setValue(0); }},
        {"nothing to scroll", [](QScrollBar& bar) { bar.setRange(0, 0); }},
        {"disabled", [](QScrollBar& bar) { bar.setRange(0, 50); bar.setEnabled(false); }},
        {"enabled again", [](QScrollBar& bar) { bar.setEnabled(true); }},
        {"another palette", [](QScrollBar& bar) {
             QPalette palette = bar.palette();
             palette.setColor(QPalette::Button, QColor(200, 40, 40));
             palette.setColor(QPalette::Window, QColor(40, 200, 40));
             bar.setPalette(palette);
         }},
        {"taller", [](QScrollBar& bar) { bar.resize(16, 520); }},
        {"a short list again", [](QScrollBar& bar) { bar.setRange(0, 3); bar.setValue(0); }},
    };
    for (const sStep& step : steps) {
        step.change(banded);
        QScrollBar whole(Qt::Vertical);
        whole.setRange(banded.minimum(), banded.maximum());
        whole.setPageStep(banded.pageStep());
        whole.setValue(banded.value());
        whole.setEnabled(banded.isEnabled());
        whole.setPalette(banded.palette());
        whole.resize(banded.size());
        const QImage got = Picture(banded);
        const QImage expected = Picture(whole);
        EXPECT_EQ(got, expected) << step.what;
        if (std::string(step.what) == "another palette") {
            got.save(QString::fromStdString(twtest::ScreenshotPath("banded_scroll_bar_repainted.png")));
        }
    }
    // A list growing a row at a time, scrolled now and then: the handle
    // shrinks and moves by a pixel or two each time.
    for (int rows = 4; rows < 400; ++rows) {
        banded.setMaximum(rows);
        if (rows % 37 == 0) {
            banded.setValue(rows % 2 == 0 ? rows / 3 : 0);
        }
        QScrollBar whole(Qt::Vertical);
        whole.setRange(banded.minimum(), banded.maximum());
        whole.setPageStep(banded.pageStep());
        whole.setValue(banded.value());
        whole.setPalette(banded.palette());
        whole.resize(banded.size());
        ASSERT_EQ(Picture(banded), Picture(whole)) << rows << " rows, at " << banded.value();
    }
}

TEST_F(BandedPaint, AHandleMovedAlongABarShowsWhatTheBarDrawnFromNothingShows)
{
    // A bar whose handle alone moved draws again only the rows about the
    // handle's ends where the rest of its kept picture stays as it was:
    // after every move the bar must show what a bar given the same settings
    // and drawn from nothing shows. Along a vertical bar that is the bar
    // drawn whole; a horizontal one is held to a fresh banded bar (the
    // antialiased edges round by where the bands are cut).
    struct sSettings {
        const char* what;
        Qt::Orientation orientation;
        QSize size;
        int pageStep;
        std::function<void(QScrollBar&)> look;
    };
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Button, QColor(50, 50, 60));
    dark.setColor(QPalette::Base, QColor(10, 10, 10));
    const sSettings settings[] = {
        {"tall", Qt::Vertical, {16, 400}, 20, [](QScrollBar&) {}},
        {"short", Qt::Vertical, {16, 90}, 5, [](QScrollBar&) {}},
        {"wide, odd length", Qt::Vertical, {21, 301}, 40, [](QScrollBar&) {}},
        {"disabled", Qt::Vertical, {16, 400}, 20, [](QScrollBar& bar) { bar.setEnabled(false); }},
        {"dark", Qt::Vertical, {16, 400}, 20, [dark](QScrollBar& bar) { bar.setPalette(dark); }},
        {"horizontal", Qt::Horizontal, {500, 16}, 20, [](QScrollBar&) {}},
    };
    // Moves a list makes: growing and shrinking a row at a time at the top,
    // scrolled part way and to either end, a jump past the old handle, a
    // handle that grows to the whole groove and back.
    struct sMove {
        int maximum;
        int value;
    };
    std::vector<sMove> moves;
    for (int rows = 0; rows < 30; ++rows) {
        moves.push_back({rows, 0});
    }
    for (int rows = 30; rows > 20; --rows) {
        moves.push_back({rows, 3});
    }
    moves.insert(moves.end(), {{100, 3}, {101, 4}, {102, 60}, {103, 61}, {103, 103}, {104, 104}, {104, 103},
                               {150, 0}, {150, 1}, {150, 149}, {150, 150}, {151, 150}, {5, 5}, {6, 5}, {500, 250},
                               {501, 250}, {501, 10}});
    for (const sSettings& s : settings) {
        QScrollBar banded(s.orientation);
        DrawScrollBarInBands(banded);
        banded.resize(s.size);
        banded.setPageStep(s.pageStep);
        s.look(banded);
        for (const sMove& move : moves) {
            banded.setRange(0, move.maximum);
            banded.setValue(move.value);
            QScrollBar fresh(s.orientation);
            if (s.orientation == Qt::Horizontal) {
                DrawScrollBarInBands(fresh);
            }
            fresh.resize(s.size);
            fresh.setPageStep(s.pageStep);
            s.look(fresh);
            fresh.setRange(0, move.maximum);
            fresh.setValue(move.value);
            ASSERT_EQ(Picture(banded), Picture(fresh)) << s.what << ": " << move.maximum << " at " << move.value;
        }
    }
}

} // namespace
