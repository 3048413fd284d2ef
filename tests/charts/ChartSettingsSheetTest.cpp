// The chart settings sheet and its four pages, offscreen: each page opened
// from the chart's default settings (screenshots under the build folder),
// every refusal with its exact text (boxes through the recording switch),
// and the pages' behaviour - scale and scroll controls, the grid box that
// stores at once, the study lists, presets and custom rows, the averages
// and bands that exclude each other, the trend kinds, the colour swatches
// and the two owner-drawn controls.
#include "charts/app/ui/ButtonForColor.h"
#include "charts/app/ui/LinePictureCtrl.h"
#include "charts/app/ui/SettingSheet.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "platform/ui/UpDownCtrl.h"
#include "tests/charts/ChartViewSupport.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using namespace tw;
using namespace tw::charts;
using Drawing = CButtonForColor::Drawing;

// The next colour dialog answers OK with the colour, or Cancel.
void QueueColorAnswer(bool ok, COLORREF colour)
{
    // A queued answer has to be in place before the click that opens the dialog, so tests call
    // this first. A Cancel answer carries a colour as well, which lets a test see that the page
    // ignores it.
    sCommonDialogAnswer answer;
    answer.ok = ok;
    answer.colour = colour;
    QueueCommonDialogAnswer(answer);
}

// Fixture for the sheet tests. Defaults() takes the values from a live chart view, Open() builds a
// sheet around a possibly altered copy, PressOk() turns the message box record into a return
// value, and the test then reads sheet->Values(). The sheet belongs to the test, while the
// application and the chart belong to the fixture and outlive it.
class ChartSettingsSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getenv gives null when the variable is not set, and a std::string must not be built from
        // null, so the current folder stands in for it.
        const char* home = std::getenv("TIDEWELL_HOME");
        m_boxes = std::string(home != nullptr ? home : ".") + "/settings_boxes.txt";
        SetMessageBoxRecordFile(m_boxes);
        // The answers are queued through free functions outside the fixture. One left over from an
        // earlier test would otherwise be taken by the first colour dialog of this one.
        ClearCommonDialogAnswers();
    }
    // Undoes both switches made in SetUp, because neither ends with the fixture object.
    void TearDown() override
    {
        SetMessageBoxRecordFile("");
        ClearCommonDialogAnswers();
    }

    // The sheet's values as the view fills them from the default settings.
    sChartSettingValues Defaults()
    {
        // Each call returns a separate copy, so a test can spoil a field before opening a sheet
        // without touching the view or another sheet.
        sChartSettingValues values;
        chart.view->FillSettingValues(values);
        return values;
    }
    // A sheet with the values, open on the page.
    std::unique_ptr<CSettingSheet> Open(const sChartSettingValues& values, int page = 0)
    {
        // The values go in before InitDialog, and the page is chosen last, once the dialog is set
        // up. The two checks use EXPECT because the ASSERT macros return without a value and
        // cannot be used in a function that returns a pointer.
        auto sheet = std::make_unique<CSettingSheet>();
        sheet->Fill(values);
        EXPECT_TRUE(sheet->InitDialog());
        EXPECT_TRUE(sheet->SetActivePage(page));
        return sheet;
    }
    std::vector<std::pair<std::string, std::string>> Boxes() const { return ReadMessageBoxRecord(m_boxes); }
    // OK on the sheet; the text of the box it raised, empty when none. The
    // pages' own refusals have the caption "Error".
    std::string PressOk(CSettingSheet& sheet, bool pageRefusal = true)
    {
        // The record may already hold boxes from earlier presses in the same test. Comparing its
        // length before and after tells a new box from an old one.
        const size_t before = Boxes().size();
        sheet.PressButton(CDialog::kIdOk);
        const auto boxes = Boxes();
        // An unchanged length means that OK raised no box. Tests compare the result with an empty
        // string to say that the values were accepted.
        if (boxes.size() == before) {
            return {};
        }
        // The caption is checked here so that each refusal test covers it. Callers pass false for
        // a message that does not come from a page.
        if (pageRefusal) {
            EXPECT_EQ(boxes.back().first, "Error");
        }
        // A record entry is a caption and text pair. Only the newest text is returned, so if one
        // press raised two boxes the first would go unnoticed.
        return boxes.back().second;
    }
    void Shot(QWidget& window, const std::string& name)
    {
        // The window is shown and pending events are handled before the grab, so that layout and
        // first painting are done when the picture is taken.
        window.show();
        QApplication::processEvents();
        const QPixmap picture = window.grab();
        EXPECT_TRUE(picture.save(QString::fromStdString(twtest::ScreenshotPath(name)))) << name;
    }

    // Members are constructed in this order and destroyed in reverse. The application has to come
    // first, since the chart view and the sheets are widgets that need a running QApplication for
    // their whole life.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    charttest::sChartView chart;
    std::string m_boxes;
};

TEST_F(ChartSettingsSheet, EachPageOpensFromTheDefaultSettings)
{
    auto sheet = Open(Defaults());
    EXPECT_EQ(sheet->Caption(), "Settings");
    const Qt::WindowFlags flags = sheet->windowFlags();
    // The three hints are tested as one mask, so the check fails if even one of the buttons is
    // present.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_EQ(sheet->Control(3), nullptr) << "no Apply button";
    const char* captions[] = {"General", "Upper Studies", "Lower Studies", "Colors"};
    const char* shots[] = {"charts_settings_general.png", "charts_settings_upper.png", "charts_settings_lower.png",
                           "charts_settings_colors.png"};
    // The page number indexes both arrays, so captions and screenshot names must stay in the order
    // of the sheet's pages.
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(sheet->SetActivePage(page));
        EXPECT_EQ(sheet->GetPage(page)->PageCaption(), captions[page]);
        Shot(*sheet, shots[page]);
    }

    // The loop leaves the colour page active. The pages are reached through their own accessors,
    // so their controls can be read whichever page is in front.
    CSettingPage& general = sheet->General();
    EXPECT_EQ(general.ItemText(CSettingPage::kChartTypeCombo), "Candlestick");
    // The combo shows the number of points, but the setting stores an index into the table of
    // choices: the text 120 here goes with the stored value 3 checked after OK.
    EXPECT_EQ(general.ItemText(CSettingPage::kDataPointsCombo), "120");
    EXPECT_EQ(general.ItemText(CSettingPage::kGridStyleCombo), "Short-Dashed");
    EXPECT_EQ(general.ItemText(CSettingPage::kYAxisCombo), "Left");
    EXPECT_TRUE(general.IsChecked(CSettingPage::kShowGrid));
    EXPECT_TRUE(general.IsChecked(CSettingPage::kScrollByItems));
    EXPECT_TRUE(general.IsChecked(CSettingPage::kFlexibleScale));
    EXPECT_EQ(general.ItemText(CSettingPage::kItemsEdit), "1");
    EXPECT_EQ(general.ItemText(CSettingPage::kPercentEdit), "20");

    CUpperStudiesSettingPage& upper = sheet->UpperStudies();
    EXPECT_EQ(upper.ItemText(CUpperStudiesSettingPage::kBandPeriodEdit), "20");
    EXPECT_EQ(upper.ItemText(CUpperStudiesSettingPage::kDeviationsEdit), "2.00");
    EXPECT_EQ(upper.ItemText(CUpperStudiesSettingPage::kAverage2Edit), "10");
    EXPECT_EQ(upper.ItemText(CUpperStudiesSettingPage::kTrendKindCombo), "Horizontal");
    // A COLORREF keeps red in its lowest byte, then green, then blue. 0x8080FF is therefore red
    // 255, green 128, blue 128, a light red and not a light blue.
    EXPECT_EQ(upper.Preview()->LineColor(), 0x8080FFu);
    EXPECT_EQ(upper.Preview()->BackgroundColor(), 0xFFFFFFu);

    CLowerStudiesSettingPage& lower = sheet->LowerStudies();
    // ASSERT stops the test here if the list is empty, since the next line reads entry 0.
    ASSERT_EQ(lower.DisplayedList()->GetCount(), 1);
    EXPECT_EQ(lower.DisplayedList()->GetText(0), "Volume (VOL)");
    // A study is in one list or the other: one displayed and nine available make up the ten types.
    EXPECT_EQ(lower.AvailableList()->GetCount(), 9);
    EXPECT_EQ(lower.AvailableList()->GetText(0), "Relative Strength Index (RSI)");
    EXPECT_EQ(lower.AvailableList()->GetCurSel(), 0);
    // The properties follow the current study, which here is the selected entry of the available
    // list and not the displayed volume study.
    EXPECT_EQ(lower.PropertiesCaption(), "RSI Properties...");
    EXPECT_EQ(lower.ItemText(CLowerStudiesSettingPage::kPreset1), "14");
    EXPECT_EQ(lower.ItemText(CLowerStudiesSettingPage::kUpperEdit), "70");

    CColorPage& colors = sheet->Colors();
    EXPECT_EQ(colors.ItemText(CColorPage::kIndicatorCombo), "RSI");
    EXPECT_EQ(colors.Button(CColorPage::kCandleUp)->Color(), 0x00FF00u);
    EXPECT_EQ(colors.Button(CColorPage::kGrid)->Color(), 0xC0C0C0u);

    // Untouched, OK gives back what it was given.
    EXPECT_EQ(PressOk(*sheet), "");
    EXPECT_EQ(sheet->Result(), CDialog::kIdOk);
    const sChartSettingValues back = sheet->Values();
    // These checks cover the whole way from the stored value to the control and back. An index
    // that was shown as text must return as the same index, and the list entry as its study type,
    // 6 for volume.
    EXPECT_EQ(back.general.m_nDataPoints, 3);
    EXPECT_EQ(back.lower.m_nDisplayedCount, 1);
    EXPECT_EQ(back.lower.m_displayedTypes[0], 6);
    // Comparing doubles exactly works here because 2.0 has an exact binary form, so reading the
    // text 2.00 gives the same number.
    EXPECT_EQ(back.upper.m_dDeviations, 2.0);
}

TEST_F(ChartSettingsSheet, EveryRefusalNamesItsFaultAndKeepsTheSheetOpen)
{
    // One refusal. A fault in the stored data is planted by values before the sheet opens, and a
    // fault in typed text is made by edit once it is open. The message is compared whole, so its
    // wording counts.
    struct Case {
        const char* what;
        int page;
        std::function<void(sChartSettingValues&)> values;
        std::function<void(CSettingSheet&)> edit;
        std::string message;
    };
    const auto none = [](CSettingSheet&) {};
    const auto keep = [](sChartSettingValues&) {};
    // Returns a function that types the text later, when the sheet exists. It keeps only the
    // pointer, which is enough because the callers pass string literals, and those last for the
    // whole program.
    const auto deviations = [](const char* text) {
        return [text](CSettingSheet& sheet) {
            sheet.UpperStudies().SetItemText(CUpperStudiesSettingPage::kDeviationsEdit, text);
        };
    };
    const auto bandPeriod = [](const char* text) {
        return [text](CSettingSheet& sheet) {
            sheet.UpperStudies().SetItemText(CUpperStudiesSettingPage::kBandPeriodEdit, text);
        };
    };
    const Case cases[] = {
        {"stored points index outside the table", 0, [](auto& v) { v.general.m_nDataPoints = 11; }, none,
         "You must select a valid No. of Display Pts."},
        {"grid shown without a style", 0, [](auto& v) { v.general.m_nGridStyle = -1; }, none,
         "You must select a valid No. of Grid Style."},
        {"MACD short not below long", 2,
         [](auto& v) {
             // Study 4 is MACD and choice 0 is its custom row, so the custom periods are the ones
             // checked: 30 is not below 20. With a preset chosen, the custom pair would not be the
             // one in use.
             v.lower.m_nCurrentStudy = 4;
             v.lower.m_choices[4] = 0;
             v.lower.m_nMacdCustomShort = 30;
             v.lower.m_nMacdCustomLong = 20;
         },
         none, "MACD short period must be shorter then MACD long period"},
        {"band period 1", 1, keep, bandPeriod("1"), "Study average period must be from 2 to 999"},
        {"band period 1000", 1, keep, bandPeriod("1000"), "Study average period must be from 2 to 999"},
        {"deviations a point alone", 1, keep, deviations("."), "You must select a valid No. of Deviations."},
        {"deviations empty", 1, keep, deviations(""), "No. of Deviations must be from 0.01 to 100"},
        {"deviations above 100", 1, keep, deviations("100.01"), "No. of Deviations must be from 0.01 to 100"},
        {"deviations below 0.01", 1, keep, deviations("0.009"), "No. of Deviations must be from 0.01 to 100"},
        {"scroll items above 999", 0, keep,
         [](CSettingSheet& sheet) { sheet.General().SetItemText(CSettingPage::kItemsEdit, "1000"); },
         "Please enter an integer between 1 and 999."},
    };
    // Every case gets new values and a new sheet, so a refusal cannot leave anything behind that
    // affects the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sChartSettingValues values = Defaults();
        c.values(values);
        auto sheet = Open(values, c.page);
        c.edit(*sheet);
        // The framework's own range message is not the page's.
        const std::string message = PressOk(*sheet, c.message.rfind("Please", 0) != 0);
        EXPECT_EQ(message, c.message);
        // A refused OK must leave the dialog running so that the user can correct the entry.
        EXPECT_FALSE(sheet->IsEnded());
    }

    // With the grid hidden, a missing grid style is accepted; 100 and 0.01
    // deviations are accepted.
    for (const char* accepted : {"100", "0.01"}) {
        // Together with the refusals of 0.009 and 100.01 above, these two texts show that both
        // limits are inclusive.
        sChartSettingValues values = Defaults();
        values.general.m_nShowGrid = 0;
        values.general.m_nGridStyle = -1;
        // Opening on the upper studies page and then going to the general page means that both
        // have been active before OK, so their checks both have a chance to refuse.
        auto sheet = Open(values, 1);
        sheet->SetActivePage(0);
        sheet->UpperStudies().SetItemText(CUpperStudiesSettingPage::kDeviationsEdit, accepted);
        EXPECT_EQ(PressOk(*sheet), "") << accepted;
        EXPECT_TRUE(sheet->IsEnded());
        // 0.01 has no exact binary form. The comparison holds because the page's conversion and
        // atof are expected to give the same nearest double.
        EXPECT_EQ(sheet->Values().upper.m_dDeviations, std::atof(accepted));
    }
}

TEST_F(ChartSettingsSheet, GeneralPageScaleScrollAndGridControls)
{
    auto sheet = Open(Defaults());
    CSettingPage& page = sheet->General();
    // Flexible scale: " Reset now" unchecked and disabled; fixed checks and enables it.
    EXPECT_FALSE(page.IsChecked(CSettingPage::kResetNow));
    EXPECT_FALSE(page.IsItemEnabled(CSettingPage::kResetNow));
    // ASSERT on the click, because the checks after it mean nothing if the control could not be
    // clicked.
    ASSERT_TRUE(page.ClickItem(CSettingPage::kFixedScale));
    EXPECT_TRUE(page.IsChecked(CSettingPage::kResetNow));
    EXPECT_TRUE(page.IsItemEnabled(CSettingPage::kResetNow));
    ASSERT_TRUE(page.ClickItem(CSettingPage::kFlexibleScale));
    EXPECT_FALSE(page.IsChecked(CSettingPage::kResetNow));
    EXPECT_FALSE(page.IsItemEnabled(CSettingPage::kResetNow));

    // Each scroll mode enables its own edit and spin.
    struct Mode {
        int radio;
        bool items;
    };
    // The sheet opens in items mode, so percent goes first to make both clicks a real change.
    // Ending on items also leaves the items edit and spin enabled for the stepping below.
    for (const Mode mode : {Mode{CSettingPage::kScrollByPercent, false}, Mode{CSettingPage::kScrollByItems, true}}) {
        ASSERT_TRUE(page.ClickItem(mode.radio));
        EXPECT_EQ(page.IsItemEnabled(CSettingPage::kItemsEdit), mode.items);
        EXPECT_EQ(page.IsItemEnabled(CSettingPage::kItemsSpin), mode.items);
        EXPECT_EQ(page.IsItemEnabled(CSettingPage::kPercentEdit), !mode.items);
        EXPECT_EQ(page.IsItemEnabled(CSettingPage::kPercentSpin), !mode.items);
    }
    // The spins step within their ranges.
    auto* items = page.ControlAs<CUpDownCtrl>(CSettingPage::kItemsSpin);
    // Starting one below the limit, the first step gives 999 and the second must stay there,
    // neither passing the limit nor wrapping round to 1.
    page.SetItemText(CSettingPage::kItemsEdit, "998");
    items->Step(1);
    items->Step(1);
    EXPECT_EQ(page.ItemText(CSettingPage::kItemsEdit), "999");

    // The grid box stores "Show Grid" at once and greys the style; Cancel keeps it stored.
    ASSERT_TRUE(page.ClickItem(CSettingPage::kShowGrid));
    // Read from the store while the sheet is still open, which shows that the click itself wrote
    // the value and not OK.
    EXPECT_EQ(SettingsStore::Instance().GetInt("Show Grid"), 0);
    EXPECT_FALSE(page.IsItemEnabled(CSettingPage::kGridStyleCombo));
    // Cancel drops the sheet's values, but this setting was written outside them and so keeps the
    // value 0.
    sheet->PressButton(CDialog::kIdCancel);
    EXPECT_EQ(sheet->Result(), CDialog::kIdCancel);
    EXPECT_EQ(SettingsStore::Instance().GetInt("Show Grid"), 0);
}

TEST_F(ChartSettingsSheet, LowerStudiesListsAddRemoveAndMoveWithWrapping)
{
    sChartSettingValues values = Defaults();
    // Only the count is changed. The array of displayed types still has its old first entry, so
    // the ten available studies checked below show that the count decides how many entries are
    // used.
    values.lower.m_nDisplayedCount = 0;
    auto sheet = Open(values, 2);
    CLowerStudiesSettingPage& page = sheet->LowerStudies();
    CListBox* available = page.AvailableList();
    CListBox* displayed = page.DisplayedList();
    // No displayed study: RSI selected among the available, not shown, its period controls greyed.
    EXPECT_EQ(available->GetCount(), 10);
    EXPECT_EQ(available->GetCurSel(), 0);
    EXPECT_FALSE(page.IsChecked(CLowerStudiesSettingPage::kShowStudy));
    for (int id : {CLowerStudiesSettingPage::kPreset1, CLowerStudiesSettingPage::kPreset2,
                   CLowerStudiesSettingPage::kCustomChoice, CLowerStudiesSettingPage::kUpperEdit}) {
        EXPECT_FALSE(page.IsItemEnabled(id)) << id;
    }
    EXPECT_TRUE(page.IsItemEnabled(CLowerStudiesSettingPage::kAdd));
    EXPECT_FALSE(page.IsItemEnabled(CLowerStudiesSettingPage::kRemove));

    // Adding takes the next available entry as the current study.
    page.PressButton(CLowerStudiesSettingPage::kAdd);
    EXPECT_EQ(displayed->GetText(0), StudyNameTable[0]);
    // The added entry has left the list, so position 0 now holds the study that followed it. That
    // is why the index stays the same while the properties caption moves on to Momentum.
    EXPECT_EQ(available->GetCurSel(), 0);
    EXPECT_EQ(page.PropertiesCaption(), "Momentum Properties...");
    // Adding the last of the available selects the first displayed study.
    while (available->GetCount() > 0) {
        // Each press must move one study across and leave another available one current, or the
        // loop would not come to an end.
        page.PressButton(CLowerStudiesSettingPage::kAdd);
    }
    EXPECT_EQ(displayed->GetCount(), 10);
    EXPECT_EQ(displayed->GetCurSel(), 0);
    EXPECT_EQ(page.PropertiesCaption(), "RSI Properties...");
    EXPECT_TRUE(page.IsChecked(CLowerStudiesSettingPage::kShowStudy));
    EXPECT_FALSE(page.IsItemEnabled(CLowerStudiesSettingPage::kAdd));
    EXPECT_TRUE(page.IsItemEnabled(CLowerStudiesSettingPage::kUp));

    // "Up" on the first goes to the bottom, "Down" on the last to the top.
    page.PressButton(CLowerStudiesSettingPage::kUp);
    EXPECT_EQ(displayed->GetText(9), StudyNameTable[0]);
    // The selection travels with the moved study, so the next press acts on the same study again.
    EXPECT_EQ(displayed->GetCurSel(), 9);
    page.PressButton(CLowerStudiesSettingPage::kDown);
    EXPECT_EQ(displayed->GetText(0), StudyNameTable[0]);
    EXPECT_EQ(displayed->GetCurSel(), 0);
    // The study is at the top now, so this press is an ordinary move by one place, from 0 to 1,
    // without wrapping.
    page.PressButton(CLowerStudiesSettingPage::kDown);
    EXPECT_EQ(displayed->GetText(1), StudyNameTable[0]);

    // Removing through "Show" keeps the place; the last one left greys Up and Down.
    while (displayed->GetCount() > 1) {
        // The box is a toggle, so this removes a study only while the current one is displayed.
        // After a removal the selection has to land on another displayed study; if it went to the
        // available list, the next click would add a study back.
        page.ClickItem(CLowerStudiesSettingPage::kShowStudy);
    }
    EXPECT_FALSE(page.IsItemEnabled(CLowerStudiesSettingPage::kUp));
    EXPECT_FALSE(page.IsItemEnabled(CLowerStudiesSettingPage::kDown));
    // The text is copied now because the entry is gone from this list after the removal.
    const std::string last = displayed->GetText(0);
    page.PressButton(CLowerStudiesSettingPage::kRemove);
    EXPECT_EQ(displayed->GetCount(), 0);
    EXPECT_EQ(available->GetCurSel(), 0);
    EXPECT_FALSE(page.IsItemEnabled(CLowerStudiesSettingPage::kRemove));
    // A removed study goes to the end of the available list, not back to its place in the name
    // table: nine entries were there, so it gets index 9.
    EXPECT_EQ(available->GetText(9), last);

    // The order at OK is what the chart gets.
    available->SetCurSel(4); // a user's click
    page.PressButton(CLowerStudiesSettingPage::kAdd);
    // The order left by the removals is 0, 2, 3, 4, 5, 6, 7, 8, 9, 1. Index 4 was therefore type
    // 5, and index 0 is type 0. New studies join the end of the displayed list, which gives 5, 0
    // in the result.
    available->SetCurSel(0);
    page.PressButton(CLowerStudiesSettingPage::kAdd);
    EXPECT_EQ(PressOk(*sheet), "");
    const sLowerStudyValues back = sheet->Values().lower;
    EXPECT_EQ(back.m_nDisplayedCount, 2);
    EXPECT_EQ(back.m_displayedTypes[0], 5);
    EXPECT_EQ(back.m_displayedTypes[1], 0);
}

TEST_F(ChartSettingsSheet, LowerStudiesPresetsCustomRowsAndClamping)
{
    sChartSettingValues values = Defaults();
    auto sheet = Open(values, 2);
    CLowerStudiesSettingPage& page = sheet->LowerStudies();
    // Selects a study by its type, because positions change whenever a study moves between the
    // lists. Setting the selection acts like a click, so the page saves the study it leaves and
    // loads the new one. FAIL returns only from this lambda, so the test itself goes on after it.
    const auto select = [&](int type) {
        CListBox* lists[] = {page.AvailableList(), page.DisplayedList()};
        for (CListBox* list : lists) {
            for (int i = 0; i < list->GetCount(); ++i) {
                if (list->GetItemData(i) == type) {
                    list->SetCurSel(i);
                    return;
                }
            }
        }
        FAIL() << "no study " << type;
    };
    // Show RSI so its controls are live; "Custom" twice keeps one colon, a preset drops it.
    page.ClickItem(CLowerStudiesSettingPage::kShowStudy);
    // Showing RSI made the next available study current, so it has to be selected again before its
    // controls can be used.
    select(0);
    ASSERT_EQ(page.PropertiesCaption(), "RSI Properties...");
    page.ClickItem(CLowerStudiesSettingPage::kCustomChoice);
    page.ClickItem(CLowerStudiesSettingPage::kCustomChoice);
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kCustomChoice), "Custom:");
    // The sheet has not been shown yet, so isVisible would be false for any control. isVisibleTo
    // asks whether the edit would appear if its page did.
    EXPECT_TRUE(page.Control(CLowerStudiesSettingPage::kCustomEdit)->isVisibleTo(&page));
    // Typed periods and levels outside the spins' ranges are pulled in.
    page.SetItemText(CLowerStudiesSettingPage::kCustomEdit, "0");
    // The results read back below are 0 to 2, 150 to 99 and -5 to 2. The edits take the text as
    // typed, and the correction is seen after the study has been left and selected again.
    page.SetItemText(CLowerStudiesSettingPage::kUpperEdit, "150");
    page.SetItemText(CLowerStudiesSettingPage::kLowerEdit, "-5");
    select(6); // saves RSI
    select(0);
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kCustomEdit), "2");
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kUpperEdit), "99");
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kLowerEdit), "2");
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kCustomChoice), "Custom:");
    page.ClickItem(CLowerStudiesSettingPage::kPreset3);
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kCustomChoice), "Custom");
    EXPECT_FALSE(page.Control(CLowerStudiesSettingPage::kCustomEdit)->isVisibleTo(&page));

    // MACD: presets store 8/17/9 and 12/25/9; its custom choice shows short, long and signal rows.
    select(4);
    page.ClickItem(CLowerStudiesSettingPage::kShowStudy);
    // As with RSI, adding MACD made another study current, so it is selected once more.
    select(4);
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kPreset2), "sell (12, 25, 9)");
    page.ClickItem(CLowerStudiesSettingPage::kCustomChoice);
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kCustomChoice), "custom:");
    // MACD has no edits of its own for these rows. It uses the ones that hold the two levels and
    // the custom period for RSI, so a change to their visibility affects both studies.
    for (int id : {CLowerStudiesSettingPage::kUpperEdit, CLowerStudiesSettingPage::kLowerEdit,
                   CLowerStudiesSettingPage::kCustomEdit}) {
        EXPECT_TRUE(page.Control(id)->isVisibleTo(&page)) << id;
    }
    EXPECT_EQ(page.ItemText(CLowerStudiesSettingPage::kUpperEdit), "38");
    Shot(*sheet, "charts_settings_lower_macd_custom.png");
    // The preset hides the rows again and is also the choice that stands at OK, which gives the
    // 12, 25 and 9 checked further down.
    page.ClickItem(CLowerStudiesSettingPage::kPreset2);
    EXPECT_FALSE(page.Control(CLowerStudiesSettingPage::kUpperEdit)->isVisibleTo(&page));

    // The volume study: "For all data" is period 1; its custom edit takes up to 32767.
    select(6);
    ASSERT_EQ(page.PropertiesCaption(), "Volume Properties...");
    EXPECT_TRUE(page.IsChecked(CLowerStudiesSettingPage::kPreset1));
    page.ClickItem(CLowerStudiesSettingPage::kCustomChoice);
    page.SetItemText(CLowerStudiesSettingPage::kCustomEdit, "32767");
    // The range belongs to the current study: the same spin that held the RSI period to a lower
    // limit of 2 must now reach 32767.
    int lowest = 0;
    int highest = 0;
    page.ControlAs<CUpDownCtrl>(CLowerStudiesSettingPage::kCustomSpin)->GetRange32(lowest, highest);
    EXPECT_EQ(highest, 32767);
    // Leaving the volume study makes the page save its custom edit before OK is pressed with
    // another study current.
    select(4);
    EXPECT_EQ(PressOk(*sheet), "");
    sLowerStudyValues back = sheet->Values().lower;
    // MACD keeps its short and long periods in fields of their own, and its signal period in the
    // shared array at index 4.
    EXPECT_EQ(back.m_nMacdShort, 12);
    EXPECT_EQ(back.m_nMacdLong, 25);
    EXPECT_EQ(back.m_periods[4], 9);
    // With the custom row chosen, the typed number is stored twice, as the period in use and as
    // the remembered custom period, and the choice is 0.
    EXPECT_EQ(back.m_periods[6], 32767);
    EXPECT_EQ(back.m_customPeriods[6], 32767);
    EXPECT_EQ(back.m_choices[6], 0);
    // The third RSI preset, picked after the custom period was pulled in, is the one in force: 25
    // and not 2.
    EXPECT_EQ(back.m_periods[0], 25);
    EXPECT_EQ(back.m_nRsiUpper, 99);
    EXPECT_EQ(back.m_nRsiLower, 2);

    // Back to "For all data" and the buy preset.
    auto again = Open(sheet->Values(), 2);
    CLowerStudiesSettingPage& next = again->LowerStudies();
    CListBox* shown = next.DisplayedList();
    for (int i = 0; i < shown->GetCount(); ++i) {
        // Position depends on the order in which studies were added, so the entry is found by its
        // type. The type occurs once in the list, so going on after the match does no harm.
        if (shown->GetItemData(i) == 6) {
            shown->SetCurSel(i);
        }
    }
    next.ClickItem(CLowerStudiesSettingPage::kPreset1);
    for (int i = 0; i < shown->GetCount(); ++i) {
        if (shown->GetItemData(i) == 4) {
            shown->SetCurSel(i);
        }
    }
    next.ClickItem(CLowerStudiesSettingPage::kPreset1);
    EXPECT_EQ(PressOk(*again), "");
    back = again->Values().lower;
    // A preset stores its own period and its number as the choice: the first preset gives period 1
    // and choice 1, replacing the custom 32767 and 0.
    EXPECT_EQ(back.m_periods[6], 1);
    EXPECT_EQ(back.m_choices[6], 1);
    EXPECT_EQ(back.m_nMacdShort, 8);
    EXPECT_EQ(back.m_nMacdLong, 17);
    EXPECT_EQ(back.m_periods[4], 9);
}

TEST_F(ChartSettingsSheet, UpperStudiesAveragesBandsDeviationsAndTrendKinds)
{
    sChartSettingValues values = Defaults();
    // Averages start switched on, so that the first click on the bands box has something to switch
    // off.
    values.upper.m_nShowAverages = 1;
    auto sheet = Open(values, 1);
    CUpperStudiesSettingPage& page = sheet->UpperStudies();
    using P = CUpperStudiesSettingPage;
    // Bands and averages are never shown together, and the page says so.
    auto* note = page.findChild<QLabel*>("oneOverlayNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&page));
    EXPECT_EQ(note->text().toStdString(), P::kOneOverlayNote);
    ASSERT_TRUE(page.ClickItem(P::kShowBands));
    EXPECT_FALSE(page.IsChecked(P::kShowAverages));
    EXPECT_FALSE(page.IsItemEnabled(P::kExponential));
    EXPECT_FALSE(page.IsItemEnabled(P::kAverage2Edit));
    EXPECT_TRUE(page.IsItemEnabled(P::kDeviationsEdit));
    ASSERT_TRUE(page.ClickItem(P::kShowAverages));
    EXPECT_FALSE(page.IsChecked(P::kShowBands));
    EXPECT_FALSE(page.IsItemEnabled(P::kBandPeriodEdit));
    EXPECT_FALSE(page.IsItemEnabled(P::kDeviationsEdit));
    EXPECT_TRUE(page.IsItemEnabled(P::kAverage2Edit));

    // The deviations edit holds digits and one point.
    struct Typed {
        const char* text;
        const char* kept;
    };
    // The text is cut at the first character that does not fit, and what follows is dropped: 12a5
    // keeps 12 and not 125, 1.2.3 ends before its second point, and -1 loses everything because
    // its first character is refused.
    for (const Typed t : {Typed{"1.2.3", "1.2"}, Typed{"12a5", "12"}, Typed{"2.50", "2.50"}, Typed{"-1", ""}}) {
        page.SetItemText(P::kDeviationsEdit, t.text);
        EXPECT_EQ(page.ItemText(P::kDeviationsEdit), t.kept) << t.text;
    }

    // Widths above the limit fall back to it, and the preview follows.
    page.SetItemText(P::kWidthEdit, "15");
    EXPECT_EQ(page.ItemText(P::kWidthEdit), "10");
    EXPECT_EQ(page.Preview()->LineWidth(), 10);
    // Each kind keeps what was entered for it.
    CComboBox* kinds = page.ControlAs<CComboBox>(P::kTrendKindCombo);
    // Switched off for kind 0 as a mark to look for later. The kinds visited in between must not
    // overwrite it.
    page.SetCheck(P::kExtendable, false);
    kinds->SetCurSel(1);
    EXPECT_EQ(page.ItemText(P::kWidthEdit), "1");
    // In COLORREF order this is blue 0xA8, green 0xA8 and no red, a teal. It is the colour kind 1
    // starts with, which shows that kind 0's look was not carried over.
    EXPECT_EQ(page.Preview()->LineColor(), 0xA8A800u);
    EXPECT_TRUE(page.IsItemEnabled(P::kExtendable));
    page.SetItemText(P::kWidthEdit, "4");
    // Queued first, because OnTrendColor opens the colour dialog and takes the answer during the
    // call.
    QueueColorAnswer(true, 0x123456);
    page.OnTrendColor();
    EXPECT_EQ(page.Preview()->LineColor(), 0x123456u);
    // Kinds from "Andrew's Pitchfork" on always extend to the right.
    for (int kind = 3; kind < kTrendKindCount; ++kind) {
        kinds->SetCurSel(kind);
        EXPECT_TRUE(page.IsChecked(P::kExtendable)) << kind;
        EXPECT_FALSE(page.IsItemEnabled(P::kExtendable)) << kind;
    }
    // Returning to kind 0 must bring back width 10 and the cleared box. The check forced on for
    // the later kinds belongs to them and must not spread to this one.
    kinds->SetCurSel(0);
    EXPECT_EQ(page.ItemText(P::kWidthEdit), "10");
    EXPECT_FALSE(page.IsChecked(P::kExtendable));
    EXPECT_TRUE(page.IsItemEnabled(P::kExtendable));
    Shot(*sheet, "charts_settings_upper_edited.png");
    kinds->SetCurSel(1);
    EXPECT_EQ(page.ItemText(P::kWidthEdit), "4");
    EXPECT_EQ(page.Button(P::kTrendColor)->Color(), 0x123456u);

    page.SetItemText(P::kDeviationsEdit, "2.5");
    EXPECT_EQ(PressOk(*sheet), "");
    const sUpperStudyValues back = sheet->Values().upper;
    // Width 10 is the limit that the typed 15 fell back to, so the corrected number is what gets
    // stored. Kind 1 was never unchecked and therefore still extends.
    EXPECT_EQ(back.m_trends[0], (sTrendLook{0x8080FF, 10, false}));
    EXPECT_EQ(back.m_trends[1], (sTrendLook{0x123456, 4, true}));
    EXPECT_TRUE(back.m_trends[3].extendable);
    EXPECT_EQ(back.m_dDeviations, 2.5);
    EXPECT_EQ(back.m_nShowAverages, 1);
    EXPECT_EQ(back.m_nShowBands, 0);
}

TEST_F(ChartSettingsSheet, ColorSwatchesFollowTheIndicatorAndCancelChangesNothing)
{
    sChartSettingValues values = Defaults();
    // Gives every study its own pair of colours, 0x100 plus the type for data and 0x200 plus the
    // type for the label. A swatch that shows the wrong study, or swaps data and label, then
    // cannot pass by chance.
    for (size_t t = 0; t < kStudyTypes; ++t) {
        values.colors.m_studyData[t] = static_cast<COLORREF>(0x100 + t);
        values.colors.m_studyLabel[t] = static_cast<COLORREF>(0x200 + t);
    }
    auto sheet = Open(values, 3);
    CColorPage& page = sheet->Colors();
    auto* combo = page.ControlAs<CComboBox>(CColorPage::kIndicatorCombo);
    for (int t = 0; t < kStudyTypes; ++t) {
        combo->SetCurSel(t);
        EXPECT_EQ(page.Button(CColorPage::kIndicatorData)->Color(), static_cast<COLORREF>(0x100 + t)) << t;
        EXPECT_EQ(page.Button(CColorPage::kIndicatorLabel)->Color(), static_cast<COLORREF>(0x200 + t)) << t;
    }
    // A colour chosen for MACD stays MACD's.
    combo->SetCurSel(4);
    QueueColorAnswer(true, 0x0A0B0C);
    page.ClickItem(CColorPage::kIndicatorData);
    EXPECT_EQ(page.Button(CColorPage::kIndicatorData)->Color(), 0x0A0B0Cu);
    // Going to the next type reloads the swatch from that study's own value, 0x100 + 5, so the
    // colour just chosen must not follow the selection.
    combo->SetCurSel(5);
    EXPECT_EQ(page.Button(CColorPage::kIndicatorData)->Color(), 0x105u);
    // Cancel in the colour dialog leaves value and swatch.
    QueueColorAnswer(false, 0x00FFFF);
    page.ClickItem(CColorPage::kBackground);
    EXPECT_EQ(page.Button(CColorPage::kBackground)->Color(), 0xFFFFFFu);
    QueueColorAnswer(true, 0x202020);
    page.ClickItem(CColorPage::kBackground);
    EXPECT_EQ(PressOk(*sheet), "");
    const sColorSettingValues back = sheet->Values().colors;
    EXPECT_EQ(back.m_studyData[4], 0x0A0B0Cu);
    EXPECT_EQ(back.m_studyData[5], 0x105u);
    // Only the data colour of study 4 was changed, so its label must still be 0x200 + 4.
    EXPECT_EQ(back.m_studyLabel[4], 0x204u);
    EXPECT_EQ(back.m_background, 0x202020u);
}

// DrawDecision is a static function of two numbers, so this test needs neither a widget nor an
// application.
TEST(ButtonForColor, DrawingByActionAndState)
{
    struct Case {
        unsigned action;
        unsigned state;
        Drawing drawing;
    };
    constexpr unsigned entire = CButtonForColor::kDrawEntire;
    constexpr unsigned select = CButtonForColor::kDrawSelect;
    constexpr unsigned focus = CButtonForColor::kDrawFocus;
    // The state is a set of bits, and the rows pin down which one wins. For example, 0x310 is
    // 0x300 plus 0x10: 0x300 alone gives a plain fill, but with 0x10 added the frame is drawn for
    // all three actions. Bit 0x1 depends on the action: alone it gives a frame for entire and
    // focus, but nothing for select. An action outside the three draws nothing, even in a state
    // that would otherwise give a frame.
    const Case cases[] = {
        {entire, 0, Drawing::Fill},           {entire, 0x20, Drawing::Fill},
        {entire, 0x300, Drawing::Fill},       {entire, 0x1, Drawing::FillAndFrame},
        {entire, 0x10, Drawing::FillAndFrame}, {entire, 0x310, Drawing::FillAndFrame},
        {entire, 0x11, Drawing::Nothing},     {select, 0x1, Drawing::Nothing},
        {select, 0x311, Drawing::Nothing},    {select, 0x10, Drawing::FillAndFrame},
        {select, 0x310, Drawing::FillAndFrame}, {select, 0x20, Drawing::Fill},
        {select, 0x300, Drawing::Fill},       {select, 0, Drawing::Nothing},
        {focus, 0x1, Drawing::FillAndFrame},  {focus, 0x10, Drawing::FillAndFrame},
        {focus, 0x310, Drawing::FillAndFrame}, {focus, 0x20, Drawing::Fill},
        {focus, 0x300, Drawing::Fill},        {focus, 0, Drawing::Nothing},
        {0x8, 0x10, Drawing::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CButtonForColor::DrawDecision(c.action, c.state), c.drawing)
            << "action " << c.action << " state " << std::hex << c.state;
    }
}

TEST(ChartSettingControls, HoverFramesTheSwatchAndThePreviewCentresItsLine)
{
    // There is no fixture here, so the test makes its own application. It must exist before the
    // first widget and, being declared first, is destroyed after the window.
    CUiApplication ui{CUiApplication::Mode::Offscreen};
    QWidget window;
    // Takes the focus so that the button can start without it. Like the other two controls, it is
    // a child of the window, which deletes it.
    auto* other = new QLineEdit(&window);
    other->setGeometry(100, 0, 40, 20);
    auto* button = new CButtonForColor(&window);
    auto* preview = new CLinePictureCtrl(&window);
    button->setGeometry(0, 0, 60, 24);
    preview->setGeometry(0, 40, 80, 40);
    // The low byte of a COLORREF is red, so this is pure red and matches QColor(255, 0, 0) below.
    button->SetColor(0x0000FF);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    other->setFocus();
    QApplication::processEvents();
    // With the focus already on the button, the first picture would have a frame and the
    // comparison would prove nothing, so the test stops here.
    ASSERT_FALSE(button->hasFocus());

    // grab paints the widget during the call, so LastDrawing afterwards tells how this very
    // picture was drawn.
    QImage plain = button->grab().toImage();
    EXPECT_EQ(button->LastDrawing(), Drawing::Fill);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(255, 0, 0));
    // No real pointer moves offscreen, so the enter event is built by hand and sent straight to
    // the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    QApplication::processEvents();
    // Hovering moves the keyboard focus to the swatch, and that is what brings the frame.
    EXPECT_EQ(window.focusWidget(), button);
    const QImage framed = button->grab().toImage();
    EXPECT_EQ(button->LastDrawing(), Drawing::FillAndFrame);
    EXPECT_NE(framed.pixelColor(0, 0), QColor(255, 0, 0)) << "a sunken frame at the edge";
    // The middle of the 60 by 24 button. The frame may change the edge but must leave the colour
    // itself visible.
    EXPECT_EQ(framed.pixelColor(30, 12), QColor(255, 0, 0));

    preview->SetBackgroundColor(0xFFFFFF);
    preview->SetLineColor(0x00FF00);
    preview->SetLineWidth(10);
    const QImage line = preview->grab().toImage();
    // Goes down the middle column of the 80 pixel wide preview, counting the green rows and
    // remembering the topmost. The count gives the thickness and the first row gives the position.
    int first = -1;
    int rows = 0;
    for (int y = 0; y < line.height(); ++y) {
        if (line.pixelColor(40, y) == QColor(0, 255, 0)) {
            first = first < 0 ? y : first;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(first, 15); // rows 15 to 24 of 40: centred on row 20
    // The first and last columns are green too, so the line runs the full width without a margin.
    EXPECT_EQ(line.pixelColor(0, 20), QColor(0, 255, 0));
    EXPECT_EQ(line.pixelColor(79, 20), QColor(0, 255, 0));
    // Row 2 lies well above the line and must show the background colour.
    EXPECT_EQ(line.pixelColor(40, 2), QColor(255, 255, 255));
}

} // namespace
