// Mouse work on TWCharts' window in this process (drawn offscreen) with a
// chart loaded from the real twvendorsim through the real twconnect: the
// seven trend-line kinds drawn with mouse events, a line flashing while its
// deletion is asked, both context menus, the info label and crosshair, a
// border drag, and a deleted bar restored by requesting the data again.
// Each step leaves a screenshot; boxes are answered by the recording switch.
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/charts/ChartProgramHarness.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace tw::charts;
using namespace std::chrono_literals;

// The frame window, keeping the last prompt of the status bar; a hook runs
// while a box is open, before the recording switch answers it.
class CBoxHookFrameWnd : public CKorvexFrameWnd {
public:
    using CKorvexFrameWnd::CKorvexFrameWnd;
    std::function<void(const std::string&)> whileBoxOpen;
    std::string prompt;
    void SetInformationText(const std::string& text) override
    {
        prompt = text;
        CKorvexFrameWnd::SetInformationText(text);
    }
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        if (whileBoxOpen) {
            whileBoxOpen(text);
        }
        return CKorvexFrameWnd::MessageBox(text, caption, type);
    }
};

class ChartTrendsEndToEnd : public twtest::ChartProgramHarness {
protected:
    ChartTrendsEndToEnd() : ChartProgramHarness("charts_") {}
    // The window with what overlay shows at at painted over it (a menu).
    void Shot(QWidget& window, const std::string& name, const QImage* overlay = nullptr, QPoint at = {})
    {
        QApplication::processEvents();
        QImage image = window.grab().toImage();
        if (overlay != nullptr) {
            QPainter painter(&image);
            painter.drawImage(at, *overlay);
        }
        EXPECT_TRUE(image.save(QString::fromStdString(ShotPath(name)))) << name;
    }
    static void Mouse(QWidget* pane, QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), pane->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    }
    static void Click(QWidget* pane, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(pane, QEvent::MouseMove, Qt::NoButton, at);
        Mouse(pane, QEvent::MouseButtonPress, button, at);
        Mouse(pane, QEvent::MouseButtonRelease, button, at);
    }
    // While the next context menu is open: a screenshot of the window with
    // the menu over it, then the item with the text is chosen (empty: the
    // menu closes without a choice).
    void AnswerNextMenu(QWidget& window, const std::string& shot, const QString& pick)
    {
        auto* timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, &window, shot, pick] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            if (!shot.empty()) {
                const QImage picture = menu->grab().toImage();
                Shot(window, shot, &picture, menu->pos() - window.mapToGlobal(QPoint(0, 0)));
            }
            menuTexts.clear();
            QAction* chosen = nullptr;
            std::function<void(QMenu*)> walk = [&](QMenu* m) {
                for (QAction* action : m->actions()) {
                    menuTexts.push_back((action->isEnabled() ? "+" : "-") + action->text().toStdString());
                    if (action->menu() != nullptr) {
                        walk(action->menu());
                    } else if (!pick.isEmpty() && action->text() == pick) {
                        chosen = action;
                    }
                }
            };
            walk(menu);
            if (chosen != nullptr) {
                chosen->trigger();
            }
            menu->close();
        });
        timer->start(20);
    }

    std::vector<std::string> menuTexts; // "+" enabled or "-" greyed, then the text
};

TEST_F(ChartTrendsEndToEnd, TrendLinesMenusInfoLabelBordersAndRecordDeletion)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart<CBoxHookFrameWnd>({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"},
                                                        1600, 760, {"--rate", "20"}));
    CBoxHookFrameWnd& window = FrameWindow<CBoxHookFrameWnd>();
    CChartFormWnd* form = &Form();
    CChartFormView& view = View();
    CChartHistRequest& store = Store();
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); }));

    CChartControl& price = form->Pane(0);
    QWidget* pricePane = form->PaneWindow(0);
    const int n = view.Viewport().ShownCount();
    ASSERT_GE(n, 60);
    const CChartAxis& y = price.ChartArea().Axes().Item("y");
    const double low = y.Min().Value();
    const double high = y.Max().Value();
    // A pixel at a fraction of the shown points and of the value axis.
    const auto at = [&](double fx, double fy) {
        return QPoint(static_cast<int>(std::lround(price.XToPixel(1 + fx * (n - 1)))),
                      static_cast<int>(std::lround(price.YToPixel(low + fy * (high - low)))));
    };

    // The price pane's menu starts the sloping kind.
    AnswerNextMenu(window, "menu_price", "Sloping");
    Click(pricePane, QPoint(at(0.5, 0).x(), 4), Qt::RightButton);
    EXPECT_EQ(view.Mouse().TrendMode(), 3);
    EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), "-Restore Bars"), menuTexts.end());
    EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), "-Delete All Trendlines"), menuTexts.end());

    struct sKind {
        int kind;
        uint32_t command;
        int firstState;
        std::vector<std::pair<double, double>> clicks; // fractions of points and prices
    } const kinds[] = {
        {kTrendSloping, 0, 3, {{0.05, 0.1}, {0.35, 0.5}}},
        {kTrendHorizontal, ID_DRAW_HORIZONTAL, 1, {{0.05, 0.9}, {0.3, 0.9}}},
        {kTrendParallel, ID_DRAW_PARALLEL, 5, {{0.4, 0.2}, {0.6, 0.4}, {0.5, 0.12}}},
        {kTrendPitchfork, ID_DRAW_PITCHFORK, 8, {{0.68, 0.6}, {0.82, 0.45}, {0.58, 0.75}}},
        {kTrendFibonacciFan, ID_DRAW_FIBONACCI_FAN, 11, {{0.1, 0.3}, {0.25, 0.6}}},
        {kTrendFibonacciRetracements, ID_DRAW_FIBONACCI_RETRACEMENTS, 13, {{0.72, 0.97}, {0.88, 0.78}}},
        {kTrendSpeedResistance, ID_DRAW_SPEED_RESISTANCE, 15, {{0.3, 0.62}, {0.45, 0.8}}},
    };
    for (const sKind& k : kinds) {
        SCOPED_TRACE(TrendKindName(k.kind));
        if (k.command != 0) {
            view.OnMenuCommand(k.command);
        }
        QPoint last = at(k.clicks[0].first, k.clicks[0].second);
        for (const auto& [fx, fy] : k.clicks) {
            // The mouse glides there, the line following it, and clicks.
            const QPoint target = at(fx, fy);
            for (int step = 1; step <= 4; ++step) {
                Mouse(pricePane, QEvent::MouseMove, Qt::NoButton, last + (target - last) * step / 4);
            }
            Click(pricePane, target);
            last = target;
        }
        EXPECT_EQ(view.TrendLists().List(k.kind).Count(), 1);
        EXPECT_EQ(view.Mouse().TrendMode(), k.firstState); // ready for the next line of the kind
        Shot(window, "trend_" + std::to_string(k.kind));
    }
    EXPECT_EQ(view.TrendLists().TotalCount(), 7);
    EXPECT_EQ(price.ChartLabels().Count(), 18);
    EXPECT_EQ(price.ErrorCount(), 0) << price.LastError();
    Click(pricePane, at(0.5, 0.5), Qt::RightButton); // leaves drawing
    EXPECT_EQ(view.Mouse().TrendMode(), 0);
    Shot(window, "trends_all");

    // Delete the horizontal line: it flashes while the question is open.
    view.OnMenuCommand(ID_DELETE_TRENDLINE);
    const CBaseTrend* horizontal = view.TrendLists().List(kTrendHorizontal).At(0);
    const CChartStyle& style = price.ChartGroups().Item(2).Styles().Item(horizontal->m_nSeries);
    bool flashed = false;
    window.whileBoxOpen = [&](const std::string& text) {
        if (text != "Delete flashing trendline?") {
            return;
        }
        // Timer 108 shows the line's anchor boxes, then hides them again.
        flashed = PumpUntil([&] { return style.Symbol().Shape() == chart::kShapeBox; }, 5s);
        Shot(window, "trend_flashing");
        PumpUntil([&] { return style.Symbol().Shape() == chart::kShapeNone; }, 5s);
    };
    Click(pricePane, at(0.2, 0.9) + QPoint(0, 3));
    window.whileBoxOpen = nullptr;
    EXPECT_TRUE(flashed);
    EXPECT_EQ(view.TrendLists().List(kTrendHorizontal).Count(), 0);
    EXPECT_EQ(view.Mouse().TrendMode(), 17);
    EXPECT_EQ(window.prompt, "Click on a trendline to delete (Right click to cancel)");
    Click(pricePane, at(0.5, 0.5), Qt::RightButton);

    // The study pane's own menu.
    QWidget* studyPane = form->PaneWindow(1);
    AnswerNextMenu(window, "menu_study", "");
    Click(studyPane, QPoint(300, 30), Qt::RightButton);
    ASSERT_EQ(menuTexts.size(), 3u);
    EXPECT_EQ(menuTexts[0], "+Maximize Chart");
    EXPECT_EQ(menuTexts[1], "-Restore Chart");
    EXPECT_EQ(menuTexts[2], "+Minimize Chart");

    // The crosshair follows the mouse on both panes; the info label opens on a click.
    const CChartData& bars = price.ChartGroups().Item(1).Data();
    const int point = n - 10;
    const auto barAt = [&] {
        return QPoint(static_cast<int>(std::lround(price.XToPixel(point))),
                      static_cast<int>(std::lround(price.YToPixel(bars.Y(4, point)))));
    };
    const QPoint bar = barAt();
    Mouse(pricePane, QEvent::MouseMove, Qt::NoButton, bar);
    EXPECT_EQ(view.CrosshairPoint(), point);
    EXPECT_EQ(form->Pane(1).ChartArea().Markers().Item("x").Index().Point(), point);
    EXPECT_NE(price.ChartLabels().Item(2).Text().Text().find("Close: "), std::string::npos);
    Click(pricePane, bar);
    EXPECT_TRUE(price.ChartLabels().Item(1).IsShowing());
    EXPECT_NE(price.ChartLabels().Item(1).Text().Text().find("Hi: "), std::string::npos);
    Shot(window, "info_label");

    // A border drag: the line shows while dragging, the panes follow.
    const int border = view.Resizer().m_pixelTops[1];
    const int studyHeight = form->PaneRect(1).height;
    Mouse(pricePane, QEvent::MouseMove, Qt::NoButton, QPoint(400, border - 2));
    Mouse(pricePane, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(400, border - 2));
    Mouse(pricePane, QEvent::MouseMove, Qt::LeftButton, QPoint(400, border - 80));
    EXPECT_TRUE(form->TrackingLine()->isVisible());
    Shot(window, "border_drag");
    Mouse(pricePane, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(400, border - 80));
    EXPECT_FALSE(form->TrackingLine()->isVisible());
    EXPECT_EQ(form->PaneRect(1).height, studyHeight + 80);

    // Right click on a bar deletes it; the menu's "Restore Bars" asks for
    // the data again.
    const int count = store.GetRecordCount();
    const int deleted = view.Viewport().FirstShownRecord() + point - 1;
    std::string date;
    view.DrawManager().FormatRecordDate(deleted, date);
    Click(pricePane, barAt(), Qt::RightButton);
    auto recorded = ReadMessageBoxRecord(boxes);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back().first, "Interval deletion");
    EXPECT_EQ(recorded.back().second.rfind("Do you really want to delete this interval?\n\nTime: ", 0), 0u);
    EXPECT_NE(recorded.back().second.find(" on " + date + "\n"), std::string::npos);
    EXPECT_EQ(store.GetRecordCount(), count - 1);
    AnswerNextMenu(window, "", "Restore Bars");
    Click(pricePane, QPoint(at(0.5, 0).x(), 4), Qt::RightButton);
    EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), "+Restore Bars"), menuTexts.end());
    recorded = ReadMessageBoxRecord(boxes);
    EXPECT_EQ(recorded.back(), (std::pair<std::string, std::string>{"Restoring intervals", "Restore deleted intervals?"}));
    ASSERT_TRUE(PumpUntil([&] { return store.ReplyComplete && !view.IsLoading() && store.GetRecordCount() >= count; }));
    EXPECT_FALSE(view.DrawManager().m_bEdited);
    EXPECT_EQ(view.TrendLists().TotalCount(), 0);
    Shot(window, "restored_bars");
}

} // namespace
