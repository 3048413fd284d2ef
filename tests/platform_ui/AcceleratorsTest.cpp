// Keyboard shortcuts of a frame window, pressed as a user presses them:
// a key sends its command only while the command is enabled, a focused edit
// keeps the keys it takes itself, the window's dialogs do not see them, a
// key bound again does the new thing, and a ribbon button names its key.
#include "platform/EventLoop.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/KeyEffects.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tw;
using namespace std::chrono_literals;

constexpr uint32_t kSave = 57603;
constexpr uint32_t kPrint = 57607;
constexpr uint32_t kHelp = 57670;
constexpr uint32_t kDelete = 32881;

// Each command's handler appends its id to sent, so a test reads there which commands a key led
// to, in order.
class AcceleratorsTest : public ::testing::Test {
protected:
    AcceleratorsTest() : ui(CUiApplication::Mode::Offscreen)
    {
        CRibbonPanel* file = frame.Ribbon().AddCategory("Home")->AddPanel("File");
        file->AddButton(kSave, "Save");
        file->AddButton(kPrint, "Print");
        edit = new QLineEdit(&frame);
        frame.setCentralWidget(edit);
        for (uint32_t id : {kSave, kPrint, kHelp, kDelete}) {
            frame.AddCommand(id, [this](uint32_t command) { sent.push_back(command); });
        }
        // printable is read when the command's state is asked for, so a test greys Print by
        // changing the flag alone. The other commands have no such handler here and count as
        // enabled.
        frame.AddUpdateHandler(kPrint, [this](CCmdUI& cmd) { cmd.Enable(printable); });
        frame.resize(500, 300);
        frame.show();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    // Declared first, so that the application exists before the frame is built and outlives it:
    // members are destroyed in reverse order, and Qt widgets need an application object.
    CUiApplication ui;
    CEventLoop loop;
    CFrameWndEx frame;
    QLineEdit* edit = nullptr;
    std::vector<uint32_t> sent;
    bool printable = true;
};

TEST_F(AcceleratorsTest, KeysSendTheirCommandsWhileEnabled)
{
    CMenu menu;
    // The key is the part after the tab. Save As has none and so binds nothing, while the entries
    // of the More popup count too: the cases below expect Ctrl+P and F1 to work.
    menu.AppendItem("&Save\tCtrl+S", kSave);
    menu.AppendItem("Save &As...", 57604);
    CMenu more;
    more.AppendItem("&Print...\tCtrl+P", kPrint);
    more.AppendItem("&Help...\tF1", kHelp);
    menu.AppendPopup("More", more);
    AddMenuAccelerators(frame, menu);
    ASSERT_TRUE(AddAccelerator(frame, "Delete", kDelete));
    // A key name that cannot be read is refused, and Delete keeps the binding made just before.
    EXPECT_FALSE(AddAccelerator(frame, "Ctrl+Nothing", kDelete));

    const struct {
        const char* keys;
        bool printable;
        bool inEdit;
        std::vector<uint32_t> sent;
    } cases[] = {
        {"Ctrl+S", true, false, {kSave}},
        {"Ctrl+S", true, true, {kSave}}, // an edit takes no Ctrl+S
        {"Ctrl+P", true, false, {kPrint}},
        {"Ctrl+P", false, false, {}}, // greyed: nothing
        {"F1", true, false, {kHelp}},
        {"Delete", true, false, {kDelete}},
        {"Delete", true, true, {}}, // the edit deletes its character
        {"Ctrl+A", true, false, {}}, // shown nowhere, bound to nothing
    };
    for (const auto& c : cases) {
        sent.clear();
        printable = c.printable;
        edit->setText("abc");
        // At position 0 a Delete taken by the edit turns abc into bc. With the cursor at the end
        // it would remove nothing, and the text could not show who took the key.
        edit->setCursorPosition(0);
        if (c.inEdit) {
            edit->setFocus();
        } else {
            frame.setFocus();
        }
        QApplication::processEvents();
        twtest::PressKeys(frame, c.keys);
        EXPECT_EQ(sent, c.sent) << c.keys << (c.inEdit ? " in the edit" : "");
        EXPECT_EQ(edit->text().toStdString(), c.inEdit && std::string(c.keys) == "Delete" ? "bc" : "abc") << c.keys;
    }
    EXPECT_EQ(FindAccelerator(frame, "Ctrl+S"), kSave);
    EXPECT_EQ(FindAccelerator(frame, "F1"), kHelp);
    EXPECT_EQ(FindAccelerator(frame, "Ctrl+Q"), 0u);

    // Bound again, the key does the new thing only.
    ASSERT_TRUE(AddAccelerator(frame, "Ctrl+S", kPrint));
    // printable is still true from the last case; were it false, Ctrl+S, now bound to kPrint,
    // would send nothing.
    sent.clear();
    twtest::PressKeys(frame, "Ctrl+S");
    EXPECT_EQ(sent, std::vector<uint32_t>{kPrint});
}

TEST_F(AcceleratorsTest, TheWindowsDialogsDoNotSeeItsKeys)
{
    ASSERT_TRUE(AddAccelerator(frame, "Ctrl+S", kSave));
    bool closed = false;
    ASSERT_TRUE(AddWindowShortcut(frame, "Ctrl+Q", [&] { closed = true; }));
    QDialog dialog(&frame);
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    // exec() blocks in its own event loop, so the keys are sent from a timer that fires once that
    // loop runs; accept() then ends it, or exec() would not return.
    QTimer::singleShot(0, &dialog, [&] {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(closed);
    // The same key pressed in the frame works, so closed stayed false above because of the dialog
    // and not for want of a binding.
    twtest::PressKeys(frame, "Ctrl+Q");
    EXPECT_TRUE(closed);
}

TEST_F(AcceleratorsTest, RibbonButtonsSayTheirWholeTextAndKey)
{
    // Set before the key is bound: a tooltip given by hand stays as it is, with no key added,
    // unlike Save's.
    frame.Ribbon().FindByID(kPrint)->Widget()->setToolTip("Prints the grid");
    ASSERT_TRUE(AddAccelerator(frame, "Ctrl+S", kSave));
    ASSERT_TRUE(AddAccelerator(frame, "Ctrl+P", kPrint));
    CRibbonPanel* view = frame.Ribbon().GetCategory(0)->AddPanel("View of the Whole Grid");
    CRibbonElement* autosize = view->AddButton(1, "Autosize");
    EXPECT_EQ(frame.Ribbon().FindByID(kSave)->Widget()->toolTip().toStdString(), "Save (Ctrl+S)");
    EXPECT_EQ(frame.Ribbon().FindByID(kPrint)->Widget()->toolTip().toStdString(), "Prints the grid"); // its own
    EXPECT_EQ(autosize->Widget()->toolTip().toStdString(), "Autosize");
    autosize->SetText("Autosize Columns");
    EXPECT_EQ(autosize->Widget()->toolTip().toStdString(), "Autosize Columns");
    // Collapsed, a panel's button may break its name; the tooltip has it whole.
    frame.resize(120, 300);
    frame.Ribbon().RecalcLayout();
    QApplication::processEvents();
    // Must hold before the next check, which uses the button a collapsed panel shows.
    ASSERT_TRUE(view->IsCollapsed());
    EXPECT_EQ(view->CollapsedButton()->toolTip().toStdString(), "View of the Whole Grid");
    EXPECT_TRUE(frame.SaveImage(twtest::ScreenshotPath("accelerators_ribbon.png")));
}

} // namespace
