// The news program's small dialogs offscreen, driven as a user does (typing
// into their edits, pressing their buttons), with their boxes taken by the
// record switch: what each accepts, what it refuses and with which message,
// and a screenshot of each. Also the input rules and the command line.
#include "client_framework/SettingsStore.h"
#include "tests/support/RegReadInto.h"
#include "platform/Registry.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/Screenshots.h"
#include "zuvu/engine/ZuvuCommandLineInfo.h"
#include "zuvu/engine/ZuvuInputRules.h"
#include "zuvu/ui/ZuvuDialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace tw;
using namespace tw::zuvu;

// Drives each dialog through its own controls and checks what comes out of it. InitDialog fills
// the controls, Type and PressButton act on them, and OK either ends the dialog, leaving the
// values in its public fields, or keeps it open and adds a message to the record file that Boxes
// reads. The settings store is a single shared instance, so the fixture resets it and registers
// the settings again for each test. The input rules and the command line are tested without the
// fixture, as they need no application.
class ZuvuDialogsTest : public ::testing::Test {
protected:
    // TIDEWELL_HOME must be set, since the path is built straight from getenv. The old record is
    // removed so that Boxes starts empty; the search test counts its messages exactly. Limit is
    // registered as 100, the number the search dialog is later expected to show.
    ZuvuDialogsTest() : ui(CUiApplication::Mode::Offscreen)
    {
        record = (std::filesystem::path(std::getenv("TIDEWELL_HOME")) / "boxes.txt").string();
        std::filesystem::remove(record);
        SetMessageBoxRecordFile(record);
        SettingsStore& store = SettingsStore::Instance();
        store.Reset();
        store.RegisterInt("Limit", 100);
        store.RegisterBool("FireFiltersOnLoad", false);
        store.RegisterString("CurrentSymbol", "");
    }
    ~ZuvuDialogsTest() override { SetMessageBoxRecordFile(""); }

    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ReadMessageBoxRecord(record)) {
            texts.push_back(box.second);
        }
        return texts;
    }

    // Sends real key events after clearing the edit, so the edit's own limits apply to the text as
    // they do to typing. An edit may therefore end up with less than was passed in.
    static void Type(CDialog& dialog, int id, const char* text)
    {
        auto* edit = dialog.ControlAs<QLineEdit>(id);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    static void Shoot(CDialog& dialog, const std::string& name)
    {
        dialog.show();
        EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath(name)));
    }

    // Declared first so that it is built before any dialog and destroyed after the other members;
    // Qt widgets need a living application.
    CUiApplication ui;
    std::string record;
};

TEST(ZuvuInputRules, AddressesFolderAndFilterNames)
{
    struct Case {
        const char* address;
        bool valid;
    };
    // An address needs an at sign and a dot, neither of them first, but the dot may come before
    // the at sign. A comma or a line break anywhere refuses it.
    for (const Case& c : std::initializer_list<Case>{{"a@b.c", true},
                                                     {"first.last@host", true}, // dot before the at sign
                                                     {"@b.c", false},
                                                     {".a@b", false},
                                                     {"ab.c", false},
                                                     {"a@bc", false},
                                                     {"a@b.c,x", false},
                                                     {"a@b.c\r\nNHL", false}}) {
        EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << c.address;
    }
    for (const char* name : {"bookmarks", "a(b", "Desk 2"}) {
        EXPECT_TRUE(IsValidFolderName(name)) << name;
    }
    // The reserved name is matched by case, so "bookmarks" passes above, and a bracket is refused
    // only at the start. A comma can't be allowed because the stored folder list is itself
    // separated by commas, as in "Tech,Energy".
    for (const char* name : {"Bookmarks", "(x", "a,b", "a\\b", "a\x05"}) {
        EXPECT_FALSE(IsValidFolderName(name)) << name;
    }
    EXPECT_TRUE(IsValidFilterName("Tech"));
    for (const char* name : {"", "a,b", "a\\b"}) {
        EXPECT_FALSE(IsValidFilterName(name)) << name;
    }
}

TEST(ZuvuCommandLine, NameKeywordAndSymbols)
{
    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* keyword;
        bool expectKeyword;
        const char* symbol;
    };
    // Switches match in either case and with either prefix, and symbols are turned to upper case.
    // Two switches in a row both wait for a value: in "-name -keyword X Y" the name takes X and
    // the keyword takes Y. With X alone the keyword is still waiting, so ExpectKeyword stays true.
    const Case cases[] = {
        {{"-NAME", "Desk2"}, "Desk2", "", false, ""},
        {{"-name"}, "", "", false, ""},
        {{"-name", "-keyword", "X"}, "X", "", true, ""},
        {{"-name", "-keyword", "X", "Y"}, "X", "Y", false, ""},
        {{"/keyword", "earnings", "-symbol", "ibm,msft"}, "", "earnings", false, "IBM,MSFT"},
    };
    for (const Case& c : cases) {
        CZuvuCommandLineInfo info;
        info.ParseCommandLine(c.args);
        EXPECT_EQ(info.Name, c.name) << c.args[0];
        EXPECT_EQ(info.Keyword, c.keyword) << c.args[0];
        EXPECT_EQ(info.ExpectKeyword, c.expectKeyword) << c.args[0];
        EXPECT_EQ(info.m_symbol, c.symbol) << c.args[0];
    }
}

TEST_F(ZuvuDialogsTest, SearchRefusesEmptyOrBreakingInputAndJoinsLookupsWithColons)
{
    std::vector<std::string> chosen = {"IBM", "MSFT"};
    // Hands out IBM, then MSFT. The list is empty after that, so Lookup may be pressed only twice
    // in this test.
    CZuvuSearchDialog dialog([&chosen] {
        std::string symbol = chosen.front();
        chosen.erase(chosen.begin());
        return symbol;
    });
    dialog.InitDialog();
    EXPECT_EQ(dialog.ItemText(CZuvuSearchDialog::kLimit), "100");
    Shoot(dialog, "zuvu_search_dialog.png");

    dialog.PressButton(CZuvuSearchDialog::kOk);
    // Symbols joined by a comma are refused with the same message as an empty form, hence two
    // equal entries in the record.
    Type(dialog, CZuvuSearchDialog::kSymbols, "IBM,MSFT");
    dialog.PressButton(CZuvuSearchDialog::kOk);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_EQ(Boxes(), std::vector<std::string>(2, "Please enter at least one search item"));

    Type(dialog, CZuvuSearchDialog::kSymbols, "");
    dialog.PressButton(CZuvuSearchDialog::kLookup);
    dialog.PressButton(CZuvuSearchDialog::kLookup);
    EXPECT_EQ(dialog.ItemText(CZuvuSearchDialog::kSymbols), "IBM:MSFT");
    // Eleven digits are typed and nine are kept; 123456789 fits an int, which is how the store
    // holds the limit.
    Type(dialog, CZuvuSearchDialog::kLimit, "12345678901");
    EXPECT_EQ(dialog.ItemText(CZuvuSearchDialog::kLimit), "123456789");
    dialog.PressButton(CZuvuSearchDialog::kOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Result(), CDialog::kIdOk);
    EXPECT_EQ(dialog.Symbols, "IBM:MSFT");
    EXPECT_EQ(dialog.Dates, "");
    EXPECT_EQ(SettingsStore::Instance().GetInt("Limit"), 123456789);
}

TEST_F(ZuvuDialogsTest, SearchDatesEditTakesTheCaretAtItsEnd)
{
    CZuvuSearchDialog dialog([] { return std::string(); });
    dialog.Dates = "20200122:20200205";
    dialog.InitDialog();
    dialog.show();
    dialog.activateWindow();
    // Focus moves between edits only in an active window, so the click and Tab below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* limit = dialog.ControlAs<QLineEdit>(CZuvuSearchDialog::kLimit);
    auto* dates = dialog.ControlAs<QLineEdit>(CZuvuSearchDialog::kDates);
    QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(4, limit->height() / 2));
    ASSERT_TRUE(limit->hasFocus());
    // A QLineEdit normally selects all its text when Tab brings focus to it, and the next key
    // would then wipe the dates. The dialog must leave the caret at the end instead, here at
    // position 17.
    QTest::keyClick(limit, Qt::Key_Tab);
    ASSERT_TRUE(dates->hasFocus());
    EXPECT_FALSE(dates->hasSelectedText());
    EXPECT_EQ(dates->cursorPosition(), static_cast<int>(dialog.Dates.size()));
    // Typing on adds to the dates rather than replacing them.
    QTest::keyClicks(dates, "-20200207");
    EXPECT_EQ(dialog.ItemText(CZuvuSearchDialog::kDates), "20200122:20200205-20200207");
    Shoot(dialog, "zuvu_search_dates.png");
}

TEST_F(ZuvuDialogsTest, FolderDialogRefusesReservedAndBreakingNamesAndListsStoredFolders)
{
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Korvex\\KorvexTW\\Applications\\Zuvu"), RegFault::None);
        // Written before InitDialog, which fills the list from this value.
        key.SetStringValue("Bookmarks", "Tech,Energy");
    }
    CSelectFolderDialog dialog;
    dialog.InitDialog();
    auto* list = dialog.ControlAs<QListWidget>(CSelectFolderDialog::kFolderList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_FALSE(list->isEnabled());
    dialog.ClickItem(CSelectFolderDialog::kInFolder);
    EXPECT_TRUE(list->isEnabled());
    // The list is enabled but nothing is selected in it, so OK asks for a folder.
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_EQ(Boxes().back(), "Please Select a Folder");

    dialog.PressButton(CSelectFolderDialog::kCreateFolder);
    Shoot(dialog, "zuvu_folder_dialog.png");
    for (const char* name : {"Bookmarks", "(x", "a,b", "a\\b"}) {
        Type(dialog, CSelectFolderDialog::kName, name);
        dialog.PressButton(CDialog::kIdOk);
        EXPECT_FALSE(dialog.IsEnded()) << name;
        EXPECT_EQ(Boxes().back(),
                  "Folder name cannot start with a \"(\" and cannot be \"Bookmarks\".\nPlease Enter Another Name");
        // A refused name is also cleared from the edit, ready for another.
        EXPECT_EQ(dialog.ItemText(CSelectFolderDialog::kName), "");
    }
    Type(dialog, CSelectFolderDialog::kName, "bookmarks");
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Folder, "bookmarks");
}

TEST_F(ZuvuDialogsTest, FolderDialogWithoutFoldersOpensTheNameAtOnce)
{
    CSelectFolderDialog dialog;
    dialog.InitDialog();
    dialog.ClickItem(CSelectFolderDialog::kInFolder);
    // The dialog is never shown here, so isVisible would be false whatever happened; isHidden
    // tells whether the edit itself was hidden.
    EXPECT_FALSE(dialog.Control(CSelectFolderDialog::kName)->isHidden());
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_EQ(Boxes().back(), "Please Enter a Folder Name");
}

TEST_F(ZuvuDialogsTest, SettingsStoreTheAlertSwitchAtOnceAndWriteTheLimit)
{
    CSettingsDialog dialog;
    dialog.InitDialog();
    Shoot(dialog, "zuvu_settings_dialog.png");
    // This switch reaches the store on the click, before OK is pressed, unlike the limit below.
    QTest::mouseClick(dialog.Control(CSettingsDialog::kFireOnLoad), Qt::LeftButton);
    EXPECT_TRUE(SettingsStore::Instance().GetBool("FireFiltersOnLoad"));
    Type(dialog, CSettingsDialog::kLimit, "250");
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Limit, "250");
    CRegKey key;
    std::string limit;
    // Reads the registry directly, to prove that OK wrote the limit there and not just to the
    // dialog's field.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Korvex\\KorvexTW\\Applications\\Zuvu", KEY_READ), RegFault::None);
    tw::test::ReadInto(key.ReadString("Limit"), limit);
    EXPECT_EQ(limit, "250");
}

TEST_F(ZuvuDialogsTest, EmailRefusesInvalidAddressesAndClearRestoresTheAcceptedOne)
{
    CEmailDialog dialog;
    dialog.Address = "me@host.com";
    dialog.InitDialog();
    Shoot(dialog, "zuvu_email_dialog.png");
    Type(dialog, CEmailDialog::kAddress, "a@b.c,x");
    dialog.PressButton(CDialog::kIdOk);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_EQ(Boxes().back(), "Email Address you entered apears to be invalid");
    // Clear brings back the address the dialog opened with rather than emptying the edit, so the
    // OK that follows succeeds.
    dialog.PressButton(CEmailDialog::kClear);
    EXPECT_EQ(dialog.ItemText(CEmailDialog::kAddress), "me@host.com");
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Address, "me@host.com");

    CEmailDialog invalid;
    invalid.Address = "@nowhere";
    // A bad address passed in is reported as soon as the dialog is set up, with wording different
    // from that for a typed one.
    invalid.InitDialog();
    EXPECT_EQ(Boxes().back(), "Email Address apears to be invalid");
    EXPECT_EQ(invalid.AcceptedAddress, "");
}

TEST_F(ZuvuDialogsTest, EnterSymbolTakesTheLookupAndAllowsEmpty)
{
    CEnterSymbolDialog dialog([] { return std::string("IBM"); });
    dialog.InitDialog();
    Shoot(dialog, "zuvu_enter_symbol_dialog.png");
    dialog.PressButton(CEnterSymbolDialog::kLookup);
    EXPECT_EQ(dialog.ItemText(CEnterSymbolDialog::kSymbol), "IBM");
    dialog.PressButton(CEnterSymbolDialog::kClear);
    // An empty symbol is accepted here, whereas the search dialog refuses to close on an empty
    // form.
    dialog.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Symbol, "");
}

} // namespace
