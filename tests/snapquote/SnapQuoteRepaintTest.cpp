// The snapshot quote's view on the offscreen platform, fed lines as
// twconnect sends them: what each line makes the grid paint again, and what
// the window shows then.
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "platform/ui/UiApplication.h"
#include "snapquote/ui/SnapQuoteUi.h"
#include "tests/support/FreshPaint.h"
#include "tests/support/PaintCount.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tw::snapquote;

class CBoxlessFrame : public CMainFrame {
public:
    CBoxlessFrame() : CMainFrame(nullptr) {}
    int MessageBox(const std::string&, const std::string&, unsigned) override { return 1; }
};

using twtest::PaintRegions;

// A line of the symbol with the given fields set (by index), count fields in all.
std::string FeedLine(char type, const std::vector<std::pair<int, std::string>>& values, size_t count)
{
    std::vector<std::string> fields(count);
    fields[0] = std::string(1, type);
    fields[1] = "KRNX";
    for (const auto& [index, text] : values) {
        fields[static_cast<size_t>(index)] = text;
    }
    std::string line;
    for (const std::string& field : fields) {
        line += field + ",";
    }
    return line;
}

class SnapQuoteRepaint : public ::testing::Test {
protected:
    SnapQuoteRepaint()
    {
        tw::SettingsStore::Instance().Reset();
        frame.RegisterSettings();
        tw::SettingsStore::Instance().SetString("CurrentSymbol", "KRNX");
        frame.LoadCurrentSymbol();
    }
    ~SnapQuoteRepaint() override { tw::SettingsStore::Instance().Reset(); }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    CBoxlessFrame frame;
};

// Each line repaints the cells whose text or colour it changed, inside
// their grid lines, and nothing else; a line that changes nothing paints
// nothing. A spanned row (the name) repaints across all its columns, so a
// shorter name leaves none of a longer one's pixels. After every line the
// window shows what a paint from scratch shows.
TEST_F(SnapQuoteRepaint, ALineRepaintsTheInsidesOfTheCellsItChangedAndTheWindowShowsAFreshPaint)
{
    CSnapQuoteFormView view(frame);
    view.resize(456, 900);
    view.show();
    view.OnInitialUpdate();
    tw::CKorvexGridCtrl& grid = *view.Grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    PaintRegions paints(*grid.viewport());

    constexpr int kBid = 11, kAsk = 13, kVolume = 10, kName = 18;
    struct sStep {
        const char* what;
        std::string line;
        std::vector<std::pair<int, int>> changed; // row, column, in reading order
    };
    const std::string quiet = FeedLine('Q', {{kBid, "10.25"}, {kAsk, "10.30"}, {kVolume, "5000"}}, kFieldCount);
    const sStep steps[] = {
        {"first values (the change from open is written when empty)",
         FeedLine('Q', {{kBid, "10.00"}, {kAsk, "10.30"}}, kFieldCount),
         {{4, 1}, {5, 1}, {9, 1}}},
        {"bid up, volume new", quiet, {{3, 3}, {4, 1}}},
        {"the same bid again: only its colour goes back", quiet, {{4, 1}}},
        {"the same line once more", quiet, {}},
        {"a long name in the spanned row", FeedLine('F', {{kName, "A Long Company Name Running Across Columns"}}, 55),
         {{0, 1}}},
        {"a short name", FeedLine('F', {{kName, "Short"}}, 55), {{0, 1}}},
    };
    for (const sStep& step : steps) {
        std::vector<std::string> before;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                before.push_back(grid.GetItemText(row, column) + "|" +
                                 std::to_string(grid.GetItemFgColour(row, column)));
            }
        }
        paints.regions.clear();
        if (step.line.front() == 'F') {
            frame.Links().OnFundamentalLine(step.line);
        } else {
            frame.Links().OnQuoteLine(step.line);
        }
        std::vector<std::pair<int, int>> changed;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const std::string now =
                    grid.GetItemText(row, column) + "|" + std::to_string(grid.GetItemFgColour(row, column));
                if (now != before[static_cast<size_t>(row * kColumns + column)]) {
                    changed.emplace_back(row, column);
                }
            }
        }
        EXPECT_EQ(changed, step.changed) << step.what;
        QRegion expected;
        for (const auto& [row, column] : changed) {
            QRect inside;
            ASSERT_TRUE(grid.GetCellRect(row, column, &inside)) << row << "," << column;
            QRect last;
            if (row == 0 && grid.GetCellRect(row, kColumns - 1, &last)) {
                inside.setRight(last.right());
            }
            expected += inside;
        }
        QApplication::processEvents();
        QRegion painted;
        for (const QRegion& region : paints.regions) {
            painted += region;
        }
        EXPECT_EQ(painted, expected) << step.what;
        EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(grid)) << step.what;
    }
}

// The same in a view scrolled down (cells above the view changed and not
// painted), with the grid's lines or without, and with its columns shown in
// another order: the painted region is the
// changed cells' insides on screen, whether they changed in a line or one
// by one outside of a line (a value written into the sheet, the colours
// applied), and the window shows what a paint from scratch shows.
TEST_F(SnapQuoteRepaint, AScrolledViewRepaintsTheInsidesOfTheChangedCellsOnScreen)
{
    constexpr int kBid = 11, kAsk = 13, kVolume = 10, kName = 18, kTickId = 40;
    struct sCase {
        int lines;
        int scroll; // rows
        bool reordered;
    };
    for (const sCase c : {sCase{tw::GVL_BOTH, 3, false}, sCase{tw::GVL_NONE, 0, false}, sCase{tw::GVL_HORZ, 6, false},
                          sCase{tw::GVL_VERT, 1, false}, sCase{tw::GVL_BOTH, 2, true}}) {
        const std::string name = std::to_string(c.lines) + "/" + std::to_string(c.scroll) + (c.reordered ? "/reordered" : "");
        CSnapQuoteFormView view(frame);
        view.resize(456, 300);
        view.show();
        view.OnInitialUpdate();
        tw::CKorvexGridCtrl& grid = *view.Grid();
        grid.SetGridLines(c.lines);
        if (c.reordered) {
            ASSERT_TRUE(grid.SetColumnOrder({2, 3, 0, 1}));
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        grid.verticalScrollBar()->setValue(c.scroll);
        QApplication::processEvents();
        ASSERT_EQ(grid.verticalScrollBar()->value(), c.scroll) << name;
        PaintRegions paints(*grid.viewport());

        const std::function<void()> steps[] = {
            [&] { frame.Links().OnQuoteLine(FeedLine('Q', {{kBid, "10.00"}, {kAsk, "10.30"}, {kTickId, "7"}}, kFieldCount)); },
            [&] { frame.Links().OnQuoteLine(FeedLine('Q', {{kBid, "10.25"}, {kAsk, "10.30"}, {kVolume, "5000"}}, kFieldCount)); },
            [&] { frame.Sheet().SetValue(20, 3, kTypeText, "written alone", 0, -1); },
            [&] { frame.Links().OnFundamentalLine(FeedLine('F', {{kName, "A Long Company Name Running Across"}}, 55)); },
            [&] {
                frame.Sheet().Colors.back = 0xEEFFEE;
                frame.Sheet().ApplyColors();
            },
            [&] { frame.Links().OnQuoteLine(FeedLine('Q', {{kBid, "10.25"}, {kAsk, "10.30"}, {kVolume, "5000"}}, kFieldCount)); },
        };
        for (const auto& step : steps) {
            const std::string what = name + " step " + std::to_string(&step - steps);
            std::vector<std::string> before;
            for (int row = 0; row < kRows; ++row) {
                for (int column = 0; column < kColumns; ++column) {
                    before.push_back(grid.GetItemText(row, column) + "|" + std::to_string(grid.GetItemFgColour(row, column)) +
                                     "|" + std::to_string(grid.GetItemBkColour(row, column)));
                }
            }
            paints.regions.clear();
            step();
            QRegion expected;
            for (int row = 0; row < kRows; ++row) {
                for (int column = 0; column < kColumns; ++column) {
                    const std::string now = grid.GetItemText(row, column) + "|" +
                                            std::to_string(grid.GetItemFgColour(row, column)) + "|" +
                                            std::to_string(grid.GetItemBkColour(row, column));
                    QRect inside;
                    if (now == before[static_cast<size_t>(row * kColumns + column)] ||
                        !grid.GetCellRect(row, column, &inside)) {
                        continue;
                    }
                    QRect last;
                    if ((row == 0 || row == kRows - 1) && column == 1 && grid.GetCellRect(row, kColumns - 1, &last)) {
                        inside.setRight(last.right());
                    }
                    expected += inside;
                }
            }
            // The last row on screen may reach below the view, where nothing paints.
            expected &= grid.viewport()->rect();
            QApplication::processEvents();
            QRegion painted;
            for (const QRegion& region : paints.regions) {
                painted += region;
            }
            EXPECT_EQ(painted, expected) << what;
            EXPECT_TRUE(twtest::ScreenShowsAFreshPaint(grid)) << what;
        }
    }
}

} // namespace
