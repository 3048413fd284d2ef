// The alert windows on the offscreen platform: the alerts list, the alert
// editor, the reset dialog and the fired-alert notice with its sounds.
// Message boxes go through the record switch; nested dialogs are answered
// in place; each window checked is saved as a picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/SoundPlayer.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "watchlist/ui/alerts/AlertsDlg.h"
#include "watchlist/ui/alerts/AlertsNotice.h"
#include "watchlist/ui/alerts/AlertsUi.h"
#include "watchlist/ui/alerts/NewAlertDlg.h"
#include "watchlist/ui/alerts/ResetAlert.h"
#include "watchlist/engine/AlertText.h"
#include "watchlist/engine/ColumnMap.h"

namespace tw::watchlist::test {
namespace {

// Column numbers, used as field numbers throughout. kLast - 1 serves as the Bid column and kZuvu
// is the news column. The 151 in a recorded "play resource 151" is a sound resource, not this
// column.
constexpr int kLast = 63;
constexpr int kZuvu = 151;

// The least a CAlertsMap needs from its document: a column catalogue and the number of the news
// column. The choices are empty; tests that open a dialog themselves pass the fixture's choices
// instead.
class NoAlertsDocument : public IAlertsDocument {
public:
    CColumnMap columns;
    // The catalogue is filled here, so GetAlertColumns can hand out a finished map from the first
    // call.
    NoAlertsDocument() { columns.BuildCatalogue(); }
    const CColumnMap& GetAlertColumns() const override { return columns; }
    int GetZuvuColumnIndex() const override { return kZuvu; }
    sAlertChoices GetAlertChoices() const override { return {}; }
};

// Sets up what the dialogs need to run without a user: an offscreen application, settings in
// memory, message boxes written to a file and sounds written to a list. The switches are global,
// so the destructor turns them off again for the next test.
class AlertDialogsTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them. Qt widgets
    // need a living application, and those made in a test body are gone before the fixture is.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    // New for each test, but shared by the editors inside one test, which is how a later editor
    // finds the sounds an earlier one saved.
    MemoryWatchlistSettings settings;
    // The first two lists go together by position: 62 is Bid, 63 is Last, 151 is Zuvu. The third
    // list holds the symbols and is independent of them.
    sAlertChoices choices{{kLast - 1, kLast, kZuvu}, {"Bid", "Last", "Zuvu"}, {"MSFT", "AAPL", "IBM"}};
    std::string records = twtest::Home() + "/alert_boxes.txt";

    AlertDialogsTest()
    {
        // A record left behind by an earlier run would otherwise count as boxes of this test.
        std::filesystem::remove(records);
        SetMessageBoxRecordFile(records);
        SetSoundRecording(true);
        CAlertsNotice::RegisterDefaultSound();
    }
    ~AlertDialogsTest() override
    {
        // An empty path ends the recording of message boxes.
        SetMessageBoxRecordFile({});
        SetSoundRecording(false);
        // Drops file answers no dialog has used, so they cannot reach a later test.
        ClearCommonDialogAnswers();
    }

    // The texts of the boxes shown since the last call (all with an empty caption).
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& [caption, text] : ReadMessageBoxRecord(records)) {
            EXPECT_EQ(caption, "");
            texts.push_back(text);
        }
        // Removing the file is what limits each call to new boxes. A missing file reads as no
        // boxes, which the checks for an empty result rely on.
        std::filesystem::remove(records);
        return texts;
    }

    // Answers a reset dialog with the value 12 and OK.
    static int ResetToTwelve(CResetAlert& reset)
    {
        // InitDialog and PressButton stand in for the modal loop, which would wait for a user. The
        // controls can be filled only after InitDialog.
        reset.InitDialog();
        reset.SetItemText(CResetAlert::kIdValue, "12");
        reset.PressButton(CDialog::kIdOk);
        return reset.Result();
    }

    // Sets the answer for a file dialog that has yet to open, so it must be called before the
    // button that opens it is pressed.
    static void QueueFileAnswer(const std::string& path)
    {
        sCommonDialogAnswer answer;
        answer.path = path;
        QueueCommonDialogAnswer(answer);
    }

    // Selects by the shown text, so tests do not depend on the order of the entries. The selection
    // also triggers the dialog's own reaction, such as locking the operation for a news field. A
    // failed ASSERT here leaves only this helper, not the test.
    static void Choose(CDialog& dialog, int id, const std::string& text)
    {
        auto* combo = dialog.ControlAs<CComboBox>(id);
        ASSERT_NE(combo, nullptr);
        combo->SetCurSel(combo->FindStringExact(-1, text));
    }
};

// Presses OK after each step. The editor checks symbol, field, operation and value in that order
// and shows one box for the first thing missing.
TEST_F(AlertDialogsTest, EditorReadsValuesAndRefusesWhatItCannotUse)
{
    CNewAlertDlg editor(choices, settings);
    editor.valueText = "";
    editor.InitDialog();
    editor.PressButton(CDialog::kIdOk);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Please select a Symbol."});
    Choose(editor, CNewAlertDlg::kIdSymbol, "AAPL");
    editor.PressButton(CDialog::kIdOk);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Please select a Field Name."});
    Choose(editor, CNewAlertDlg::kIdField, "Last");
    editor.PressButton(CDialog::kIdOk);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Please select an Operation."});
    Choose(editor, CNewAlertDlg::kIdOperation, "greater than");
    // A division by zero, a doubled slash and one number too many.
    for (const char* bad : {"1/0", "1//2", "1 2 3"}) {
        editor.SetItemText(CNewAlertDlg::kIdValue, bad);
        editor.PressButton(CDialog::kIdOk);
        EXPECT_EQ(Boxes(), std::vector<std::string>{kInvalidValueMessage}) << bad;
        EXPECT_FALSE(editor.IsEnded());
    }
    editor.SetItemText(CNewAlertDlg::kIdValue, "12 3/8x"); // typed letters are dropped
    // The filter works as the text is entered, before OK: the x is already gone from the box.
    EXPECT_EQ(editor.ItemText(CNewAlertDlg::kIdValue), "12 3/8");
    editor.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(editor.IsEnded());
    EXPECT_EQ(editor.Result(), CDialog::kIdOk);
    // A whole number and a fraction are added: 12 + 3/8 = 12.375.
    EXPECT_DOUBLE_EQ(editor.value, 12.375);
    EXPECT_EQ(editor.symbol, "AAPL");
    EXPECT_EQ(editor.fieldNumber, kLast);
    EXPECT_EQ(editor.operation, CAlertsMap::kGreater);
    EXPECT_EQ(editor.soundKind, 1); // "Default" preselected for a new alert
    // An accepted alert shows no box.
    EXPECT_TRUE(Boxes().empty());
}

// Choosing the news field replaces the operations with a fixed "is received" and locks them, and
// OK then stores set values instead of asking for any.
TEST_F(AlertDialogsTest, NewsAlertNeedsNoOperationOrValue)
{
    CNewAlertDlg editor(choices, settings);
    editor.symbol = "IBM";
    // Preset on purpose: the news field has to override it, and the result below is 0.
    editor.operation = CAlertsMap::kLess;
    editor.InitDialog();
    Choose(editor, CNewAlertDlg::kIdField, "Zuvu");
    auto* operations = editor.ControlAs<CComboBox>(CNewAlertDlg::kIdOperation);
    EXPECT_EQ(operations->GetWindowText(), "is received");
    EXPECT_FALSE(operations->isEnabled());
    EXPECT_FALSE(editor.IsItemEnabled(CNewAlertDlg::kIdSkipZero));
    EXPECT_TRUE(editor.SaveImage(twtest::ScreenshotPath("watchlist_alert_editor_news.png")));
    editor.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(editor.IsEnded());
    EXPECT_EQ(editor.operation, 0);
    // Nothing was typed; a news alert gets the value 1.
    EXPECT_DOUBLE_EQ(editor.value, 1.0);
    EXPECT_EQ(editor.fieldNumber, kZuvu);
    // Only the field is set. That is enough for the news sentence, with the name found in choices
    // by the column number.
    CAlertsMap::A_INFO alert;
    alert.FieldIndex = editor.fieldNumber;
    EXPECT_EQ(AlertLineText(editor.symbol, alert, choices), "\"IBM\" when \"Zuvu\" is received");

    // Back to a value field: the operation must be chosen again.
    CNewAlertDlg again(choices, settings);
    again.InitDialog();
    Choose(again, CNewAlertDlg::kIdField, "Zuvu");
    Choose(again, CNewAlertDlg::kIdField, "Bid");
    EXPECT_EQ(again.ControlAs<CComboBox>(CNewAlertDlg::kIdOperation)->GetCount(), 5);
    // -1 means nothing is selected: "is received" must not survive as an operation for a price
    // field.
    EXPECT_EQ(again.ControlAs<CComboBox>(CNewAlertDlg::kIdOperation)->GetCurSel(), -1);
}

// Adds wave files through the Browse button and follows them into the combo box, the settings and
// the next editor.
TEST_F(AlertDialogsTest, BrowsedWavesJoinTheSoundListAndTheSettings)
{
    CNewAlertDlg editor(choices, settings);
    // Symbol, field and operation are filled in beforehand, so OK later passes the editor's checks
    // and the test can stay with the sounds.
    editor.symbol = "AAPL";
    editor.fieldNumber = kLast;
    editor.operation = 1;
    editor.InitDialog();
    auto* sounds = editor.ControlAs<CComboBox>(CNewAlertDlg::kIdSound);
    QueueFileAnswer("/snd/a;b.wav");
    editor.PressButton(CNewAlertDlg::kIdBrowse);
    EXPECT_EQ(Boxes().size(), 1u); // a name the file cannot hold is refused
    // Still only None and Default, so the refused file was not added.
    EXPECT_EQ(sounds->GetCount(), 2);
    // Eleven files, one more than the list keeps, so that ring1, the oldest, has to drop out.
    for (int i = 1; i <= 11; ++i) {
        QueueFileAnswer("/snd/ring" + std::to_string(i) + ".wav");
        editor.PressButton(CNewAlertDlg::kIdBrowse);
    }
    EXPECT_EQ(sounds->GetCount(), 12); // None, Default and ten files
    // The newest file goes first among the files, right after None and Default, and is selected at
    // once.
    EXPECT_EQ(sounds->GetLBText(2), "/snd/ring11.wav");
    EXPECT_EQ(sounds->GetCurSel(), 2);
    editor.PressButton(CDialog::kIdOk);
    ASSERT_TRUE(editor.IsEnded());
    // Kind 2 is a wave file, 1 the default sound, 0 no sound.
    EXPECT_EQ(editor.soundKind, 2);
    EXPECT_EQ(editor.soundFile, "/snd/ring11.wav");
    // The keys count from 1 with the newest first: ring11 is SoundFile1 and ring2 is SoundFile10.
    // No SoundFile11 is written, and a key without a value reads as empty.
    EXPECT_EQ(settings.GetString("SoundFile1"), "/snd/ring11.wav");
    EXPECT_EQ(settings.GetString("SoundFile10"), "/snd/ring2.wav");
    EXPECT_EQ(settings.GetString("SoundFile11"), "");

    // The next editor offers them; "None" disables the repeat box.
    CNewAlertDlg next(choices, settings);
    next.InitDialog();
    EXPECT_EQ(next.ControlAs<CComboBox>(CNewAlertDlg::kIdSound)->GetCount(), 12);
    Choose(next, CNewAlertDlg::kIdSound, "None");
    EXPECT_FALSE(next.IsItemEnabled(CNewAlertDlg::kIdRepeat));
}

// Drives the list dialog over the working alerts. Adding and editing go through runEditor, which
// takes the place of the modal editor and has to be set before the button is pressed.
TEST_F(AlertDialogsTest, AlertsListAddsEditsDeletesAndEnables)
{
    NoAlertsDocument document;
    CAlertsMap alerts(document);
    // After the symbol come the enabled flag, the column, the operation and the threshold, then
    // the flag for ignoring zero values. In the next call 0, 3, 150.5 and 1 make an unchecked
    // "less than" line with the zero-value note.
    alerts.AddAlert("MSFT", 1, kLast, 1, 300.0, 0, 1, 0, "", CAlertsMap::kWorking);
    alerts.AddAlert("AAPL", 0, kLast, 3, 150.5, 1, 0, 0, "", CAlertsMap::kWorking);
    alerts.AddAlert("AAPL", 1, kZuvu, 0, 1.0, 0, 1, 0, "", CAlertsMap::kWorking);
    CAlertsDlg dialog(alerts, choices, settings);
    dialog.InitDialog();
    CCheckListBox& list = dialog.GetList();
    ASSERT_EQ(list.GetCount(), 3);
    // The lines are not in the order of the AddAlert calls: MSFT was added first and comes last.
    EXPECT_EQ(list.GetText(0), "\"AAPL\" when \"Zuvu\" is received");
    EXPECT_EQ(list.GetText(1), "\"AAPL\" when the \"Last\" is less than 150.500000 (Do NOT fire alert for zero values)");
    EXPECT_EQ(list.GetText(2), "\"MSFT\" when the \"Last\" is greater than 300.000000");
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_TRUE(dialog.SaveImage(twtest::ScreenshotPath("watchlist_alerts_list.png")));

    // A check mark goes to the working alert.
    list.SetCheck(1, true);
    // The change arrives as soon as the box is checked, without OK.
    EXPECT_EQ(alerts.GetAlert("AAPL", 0, CAlertsMap::kWorking)->Enabled, 1);
    // A lower case letter finds the symbol: m moves the selection to the MSFT line.
    dialog.OnLetter('m');
    EXPECT_EQ(list.GetCurSel(), 2);

    // Add: the editor is answered in place.
    dialog.runEditor = [&](CNewAlertDlg& editor) {
        editor.InitDialog();
        Choose(editor, CNewAlertDlg::kIdSymbol, "IBM");
        Choose(editor, CNewAlertDlg::kIdField, "Bid");
        Choose(editor, CNewAlertDlg::kIdOperation, "equal to");
        // Fractions are worked out, 25/2 = 12.5, and the list shows six decimals.
        editor.SetItemText(CNewAlertDlg::kIdValue, "25/2");
        editor.PressButton(CDialog::kIdOk);
        return editor.Result();
    };
    dialog.PressButton(CAlertsDlg::kIdAdd);
    ASSERT_EQ(list.GetCount(), 4);
    // The new line is selected after adding, and the note shows that a new alert ignores zero
    // values unless told otherwise.
    EXPECT_EQ(list.GetText(list.GetCurSel()), "\"IBM\" when the \"Bid\" is equal to 12.500000 (Do NOT fire alert for zero values)");

    // Edit keeps the buttons; Cancel in the editor changes nothing.
    dialog.runEditor = [](CNewAlertDlg& editor) {
        editor.InitDialog();
        // The editor opens with the values of the selected alert.
        EXPECT_EQ(editor.ItemText(CNewAlertDlg::kIdValue), "12.500000");
        editor.SetItemText(CNewAlertDlg::kIdValue, "13");
        editor.PressButton(CDialog::kIdOk);
        return editor.Result();
    };
    dialog.PressButton(CAlertsDlg::kIdEdit);
    // The alert is changed in place; the symbol still has a single alert, as the count below
    // confirms.
    EXPECT_EQ(alerts.GetAlert("IBM", 0, CAlertsMap::kWorking)->Threshold, 13.0);
    EXPECT_TRUE(dialog.IsItemEnabled(CAlertsDlg::kIdEdit));
    dialog.runEditor = [](CNewAlertDlg&) { return static_cast<int>(CDialog::kIdCancel); };
    dialog.PressButton(CAlertsDlg::kIdEdit);
    EXPECT_EQ(alerts.GetAlertCount("IBM", CAlertsMap::kWorking), 1);

    // Enable All, then deleting the last line selects the new last one.
    dialog.PressButton(CAlertsDlg::kIdEnableAll);
    for (int line = 0; line < list.GetCount(); ++line) {
        EXPECT_TRUE(list.GetCheck(line)) << line;
    }
    // The last of four lines. After its deletion index 3 no longer exists, so the selection has to
    // move to 2.
    list.SetCurSel(3);
    dialog.PressButton(CAlertsDlg::kIdDelete);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetCurSel(), 2);
    // No line is selected in between: each deletion must leave a selection for the next, until the
    // list is empty.
    for (int i = 0; i < 3; ++i) {
        dialog.PressButton(CAlertsDlg::kIdDelete);
    }
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(alerts.GetStore(CAlertsMap::kWorking).empty());
    // With no lines left there is nothing for these buttons to act on.
    EXPECT_FALSE(dialog.IsItemEnabled(CAlertsDlg::kIdEdit));
    EXPECT_FALSE(dialog.IsItemEnabled(CAlertsDlg::kIdDelete));
    EXPECT_FALSE(dialog.IsItemEnabled(CAlertsDlg::kIdEnableAll));
}

// Value and percent are two views of one number, and a change in either rewrites the other. The
// percent is measured from the old value of 50, not from the last one shown.
TEST_F(AlertDialogsTest, ResetDialogMovesValueAndPercentTogether)
{
    const std::vector<double> others{20.0, -5.0};
    CResetAlert reset("X", "Last", others, 50.0);
    reset.InitDialog();
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdValue), "50.000000");
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdPercent), "0.000000");
    reset.SetItemText(CResetAlert::kIdPercent, "10");
    // 50 plus 10 percent is 55. Changes that start from the percent show four decimals, those from
    // the value six.
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdValue), "55.0000");
    reset.SetItemText(CResetAlert::kIdValue, "45");
    // (45 - 50) / 50 is -10 percent.
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdPercent), "-10.000000");
    // One spin step is 1 in its own box: 45 becomes 46, which makes the percent -8.
    reset.PressSpin(CResetAlert::kIdValueSpin, true);
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdValue), "46.000000");
    // One step down from -8 is -9 percent, and 50 less 9 percent is 45.5.
    reset.PressSpin(CResetAlert::kIdPercentSpin, false);
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdPercent), "-9.0000");
    EXPECT_EQ(reset.ItemText(CResetAlert::kIdValue), "45.5000");
    EXPECT_TRUE(reset.SaveImage(twtest::ScreenshotPath("watchlist_alert_reset.png")));

    // Another alert's threshold is refused, negative ones included.
    for (const char* taken : {"20", "-5"}) {
        reset.SetItemText(CResetAlert::kIdValue, taken);
        reset.PressButton(CDialog::kIdOk);
        EXPECT_FALSE(reset.IsEnded());
    }
    // Read after both attempts, so it also shows that each refusal gave exactly one box. The
    // message rounds to two decimals.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "For symbol\"X,\" an alert of \"20.00\" already exists for field \"Last.\"",
                           "For symbol\"X,\" an alert of \"-5.00\" already exists for field \"Last.\""}));
    reset.SetItemText(CResetAlert::kIdValue, "21");
    reset.PressButton(CDialog::kIdOk);
    EXPECT_TRUE(reset.IsEnded());
    EXPECT_DOUBLE_EQ(reset.GetNewValue(), 21.0);

    // From an old value of 0 no percent exists: it shows 0, the value moves.
    CResetAlert fromZero("X", "Last", others, 0.0);
    // A percentage of 0 would need a division by zero, so the link between the boxes is cut: the
    // typed 5 stays as it is when the percent changes.
    fromZero.InitDialog();
    fromZero.SetItemText(CResetAlert::kIdValue, "5");
    EXPECT_EQ(fromZero.ItemText(CResetAlert::kIdPercent), "0.000000");
    fromZero.SetItemText(CResetAlert::kIdPercent, "10");
    EXPECT_EQ(fromZero.ItemText(CResetAlert::kIdValue), "5");
    // The new value follows the box even before OK is pressed.
    EXPECT_DOUBLE_EQ(fromZero.GetNewValue(), 5.0);
}

// Follows one notice from opening through a cancelled and an accepted reset, then compares the
// sound kinds.
TEST_F(AlertDialogsTest, NoticeShowsTheAlertPlaysItsSoundAndResets)
{
    sFiredAlert fired;
    fired.operationText = "greater than";
    fired.symbol = "X";
    fired.value = fired.last = 10.5;
    fired.bid = 10.4;
    fired.ask = 10.6;
    fired.threshold = 10.0;
    fired.fieldName = "Last";
    fired.soundKind = 2;
    fired.repeatSound = true;
    // The space and the comma are deliberate: the path has to reach the player in one piece.
    fired.soundFile = twtest::Home() + "/ring, loud.wav";
    // The index names the alert within the reset and comes back as the 1 in "X,1,12.000000".
    fired.index = 1;
    // Differs from 12, otherwise ResetToTwelve would be refused as a duplicate.
    fired.otherThresholds = {12.5};
    {
        const auto wave = MakeToneWave(1, 16, 8000, 0.25, 440.0);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the notice plays it.
        std::ofstream(fired.soundFile, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                               static_cast<std::streamsize>(wave.size()));
    }
    std::vector<sAlertReset> resets;
    CAlertsNotice notice;
    // The callback is handed over before InitDialog and runs only when a reset is accepted.
    notice.Init(fired, [&](const sAlertReset& r) { resets.push_back(r); });
    notice.InitDialog();
    const std::string message = notice.GetMessage();
    // Compared up to "Fired on", because the time that follows differs on each run.
    EXPECT_EQ(message.substr(0, message.find("Fired on")),
              "The symbol \"X\" received a value of \"10.500000\" for field \"Last\" which is greater than your alert "
              "of \"10.000000.\"\r\n\r\n");
    EXPECT_NE(message.find(".\r\n\r\nBid: 10.400000\r\nAsk: 10.600000\r\nLast: 10.500000"), std::string::npos);
    // The loop comes from repeatSound; the default sound below, without it, is recorded as a plain
    // play.
    EXPECT_EQ(RecordedSounds(), std::vector<std::string>{"play file " + fired.soundFile + " async loop"});
    EXPECT_TRUE(IsSoundLooping());
    EXPECT_TRUE(notice.SaveImage(twtest::ScreenshotPath("watchlist_alert_notice.png")));

    // Cancel in the reset dialog keeps the notice open, the loop stopped.
    notice.runResetDialog = [](CResetAlert&) { return static_cast<int>(CDialog::kIdCancel); };
    notice.PressButton(CAlertsNotice::kIdResetAlert);
    EXPECT_FALSE(notice.IsEnded());
    EXPECT_FALSE(IsSoundLooping());
    notice.runResetDialog = ResetToTwelve;
    notice.PressButton(CAlertsNotice::kIdResetAlert);
    EXPECT_TRUE(notice.IsEnded());
    // One entry after two presses: the cancelled dialog reported nothing.
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].FormatText(), "X,1,12.000000");

    // The default sound plays once, before the window shows; no sound plays nothing.
    SetSoundRecording(true);
    fired.soundKind = 1;
    fired.repeatSound = false;
    CAlertsNotice plain;
    // No reset callback is needed for a notice that is only shown and closed.
    plain.Init(fired, nullptr);
    plain.InitDialog();
    plain.PressButton(CDialog::kIdCancel);
    fired.soundKind = 0;
    CAlertsNotice silent;
    silent.Init(fired, nullptr);
    silent.InitDialog();
    // One entry for two notices: the default sound of the first and nothing from the silent one.
    // The looped file is absent because switching the recording on again started a new list.
    EXPECT_EQ(RecordedSounds(), std::vector<std::string>{"play resource 151"});
}

// Checks the wording of a news notice, then the wave helpers and the players' answers to sounds
// that do not exist.
TEST_F(AlertDialogsTest, NewsNoticeHasTheNewsSentenceAndNoStory)
{
    sFiredAlert fired;
    fired.symbol = "AAPL";
    fired.fieldName = "Zuvu";
    CAlertsNotice notice;
    notice.Init(fired, nullptr);
    notice.InitDialog();
    const std::string message = notice.GetMessage();
    EXPECT_EQ(message.substr(0, message.find("Fired on")), "The symbol \"AAPL\" received a news story.\r\n\r\n");
    // The text ends right after the time; the Bid, Ask and Last lines of a price alert are left
    // out.
    EXPECT_EQ(message.substr(message.size() - 5), ".\r\n\r\n");
    EXPECT_FALSE(notice.IsItemEnabled(CAlertsNotice::kIdReadStory));
    EXPECT_TRUE(notice.SaveImage(twtest::ScreenshotPath("watchlist_alert_notice_news.png")));

    sWaveInfo info;
    ASSERT_TRUE(ReadWaveInfo(MakeToneWave(1, 8, 11025, 1.0, 880.0), info));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.samplesPerSecond, 11025);
    // The length follows from the data: 11025 one-byte samples at 11025 a second last one second.
    EXPECT_DOUBLE_EQ(info.seconds, 1.0);
    EXPECT_FALSE(PlaySoundFile(twtest::Home() + "/missing.wav", snd::kSync));
    // No resource is registered under 999, so the player reports failure.
    EXPECT_FALSE(PlaySoundResource(999, snd::kSync));
}

// Joins the real alerts map to its window: a price fires an alert, the notice opens later from the
// event loop, and its reset goes back into the map through the callback.
TEST_F(AlertDialogsTest, FiredNoticeOpensAfterTheRepaintAndItsResetReachesTheFrame)
{
    NoAlertsDocument document;
    CAlertsMap alerts(document);
    std::vector<sAlertReset> resets;
    // The callback uses the map and the map needs the window, so the map is built first and told
    // of the window afterwards with SetWindow.
    CAlertsUi window(nullptr, settings, [&](const sAlertReset& reset) {
        resets.push_back(reset);
        alerts.ResetAlert(reset);
    });
    alerts.SetWindow(&window);
    // Added to the live alerts, the set EvaluateAlert works on, not to the working copy the dialog
    // edits.
    alerts.AddAlert("X", 1, kLast, CAlertsMap::kGreater, 10.0, 0, 0, 0, "", CAlertsMap::kLive);
    std::vector<std::string> shown;
    window.runNotice = [&](CAlertsNotice& notice) {
        notice.InitDialog();
        shown.push_back(notice.GetMessage());
        // Set before the button press, which opens the reset dialog at once.
        notice.runResetDialog = ResetToTwelve;
        notice.PressButton(CAlertsNotice::kIdResetAlert);
        return notice.Result();
    };
    // 10.5 is above the threshold of 10, so the alert fires.
    ASSERT_TRUE(alerts.EvaluateAlert("X", 0, 10.5, 10.5, 10.4, 10.6));
    EXPECT_TRUE(shown.empty()); // queued: not inside the repaint that fired it
    // qWaitFor runs the event loop, which the queued notice needs in order to open. It returns as
    // soon as the reset arrives, or fails after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resets.empty(); }, 10000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("which is greater than your alert of \"10.000000.\""), std::string::npos);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].FormatText(), "X,0,12.000000");
    // After the reset the alert is on and can fire again, now at 12.
    EXPECT_EQ(alerts.GetAlert("X", 0, CAlertsMap::kLive)->Enabled, 1);
    EXPECT_EQ(alerts.GetAlert("X", 0, CAlertsMap::kLive)->Threshold, 12.0);

    // The alerts dialog runs over the working copy; OK keeps its changes.
    window.runAlertsDialog = [](CAlertsDlg& dialog) {
        dialog.InitDialog();
        dialog.GetList().SetCheck(0, false);
        dialog.PressButton(CDialog::kIdOk);
        return dialog.Result();
    };
    // Returns true for a dialog closed with OK, and only then is the unchecked box expected in the
    // live alert.
    EXPECT_TRUE(alerts.EditAlerts());
    EXPECT_EQ(alerts.GetAlert("X", 0, CAlertsMap::kLive)->Enabled, 0);
}

} // namespace
} // namespace tw::watchlist::test
