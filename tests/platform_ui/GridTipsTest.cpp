// A grid cell whose column cuts its text shows the whole text in its
// tooltip when the pointer rests on it; a cell that shows whole has none.
#include "platform/ui/UiApplication.h"
#include "platform/ui/grid/GridCtrl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tw;

TEST(GridTips, ACutCellShowsItsWholeTextAndAWholeOneNone)
{
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    CGridCtrl grid;
    grid.resize(500, 200);
    grid.SetRowCount(3);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    const std::string longText = "Premium research: sector outlook and ratings";
    grid.SetItemText(0, 0, "Title of the story");
    grid.SetItemText(0, 1, "Sym");
    grid.SetItemText(1, 0, longText);
    grid.SetItemText(1, 1, "KRNX");
    grid.SetColumnWidth(0, 60);
    grid.SetColumnWidth(1, 200);
    grid.show();
    QApplication::processEvents();

    const struct {
        int row, col;
        std::string tip;
    } cases[] = {{1, 0, longText}, {0, 0, "Title of the story"}, {1, 1, ""}, {0, 1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(grid.CutText(c.row, c.col), c.tip) << c.row << "," << c.col;
        QRect rect;
        ASSERT_TRUE(grid.GetCellRect(c.row, c.col, &rect));
        QHelpEvent help(QEvent::ToolTip, rect.center(), grid.viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        // A tip shown takes the event; a cell that shows whole leaves it.
        EXPECT_EQ(help.isAccepted(), !c.tip.empty()) << c.row << "," << c.col;
        if (!c.tip.empty()) {
            EXPECT_EQ(QToolTip::text().toStdString(), c.tip) << c.row << "," << c.col;
        }
    }
}

} // namespace
