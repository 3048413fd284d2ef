// The window a firing filter opens: OK, Return and Escape dismiss it, as a
// person at the desk would, and it is gone afterwards (not merely hidden).
#include "tests/zuvu/ZuvuWindowFixture.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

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
