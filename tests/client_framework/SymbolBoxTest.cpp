// The symbol box, the "Symbol Search" panel and the look on a real frame
// window (offscreen), and the symbol search dialog against the real
// twconnect and twvendorsim.
#include "client_framework/KorvexMainFrame.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexDefaultVisualManager.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "client_framework/ui/KorvexMFCRibbonComboBox.h"
#include "client_framework/ui/SymbolSearchDlg.h"
#include "platform/EventLoop.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include "tests/support/ProgramHarness.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// Stands in for the program's frame: it registers just the settings these tests read and notes
// each symbol load and box pick in a vector, so a test can compare both the number of calls and
// their values.
class SymbolFrame : public CKorvexMainFrame {
public:
    SymbolFrame() : CKorvexMainFrame(nullptr) {}
    std::vector<std::string> loaded;
    std::vector<std::pair<uint32_t, int>> picks;

    void RegisterSettings() override
    {
        SettingsStore& settings = SettingsStore::Instance();
        settings.RegisterString("CurrentSymbol", "");
        settings.RegisterInt("Search Type", 1);
        // The text has an empty piece in the middle and ends in a comma. It loads as MSFT, an
        // empty text and IBM: the last comma closes a piece and opens no fourth one.
        settings.RegisterString("Symbols", "MSFT,,IBM,");
    }
    // The symbol comes from the setting and not as an argument, so CurrentSymbol must be written
    // before this is called. Adding it to the history is what brings an entered symbol to the
    // front of the box.
    void LoadCurrentSymbol() override
    {
        loaded.push_back(SettingsStore::Instance().GetString("CurrentSymbol"));
        AddSymbolToHistory("Symbols", loaded.back());
    }
    void OnRibbonComboSelection(uint32_t comboId, int index) override { picks.emplace_back(comboId, index); }
    void OnLookupMessage(std::string_view line) override
    {
        // Only lines of a search reply, which start with LSearch, become result rows; other lookup
        // lines are ignored.
        if (line.starts_with("LSe")) {
            AddSymbolSearchResult(line);
        }
    }
};

class SymbolBox : public ::testing::Test {
protected:
    // Declared first, so the application exists before the other members and any widget a test
    // body makes, and is destroyed after them; Qt widgets need a living application.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/boxes.txt";

    void SetUp() override
    {
        // The settings store is one instance for the whole process, so values set by an earlier
        // test would otherwise still be there.
        SettingsStore::Instance().Reset();
        SetMessageBoxRecordFile(record);
    }
    void TearDown() override { SetMessageBoxRecordFile(""); }
};

TEST_F(SymbolBox, HistoryEnterPicksAndTheSymbolSearchPanelInTheLook)
{
    SymbolFrame frame;
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    CRibbonCategory* home = window.Ribbon().FindCategory("Home");
    ASSERT_NE(home, nullptr);
    CRibbonPanel* symbolPanel = home->AddPanel("Symbol");
    CKorvexMFCRibbonComboBox* box = CKorvexMFCRibbonComboBox::Create(*symbolPanel, ID_SYMBOL_BOX, true, 108);
    // The box reports a pick to its owner, so this must be set before the selections further down
    // can reach the frame.
    box->Owner = &frame;
    ASSERT_TRUE(frame.AddSymbolSearchPanel());
    CRibbonPanel* search = home->FindPanel("Symbol Search");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->GetCount(), 4u);
    EXPECT_EQ(search->GetElement(0)->GetID(), ID_SEARCH_EDIT);
    EXPECT_EQ(search->GetElement(3)->GetID(), ID_SYMBOL_SEARCH);
    window.UpdateCommandUI();
    EXPECT_FALSE(window.Ribbon().FindByID(ID_SEARCH_BY_SYMBOL)->IsChecked());
    EXPECT_TRUE(window.Ribbon().FindByID(ID_SEARCH_BY_DESCRIPTION)->IsChecked());
    // The saved search type 1 stands for the description search. The command changes the type to
    // 0, and the check marks are compared after another update pass.
    window.OnCommand(ID_SEARCH_BY_SYMBOL);
    window.UpdateCommandUI();
    EXPECT_EQ(frame.SearchType(), 0);
    EXPECT_TRUE(window.Ribbon().FindByID(ID_SEARCH_BY_SYMBOL)->IsChecked());

    // The saved list: every piece, the empty one too, not the last empty.
    frame.LoadSymbolCombo("Symbols");
    EXPECT_EQ(window.SymbolBoxItems(), (std::vector<std::string>{"MSFT", "", "IBM"}));

    // A twenty-first symbol pushes the oldest out of the box and the setting.
    for (int i = 1; i <= 21; ++i) {
        // The box starts with the three loaded entries. After 21 additions S21 down to S2 fill the
        // twenty places, so S1 has gone as well as MSFT, the empty entry and IBM.
        frame.AddSymbolToHistory("Symbols", "S" + std::to_string(i));
    }
    std::vector<std::string> items = window.SymbolBoxItems();
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items.front(), "S21");
    EXPECT_EQ(std::count(items.begin(), items.end(), "MSFT"), 0);
    // A search with rfind from position 0 that returns 0 means "starts with". It shows that the
    // setting was rewritten too, newest first, and not just the list on screen.
    EXPECT_EQ(SettingsStore::Instance().GetString("Symbols").rfind("S21,S20,", 0), 0u);

    // Enter: blanks load nothing; a symbol is trimmed, upper-cased, loaded.
    window.show();
    QLineEdit* edit = box->Combo()->lineEdit();
    edit->setText("   ");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(frame.loaded.empty());
    // S5 is still among the twenty entries, so entering it also covers a known symbol moving to
    // the front.
    edit->setText(" s5 ");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(frame.loaded, (std::vector<std::string>{"S5"}));
    EXPECT_EQ(window.SymbolBoxItems().front(), "S5");
    EXPECT_TRUE(frame.picks.empty()); // Enter is no pick

    // A pick reaches the frame with the box's id; without an owner nothing.
    box->OnSelectItem(3);
    box->Owner = nullptr;
    box->OnSelectItem(4);
    EXPECT_EQ(frame.picks, (std::vector<std::pair<uint32_t, int>>{{ID_SYMBOL_BOX, 3}}));

    // An unregistered history setting cannot be saved: the box says so.
    EXPECT_FALSE(frame.SaveSymbolCombo("NoSuchSetting"));
    const auto boxes = ReadMessageBoxRecord(record);
    // Exactly one entry also shows that no earlier step of this test raised a message box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second.rfind("Unable to write NoSuchSetting to the registry.  Error Code: ", 0), 0u);

    // The look: the ribbon's background, and a disabled checked box grey on grey.
    CRibbonElement* disabled = search->AddCheckBox(45099, "Disabled");
    disabled->SetChecked(true);
    disabled->SetEnabled(false);
    window.resize(1000, 400);
    // The new size and the disabled state are applied and painted through events, so these must be
    // handled before the pictures are taken.
    QApplication::processEvents();
    ASSERT_TRUE(window.SaveImage(twtest::ScreenshotPath("ribbon_symbol_search.png")));
    const QImage ribbon = window.Ribbon().grab().toImage();
    EXPECT_EQ(ribbon.pixelColor(ribbon.width() - 3, 3), QColor(236, 238, 252));
    auto* check = static_cast<QCheckBox*>(disabled->Widget());
    // The format has no alpha channel, so the pixels can be compared with plain opaque colours.
    QImage picture(check->size(), QImage::Format_RGB32);
    check->render(&picture);
    int greyBox = 0;
    int greyMark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Only the left 20 columns are counted, where the box and its mark are drawn, to keep the
        // caption's pixels out of the counts. The minimum guards against a narrower widget.
        for (int x = 0; x < std::min(picture.width(), 20); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            greyBox += colour == QColor(220, 220, 220) ? 1 : 0;
            greyMark += colour == QColor(128, 128, 128) ? 1 : 0;
        }
    }
    EXPECT_GT(greyBox, 10);
    EXPECT_GT(greyMark, 3);
}

TEST(SymbolSearchDialog, WithoutAFrameSendsNothingAndThePlaceholderCannotBeChosen)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    SettingsStore::Instance().Reset();
    SettingsStore::Instance().RegisterInt("Search Type", 1);
    CSymbolSearchDlg dialog(nullptr, "IBM");
    ASSERT_TRUE(dialog.InitDialog());
    EXPECT_TRUE(dialog.IsChecked(CSymbolSearchDlg::kByDescription));
    EXPECT_EQ(dialog.LimitMode(), 1);
    EXPECT_EQ(dialog.Results().GetItemCount(), 0);
    // With no row selected, OK leaves the chosen symbol empty.
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_EQ(dialog.GetSelectedSymbol(), "");

    SymbolFrame frame;
    // An end marker without any row before it makes the placeholder row, so the dialog has a
    // result to show although no request was sent.
    frame.SymbolSearchResults.AddLine("LSearch,!ENDMSG!,");
    CSymbolSearchDlg empty(&frame, "");
    ASSERT_TRUE(empty.InitDialog());
    // No event loop runs in this test, so the poll handler is called by hand; it moves the frame's
    // results into the list.
    empty.OnTimer(CSymbolSearchDlg::kPollTimer);
    ASSERT_EQ(empty.Results().GetItemCount(), 1);
    EXPECT_EQ(empty.Results().GetItemText(0, 0), kNoResultsFound);
    empty.Results().SetSelected(0, true);
    // A double click on the placeholder must leave the dialog open, while OK closes it; neither
    // may return the placeholder's text as a symbol.
    empty.OnResultDoubleClick();
    EXPECT_FALSE(empty.IsEnded());
    empty.PressButton(CDialog::kIdOk);
    EXPECT_TRUE(empty.IsEnded());
    EXPECT_EQ(empty.GetSelectedSymbol(), "");
}

// Adds nothing to the harness; TEST_F takes the suite's name from the fixture class, so the suite
// needs its own.
class SymbolSearchEndToEnd : public twtest::ProgramHarness {
};

TEST_F(SymbolSearchEndToEnd, TheDialogListsSymbolsWithMarketNamesAndOneRowForNoMatch)
{
    StartSim();
    StartTwconnect(lookupPort);
    ASSERT_TRUE(WaitForLevel1Stream());

    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CEventLoop loop;
    SettingsStore::Instance().Reset();
    SymbolFrame frame;
    frame.OnCreate();
    // From here on this local plan hides the outer lookupPort that StartTwconnect was given above.
    sConnectionPlan lookupPort = LookupPort();
    lookupPort.retries = 10;
    ASSERT_TRUE(frame.Links().OpenConnection(lookupPort));
    // Each try pumps the user interface and the loop for 20 ms, so the connection can make
    // progress on this same thread while the test waits, for 10 s at most.
    ASSERT_TRUE(Wait([&] {
        ui.PumpFor(loop, 20ms);
        return frame.Links().GetSocket(kLookupConnection)->IsConnected();
    }, 10s));

    CSymbolSearchDlg dialog(&frame, "KRNX");
    ASSERT_TRUE(dialog.InitDialog()); // searches at once: the text is there
    EXPECT_GT(dialog.LimitList().GetItemCount(), 0); // the listed markets
    ASSERT_TRUE(Wait([&] {
        ui.PumpFor(loop, 20ms);
        return dialog.Results().GetItemCount() > 0;
    }, 10s));
    // Kept as a copy, since it is compared with the chosen symbol after the dialog has been
    // closed.
    const std::string first = dialog.Results().GetItemText(0, 0);
    EXPECT_EQ(first.rfind("KRNX", 0), 0u) << first;
    EXPECT_FALSE(dialog.Results().GetItemText(0, 1).empty()); // the market's short name
    EXPECT_FALSE(dialog.Results().GetItemText(0, 2).empty());
    dialog.SaveImage(twtest::ScreenshotPath("symbol_search_dialog.png"));
    dialog.Results().SetSelected(0, true);
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_EQ(dialog.GetSelectedSymbol(), first);

    // No symbol matches this text, so the reply brings only its end marker and the list shows the
    // single placeholder row, which OK must not return.
    CSymbolSearchDlg nothing(&frame, "QQZZNOTHINGQQ");
    ASSERT_TRUE(nothing.InitDialog());
    ASSERT_TRUE(Wait([&] {
        ui.PumpFor(loop, 20ms);
        return nothing.Results().GetItemCount() > 0;
    }, 10s));
    ASSERT_EQ(nothing.Results().GetItemCount(), 1);
    EXPECT_EQ(nothing.Results().GetItemText(0, 0), kNoResultsFound);
    nothing.Results().SetSelected(0, true);
    nothing.PressButton(CDialog::kIdOk);
    EXPECT_EQ(nothing.GetSelectedSymbol(), "");
}

} // namespace
