// Dialogs: data exchange with range checks, property sheets whose pages
// may refuse OK, the common dialogs answered from the queue (or cancelled
// without a face), and single-document file commands.
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"

#include "tests/support/Screenshots.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace tw;

// These tests drive real dialog objects in an offscreen application, with no user. Scripted input
// reaches them in three ways: control texts set by id, simulated mouse and key events, and answers
// queued for the common dialogs. Message boxes are read back from a record file that a test
// switches on before the step that may raise a box and resets afterwards. The queue and the record
// setting belong to the process, not to one test, so leftovers would reach the next test. File
// paths start from TIDEWELL_HOME, which must be set.
class DialogsTest : public ::testing::Test {
protected:
    // As a fixture member it exists before the test body makes its first widget, which Qt
    // requires, and outlives every widget local to the body.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    // Runs even when an ASSERT ended the body early, so an unused answer cannot answer a dialog of
    // a later test.
    void TearDown() override { ClearCommonDialogAnswers(); }
};

// A dialog with a count (0 to 500), a name, a check box and two radios.
class CountDialog : public CDialog {
public:
    int count = 10;
    std::string name = "first";
    int check = 1;
    // An index into the radio list given to DDX_Radio, not a control id: 1 means 104, 0 means 103.
    int radio = 1;

    CountDialog()
    {
        auto* layout = new QVBoxLayout(this);
        for (int id : {100, 101}) {
            auto* edit = new QLineEdit(this);
            layout->addWidget(edit);
            // The id given here is how the exchange and the test's ItemText and SetItemText find
            // the edit; the dialog owns the widget as its Qt parent.
            SetControl(id, edit);
        }
        auto* box = new QCheckBox("Check", this);
        layout->addWidget(box);
        SetControl(102, box);
        for (int id : {103, 104}) {
            // Radio buttons with the same parent exclude each other in Qt, so checking 103 later
            // also unchecks 104.
            auto* option = new QRadioButton(QString::number(id), this);
            layout->addWidget(option);
            SetControl(id, option);
        }
    }

    // The exchange without the dialog's own box, for the test to read.
    CDataExchange Exchange(bool save)
    {
        // With save false the members fill the controls; with true the controls are read into the
        // members. The returned object carries the failure message and the id of the failed
        // control.
        CDataExchange dx(*this, save);
        DoDataExchange(dx);
        return dx;
    }

protected:
    void DoDataExchange(CDataExchange& dx) override
    {
        // Each DDV check must directly follow the DDX of its control. The check is given no id,
        // yet a failure is reported against a control, so it relies on the one exchanged just
        // before.
        DDX_Text(dx, 100, count);
        DDV_MinMaxInt(dx, count, 0, 500);
        DDX_Text(dx, 101, name);
        DDV_MaxChars(dx, name, 8);
        DDX_Check(dx, 102, check);
        DDX_Radio(dx, {103, 104}, radio);
    }
};

TEST_F(DialogsTest, DataExchangeFillsReadsAndChecksRanges)
{
    CountDialog dialog;
    EXPECT_FALSE(dialog.Exchange(false).Failed());
    EXPECT_EQ(dialog.ItemText(100), "10");
    EXPECT_TRUE(dialog.IsChecked(102));
    EXPECT_TRUE(dialog.IsChecked(104));

    struct sCase {
        std::string count;
        std::string name;
        std::string message; // empty: accepted
        int failedId;
    };
    // The rows sit on the edges: 500 is the last number allowed, while 501 and -1 are one step
    // outside. 99999999999 does not fit an int and counts as no integer rather than as out of
    // range. In the last row the count is valid, so the 13-character name alone fails, on control
    // 101.
    const std::vector<sCase> cases = {
        {"250", "ok", "", 0},
        {" 500 ", "ok", "", 0},
        {"501", "ok", "Please enter an integer between 0 and 500.", 100},
        {"-1", "ok", "Please enter an integer between 0 and 500.", 100},
        {"12x", "ok", "Please enter an integer.", 100},
        {"", "ok", "Please enter an integer.", 100},
        {"99999999999", "ok", "Please enter an integer.", 100},
        {"5", "much too long", "Please enter no more than 8 characters.", 101},
    };
    for (const sCase& c : cases) {
        // No row uses 10, so an accepted row passes only if the exchange really wrote the member.
        dialog.count = 10;
        dialog.SetItemText(100, c.count);
        dialog.SetItemText(101, c.name);
        const CDataExchange dx = dialog.Exchange(true);
        EXPECT_EQ(dx.FailureMessage(), c.message) << c.count;
        EXPECT_EQ(dx.FailedControl(), c.failedId) << c.count;
        if (c.message.empty()) {
            // stoi skips leading blanks and stops at trailing ones, so " 500 " compares as 500.
            EXPECT_EQ(dialog.count, std::stoi(c.count));
        }
    }
    // Through the dialog: the message in a box, the dialog stays open.
    const std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/ddx.txt";
    SetMessageBoxRecordFile(record);
    dialog.SetItemText(100, "501");
    dialog.SetItemText(101, "x");
    // OK runs the same exchange as above, but through the dialog's own handling, which reports the
    // failure in a box and does not end the dialog.
    dialog.PressButton(CDialog::kIdOk);
    SetMessageBoxRecordFile("");
    EXPECT_FALSE(dialog.IsEnded());
    ASSERT_EQ(ReadMessageBoxRecord(record).size(), 1u);
    EXPECT_EQ(ReadMessageBoxRecord(record)[0].second, "Please enter an integer between 0 and 500.");

    // The edit still holds the refused 501; it needs a valid number before the check box and radio
    // values can be read without a failure.
    dialog.SetItemText(100, "7");
    dialog.SetItemText(101, "x");
    dialog.SetCheck(102, false);
    dialog.SetCheck(103, true);
    ASSERT_FALSE(dialog.Exchange(true).Failed());
    EXPECT_EQ(dialog.check, 0);
    EXPECT_EQ(dialog.radio, 0);
}

class TestPage : public CPropertyPage {
public:
    explicit TestPage(std::string caption) : CPropertyPage(std::move(caption)) {}
    // Makes OnApply return false, which is how a page vetoes the sheet's OK.
    bool refuse = false;
    int inits = 0;
    int oks = 0;
    int cancels = 0;

protected:
    bool OnInitDialog() override
    {
        ++inits;
        return true;
    }
    bool OnApply() override { return !refuse; }
    // Runs only after every page shown so far has accepted in OnApply, so a page may commit here
    // without another page refusing afterwards.
    void OnPageOK() override { ++oks; }
    void OnPageCancel() override { ++cancels; }
};

TEST_F(DialogsTest, APropertyPageRefusingOkKeepsTheSheetOpenOnThatPage)
{
    // The pages live on the stack and are declared before the sheet. If they were still its
    // children when it is destroyed, Qt would delete them; the checks after the inner block show
    // that they were released.
    TestPage general("General");
    TestPage columns("Columns");
    TestPage unseen("Unseen");
    {
        CPropertySheet sheet("Settings");
        sheet.AddPage(&general);
        sheet.AddPage(&columns);
        sheet.AddPage(&unseen);
        EXPECT_EQ(sheet.Control(3), nullptr); // no Apply button
        ASSERT_TRUE(sheet.InitDialog());
        EXPECT_EQ(general.inits, 1);
        EXPECT_EQ(columns.inits, 0); // a page starts when first shown
        ASSERT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(columns.inits, 1);
        // Going back to General matters for the next step: the refusal then comes from a page that
        // is not in front, so the sheet has to switch to it.
        ASSERT_TRUE(sheet.SetActivePage(0));
        EXPECT_EQ(columns.inits, 1);
        sheet.SaveImage(twtest::ScreenshotPath("property_sheet.png"));

        columns.refuse = true;
        sheet.PressButton(CDialog::kIdOk);
        EXPECT_FALSE(sheet.IsEnded());
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        // General had nothing to refuse, yet its OnPageOK did not run: one refusal holds back the
        // commit of all pages.
        EXPECT_EQ(general.oks, 0);

        columns.refuse = false;
        sheet.PressButton(CDialog::kIdOk);
        EXPECT_TRUE(sheet.IsEnded());
        EXPECT_EQ(sheet.Result(), CDialog::kIdOk);
        EXPECT_EQ(general.oks, 1);
        EXPECT_EQ(columns.oks, 1);
        EXPECT_EQ(unseen.oks, 0); // never shown, never applied
    }
    // The pages are the caller's and outlive the sheet.
    EXPECT_EQ(general.parent(), nullptr);
    EXPECT_EQ(general.PageCaption(), "General");
}

// A page with one edit holding a number from 0 to 9.
class DigitPage : public CPropertyPage {
public:
    explicit DigitPage(std::string caption) : CPropertyPage(std::move(caption))
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        SetControl(200, edit);
    }
    int value = 2;
    // Owned by the page through Qt's parent link; kept here so the test can type into it.
    QLineEdit* edit;

protected:
    // Shows the starting value 2 when the page is first opened, so the test's typing has to
    // replace an existing text.
    bool OnInitDialog() override { return UpdateData(false); }
    void DoDataExchange(CDataExchange& dx) override
    {
        // On save, a typed 12 is read and then fails the range 0 to 9, which is what stops the
        // page from being left.
        DDX_Text(dx, 200, value);
        DDV_MinMaxInt(dx, value, 0, 9);
    }
};

void TypeOver(QLineEdit* edit, const char* text)
{
    // The click gives the edit the focus and Ctrl+A selects its text, so the keys replace it.
    // Without the selection, "3" would be added to the "2" already there.
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

void ClickTab(CPropertySheet& sheet, int index)
{
    QTabBar* bar = sheet.TabControl()->tabBar();
    // tabRect is in the bar's own coordinates, so the event must go to the bar and not to the
    // sheet.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// What is typed on a page stays when the user clicks another page's tab,
// and OK hands every page's values over; a value the page refuses keeps
// that page in front.
TEST_F(DialogsTest, APropertyPageKeepsWhatWasTypedWhenAnotherPageIsShown)
{
    const std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/sheet.txt";
    SetMessageBoxRecordFile(record);
    DigitPage general("General");
    DigitPage greeks("Greeks");
    {
        CPropertySheet sheet("Settings");
        sheet.AddPage(&general);
        sheet.AddPage(&greeks);
        ASSERT_TRUE(sheet.InitDialog());
        // The sheet has to be visible and laid out before simulated clicks can hit its tabs and
        // edits.
        sheet.show();
        TypeOver(general.edit, "3");
        ClickTab(sheet, 1);
        ASSERT_EQ(sheet.GetActiveIndex(), 1);
        TypeOver(greeks.edit, "7");
        ClickTab(sheet, 0);
        EXPECT_EQ(general.edit->text(), "3");
        // A refused value: the box, and the page stays in front.
        TypeOver(general.edit, "12");
        // Leaving the page saves it first; 12 is refused, so the click changes nothing but adds
        // the single recorded box.
        ClickTab(sheet, 1);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(ReadMessageBoxRecord(record).size(), 1u);
        TypeOver(general.edit, "4");
        ClickTab(sheet, 1);
        EXPECT_EQ(greeks.edit->text(), "7");
        sheet.SaveImage(twtest::ScreenshotPath("property_sheet_second_page.png"));
        // Pressed while Greeks is in front, so General's 4 must arrive although its page is
        // hidden.
        QTest::mouseClick(sheet.Control(CDialog::kIdOk), Qt::LeftButton);
        EXPECT_EQ(sheet.Result(), CDialog::kIdOk);
    }
    SetMessageBoxRecordFile("");
    EXPECT_EQ(general.value, 4);
    EXPECT_EQ(greeks.value, 7);
}

TEST_F(DialogsTest, CommonDialogsTakeQueuedAnswersInOrder)
{
    // Each DoModal below takes one answer from the front, so the dialogs must open in the order
    // queued here: save, open, font, print.
    sCommonDialogAnswer save;
    save.path = "/tmp/list";
    QueueCommonDialogAnswer(save);
    sCommonDialogAnswer cancel;
    cancel.ok = false;
    QueueCommonDialogAnswer(cancel);
    sCommonDialogAnswer font;
    font.font.SetFaceName("Segoe UI");
    font.font.lfHeight = -9;
    QueueCommonDialogAnswer(font);
    sCommonDialogAnswer print;
    print.print.pdfPath = "/tmp/out.pdf";
    print.print.fromPage = 2;
    print.print.toPage = 3;
    QueueCommonDialogAnswer(print);

    // The first argument picks saving (false) or opening (true). The answered path has no
    // extension, so the default one is added: /tmp/list becomes /tmp/list.wat.
    CFileDialog saveAs(false, "wat", "", "Watchlist Files (*.wat)|*.wat||");
    ASSERT_EQ(saveAs.DoModal(), CCommonDialog::kOk);
    EXPECT_EQ(saveAs.GetPathName(), "/tmp/list.wat");
    EXPECT_EQ(saveAs.GetFileName(), "list.wat");
    EXPECT_EQ(saveAs.GetFileExt(), "wat");
    CFileDialog open(true, "wat", "", "Watchlist Files (*.wat)|*.wat||");
    EXPECT_EQ(open.DoModal(), CCommonDialog::kCancel);
    CFontDialog fonts(sLogFont{});
    ASSERT_EQ(fonts.DoModal(), CCommonDialog::kOk);
    EXPECT_EQ(fonts.GetLogFont().lfFaceName, "Segoe UI");
    CPrintDialog printing;
    ASSERT_EQ(printing.DoModal(), CCommonDialog::kOk);
    EXPECT_EQ(printing.GetChoice().pdfPath, "/tmp/out.pdf");
    EXPECT_EQ(printing.GetChoice().toPage, 3);

    // The filter holds pairs of description and patterns split by "|" and closed by "||". For Qt
    // the pairs are joined with ";;" and the patterns inside the brackets are split by blanks
    // instead of semicolons.
    EXPECT_EQ(CFileDialog::QtFilter("Watchlist Files (*.wat)|*.wat|Text (*.txt;*.csv)|*.txt;*.csv||"),
              "Watchlist Files (*.wat);;Text (*.txt *.csv)");
}

TEST(CommonDialogsWithoutAFace, AreCancelledAtOnce)
{
    // This test uses no fixture and so creates no application; DoModal must return without showing
    // anything and leave the starting colour in place.
    CColorDialog colour(RGB(1, 1, 1));
    EXPECT_EQ(colour.DoModal(), CCommonDialog::kCancel);
    EXPECT_EQ(colour.GetColor(), RGB(1, 1, 1));
    CPrintDialog setup(true);
    EXPECT_EQ(setup.DoModal(), CCommonDialog::kCancel);
    EXPECT_EQ(CommonDialogLog().back(), "Print Setup");
}

// A document of one text, kept in a file as it is.
class TextDocument : public CDocument {
public:
    std::string text;
    bool failNextSave = false;

    bool OnNewDocument() override
    {
        text.clear();
        return CDocument::OnNewDocument();
    }
    bool OnOpenDocument(const std::string& path) override
    {
        std::ifstream in(path);
        // Checked before text is touched, so a failed open leaves the current content as it was.
        if (!in) {
            return false;
        }
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    }
    bool OnSaveDocument(const std::string& path) override
    {
        // Fails one save only and then resets itself, so later saves work without the test
        // clearing it.
        if (failNextSave) {
            failNextSave = false;
            return false;
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before success is returned.
        std::ofstream(path) << text;
        return true;
    }
};

class TextView : public CFormView {
public:
    using CFormView::CFormView;
    int updates = 0;
    void OnUpdate(CView* sender, intptr_t hint) override
    {
        ++updates;
        CFormView::OnUpdate(sender, hint);
    }
};

TEST_F(DialogsTest, SingleDocumentFileCommandsKeepTheRecentListAndThePath)
{
    const std::filesystem::path home = std::getenv("TIDEWELL_HOME");
    QWidget frame;
    std::vector<std::vector<std::string>> stored;
    // The template creates the document and the view through these two factories, which is why the
    // casts below are valid. The final 2 limits the recent list.
    CSingleDocTemplate files([] { return std::make_unique<TextDocument>(); },
                             [](QWidget* host) { return new TextView(host); }, "Text Files (*.txt)|*.txt||", "txt", 2);
    // Must come before the first document is made, because the view factory receives this widget
    // as its parent.
    files.SetHost(&frame);
    files.SetRecentFilesHandler([&](const std::vector<std::string>& recent) { stored.push_back(recent); });
    ASSERT_TRUE(files.OnFileNew());
    auto* document = static_cast<TextDocument*>(files.GetDocument());
    auto* view = static_cast<TextView*>(files.GetView());
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_EQ(view->parentWidget(), &frame);
    EXPECT_EQ(document->GetTitle(), "Untitled");
    EXPECT_EQ(view->updates, 1);

    // Save on a new document asks for a name (the queue answers).
    document->text = "IBM\n";
    document->SetModifiedFlag();
    sCommonDialogAnswer answer;
    answer.path = (home / "one").string();
    QueueCommonDialogAnswer(answer);
    // The document has no path yet, so the save takes the queued name, and "one" gains the default
    // extension.
    ASSERT_TRUE(files.OnFileSave());
    EXPECT_EQ(document->GetPathName(), (home / "one.txt").string());
    EXPECT_EQ(document->GetTitle(), "one.txt");
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(std::filesystem::exists(home / "one.txt"));

    // A failed save keeps the modified flag and the old path.
    document->SetModifiedFlag();
    document->failNextSave = true;
    EXPECT_FALSE(files.OnFileSave());
    EXPECT_TRUE(document->IsModified());
    // A document still marked as modified would raise the save-changes question at the next open.
    document->SetModifiedFlag(false);

    std::ofstream(home / "two.txt") << "MSFT\n";
    std::ofstream(home / "three.txt") << "AAPL\n";
    ASSERT_TRUE(files.OpenDocumentFile((home / "two.txt").string()));
    EXPECT_EQ(document->text, "MSFT\n");
    // Of several dropped files the first is opened, so three.txt is shown and heads the recent
    // list. The document object is reused, so the pointer taken earlier stays usable.
    ASSERT_TRUE(files.OnDropFiles({(home / "three.txt").string(), (home / "two.txt").string()}));
    EXPECT_EQ(document->text, "AAPL\n");
    // At most two, newest first.
    EXPECT_EQ(files.RecentFiles(), (std::vector<std::string>{(home / "three.txt").string(), (home / "two.txt").string()}));
    EXPECT_EQ(stored.back(), files.RecentFiles());
    EXPECT_FALSE(files.OpenDocumentFile((home / "missing.txt").string()));
    EXPECT_EQ(document->GetPathName(), (home / "three.txt").string());

    // A recent file that went away leaves the list.
    std::filesystem::remove(home / "two.txt");
    // Indexes start at 0 with the newest, so 1 is the deleted two.txt.
    EXPECT_FALSE(files.OpenRecentFile(1));
    EXPECT_EQ(files.RecentFiles().size(), 1u);
}

} // namespace

namespace {

TEST(CommonDialogsUnderTheSwitch, AreRecordedAndCancelled)
{
    tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
    const std::string record = std::string(std::getenv("TIDEWELL_HOME")) + "/boxes.txt";
    // While a record file is set, a common dialog writes its title and starting file name as an
    // entry and returns cancel, with no queued answer needed.
    tw::SetMessageBoxRecordFile(record);
    tw::CFileDialog save(false, "csv", "Export.csv", "CSV Files (*.csv)|*.csv||");
    EXPECT_EQ(save.DoModal(), tw::CCommonDialog::kCancel);
    tw::CColorDialog colour(tw::RGB(1, 2, 3));
    EXPECT_EQ(colour.DoModal(), tw::CCommonDialog::kCancel);
    tw::SetMessageBoxRecordFile("");
    const auto boxes = tw::ReadMessageBoxRecord(record);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (std::pair<std::string, std::string>{"Save As", "Export.csv"}));
    EXPECT_EQ(boxes[1].first, "Color");

    // The save-changes question of a document goes through the same switch:
    // its default answer (Yes) saves before the next document opens.
    tw::SetMessageBoxRecordFile(record);
    const std::filesystem::path home = std::getenv("TIDEWELL_HOME");
    QWidget frame;
    tw::CSingleDocTemplate files([] { return std::make_unique<TextDocument>(); },
                                 [](QWidget* host) { return new TextView(host); }, "Text Files (*.txt)|*.txt||", "txt");
    files.SetHost(&frame);
    std::ofstream(home / "a.txt") << "A\n";
    std::ofstream(home / "b.txt") << "B\n";
    ASSERT_TRUE(files.OpenDocumentFile((home / "a.txt").string()));
    auto* document = static_cast<TextDocument*>(files.GetDocument());
    document->text = "changed\n";
    document->SetModifiedFlag();
    // Opening b.txt over the modified a.txt raises the question first; the recorded Yes writes
    // "changed" to a.txt before the same document object loads "B".
    ASSERT_TRUE(files.OpenDocumentFile((home / "b.txt").string()));
    tw::SetMessageBoxRecordFile("");
    // The question is the newest entry, so back() finds it whether or not earlier entries are
    // still in the file.
    EXPECT_EQ(tw::ReadMessageBoxRecord(record).back().second, "Save changes to a.txt?");
    std::ifstream saved(home / "a.txt");
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ(line, "changed");
    EXPECT_EQ(document->text, "B\n");
}

} // namespace
