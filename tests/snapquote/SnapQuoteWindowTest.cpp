// The snapshot quote window against the real programs: twvendorsim behind
// the real twconnect on free loopback ports, the program's frame and window
// in this process on the offscreen platform, its Admin and Level1
// connections through relays that keep what it sent. Symbols are typed
// into the symbol box; the colours dialog is opened from the view's context
// menu and its swatch double-clicked as a user does; the grid and the
// dialog are photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/DisplayProgram.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexGridCtrl.h"
#include "client_framework/ui/RibbonAdders.h"
#include "platform/EventLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "snapquote/ui/SnapQuoteUi.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/DisplayWindowHarness.h"
#include "tests/support/KeyEffects.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PrintedCells.h"
#include "tests/support/Pump.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StrayTwconnects.h"
#include "tests/support/SymbolBoxKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tw::snapquote;
using twtest::Count;
using twtest::RecordingRelay;

class SnapQuoteWindow : public twtest::DisplayWindowHarness<CSnapQuoteMainFrame> {
protected:
    SnapQuoteWindow() : DisplayWindowHarness("TWSnapQuote.exe") {}

    void Type(const std::string& symbol)
    {
        auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(tw::ID_SYMBOL_BOX)->Widget());
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*window, *box, symbol, Qt::Key_Return));
    }
    std::string Text(int row, int column) const { return frame->View()->Grid()->GetItemText(row, column); }
    std::string ExchangeLabel() const
    {
        for (tw::CRibbonElement* label : window->Ribbon().FindAllByID(32790)) {
            return label->GetText();
        }
        return {};
    }
    // The whole grid, "Name:" to "Options:", in the picture.
    void Shoot(const std::string& name)
    {
        window->resize(456, 1040);
        ui.PumpFor(loop, 200ms);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name))));
    }
};

TEST_F(SnapQuoteWindow, SymbolFromTheCommandLineFillsTheGridLive)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    EXPECT_EQ(window->GetTitle(), "Tidewell SnapQuote"); // before the symbol loads
    EXPECT_TRUE(PumpUntil([&] {
        return Log().find("Received product ID from 3rd party application: (18 characters)") != std::string::npos;
    })) << Log();
    ASSERT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "wKRNX\n") == 1; })) << level1->Sent();
    EXPECT_TRUE(level1->Sent().starts_with("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWSnapQuote\nS,SELECT UPDATE FIELDS," +
                                           UpdateFieldList() + "\n"))
        << level1->Sent();
    // The twconnect the program starts hands its product over on its own
    // Admin connection, which may reach the port before the program's.
    std::string adminSent = admin->Sent();
    if (adminSent.starts_with("S,REGISTER CLIENT APP,TIDEWELL_SNAPQUOTE,")) {
        adminSent.erase(0, adminSent.find('\n') + 1);
    }
    EXPECT_TRUE(adminSent.starts_with("S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWSnapQuote\n")) << admin->Sent();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tidewell SnapQuote - KRNX");

    // The summary, the fundamentals and live updates fill the grid.
    ASSERT_TRUE(PumpUntil([&] {
        return !Text(0, 1).empty() && !Text(4, 1).empty() && !Text(5, 1).empty() && !Text(3, 3).empty() &&
               ExchangeLabel().size() > std::string("Exchange : ").size();
    })) << Text(0, 1) << "|" << Text(4, 1) << "|" << ExchangeLabel();
    EXPECT_TRUE(frame->FieldListConfirmed());
    EXPECT_TRUE(ExchangeLabel().starts_with("Exchange : ")) << ExchangeLabel();
    EXPECT_EQ(Boxes().find("configuring the connection"), std::string::npos) << Boxes();
    const std::string bid = Text(4, 1);
    ASSERT_TRUE(PumpUntil([&] { return Text(4, 1) != bid; })) << bid; // live
    EXPECT_EQ(Text(0, 0), "Name:");
    EXPECT_EQ(Text(40, 0), "Options:");
    EXPECT_EQ(Text(4, 0), "Bid:");
    ASSERT_NO_FATAL_FAILURE(Shoot("snapquote_krnx.png"));

    // Another symbol typed (the window wide enough for the ribbon's symbol
    // panel to show open): the old one unwatched, the new one watched.
    window->resize(1000, 700);
    ui.PumpFor(loop, 100ms);
    Type("hbrl");
    EXPECT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "rKRNX\n") == 1 && Count(level1->Sent(), "wHBRL\n") == 1; }))
        << level1->Sent();
    EXPECT_EQ(frame->CurrentSymbol(), "HBRL");
    // A symbol the feed does not know.
    Type("NOSUCHSYM");
    EXPECT_TRUE(PumpUntil([&] { return Text(0, 1) == "Invalid Symbol"; })) << Text(0, 1);
    EXPECT_EQ(Text(4, 1), "");
}

TEST_F(SnapQuoteWindow, NoFundGivesTheSmallWindowOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-type", "NoFund"}));
    ASSERT_TRUE(PumpUntil([&] { return window->size() == QSize(475, 480); })) << window->width() << "x" << window->height();
    window->resize(600, 700);
    ui.PumpFor(loop, 50ms);
    frame->OnSystemMessage("S,IP,127.0.0.1,5009,");
    EXPECT_EQ(window->size(), QSize(600, 700));
}

TEST_F(SnapQuoteWindow, ColoursFromTheContextMenu)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    ASSERT_TRUE(PumpUntil([&] { return !Text(4, 1).empty(); }));
    CSnapQuoteFormView* view = frame->View();
    // Right click on the view: the operations menu; "Colors..." clicked.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(40, 40), view->mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(view, &press);
    auto* menu = view->findChild<QMenu*>("operationsMenu");
    ASSERT_NE(menu, nullptr);
    QAction* colors = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "&Colors...") {
            colors = action;
        }
    }
    ASSERT_NE(colors, nullptr);
    // In the dialog: the background swatch double-clicked, the chooser
    // answered with a pale yellow, the picture taken, OK pressed.
    tw::sCommonDialogAnswer pale;
    pale.colour = tw::RGB(255, 255, 200);
    tw::QueueCommonDialogAnswer(pale);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CSnapQuoteColorsDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        seen = true;
        QWidget* swatch = dialog->Control(CSnapQuoteColorsDlg::kBackSwatch);
        QTest::mouseDClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
        dialog->SaveImage(twtest::ScreenshotPath("snapquote_colors.png"));
        QTest::mouseClick(dialog->Control(CSnapQuoteColorsDlg::kOk), Qt::LeftButton);
    });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(colors).center());
    EXPECT_TRUE(seen);
    EXPECT_EQ(tw::SettingsStore::Instance().GetColor("BackColor"), tw::RGB(255, 255, 200));
    EXPECT_EQ(frame->View()->Grid()->GetItemBkColour(4, 1), tw::RGB(255, 255, 200));
    EXPECT_EQ(frame->View()->Grid()->GetItemBkColour(0, 0), tw::RGB(255, 255, 200));
}

// The quote printed from the context menu: every label and value of the
// grid shows whole inside its cell on the page.
TEST_F(SnapQuoteWindow, PrintFromTheContextMenuShowsEveryCellWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    ASSERT_TRUE(PumpUntil([&] { return !Text(0, 1).empty() && !Text(4, 1).empty() && !Text(3, 3).empty(); }));
    window->resize(456, 1040);
    ui.PumpFor(loop, 100ms);
    tw::sCommonDialogAnswer printer;
    printer.print.pdfPath = twtest::Home() + "/snapquote.pdf";
    tw::QueueCommonDialogAnswer(printer);
    ASSERT_NO_FATAL_FAILURE(twtest::ClickContextMenuCommand(*frame->View(), QPoint(40, 40), "&Print..."));
    ASSERT_TRUE(std::filesystem::exists(printer.print.pdfPath));
    // The texts as they were printed, before a quote changes one.
    const auto texts = twtest::PrintedGridTexts(*frame->View()->Grid());
    twtest::RenderPdfPage(printer.print.pdfPath, 1, twtest::ScreenshotPath("snapquote_printed_page1"));
    EXPECT_TRUE(twtest::PrintedCellsWhole(printer.print.pdfPath, 1, texts));
}

// The keys of the window do what the items they stand for do: F1 (shown
// beside the context menu's "Help...") and Ctrl+P (the menu's "Print...")
// open what choosing the item opens; Ctrl+Q closes the window as its close
// box does.
TEST_F(SnapQuoteWindow, KeysDoWhatTheirMenuItemsDo)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    ASSERT_TRUE(PumpUntil([&] { return !Text(4, 1).empty(); }));
    app.SetAboutPresenter([&] { tw::ShowAboutBox(app, *frame, window.get()); });
    window->activateWindow();
    frame->View()->setFocus();
    const struct {
        const char* keys;
        const char* item;
    } shortcuts[] = {{"F1", "&Help..."}, {"Ctrl+P", "&Print..."}};
    for (const auto& s : shortcuts) {
        const twtest::sKeyEffect pressed = twtest::ObserveEffect([&] { twtest::PressKeys(*window, s.keys); }, records);
        const twtest::sKeyEffect chosen = twtest::ObserveEffect(
            [&] { twtest::ClickContextMenuCommand(*frame->View(), QPoint(40, 40), QString::fromUtf8(s.item)); },
            records);
        EXPECT_EQ(pressed, chosen) << s.keys;
        EXPECT_FALSE(pressed.Empty()) << s.keys << " does nothing";
    }
    app.SetAboutPresenter({});
    ASSERT_TRUE(window->isVisible());
    twtest::PressKeys(*window, "Ctrl+Q");
    EXPECT_FALSE(window->isVisible());
}

} // namespace

// In a window too narrow for the ribbon the symbol panel folds to its button;
// a symbol typed into its pop-up and ended with Return or keypad Enter loads
// the symbol and closes the pop-up, which would otherwise stay over the rows.
TEST_F(SnapQuoteWindow, ReturnInTheFoldedSymbolPanelClosesItsPopup)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    ASSERT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "wKRNX\n") == 1; })) << level1->Sent();
    window->resize(456, 700);
    ui.PumpFor(loop, 100ms);
    tw::CRibbonPanel* panel =
        window->Ribbon().FindCategory(tw::CKorvexMainFrame::kHomeCategory)->FindPanel(tw::kSymbolPanelName);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->IsCollapsed(); }));
    auto* box = static_cast<QComboBox*>(window->Ribbon().FindByID(tw::ID_SYMBOL_BOX)->Widget());
    for (const auto& entry : twtest::SymbolBoxEntries()) {
        const std::string symbol = entry.first;
        SCOPED_TRACE(symbol);
        QTest::mouseClick(panel->CollapsedButton(), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return panel->Popup()->isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(twtest::EnterInSymbolBox(*panel->Popup(), *box, symbol, entry.second));
        EXPECT_TRUE(PumpUntil([&] { return Count(level1->Sent(), "w" + symbol + "\n") == 1; }))
            << level1->Sent();
        EXPECT_TRUE(PumpUntil([&] { return !panel->Popup()->isVisible(); }, 5s));
    }
    ui.PumpFor(loop, 100ms);
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("snapquote_folded_ribbon.png"))));
}


// The ribbon's row fits the window at the program's default size and at
// every width down to that of the row with every panel folded: no panel
// reaches past the right edge, no folded button is narrower than its text,
// and the ribbon keeps its height. Only narrower than that does the row
// scroll.
TEST_F(SnapQuoteWindow, TheRibbonFitsFromTheDefaultSizeDownToTheFoldedRow)
{
    ASSERT_NO_FATAL_FAILURE(Open({"-symbol", "KRNX"}));
    ASSERT_TRUE(PumpUntil([&] { return !Text(4, 1).empty(); }));
    tw::CRibbonCategory* home = window->Ribbon().FindCategory(tw::CKorvexMainFrame::kHomeCategory);
    auto* page = static_cast<QScrollArea*>(home->Page());
    const auto fits = [&] {
        const int room = page->viewport()->width();
        for (size_t i = 0; i < home->GetPanelCount(); ++i) {
            tw::CRibbonPanel* panel = home->GetPanel(i);
            QWidget* place = panel->Popup()->parentWidget();
            if (place->mapTo(page->viewport(), QPoint(place->width(), 0)).x() > room) {
                return false;
            }
            QToolButton* button = panel->CollapsedButton();
            if (panel->IsCollapsed() && button->width() < button->sizeHint().width()) {
                return false;
            }
        }
        return !page->horizontalScrollBar()->isVisible();
    };
    const auto allFolded = [&] {
        for (size_t i = 0; i < home->GetPanelCount(); ++i) {
            if (!home->GetPanel(i)->IsCollapsed()) {
                return false;
            }
        }
        return true;
    };
    // Resizes reach the ribbon through queued geometry and layout events;
    // the row has settled once the window's width and what the ribbon shows
    // stay the same over two steps.
    const auto shape = [&] {
        std::vector<int> now{window->width(), page->viewport()->width(), page->widget()->width(),
                             page->horizontalScrollBar()->isVisible() ? 1 : 0};
        for (size_t i = 0; i < home->GetPanelCount(); ++i) {
            now.push_back(home->GetPanel(i)->IsCollapsed() ? 1 : 0);
            now.push_back(home->GetPanel(i)->CollapsedButton()->width());
        }
        return now;
    };
    const auto settle = [&] {
        std::vector<int> before;
        ASSERT_TRUE(PumpUntil([&] {
            ui.PumpFor(loop, 30ms);
            std::vector<int> now = shape();
            const bool same = now == before;
            before = std::move(now);
            return same;
        }));
    };

    // The default size.
    settle();
    EXPECT_EQ(window->width(), 456);
    EXPECT_TRUE(fits()) << page->widget()->width() << " in " << page->viewport()->width();
    EXPECT_TRUE(allFolded());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("snapquote_ribbon_default.png"))));

    // From wide to narrow: the row fits until every panel is folded, and
    // the first width it does not fit is below the folded row's own width.
    window->resize(1400, 600);
    settle();
    const int height = window->Ribbon().height();
    int narrowest = 0;
    for (int width = 1400; width >= 200; width -= 8) {
        window->resize(width, 600);
        settle();
        SCOPED_TRACE(width);
        if (!fits()) {
            EXPECT_TRUE(allFolded());
            EXPECT_LT(width, page->widget()->sizeHint().width());
            break;
        }
        EXPECT_EQ(window->Ribbon().height(), height);
        narrowest = width;
    }
    EXPECT_LT(narrowest, 456);
    // And back: the panels open again.
    window->resize(1400, 600);
    settle();
    EXPECT_TRUE(fits());
    EXPECT_FALSE(home->GetPanel(0)->IsCollapsed());

    window->resize(900, 600);
    settle();
    EXPECT_TRUE(fits());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("snapquote_ribbon_900.png"))));
    window->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return window->isMaximized(); }));
    settle();
    EXPECT_TRUE(fits());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(twtest::ScreenshotPath("snapquote_ribbon_maximised.png"))));
}
