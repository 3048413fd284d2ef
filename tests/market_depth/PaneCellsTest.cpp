// How a depth pane's list draws its cells (offscreen): the colours and
// alignment its model gives, texts that do not fit elided, and texts placed
// for the list's font after the font changed. The texts and pens are read
// from the paint calls, never from font pixels.
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexDefaultVisualManager.h"
#include "market_depth/ui/DepthPanes.h"
#include "market_depth/ui/PaneList.h"
#include "platform/ui/BandedScrollBars.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/grid/GridScrollBar.h"
#include "platform/ui/grid/LaidOutTexts.h"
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
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QStyle>

#include <functional>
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

// The scroll bars and header offset a list has after a change, as a list
// laid out whole (updateGeometries) has them.
struct sBars {
    int minimum, maximum, page, step, value;
    bool shown;
    int acrossMaximum, acrossPage;
    bool acrossShown;
    int offset;
    QRect viewport;
    bool operator==(const sBars&) const = default;
};

sBars BarsOf(QTableView& list)
{
    const QScrollBar& bar = *list.verticalScrollBar();
    const QScrollBar& across = *list.horizontalScrollBar();
    return {bar.minimum(),          bar.maximum(),       bar.pageStep(),          bar.singleStep(),
            bar.value(),            bar.isVisible(),     across.maximum(),        across.pageStep(),
            across.isVisible(),     list.verticalHeader()->offset(), list.viewport()->geometry()};
}

std::string Describe(const sBars& b)
{
    return "range 0.." + std::to_string(b.maximum) + " (from " + std::to_string(b.minimum) + ") page " +
           std::to_string(b.page) + " step " + std::to_string(b.step) + " value " + std::to_string(b.value) +
           (b.shown ? " shown" : " hidden") + ", across 0.." + std::to_string(b.acrossMaximum) + " page " +
           std::to_string(b.acrossPage) + (b.acrossShown ? " shown" : " hidden") + ", offset " +
           std::to_string(b.offset) + ", viewport " + std::to_string(b.viewport.width()) + "x" +
           std::to_string(b.viewport.height());
}

void InsertRows(QStandardItemModel& model, int at, int count)
{
    for (int i = 0; i < count; ++i) {
        QList<QStandardItem*> row;
        for (int c = 0; c < model.columnCount(); ++c) {
            row.push_back(new QStandardItem(QString::number(model.rowCount()) + "." + QString::number(c)));
        }
        model.insertRow(at, row);
    }
}

// A list's scroll bars are painted alone when they change (nothing below
// them first), which holds only while the style fills every pixel of a bar
// with an opaque colour: at each end and between, pressed or not, each bar
// drawn on a transparent picture leaves no pixel of it transparent.
TEST_F(PaneCells, AListsScrollBarsPaintEveryPixelOpaquely)
{
    CKorvexDefaultVisualManager::SetDefaultManager();
    QStandardItemModel model(0, 8);
    tw::market_depth::CPaneList list(nullptr);
    list.setModel(&model);
    for (int c = 0; c < 8; ++c) {
        list.setColumnWidth(c, 90);
    }
    InsertRows(model, 0, 200);
    list.resize(300, 200);
    list.show();
    QApplication::processEvents();
    for (QScrollBar* bar : {list.verticalScrollBar(), list.horizontalScrollBar()}) {
        ASSERT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->testAttribute(Qt::WA_OpaquePaintEvent));
        for (const int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
            for (const bool down : {false, true}) {
                SCOPED_TRACE((bar->orientation() == Qt::Vertical ? "vertical at " : "across at ") +
                             std::to_string(value) + (down ? ", pressed" : ""));
                bar->setValue(value);
                bar->setSliderDown(down);
                QImage picture(bar->size(), QImage::Format_ARGB32);
                picture.fill(Qt::transparent);
                bar->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
                int seeThrough = 0;
                for (int y = 0; y < picture.height(); ++y) {
                    for (int x = 0; x < picture.width(); ++x) {
                        seeThrough += qAlpha(picture.pixel(x, y)) != 255 ? 1 : 0;
                    }
                }
                EXPECT_EQ(seeThrough, 0);
                bar->setSliderDown(false);
            }
        }
    }
    QApplication::processEvents();
    EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(list));
}

// A change of the row count leaves the scroll bars, the rows' offset and the
// viewport as the view's own layout sets them, whether it keeps the bars as
// they were or shows, hides or moves one: each change is followed by that
// layout, and nothing may differ.
TEST_F(PaneCells, ARowCountChangeSetsTheScrollBarsAsTheViewsLayoutDoes)
{
    QStandardItemModel model(0, 3);
    tw::market_depth::CPaneList list(nullptr);
    list.setModel(&model);
    list.verticalHeader()->hide();
    list.verticalHeader()->setDefaultSectionSize(17); // the viewport cuts its last row
    list.resize(300, 200);
    list.show();
    QApplication::processEvents();
    using Model = QStandardItemModel;
    struct sCase {
        const char* name;
        std::function<void(tw::market_depth::CPaneList&, Model&)> change;
    };
    const sCase cases[] = {
        {"rows that fit", [](auto&, Model& m) { InsertRows(m, 0, 4); }},
        {"a row more that fits", [](auto&, Model& m) { InsertRows(m, 0, 1); }},
        {"rows that do not fit", [](auto&, Model& m) { InsertRows(m, 0, 30); }},
        {"a row more at the top", [](auto&, Model& m) { InsertRows(m, 0, 1); }},
        {"a row more at the end", [](auto&, Model& m) { InsertRows(m, m.rowCount(), 1); }},
        {"scrolled part way, a row more", [](auto& l, Model& m) {
             l.verticalScrollBar()->setValue(7);
             InsertRows(m, 0, 1);
         }},
        {"scrolled part way, rows gone below", [](auto&, Model& m) { m.removeRows(m.rowCount() - 3, 3); }},
        {"rows gone below so the end is where the view is", [](auto& l, Model& m) {
             l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum() - 2);
             m.removeRows(m.rowCount() - 2, 2);
         }},
        {"scrolled to the end, a row more", [](auto& l, Model& m) {
             l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum());
             InsertRows(m, 0, 1);
         }},
        {"at the end, rows gone so the value falls", [](auto& l, Model& m) {
             l.verticalScrollBar()->setValue(l.verticalScrollBar()->maximum());
             m.removeRows(0, 5);
         }},
        {"columns wider than the view", [](auto& l, Model&) {
             for (int c = 0; c < 3; ++c) {
                 l.setColumnWidth(c, 160);
             }
         }},
        {"both bars, rows more", [](auto& l, Model& m) {
             l.verticalScrollBar()->setValue(0);
             InsertRows(m, 0, 3);
         }},
        {"both bars, a row gone", [](auto&, Model& m) { m.removeRows(0, 1); }},
        {"both bars, rows gone so all fit but the columns", [](auto&, Model& m) { m.removeRows(0, m.rowCount() - 2); }},
        {"no rows", [](auto&, Model& m) { m.removeRows(0, m.rowCount()); }},
        {"rows back", [](auto&, Model& m) { InsertRows(m, 0, 40); }},
        {"a hidden row, a row more", [](auto& l, Model& m) {
             l.setRowHidden(3, true);
             InsertRows(m, m.rowCount(), 1);
         }},
        {"the row shown again, a row more", [](auto& l, Model& m) {
             l.setRowHidden(3, false);
             InsertRows(m, m.rowCount(), 1);
         }},
        {"scrolled by pixels, rows more", [](auto& l, Model& m) {
             l.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
             l.verticalScrollBar()->setValue(30);
             InsertRows(m, 0, 2);
         }},
        {"by pixels, rows gone", [](auto&, Model& m) { m.removeRows(0, 10); }},
        {"by rows again, the row numbers shown, rows more", [](auto& l, Model& m) {
             l.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
             l.verticalHeader()->show();
             InsertRows(m, 0, 100);
         }},
        {"the row numbers hidden, rows more", [](auto& l, Model& m) {
             l.verticalHeader()->hide();
             InsertRows(m, 0, 1);
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(list, model);
        QApplication::processEvents();
        const sBars after = BarsOf(list);
        QMetaObject::invokeMethod(&list, "updateGeometries");
        QApplication::processEvents();
        const sBars laidOut = BarsOf(list);
        EXPECT_TRUE(after == laidOut) << Describe(after) << "\nlaid out: " << Describe(laidOut);
    }
}

// A list showing both bars takes in rows at its top, as the trades list
// does (repainting its rows): once the vertical handle is at its smallest, a new row paints neither
// bar nor the frame under them, and the list on screen, bars and frame
// included, is what it paints afresh.
TEST_F(PaneCells, RowsComingInPaintNeitherScrollBarNorTheFrame)
{
    QStandardItemModel model(0, 3);
    tw::market_depth::CPaneList list(nullptr);
    list.setModel(&model);
    list.verticalHeader()->hide();
    list.verticalHeader()->setDefaultSectionSize(17);
    for (int c = 0; c < 3; ++c) {
        list.setColumnWidth(c, 160);
    }
    list.resize(300, 200);
    list.show();
    InsertRows(model, 0, 300); // the handle at its smallest
    QApplication::processEvents();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    ASSERT_TRUE(list.horizontalScrollBar()->isVisible());
    // The window's first grab paints it whole once more.
    ASSERT_TRUE(twtest::ScreenShowsAFreshPaint(list));
    QApplication::processEvents();
    twtest::PaintCount vertical(*list.verticalScrollBar());
    twtest::PaintCount horizontal(*list.horizontalScrollBar());
    twtest::PaintCount frame(list);
    twtest::PaintCount rows(*list.viewport());
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        InsertRows(model, 0, 1);
        list.viewport()->update(); // the rows moved down, as a pane repaints them
        QApplication::processEvents();
        EXPECT_EQ(vertical.count, 0);
        EXPECT_EQ(horizontal.count, 0);
        EXPECT_EQ(frame.count, 0);
        EXPECT_GT(rows.count, 0);
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(list));
        QApplication::processEvents();
        vertical.count = horizontal.count = frame.count = rows.count = 0;
    }
    list.verticalScrollBar()->removeEventFilter(&vertical);
    list.horizontalScrollBar()->removeEventFilter(&horizontal);
    list.removeEventFilter(&frame);
    list.viewport()->removeEventFilter(&rows);
    list.grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_rows_in_both_bars.png")));
}

// The suite's own look and the tiers' colours of a test's panes: black on
// white by default, dark red on green for tier 1.
struct sTierSettings {
    sTierSettings()
    {
        CKorvexDefaultVisualManager::SetDefaultManager();
        settings.SetBackground(tw::market_depth::kTierDefault, 0xFFFFFF);
        settings.SetForeground(tw::market_depth::kTierDefault, 0x000000);
        settings.SetBackground(1, 0x80FF80);
        settings.SetForeground(1, 0x800000);
    }
    tw::SettingsStore store;
    tw::market_depth::CL2Settings settings{store};
};

// A pane's list paints its cells itself; what it shows is what Qt's table
// view shows for the same model, delegate, font and colours, in the
// program's style: a fresh drawing of all of it and a repaint of a region
// of several rectangles (some cutting cells), for each look the view has.
TEST_F(PaneCells, AListOfAPanesModelShowsWhatTheTableViewShows)
{
    using tw::market_depth::CPaneItemDelegate;
    using tw::market_depth::CPaneModel;
    using tw::market_depth::kTierDefault;
    sTierSettings tiers;
    tw::market_depth::CL2Settings& settings = tiers.settings;
    settings.SetBackground(2, 0xFFC0C0);
    settings.SetForeground(2, 0x0000C0);
    CPaneModel model({{"MMID", false}, {"Bid", true}, {"Size", true}, {"Time", true}, {"Note", false}, {"#", true}},
                     settings, nullptr);
    model.Text = [](int row, int column) -> std::string {
        switch (column) {
        case 0: return row % 5 == 3 ? std::string() : "MM" + std::to_string(row % 7);
        case 1: return std::to_string(175 - row) + ".4300";
        case 2: return std::to_string(100 * (row % 9 + 1));
        case 3: return "10:00:0" + std::to_string(row % 10);
        case 4: return row % 4 == 1 ? "a note far too long for its column" : row % 4 == 2 ? "two\nlines" : "ok";
        default: return std::to_string(row + 1);
        }
    };
    model.Code = [](int row, int column) { return (row + column) % 3 == 0 ? 1 : row % 6 == 0 ? 2 : kTierDefault; };
    model.SetRows(40);

    QFont font("Courier New");
    font.setPointSizeF(9);
    auto setUp = [&](QTableView& view) {
        view.setModel(&model);
        view.setItemDelegate(new CPaneItemDelegate(&view));
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.setShowGrid(false); // as the panes' settings have it at first
        view.verticalHeader()->hide();
        view.setFont(font);
        // Headers of one font and height, so that both lay their columns and
        // viewports out alike.
        view.horizontalHeader()->setFont(font);
        view.horizontalHeader()->setFixedHeight(22);
        view.verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::Text, QColor(0, 0, 0));
        view.setPalette(palette);
        for (int c = 0; c < model.columnCount(); ++c) {
            view.setColumnWidth(c, 70);
        }
        view.resize(380, 260);
    };
    struct sLook {
        const char* what;
        std::function<void(QTableView&)> apply;
        bool focus = false; // the view has the focus
    };
    const sLook looks[] = {
        {"rows as they come", [](QTableView&) {}},
        {"grid lines", [](QTableView& view) { view.setShowGrid(true); }},
        {"the current cell, with the focus", [](QTableView& view) { view.setCurrentIndex(view.model()->index(2, 1)); },
         true},
        {"the current cell, without the focus",
         [](QTableView& view) { view.setCurrentIndex(view.model()->index(2, 1)); }},
        {"a selected row, grid lines",
         [](QTableView& view) {
             view.setShowGrid(true);
             view.selectionModel()->select(view.model()->index(4, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
         }},
        {"moved, hidden and narrow columns",
         [](QTableView& view) {
             view.horizontalHeader()->moveSection(0, 3);
             view.setColumnHidden(2, true);
             view.setColumnWidth(5, 6);
         }},
        {"scrolled by part of a row and column, grid lines",
         [](QTableView& view) {
             view.setShowGrid(true);
             view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
             view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
             view.verticalScrollBar()->setValue(29);
             view.horizontalScrollBar()->setValue(33);
         }},
        {"fewer rows than fill the list", [&](QTableView& view) { view.resize(380, 900); }},
    };
    for (const sLook& look : looks) {
        SCOPED_TRACE(look.what);
        tw::market_depth::CPaneList list(nullptr);
        QTableView view;
        setUp(list);
        setUp(view);
        // The list's own scroll bars, so that both viewports are of a size.
        view.setVerticalScrollBar(new CGridScrollBar(Qt::Vertical, &view));
        view.setHorizontalScrollBar(new CGridScrollBar(Qt::Horizontal, &view));
        DrawScrollBarsInBands(view);
        look.apply(list);
        look.apply(view);
        list.show();
        view.show();
        QApplication::processEvents();
        auto draw = [&](QTableView& table, const QRegion& region) {
            if (look.focus) {
                table.activateWindow();
                table.setFocus();
                QApplication::processEvents();
                EXPECT_TRUE(table.hasFocus());
            }
            QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(1, 2, 3));
            table.viewport()->render(&image, QPoint(), region);
            return image;
        };
        ASSERT_EQ(list.viewport()->size(), view.viewport()->size());
        const QRect all = list.viewport()->rect();
        const int row = list.verticalHeader()->defaultSectionSize();
        QRegion several;
        several += QRect(0, row + 3, 150, 2 * row);
        several += QRect(100, 5 * row, all.width(), 3 * row + 5);
        several += QRect(20, 11 * row - 4, 60, row);
        for (const QRegion& region : {QRegion(all), several}) {
            SCOPED_TRACE(region.rectCount() > 1 ? "several rectangles" : "all of it");
            const QImage ours = draw(list, region);
            const QImage theirs = draw(view, region);
            EXPECT_TRUE(ours == theirs);
            if (ours != theirs && region.rectCount() == 1) {
                ours.save(QString::fromStdString(twtest::ScreenshotPath("market_depth_own_cells_differ.png")));
                theirs.save(QString::fromStdString(twtest::ScreenshotPath("market_depth_view_cells.png")));
            }
        }
    }
}

// Draws a cell as a pane's cells are meant to look: the background the
// model gives filled, the text laid out as a static text in the view's font
// and placed as Qt's item views place it (inside the style's margins,
// aligned), clipped to the cell.
class CStaticTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->fillRect(option.rect, qvariant_cast<QBrush>(index.data(Qt::BackgroundRole)).color());
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), option.font);
        const int margin = option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
        const QRect place = QStyle::alignedRect(option.direction, Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()),
                                                laidOut.size().toSize(), room);
        painter->save();
        painter->setPen(qvariant_cast<QBrush>(index.data(Qt::ForegroundRole)).color());
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->drawStaticText(place.topLeft(), laidOut);
        painter->restore();
    }
};

// Texts the grid kit builds from its kept glyphs and texts it does not
// (a trailing space, a letter that may join, an arrow) are drawn by a
// pane's list where their static texts put them, pixel for pixel: the
// first time a text is seen in a cell (drawn straight into the list's
// image), the next time (its cell's picture made) and after (copied), in a
// plain, a bold and an italic font (whose glyphs reach past their
// advances), for texts aligned left and right.
TEST_F(PaneCells, TextsLandWhereTheirStaticTextsPutThem)
{
    using tw::market_depth::CPaneModel;
    using tw::market_depth::kTierDefault;
    sTierSettings tiers;
    tw::market_depth::CL2Settings& settings = tiers.settings;
    const std::vector<std::string> texts = {"175.4300", "-0.0125", "1200", "10:00:04", "MRDX",   "12/24/2026",
                                            "N/A",      "NSDQ ",   "Wq7%",   "fi ffl",   "caf\xc3\xa9", "\xe2\x86\x91 3"};
    CPaneModel model({{"MMID", false}, {"Bid", true}, {"Size", true}, {"Note", false}}, settings, nullptr);
    model.Text = [&](int row, int column) { return texts[static_cast<size_t>(row * 4 + column) % texts.size()]; };
    model.Code = [](int row, int column) { return (row + column) % 3 == 0 ? 1 : kTierDefault; };
    model.SetRows(9);

    QFont bold("DejaVu Sans");
    bold.setPointSizeF(10);
    bold.setBold(true);
    QFont italic("DejaVu Serif");
    italic.setPointSizeF(11);
    italic.setItalic(true);
    for (const QFont& font : {QFont("Courier New", 9), bold, italic}) {
        SCOPED_TRACE(font.toString().toStdString());
        auto setUp = [&](QTableView& view, QAbstractItemDelegate* delegate) {
            view.setModel(&model);
            view.setItemDelegate(delegate);
            view.setSelectionMode(QAbstractItemView::NoSelection);
            view.setShowGrid(false);
            view.verticalHeader()->hide();
            view.setFont(font);
            view.horizontalHeader()->setFont(font);
            view.horizontalHeader()->setFixedHeight(22);
            view.verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
            for (int c = 0; c < model.columnCount(); ++c) {
                view.setColumnWidth(c, 110);
            }
            view.resize(480, 260);
        };
        tw::market_depth::CPaneList list(nullptr);
        QTableView reference;
        setUp(list, new tw::market_depth::CPaneItemDelegate(&list));
        setUp(reference, new CStaticTextDelegate(&reference));
        list.show();
        reference.show();
        QApplication::processEvents();
        auto draw = [](QTableView& table) {
            QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(1, 2, 3));
            table.viewport()->render(&image);
            return image;
        };
        const QImage expected = draw(reference);
        // The list's font is new to its delegate at its first cell painted
        // (that cell goes to Qt's delegate): one pixel of a cell that shows
        // nothing else is painted first.
        {
            QImage pixel(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            list.viewport()->render(&pixel, QPoint(), QRegion(0, 0, 1, 1));
        }
        ASSERT_TRUE(CLaidOutTexts::Instance().LineSize("175.4300", font, list.viewport()).has_value());
        for (const char* time : {"first seen", "seen before", "from its picture"}) {
            SCOPED_TRACE(time);
            const QImage ours = draw(list);
            EXPECT_TRUE(ours == expected);
            if (ours != expected) {
                ours.save(QString::fromStdString(twtest::ScreenshotPath("market_depth_kept_texts_differ.png")));
                expected.save(QString::fromStdString(twtest::ScreenshotPath("market_depth_static_texts.png")));
            }
        }
    }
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

// A list keeps the room of its rectangles from refresh to refresh: what a
// call gives in room left by calls before it, of more or fewer rows and
// rectangles, is what it gives in new room.
TEST(PaneDirtyRects, RoomKeptFromCallToCallGivesTheRectanglesOfNewRoom)
{
    using tw::market_depth::sChangedRow;
    using tw::market_depth::sSpan;
    auto ageColumnAndALevel = [] {
        std::vector<sChangedRow> rows;
        for (int r = 0; r < 20; ++r) {
            rows.push_back({r * 18, 18, {{300, 60}}});
        }
        rows[3].spans = {{0, 60}, {60, 60}, {120, 60}, {300, 60}, {420, 60}};
        return rows;
    };
    const std::vector<std::vector<sChangedRow>> calls = {
        {{72, 18, {{120, 60}}}},
        {{0, 18, {{60, 60}}}, {18, 18, {{120, 60}}}},
        {{18, 18, {{180, 60}}}, {90, 18, {{0, 600}}}, {108, 18, {{0, 600}}}, {126, 18, {{0, 600}}}},
        ageColumnAndALevel(),
        {{0, 18, {{60, 60}, {240, 60}}}, {36, 18, {{60, 60}}}, {72, 18, {{240, 60}}}},
        {},
    };
    tw::market_depth::sDirtyRectsRoom room;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < calls.size(); ++n) {
            const size_t i = pass == 0 ? n : calls.size() - 1 - n;
            SCOPED_TRACE(testing::Message() << "call " << i << " pass " << pass);
            const std::span<const QRect> kept = tw::market_depth::DirtyRects(calls[i], room);
            const std::vector<QRect> fresh = tw::market_depth::DirtyRects(calls[i]);
            EXPECT_EQ(std::vector<QRect>(kept.begin(), kept.end()), fresh);
        }
    }
}

} // namespace
