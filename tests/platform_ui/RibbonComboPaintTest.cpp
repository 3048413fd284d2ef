// A ribbon's editable combo draws its edit field opaque: it looks as the
// combo drew it with a see-through edit, pixel for pixel, and the caret's
// blinking repaints the edit alone, never the combo, panel or row beneath.
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"

#include "tests/support/PaintCount.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tw;

constexpr uint32_t kSymbolBoxId = 100;

class RibbonComboPaint : public ::testing::Test {
protected:
    RibbonComboPaint() : m_flashTime(QApplication::cursorFlashTime()) {}
    ~RibbonComboPaint() override { QApplication::setCursorFlashTime(m_flashTime); }

    CUiApplication ui{CUiApplication::Mode::Offscreen};

private:
    int m_flashTime;
};

// A bar with a panel that holds the symbol box (an editable combo), a
// drop-down list and a button, shown, active and laid out.
struct sShownBar {
    CRibbonBar bar;
    CRibbonElement* symbol = nullptr;

    sShownBar()
    {
        CRibbonPanel* panel = bar.AddCategory("Home")->AddPanel("Symbol");
        symbol = panel->AddCombo(kSymbolBoxId, "Symbol:", true);
        symbol->AddItem("MSFT");
        symbol->AddItem("AAPL");
        symbol->SetText("IBM");
        panel->AddCombo(101, "Kind:", false)->AddItem("Stock");
        panel->AddButton(102, "Go");
        bar.AddCategory("View");
        bar.resize(640, 150);
        bar.show();
        bar.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&bar));
        QTest::qWait(50);
    }
    QComboBox* Combo() const { return static_cast<QComboBox*>(symbol->Widget()); }
    QLineEdit* Edit() const { return Combo()->lineEdit(); }
    QGroupBox* Panel() const { return qobject_cast<QGroupBox*>(Combo()->parentWidget()->parentWidget()); }
};

enum class BoxState { Focused, Unfocused, Disabled };

struct sPictures {
    QImage combo;
    QImage panel;
    QImage window; // what the window's backing store holds
};

// The bar's pictures in a state; see-through draws the edit field as a
// plain line edit in a combo is drawn, with no background of its own.
sPictures BarPictures(BoxState state, bool seeThrough)
{
    sShownBar shown;
    if (seeThrough) {
        shown.Edit()->setAutoFillBackground(false);
        shown.Edit()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    switch (state) {
    case BoxState::Focused:
        shown.symbol->SetFocus();
        break;
    case BoxState::Unfocused:
        shown.bar.setFocus();
        break;
    case BoxState::Disabled:
        shown.symbol->SetEnabled(false);
        break;
    }
    QTest::qWait(50);
    EXPECT_EQ(shown.Edit()->hasFocus(), state == BoxState::Focused);
    // The edit is painted once more on its own, as a blink paints it: the
    // window then holds what such a paint leaves on screen.
    shown.Edit()->repaint();
    sPictures pictures;
    pictures.combo = shown.Combo()->grab().toImage();
    pictures.panel = shown.Panel()->grab().toImage();
    pictures.window = shown.bar.screen()->grabWindow(shown.bar.winId()).toImage();
    return pictures;
}

TEST_F(RibbonComboPaint, TheSymbolBoxLooksAsItDidWithASeeThroughEdit)
{
    // Steady caret: shown whenever the edit has the focus, so that both
    // pictures catch it in the same phase.
    QApplication::setCursorFlashTime(0);
    const struct {
        BoxState state;
        const char* name;
    } cases[] = {
        {BoxState::Focused, "focused"}, {BoxState::Unfocused, "unfocused"}, {BoxState::Disabled, "disabled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sPictures opaque = BarPictures(c.state, false);
        const sPictures seeThrough = BarPictures(c.state, true);
        ASSERT_FALSE(opaque.window.isNull());
        ASSERT_EQ(opaque.window.size(), seeThrough.window.size());
        EXPECT_TRUE(opaque.combo == seeThrough.combo);
        EXPECT_TRUE(opaque.panel == seeThrough.panel);
        EXPECT_TRUE(opaque.window == seeThrough.window);
        if (opaque.window != seeThrough.window) {
            const std::string name = std::string("ribbon-combo-") + c.name;
            opaque.window.save(QString::fromStdString(twtest::ScreenshotPath(name + "-opaque.png")));
            seeThrough.window.save(QString::fromStdString(twtest::ScreenshotPath(name + "-see-through.png")));
        }
    }
}

TEST_F(RibbonComboPaint, TheCaretBlinkingPaintsNothingBeneathTheEdit)
{
    QApplication::setCursorFlashTime(100); // a blink every 50 ms
    sShownBar shown;
    shown.symbol->SetFocus();
    QTest::qWait(50);
    ASSERT_TRUE(shown.Edit()->hasFocus());
    twtest::PaintCount edit(*shown.Edit());
    std::vector<std::unique_ptr<twtest::PaintCount>> beneath;
    std::vector<QWidget*> under;
    for (QWidget* w = shown.Combo(); w != nullptr; w = w->parentWidget()) {
        under.push_back(w);
        beneath.push_back(std::make_unique<twtest::PaintCount>(*w));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.count >= 6; }, 5000));
    for (size_t i = 0; i < under.size(); ++i) {
        EXPECT_EQ(beneath[i]->count, 0) << under[i]->metaObject()->className() << " "
                                        << under[i]->objectName().toStdString();
    }
}

} // namespace
