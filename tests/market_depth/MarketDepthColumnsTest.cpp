// The panes' column widths against the real programs: the widths a first
// run gives fit the values of the symbol's first screen, and the widths a
// user drags with the mouse stay through the settings sheet (whatever it
// changed), the pane toggles and a restart.
#include "tests/market_depth/MarketDepthWindowRig.h"

#include <QStyle>

#include <map>

namespace {

using namespace twtest::depth;

class MarketDepthColumns : public MarketDepthWindow {
protected:
    // Every pane of the default layout, by its view name.
    std::map<std::string, CPane*> Panes()
    {
        std::map<std::string, CPane*> panes;
        for (CPane* pane : std::initializer_list<CPane*>{Ui().BidPane(), Ui().AskPane(), Ui().Level1Pane(),
                                                           Ui().TradesPane()}) {
            if (pane != nullptr) {
                panes[pane->ViewName()] = pane;
            }
        }
        return panes;
    }
    // KRNX loaded and shown in every pane of the default layout.
    void LoadKrnx()
    {
        Type("KRNX");
        ASSERT_TRUE(BookShown("KRNX", 3));
        ASSERT_TRUE(PumpUntil([&] {
            return Ui().Level1Pane()->Model().Rows() == 1 && Ui().TradesPane()->Model().Rows() >= 2;
        }, 30s));
    }
    // Every pane shows the symbol and has shown rows of it since it was
    // built (the panes built anew have had their first screen).
    std::function<bool()> Measured(const std::string& symbol)
    {
        return [this, symbol] {
            const auto panes = Panes();
            return panes.size() == 4 && Ui().BidPane()->ShownSymbol() == symbol &&
                   std::all_of(panes.begin(), panes.end(),
                               [&](const auto& pane) { return pane.second->Columns().ShownCount() > 0; });
        };
    }
    // The texts of the rows in view that the list would cut ("140…"): a
    // cell's text has the column's width less the grid line and the
    // style's text margins on both sides.
    static std::vector<std::string> CutTexts(const CPane& pane)
    {
        QTableView* list = pane.List();
        const QFontMetrics metrics(list->font());
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const int first = std::max(0, list->rowAt(0));
        int last = list->rowAt(list->viewport()->height() - 1);
        last = last < 0 ? pane.Model().Rows() - 1 : last;
        std::vector<std::string> cut;
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < pane.Model().columnCount(); ++c) {
                const QString text = pane.Model().data(pane.Model().index(r, c), Qt::DisplayRole).toString();
                const int room = list->columnWidth(c) - (list->showGrid() ? 1 : 0) - 2 * margin;
                if (metrics.horizontalAdvance(text) > room) {
                    cut.push_back(fmt::format("{} row {} column {}: \"{}\" in {} px", pane.ViewName(), r,
                                              pane.Model().Columns()[static_cast<size_t>(c)].caption,
                                              text.toStdString(), room));
                }
            }
        }
        return cut;
    }
};

// A left-button drag of the right edge of a header section by dx pixels.
void DragHeaderEdge(QHeaderView& header, int logical, int dx)
{
    QWidget* at = header.viewport();
    const QPoint from(header.sectionViewportPosition(logical) + header.sectionSize(logical) - 1, header.height() / 2);
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, at->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(at, &press);
    for (int step = 1; step <= 4; ++step) {
        const QPoint p = from + QPoint(dx * step / 4, 0);
        QMouseEvent move(QEvent::MouseMove, p, at->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(at, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, at->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(at, &release);
}

std::vector<int> Widths(const CPane& pane)
{
    std::vector<int> widths;
    for (int c = 0; c < pane.Model().columnCount(); ++c) {
        widths.push_back(pane.List()->columnWidth(c));
    }
    return widths;
}

// At 900 x 600 and maximised (1920 px wide), photographed: the rows a
// larger window brings into view are fitted too. A first start that ended
// before any symbol stored the captions' widths: nobody chose those, so they
// are fitted all the same.
TEST_F(MarketDepthColumns, FirstRunWidthsFitTheFirstScreenOfTheSymbol)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    window.reset();
    frame.reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    window->resize(900, 600);
    ASSERT_NO_FATAL_FAILURE(LoadKrnx());
    for (const auto& [width, height, name] : {std::tuple{800, 600, "market_depth_800x600.png"},
                                              std::tuple{900, 600, "market_depth_900x600.png"},
                                              std::tuple{1920, 1040, "market_depth_maximised.png"}}) {
        window->resize(width, height);
        // The screen's texts are measured as they arrive: none stays cut.
        std::vector<std::string> cut;
        EXPECT_TRUE(PumpUntil([&] {
            cut.clear();
            for (const auto& [view, pane] : Panes()) {
                for (std::string& text : CutTexts(*pane)) {
                    cut.push_back(std::move(text));
                }
            }
            return cut.empty();
        }, 10s)) << width << " x " << height << "\n" << fmt::format("{}", fmt::join(cut, "\n"));
        ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name))));
    }
}

TEST_F(MarketDepthColumns, WidthsTheUserDraggedOutliveTheSettingsSheetTogglesAndARestart)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(LoadKrnx());
    // One column of each pane widened, one narrowed, by their header edges.
    const std::vector<std::tuple<std::string, int, int>> drags = {
        {"BidView", 1, 45}, {"BidView", 8, -40}, {"AskView", 2, 30}, {"AskView", 8, 60},
        {"Level1View", 1, 35}, {"TimeAndSalesView", 0, 25}, {"TimeAndSalesView", 1, 20},
    };
    std::map<std::string, std::vector<int>> dragged;
    for (const auto& [name, column, dx] : drags) {
        CPane* pane = Panes().at(name);
        const int before = pane->List()->columnWidth(column);
        DragHeaderEdge(*pane->List()->horizontalHeader(), column, dx);
        ASSERT_EQ(pane->List()->columnWidth(column), before + dx) << name << " " << column;
    }
    for (const auto& [name, pane] : Panes()) {
        dragged[name] = Widths(*pane);
    }
    const auto expectDraggedWidths = [&](const char* when) {
        for (const auto& [name, column, dx] : drags) {
            const CPane* pane = Panes().at(name);
            EXPECT_EQ(pane->List()->columnWidth(column), dragged.at(name)[static_cast<size_t>(column)])
                << when << ": " << name << " column " << column;
        }
    };

    // The settings sheet with something changed on each page: a font, grid
    // lines and banding, a tier's colour; then OK.
    tw::sCommonDialogAnswer font;
    font.font.SetFaceName("DejaVu Sans Mono");
    font.font.lfPointTenths = 110;
    font.font.lfWeight = 700;
    EXPECT_TRUE(WhileModal<tw::CPropertySheet>(cmd::kSettings, [&](tw::CPropertySheet& sheet) {
        auto* generic = dynamic_cast<CL2GenericPage*>(sheet.GetPage(0));
        tw::QueueCommonDialogAnswer(font);
        Click(generic->Control(CL2GenericPage::kSelectFont));
        for (const int id : {CL2GenericPage::kLevel1Grid, CL2GenericPage::kLevel2Grid, CL2GenericPage::kTradesGrid,
                             CL2GenericPage::kLevel2Banding}) {
            Click(generic->Control(id));
        }
        ShowTab(sheet, "Colors");
        auto* colors = dynamic_cast<CL2ColorPage*>(sheet.GetPage(1));
        ClickRow(*colors->List(), 7); // "Tier 1"
        tw::sCommonDialogAnswer colour;
        colour.colour = Rgb(255, 200, 0);
        tw::QueueCommonDialogAnswer(colour);
        Click(colors->BackgroundSwatch());
        Click(ButtonNamed(sheet, "OK"));
    }));
    EXPECT_EQ(frame->Settings().Background(0), Rgb(255, 200, 0));
    ASSERT_TRUE(PumpUntil(Measured("KRNX")));
    expectDraggedWidths("after the settings sheet");

    // The pane toggles rebuild the panes too.
    ASSERT_NO_FATAL_FAILURE(ClickRibbon(cmd::kTimeAndSales));
    ASSERT_NO_FATAL_FAILURE(ClickRibbon(cmd::kTimeAndSales));
    ASSERT_NO_FATAL_FAILURE(ClickRibbon(cmd::kPriceBars));
    ASSERT_TRUE(PumpUntil(Measured("KRNX")));
    expectDraggedWidths("after the pane toggles");

    // A restart: the program ends and starts again on the same settings.
    window.reset();
    frame.reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(LoadKrnx());
    ASSERT_TRUE(PumpUntil(Measured("KRNX")));
    expectDraggedWidths("after a restart");
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("market_depth_dragged_widths.png"))));
}

} // namespace
