// The option chains dialogs on the offscreen platform, answered with mouse
// clicks and typed keys as a user does: the chain criteria (month letters,
// near months, refused input, raised years, wrapping years), the settings
// sheet (font text, refused greeks parameters, stored choices, a swatch
// colour kept after Cancel), the sort selection and the filter conditions.
// Message boxes go through the record switch; screenshots under the build
// folder.
#include "client_framework/SettingsStore.h"
#include "option_chains/ui/ChainFilterDlg.h"
#include "option_chains/ui/CriteriaDialog.h"
#include "option_chains/ui/SettingsPropSheet.h"
#include "option_chains/ui/SortSelectionDlg.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"
#include "tests/option_chains/ChainTestSupport.h"
#include "tests/option_chains/DialogInput.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QTabBar>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace tw;

using twtest::Settings;

// Base of the dialog tests. Run answers a modal dialog from inside its own event loop, and Boxes
// returns the message texts recorded meanwhile, so a test can follow a refusal without anyone
// closing a box.
class ChainDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before any widget, so it is made first here and
        // destroyed last in TearDown.
        ui = std::make_unique<CUiApplication>(CUiApplication::Mode::Offscreen);
        twtest::RegisterChainSettingsFresh();
        record = std::string(std::getenv("TIDEWELL_HOME")) + "/chain_dialog_boxes.txt"; // this process's own
        // The tests of one process share this path, so texts left by an earlier test are removed
        // before recording starts.
        std::filesystem::remove(record);
        SetMessageBoxRecordFile(record);
    }
    void TearDown() override
    {
        SetMessageBoxRecordFile({});
        // An answer that was queued but not used would otherwise be taken by the next test's font
        // or colour dialog.
        ClearCommonDialogAnswers();
        Settings().Reset();
        ui.reset();
    }

    // Runs the dialog modally; act answers it once it is shown. The
    // dialog's result.
    int Run(CDialog& dialog, const std::function<void()>& act)
    {
        // The clicks in act can run the event loop again and let the timer fire once more; the
        // flag is set before act so that it cannot start twice.
        bool answered = false;
        QTimer watch;
        // DoModal does not return until the dialog closes, so the steps have to come from a timer
        // that fires within its loop. Capturing by reference works because this frame outlives the
        // loop.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The first ticks may come before the dialog is up; nothing is clicked until it is the
            // active modal widget.
            if (!answered && QApplication::activeModalWidget() == &dialog) {
                answered = true;
                act();
                // An ASSERT in act leaves only the lambda, with the dialog still open. Steps that
                // click OK or Cancel have ended it by now, and their result is kept.
                if (!dialog.IsEnded()) {
                    static_cast<QDialog&>(dialog).done(CDialog::kIdCancel); // a failed step must not hang the test
                }
            }
        });
        watch.start(5);
        const int result = dialog.DoModal();
        // Catches a dialog that closed before any step ran; the checks inside act would have been
        // skipped without a failure.
        EXPECT_TRUE(answered);
        return result;
    }
    static void Click(QWidget* widget) { twtest::Click(widget); }
    static void Type(QWidget* edit, const std::string& text) { twtest::Type(edit, text); }
    static void Pick(CComboBox& box, const std::string& text) { twtest::Pick(box, text); }
    void Shot(CUiDialog& dialog, const std::string& name)
    {
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(twtest::ScreenshotPath(name)))) << name;
    }
    // Returns the texts recorded since the last call and deletes the file, so each expectation
    // sees only the boxes of its own step.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& entry : ReadMessageBoxRecord(record)) {
            texts.push_back(entry.second);
        }
        std::filesystem::remove(record);
        return texts;
    }

    std::unique_ptr<CUiApplication> ui;
    std::string record;
};

TEST_F(ChainDialogs, CriteriaMonthLettersNearMonthsAndRefusals)
{
    // The dialog measures the stored years against today's date, so the expected values are built
    // from the same clock.
    const int year = QDate::currentDate().year();
    using D = CCriteriaDialog;
    // January and February of both grids; stored years from the past come
    // back raised.
    Settings().SetString("StartExpirationYear", std::to_string(year - 3));
    Settings().SetString("EndExpirationYear", std::to_string(year - 1));
    {
        D dialog;
        EXPECT_EQ(Run(dialog,
                      [&] {
                          EXPECT_EQ(dialog.ItemText(D::kStartYear), std::to_string(year));
                          EXPECT_EQ(dialog.ItemText(D::kEndYear), std::to_string(year));
                          // The month boxes have consecutive ids from January on, so kFirstMonth +
                          // m is month m counted from 0.
                          Click(dialog.Control(D::kFirstMonth));
                          Click(dialog.Control(D::kFirstMonth + 1));
                          EXPECT_FALSE(dialog.IsChecked(D::kNearMonths));
                          // The number field can be used only while "near months" is ticked.
                          EXPECT_FALSE(dialog.IsItemEnabled(D::kNumNearMonths));
                          Shot(dialog, "option_chains_criteria.png");
                          Click(dialog.Control(CDialog::kIdOk));
                      }),
                  CDialog::kIdOk);
    }
    // January and February give M and N for the puts, then A and B for the calls.
    EXPECT_EQ(Settings().GetString("MonthString"), "MNAB");
    EXPECT_EQ(Settings().GetInt("UseMonthString"), 1);
    EXPECT_EQ(Settings().GetInt("NearMonths"), 0);
    EXPECT_EQ(Settings().GetInt("StartExpirationYear"), year);
    EXPECT_EQ(Settings().GetInt("EndExpirationYear"), year);

    // The stored months come back ticked; ticking the other ten one by one
    // sets "All Months"; "All Months" alone gives every letter.
    {
        // Each block makes a new dialog, so what it shows has come through the settings and not
        // from the object before it.
        D dialog;
        Run(dialog, [&] {
            EXPECT_TRUE(dialog.IsChecked(D::kFirstMonth + 1));
            for (int m = 2; m < 12; ++m) {
                // Checked before every click: with two to eleven months ticked "All Months" must
                // stay off, and only the twelfth turns it on.
                EXPECT_FALSE(dialog.IsChecked(D::kAllMonths));
                Click(dialog.Control(D::kFirstMonth + m));
            }
            EXPECT_TRUE(dialog.IsChecked(D::kAllMonths));
            Click(dialog.Control(CDialog::kIdOk));
        });
    }
    EXPECT_EQ(Settings().GetString("MonthString"), "MNOPQRSTUVWXABCDEFGHIJKL");

    // Futures: their letters, no filter, and the year fields wrap.
    Settings().SetString("SecurityType", "f");
    // A filter stored for options has no meaning for futures: the dialog shows "no filter"
    // instead, and OK writes 0 over the 2.
    Settings().SetInt("Filter", 2);
    {
        D dialog;
        Run(dialog, [&] {
            EXPECT_FALSE(dialog.IsItemEnabled(D::kInOutOfMoney));
            EXPECT_FALSE(dialog.IsItemEnabled(D::kNonStandard));
            EXPECT_TRUE(dialog.IsChecked(D::kNoFilter));
            // The stored string has no futures letter of December.
            EXPECT_FALSE(dialog.IsChecked(D::kFirstMonth + 11));
            // The stored option letters run from A to X and so include the futures letters of the
            // other eleven months. December's Z is the one missing, and a single click completes
            // the year.
            Click(dialog.Control(D::kFirstMonth + 11));
            EXPECT_TRUE(dialog.IsChecked(D::kAllMonths));
            EXPECT_TRUE(dialog.EndYearSpin().Wraps());
            // The field covers ten years, this one to this one plus 9. A step up from the top
            // lands on the first year, and a step down from there returns to the top.
            dialog.EndYearSpin().SetPos32(year + 9);
            dialog.EndYearSpin().Step(1);
            EXPECT_EQ(dialog.ItemText(D::kEndYear), std::to_string(year));
            dialog.EndYearSpin().Step(-1);
            EXPECT_EQ(dialog.ItemText(D::kEndYear), std::to_string(year + 9));
            Click(dialog.Control(CDialog::kIdOk));
        });
    }
    EXPECT_EQ(Settings().GetString("MonthString"), "FGHJKMNQUVXZ");
    EXPECT_EQ(Settings().GetInt("Filter"), 0);
    EXPECT_EQ(Settings().GetInt("EndExpirationYear"), year + 9);
    Settings().SetString("SecurityType", "o");
    // None of the three accepted dialogs may have shown a message. The call also empties the
    // record for the refusals that follow.
    EXPECT_TRUE(Boxes().empty());

    // 5 near months; then no month at all; then a range that is no number:
    // each is refused with the dialog open and nothing saved.
    Settings().SetString("StartRange", "1.000000");
    {
        D dialog;
        Run(dialog, [&] {
            Click(dialog.Control(D::kNearMonths));
            // The next steps need this state, so a failure ends the lambda here and Run closes the
            // dialog.
            ASSERT_TRUE(dialog.IsChecked(D::kNearMonths));
            // One above the highest accepted value of 4.
            Type(dialog.Control(D::kNumNearMonths), "5");
            Click(dialog.Control(CDialog::kIdOk));
            EXPECT_FALSE(dialog.IsEnded());
            EXPECT_EQ(Boxes(), std::vector<std::string>{"Please enter a Near Month value from 1 to 4."});
            // Going to near months and back leaves no month ticked, which is what the next OK is
            // refused for.
            Click(dialog.Control(D::kNearMonths));
            ASSERT_FALSE(dialog.IsChecked(D::kNearMonths));
            Click(dialog.Control(CDialog::kIdOk));
            EXPECT_FALSE(dialog.IsEnded());
            EXPECT_EQ(Boxes(), std::vector<std::string>{"Please select an Expiration Month."});
            // After a refusal the focus moves to the control that needs an answer, here the first
            // choice for months.
            EXPECT_EQ(dialog.focusWidget(), dialog.Control(D::kAllMonths));
            // March is ticked so that the month check passes and the range is the only thing left
            // to refuse.
            Click(dialog.Control(D::kFirstMonth + 2));
            Click(dialog.Control(D::kStrikeRange));
            // The strike range and the in or out of the money choices exclude each other: choosing
            // one enables its fields and disables the other's.
            EXPECT_TRUE(dialog.IsItemEnabled(D::kRangeFrom));
            EXPECT_FALSE(dialog.IsItemEnabled(D::kInTheMoney));
            Type(dialog.Control(D::kRangeFrom), "abc");
            Click(dialog.Control(CDialog::kIdOk));
            EXPECT_FALSE(dialog.IsEnded());
            EXPECT_EQ(Boxes(), std::vector<std::string>{"Please enter a number."});
            EXPECT_EQ(dialog.focusWidget(), dialog.Control(D::kRangeFrom));
            Click(dialog.Control(CDialog::kIdCancel));
        });
    }
    // The near months, March and the typed range were all given up with Cancel, so both settings
    // keep their values from before the dialog.
    EXPECT_EQ(Settings().GetString("MonthString"), "FGHJKMNQUVXZ");
    EXPECT_EQ(Settings().GetString("StartRange"), "1.000000");
}

TEST_F(ChainDialogs, SettingsSheetFontGreeksChecksAndSwatchAfterCancel)
{
    Settings().SetInt("FontBold", 1);
    // Stored without decimals on purpose: the page shows "25.000000", so the stored text tells
    // later whether the page was saved.
    Settings().SetString("GreeksVolitility", "25");
    const COLORREF chosen = RGB(10, 120, 200);
    {
        CSettingsPropSheet sheet;
        CGreeksPage& greeks = sheet.Greeks();
        EXPECT_EQ(Run(sheet,
                      [&] {
                          CGeneralPage& general = sheet.General();
                          EXPECT_EQ(general.ItemText(CGeneralPage::kFontText), "Arial,BOLD,Size: 8");
                          // Weight 600 is not bold; 10.5 points are 10.
                          sCommonDialogAnswer font;
                          font.font.SetFaceName("Arial");
                          font.font.lfWeight = 600;
                          // A negative height gives the character size in pixels. At 96 dpi 10.5
                          // points are 14 pixels; turned back that is 10.5, and the page shows the
                          // whole points, 10.
                          font.font.lfHeight = -static_cast<int>(std::lround(10.5 * general.logicalDpiY() / 72.0));
                          // The answer must be queued before the click, because the click opens
                          // the font dialog and waits for its result. The colour below works the
                          // same way.
                          QueueCommonDialogAnswer(font);
                          Click(general.Control(CGeneralPage::kFontButton));
                          EXPECT_EQ(general.ItemText(CGeneralPage::kFontText), "Arial,Size: 10");
                          sCommonDialogAnswer colour;
                          colour.colour = chosen;
                          QueueCommonDialogAnswer(colour);
                          Click(general.Control(CGeneralPage::kSwatchIds[1]));
                          Shot(sheet, "option_chains_settings_general.png");
                          auto* tabs = sheet.findChild<QTabBar*>();
                          ASSERT_NE(tabs, nullptr);
                          QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                          // The page's controls are read from here on, so the click on the tab
                          // must have set the page up first.
                          ASSERT_TRUE(greeks.IsInitialised());
                          EXPECT_TRUE(greeks.IsChecked(CGreeksPage::kCustom));
                          EXPECT_EQ(greeks.ItemText(CGreeksPage::kCustomValue), "25.000000");
                          Shot(sheet, "option_chains_settings_greeks.png");
                          // Refused volatilities and rate: the sheet stays.
                          for (const char* volatility : {"0", "-3", ""}) {
                              // Zero, a negative number and an empty text are refused alike, each
                              // with one box. Boxes empties the record, so every round starts from
                              // none.
                              Type(greeks.Control(CGreeksPage::kCustomValue), volatility);
                              Click(sheet.Control(CDialog::kIdOk));
                              EXPECT_FALSE(sheet.IsEnded());
                              EXPECT_EQ(Boxes(),
                                        std::vector<std::string>{"Volatility not greater than or equal to \"0\"."})
                                  << volatility;
                          }
                          // A volatility that passes, so that the next OK gets as far as the
                          // interest rate.
                          Type(greeks.Control(CGreeksPage::kCustomValue), "30");
                          Type(greeks.Control(CGreeksPage::kInterestRate), "");
                          Click(sheet.Control(CDialog::kIdOk));
                          EXPECT_EQ(Boxes(), std::vector<std::string>{"Interest rate required."});
                          Click(sheet.Control(CDialog::kIdCancel));
                      }),
                  CDialog::kIdCancel);
    }
    // The swatch's colour stays although the sheet was cancelled.
    EXPECT_EQ(Settings().GetColor("GridForeColor"), chosen);
    EXPECT_EQ(Settings().GetString("GreeksVolitility"), "25");

    // "Use Bid" and a rate, closed with OK; Black-Scholes turns the style
    // European.
    {
        CSettingsPropSheet sheet;
        CGreeksPage& greeks = sheet.Greeks();
        EXPECT_EQ(Run(sheet,
                      [&] {
                          // Shows the Greeks page before its controls are used; this test is not
                          // about the tab, so no click is needed.
                          sheet.SetActivePage(1);
                          Click(greeks.Control(CGreeksPage::kUseBid));
                          Type(greeks.Control(CGreeksPage::kInterestRate), "4.5");
                          // The model and the exercise style are tied both ways. Black-Scholes
                          // prices European exercise, so picking it moves the style, and going
                          // back to American replaces the model with CRR.
                          Pick(greeks.ModelList(), "Black-Scholes");
                          EXPECT_TRUE(greeks.IsChecked(CGreeksPage::kEuropean));
                          Click(greeks.Control(CGreeksPage::kAmerican));
                          EXPECT_EQ(greeks.ModelList().currentText().toStdString(), "CRR");
                          Click(sheet.Control(CDialog::kIdOk));
                      }),
                  CDialog::kIdOk);
    }
    EXPECT_EQ(Settings().GetString("UseBidAskMeanPrice"), "Bid");
    EXPECT_EQ(Settings().GetString("GreeksInterestRate"), "4.5");
    EXPECT_EQ(Settings().GetString("GreeksModel"), "CRR");
    EXPECT_EQ(Settings().GetInt("GreeksUseAmericanStyle"), 1);
    // Nobody typed a volatility here, but OK saves the whole page, so the stored "25" comes back
    // in the field's six-decimal form. The typed rate is kept as "4.5".
    EXPECT_EQ(Settings().GetString("GreeksVolitility"), "25.000000");
}

// The frozen columns typed on the General page survive a visit to the
// Greeks page before OK.
TEST_F(ChainDialogs, SettingsSheetKeepsTheGeneralPageAfterTheGreeksTabIsClicked)
{
    CSettingsPropSheet sheet;
    // The starting value differs from the typed one, so a page that was filled again from its
    // member on the tab change would end with "2" and fail the last check.
    sheet.General().FrozenCols = "2";
    EXPECT_EQ(Run(sheet,
                  [&] {
                      Type(sheet.General().Control(CGeneralPage::kFrozenCols), "3");
                      auto* tabs = sheet.findChild<QTabBar*>();
                      ASSERT_NE(tabs, nullptr);
                      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                      // Without a real page change the test would prove nothing, so it stops here
                      // if the tab did not switch.
                      ASSERT_EQ(sheet.GetActiveIndex(), 1);
                      Click(sheet.Control(CDialog::kIdOk));
                  }),
              CDialog::kIdOk);
    // The sheet outlives Run, so the member can be read after OK has taken the fields over.
    EXPECT_EQ(sheet.General().FrozenCols, "3");
}

TEST_F(ChainDialogs, SortSelectionKeysAndClearedColumns)
{
    const std::vector<std::string> offered = ChainCatalogueNames();
    {
        CSortSelectionDlg dialog;
        dialog.OfferedColumns = offered;
        Run(dialog, [&] {
            // Without keys from the caller the dialog proposes Symbol, ascending, as the first key
            // and leaves the second box without a selection (-1).
            EXPECT_EQ(dialog.ColumnBox(0).currentText().toStdString(), "Symbol");
            EXPECT_EQ(dialog.ColumnBox(1).GetCurSel(), -1);
            EXPECT_TRUE(dialog.IsChecked(CSortSelectionDlg::kAscendingIds[0]));
            Shot(dialog, "option_chains_sort.png");
            Click(dialog.Control(CSortSelectionDlg::kClearColumns));
            // Clearing all keys is a valid answer, not a refusal: OK returns two empty lists, and
            // the calls stay chosen by default.
            Click(dialog.Control(CDialog::kIdOk));
        });
        EXPECT_TRUE(dialog.SortColumns.empty());
        EXPECT_TRUE(dialog.SortOrders.empty());
        EXPECT_EQ(dialog.ApplyToCalls, 1);
    }
    {
        CSortSelectionDlg dialog;
        dialog.OfferedColumns = offered;
        // Columns and orders are parallel lists, so "Exp Date" is the second key and must show as
        // descending in row 1.
        dialog.SortColumns = {"Strike", "Exp Date"};
        dialog.SortOrders = {"A", "D"};
        dialog.ApplyToCalls = 0;
        Run(dialog, [&] {
            EXPECT_FALSE(dialog.IsChecked(CSortSelectionDlg::kApplyCalls));
            EXPECT_TRUE(dialog.IsChecked(CSortSelectionDlg::kDescendingIds[1]));
            Click(dialog.Control(CSortSelectionDlg::kClearColumns));
            // Only the third row is filled. The empty rows before it are skipped, so the result is
            // a list of one key and not three entries with gaps.
            Pick(dialog.ColumnBox(2), "Volume");
            Click(dialog.Control(CSortSelectionDlg::kDescendingIds[2]));
            Click(dialog.Control(CDialog::kIdOk));
        });
        EXPECT_EQ(dialog.SortColumns, std::vector<std::string>{"Volume"});
        EXPECT_EQ(dialog.SortOrders, std::vector<std::string>{"D"});
        EXPECT_EQ(dialog.ApplyToCalls, 0);
    }
}

TEST_F(ChainDialogs, FilterConditionsUpperCaseValuesAndRefusals)
{
    // The dialog is filled through its public members before Run and read from the same members
    // after OK.
    CFilterSearchDlg dialog(chains::FilterDialogBuild());
    dialog.FilterColumns = ChainCatalogueNames();
    dialog.ConditionColumns = {"Volume"};
    // Operators are held as indexes, not texts; FilterOperatorIndexes converts on the way in and
    // FilterOperatorTexts on the way out.
    dialog.ConditionOperators = FilterOperatorIndexes({">"});
    dialog.ConditionValues = {"0"};
    dialog.MatchAll = 1;
    using F = CFilterSearchDlg;
    Run(dialog, [&] {
        EXPECT_EQ(dialog.ColumnBox(0).currentText().toStdString(), "Volume");
        EXPECT_EQ(dialog.OperatorBox(0).currentText().toStdString(), ">");
        EXPECT_TRUE(dialog.IsChecked(F::kAll));
        // Row 1 is left empty on purpose, to show that a gap between conditions is dropped from
        // the result.
        Pick(dialog.ColumnBox(2), "Symbol");
        Type(dialog.Control(F::kValueIds[2]), "xyz");
        // The text is in capitals as soon as it is typed. The filter's "=" respects case, so "xyz"
        // would not match the symbol XYZ.
        EXPECT_EQ(dialog.ItemText(F::kValueIds[2]), "XYZ");
        Pick(dialog.ColumnBox(3), "Last");
        Click(dialog.Control(F::kAny));
        // A click on the ticked box takes the calls out, which leaves the condition on the puts
        // alone.
        Click(dialog.Control(F::kApplyCalls));
        Shot(dialog, "option_chains_filter.png");
        Click(dialog.Control(CDialog::kIdOk));
        EXPECT_FALSE(dialog.IsEnded());
        // Row 3 has a column but no value. The dialog stays open with the focus in that row's
        // value field, and the earlier rows keep their entries.
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Value required"});
        EXPECT_EQ(dialog.focusWidget(), dialog.Control(F::kValueIds[3]));
        // BLANK needs no value from the user, so the same row now passes, and the operator's own
        // text is returned as its value.
        Pick(dialog.OperatorBox(3), "BLANK");
        Click(dialog.Control(CDialog::kIdOk));
    });
    EXPECT_EQ(dialog.ConditionColumns, (std::vector<std::string>{"Volume", "Symbol", "Last"}));
    // No operator was picked for Symbol, so its "=" is what the dialog gives a row by default.
    EXPECT_EQ(FilterOperatorTexts(dialog.ConditionOperators), (std::vector<std::string>{">", "=", "BLANK"}));
    EXPECT_EQ(dialog.ConditionValues, (std::vector<std::string>{"0", "XYZ", "BLANK"}));
    EXPECT_EQ(dialog.MatchAll, 0);
    EXPECT_EQ(dialog.ApplyToCalls, 0);
    EXPECT_EQ(dialog.ApplyToPuts, 1);
}

} // namespace
