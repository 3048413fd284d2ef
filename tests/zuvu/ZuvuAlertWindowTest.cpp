// The window a firing filter opens: OK, Return and Escape dismiss it, as a
// person at the desk would, and it is gone afterwards (not merely hidden).
#include "tests/zuvu/ZuvuWindowFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class ZuvuAlertWindow : public ::testing::Test, public twtest::ZuvuWindowFixture {};

// The alert window with that caption, or nullptr.
QWidget* FindAlert(const QString& caption)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == caption) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ZuvuAlertWindow, OkReturnAndEscapeDismissIt)
{
    Open();
    struct sCase {
        const char* name;
        std::function<void(QWidget&)> dismiss;
    };
    const sCase cases[] = {
        {"ok", [](QWidget& w) {
             auto* ok = w.findChild<QPushButton*>();
             ASSERT_NE(ok, nullptr);
             QTest::mouseClick(ok, Qt::LeftButton);
         }},
        {"return", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); }},
        {"escape", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString caption = QString("Filter fired: ") + c.name;
        Ui().ShowAlertWindow(caption.toStdString(), "KRNX: Kernex Systems Inc announces new product line");
        QWidget* found = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (found = FindAlert(caption)) != nullptr; }));
        EXPECT_TRUE(found->windowFlags() & Qt::WindowStaysOnTopHint);
        if (std::string(c.name) == "ok") {
            found->grab().save(QString::fromStdString(twtest::ScreenshotPath("zuvu-alert-window.png")));
        }
        QPointer<QWidget> alert(found);
        found->activateWindow();
        c.dismiss(*found);
        EXPECT_TRUE(PumpUntil([&] { return alert.isNull(); }, std::chrono::seconds(5))) << "still shown: " << (alert && alert->isVisible());
    }
}

// Three alerts of one filter, one per headline: three windows, none exactly
// on another, each wholly on the screen; a window closed frees its place
// for the next alert.
TEST_F(ZuvuAlertWindow, AlertsCascadeOnTheScreen)
{
    Open();
    const auto alerts = [] {
        std::vector<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle().startsWith("KRNX alert")) {
                shown.push_back(w);
            }
        }
        return shown;
    };
    for (int i = 1; i <= 3; ++i) {
        frame->ShowAlertWindow("KRNX alert - 2024-04-15 10:0" + std::to_string(i) + ":00",
                               "KRNX: headline " + std::to_string(i));
    }
    ASSERT_TRUE(PumpUntil([&] { return alerts().size() == 3; }));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<QWidget*> shown = alerts();
    for (size_t a = 0; a < shown.size(); ++a) {
        EXPECT_TRUE(screen.contains(shown[a]->frameGeometry())) << a;
        for (size_t b = a + 1; b < shown.size(); ++b) {
            EXPECT_NE(shown[a]->pos(), shown[b]->pos()) << a << " and " << b;
            // Each caption stays in sight: the windows are apart by a step.
            EXPECT_GE((shown[a]->pos() - shown[b]->pos()).manhattanLength(), 20) << a << " and " << b;
        }
    }
    {
        QPixmap desk(screen.size());
        desk.fill(Qt::darkCyan);
        QPainter painter(&desk);
        for (QWidget* w : shown) {
            painter.drawPixmap(w->pos() - screen.topLeft(), w->grab());
        }
        painter.end();
        desk.save(QString::fromStdString(twtest::ScreenshotPath("zuvu-alerts-cascaded.png")));
    }
    // The second goes; the next alert takes its place, not the first's.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    const QPoint freed = shown[1]->pos();
    QPointer<QWidget> second(shown[1]);
    QTest::keyClick(shown[1], Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return second.isNull(); }));
    frame->ShowAlertWindow("KRNX alert - 2024-04-15 10:04:00", "KRNX: headline 4");
    ASSERT_TRUE(PumpUntil([&] { return alerts().size() == 3; }));
    QWidget* fourth = nullptr;
    for (QWidget* w : alerts()) {
        if (w->windowTitle().endsWith("10:04:00")) {
            fourth = w;
        }
    }
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->pos(), freed);
    for (QWidget* w : alerts()) {
        QTest::keyClick(w, Qt::Key_Escape);
    }
    EXPECT_TRUE(PumpUntil([&] { return alerts().empty(); }));
}
