// The settings command around its sheet, headless: the sheet's values as
// the view fills them, and what OK stores and brings onto the chart - only
// what changed, each change redoing its own part (scroll step, chart type,
// points, grid, colours, study panes and their periods, trend-line looks)
// and a loaded symbol requested again. Also the rules by which the Lower
// Studies page takes a study's values from its controls.
#include "tests/charts/ChartViewSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace tw;
using namespace tw::charts;

// A study pane that records what the view gives it.
class CRecordingStudy : public CHistStudyChart {
public:
    CRecordingStudy(int type, std::vector<std::string>& log) : m_type(type), m_log(log) {}
    int GetStudyType() const override { return m_type; }
    void Draw() override { m_log.push_back(fmt::format("{} draw", m_type)); }
    void AppendPoints(int) override {}
    void UpdateTitle() override {}
    void SetPeriod(int period) override { m_log.push_back(fmt::format("{} period {}", m_type, period)); }
    void SetCustomPeriod(int period) override { m_log.push_back(fmt::format("{} custom {}", m_type, period)); }

private:
    int m_type;
    std::vector<std::string>& m_log;
};

class ChartSettingsApply : public ::testing::Test {
protected:
    ChartSettingsApply()
    {
        chart.view->DrawManager().SetStudyFactory(
            [this](int type) {
                log.push_back(fmt::format("{} made", type));
                return std::make_unique<CRecordingStudy>(type, log);
            });
        chart.view->DrawManager().CreateStudyCharts();
        chart.AddBars(200);
        chart.Complete();
        log.clear();
    }
    sChartSettingValues Fill()
    {
        sChartSettingValues values;
        chart.view->FillSettingValues(values);
        return values;
    }
    // OK with the values changed by edit.
    void Apply(const std::function<void(sChartSettingValues&)>& edit)
    {
        sChartSettingValues values = Fill();
        edit(values);
        chart.view->ApplySettingValues(values);
    }
    static SettingsStore& Settings() { return SettingsStore::Instance(); }

    charttest::sChartView chart;
    std::vector<std::string> log;
};

TEST_F(ChartSettingsApply, UnchangedValuesRedoNothingButTheReload)
{
    Settings().SetString("STUDY AVG PERIOD", "21,20,20,9,18");
    const sChartSettingValues values = Fill();
    // A list without entries gives 14 for the missing study types.
    EXPECT_EQ(values.lower.m_periods[4], 18);
    for (size_t t = 5; t < kStudyTypes; ++t) {
        EXPECT_EQ(values.lower.m_periods[t], 14) << t;
    }
    EXPECT_EQ(values.lower.m_customPeriods[6], 500);
    EXPECT_EQ(values.general.m_nDataPoints, 3);
    EXPECT_EQ(values.general.m_nScrollMode, 1);
    EXPECT_EQ(values.upper.m_trends[5].color, 0xFF0080u);
    EXPECT_EQ(values.lower.m_nDisplayedCount, 1);
    EXPECT_EQ(values.lower.m_displayedTypes[0], 6);
    EXPECT_EQ(values.colors.m_candleDown, 0x0000FFu);

    chart.view->ApplySettingValues(values);
    // The missing entries are written, the volume pane gets its period 14;
    // the reload makes the panes again, and the marked pane is redrawn.
    EXPECT_EQ(Settings().GetString("STUDY AVG PERIOD"), "21,20,20,9,18,14,14,14,14,14");
    EXPECT_EQ(log, (std::vector<std::string>{"6 period 14", "6 made", "6 period 14", "6 custom 500", "6 draw"}));
    // The symbol is requested again (the store starts over).
    EXPECT_TRUE(chart.view->IsLoading());
    EXPECT_EQ(chart.Store().GetRecordCount(), 0);
    EXPECT_EQ(chart.Status(), "Unable to request data: not connected to Tidewell.");

    // Nothing changed: no period given, no pane redrawn; only the reload.
    log.clear();
    chart.view->ApplySettingValues(Fill());
    EXPECT_EQ(log, (std::vector<std::string>{"6 made", "6 period 14", "6 custom 500"}));
}

TEST_F(ChartSettingsApply, GeneralValuesStoreAndApplyTheirOwnParts)
{
    CChartControl& price = chart.Price();
    ASSERT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeCandle);
    Apply([](sChartSettingValues& v) {
        v.general.m_nChartType = 0;
        v.general.m_nDataPoints = 5;
        v.general.m_nYAxisSide = 1;
        v.general.m_nScaleMode = 1;
        v.general.m_nResetNow = 1;
        v.general.m_nGridStyle = 1;
    });
    EXPECT_EQ(Settings().GetInt("Candle Price Chart Style"), 0);
    EXPECT_EQ(price.ChartGroups().Item(1).ChartType(), chart::kTypeHiLoOpenClose);
    EXPECT_EQ(Settings().GetInt("PTS INDEX"), 5);
    EXPECT_EQ(chart.view->Viewport().PointsIndex(), 5);
    EXPECT_EQ(chart.view->Viewport().ScrollBar().Page(), 480);
    EXPECT_TRUE(Settings().GetBool("Y Axis Orientation"));
    EXPECT_TRUE(price.ChartArea().Axes().Item("y2").IsShowing());
    EXPECT_TRUE(Settings().GetBool("Fixed Y Axis Scaling"));
    EXPECT_TRUE(chart.view->FixedScaleMode());
    EXPECT_EQ(Settings().GetInt("Grid Style"), 1);
    EXPECT_EQ(price.ChartArea().Axes().Item("x").MajorGrid().Style().Pattern(), chart::kLineSolid);
    EXPECT_EQ(chart.Status(), "Unable to request data: not connected to Tidewell.");

    // Scroll steps: a new items step while scrolling by percent is stored
    // without recomputing the step; the percent step recomputes it.
    Apply([](sChartSettingValues& v) { v.general.m_nScrollMode = 0; });
    EXPECT_FALSE(Settings().GetBool("Scrolling by Items"));
    EXPECT_EQ(chart.view->Viewport().ScrollStep(), 96); // 20 % of 480
    Apply([](sChartSettingValues& v) { v.general.m_nScrollItems = 7; });
    EXPECT_EQ(Settings().GetInt("Scrolling By Items Not Percent"), 7);
    EXPECT_EQ(chart.view->Viewport().ScrollItems(), 7);
    EXPECT_EQ(chart.view->Viewport().ScrollStep(), 96);
    Apply([](sChartSettingValues& v) { v.general.m_nScrollPercent = 50; });
    EXPECT_EQ(Settings().GetInt("Scrolling by Percent"), 50);
    EXPECT_EQ(chart.view->Viewport().ScrollStep(), 240);
}

TEST_F(ChartSettingsApply, GridFollowsTheBoxTheSheetStoresAtOnceOnOkAndOnCancel)
{
    CChartAxis& x = chart.Price().ChartArea().Axes().Item("x");
    ASSERT_GT(x.MajorGrid().Spacing().Value(), 0);
    for (const bool ok : {true, false}) {
        sChartSettingValues values = Fill();
        const int shown = values.general.m_nShowGrid;
        // What the page's box does the moment it is clicked.
        values.general.m_nShowGrid = 1 - shown;
        Settings().SetInt("Show Grid", values.general.m_nShowGrid);
        if (ok) {
            chart.view->ApplySettingValues(values);
        } else {
            chart.view->OnSettingsCancelled();
        }
        EXPECT_EQ(x.MajorGrid().Spacing().Value() > 0, shown == 0) << (ok ? "OK" : "Cancel");
    }
}

TEST_F(ChartSettingsApply, ColoursAloneRecolourThePanesAndReload)
{
    Apply([](sChartSettingValues& v) {
        v.colors.m_background = 0x101010;
        v.colors.m_studyLabel[6] = 0x0000AA;
    });
    EXPECT_EQ(Settings().GetColor("Background Color"), 0x101010u);
    EXPECT_EQ(chart.Price().Interior().BackgroundColor(), 0x101010u);
    EXPECT_EQ(chart.window.Pane(1).Interior().ForegroundColor(), 0x0000AAu);
    EXPECT_EQ(Settings().GetColor("Study Label Color 6"), 0x0000AAu);
    EXPECT_TRUE(chart.view->IsLoading());
}

TEST_F(ChartSettingsApply, StudyLayoutPeriodsAndLevelsReachThePanes)
{
    // A second pane: the layout is stored and the panes are made again.
    Apply([](sChartSettingValues& v) {
        v.lower.m_nDisplayedCount = 2;
        v.lower.m_displayedTypes[1] = 0;
    });
    EXPECT_EQ(Settings().GetInt("Number of displayed study charts"), 2);
    EXPECT_EQ(Settings().GetInt("Type of study chart 0"), 6);
    EXPECT_EQ(Settings().GetInt("Type of study chart 1"), 0);
    EXPECT_EQ(chart.view->Resizer().m_nStudyCount, 2);
    auto& panes = chart.view->DrawManager().GetStudyCharts();
    ASSERT_TRUE(panes[1]);
    EXPECT_EQ(panes[1]->GetStudyType(), 0);
    EXPECT_GT(chart.window.PaneRect(2).height, 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "0 draw"), log.end());

    // A new RSI period goes to the RSI pane only; a level change marks the
    // study and redraws the displayed panes.
    log.clear();
    Apply([](sChartSettingValues& v) {
        v.lower.m_periods[0] = 9;
        v.lower.m_choices[0] = 2;
    });
    EXPECT_EQ(Settings().GetString("STUDY AVG PERIOD"), "9,20,20,9,18,5,10,14,14,14");
    EXPECT_EQ(Settings().GetInt("RSI Radio Select"), 2);
    // Given to the shown pane, then the reload makes the panes again and
    // every shown pane is redrawn.
    const std::vector<std::string> remade = {"6 made", "6 period 10", "6 custom 500",
                                             "0 made", "0 period 9",  "0 custom 21"};
    std::vector<std::string> expected = {"0 period 9"};
    expected.insert(expected.end(), remade.begin(), remade.end());
    expected.insert(expected.end(), {"6 draw", "0 draw"});
    EXPECT_EQ(log, expected);
    log.clear();
    Apply([](sChartSettingValues& v) { v.lower.m_nRsiUpper = 75; });
    EXPECT_EQ(Settings().GetInt("RSI Upper Level"), 75);
    expected = remade;
    expected.insert(expected.end(), {"6 draw", "0 draw"});
    EXPECT_EQ(log, expected);
    // A study that is not displayed redraws nothing.
    log.clear();
    Apply([](sChartSettingValues& v) { v.lower.m_nMacdCustomShort = 12; });
    EXPECT_EQ(Settings().GetInt("MACD Custom Short Period"), 12);
    EXPECT_EQ(log, remade);
}

TEST_F(ChartSettingsApply, TrendKindLooksAreStoredAndKeptByTheView)
{
    // No symbol loaded: nothing is requested again, so the lines stay.
    Settings().SetString("CurrentSymbol", "");
    CTrendLists& lists = chart.view->TrendLists();
    CBaseTrend* sloping = lists.Create(kTrendSloping, 10, 100.5, chart.view->Mouse().TrendLooks()[kTrendSloping]);
    CBaseTrend* horizontal = lists.Create(kTrendHorizontal, 20, 101.5, chart.view->Mouse().TrendLooks()[kTrendHorizontal]);
    ASSERT_NE(sloping, nullptr);
    ASSERT_NE(horizontal, nullptr);
    Apply([](sChartSettingValues& v) {
        v.upper.m_trends[kTrendSloping].color = 0x00FF00;
        v.upper.m_trends[kTrendFibonacciRetracements].width = 3;
        v.upper.m_trends[kTrendParallel].extendable = false;
    });
    EXPECT_EQ(Settings().GetColor("Sloping Trendline Color"), 0x00FF00u);
    EXPECT_EQ(Settings().GetInt("Fibonacci Retracements Trendline Width"), 3);
    EXPECT_EQ(Settings().GetInt("Parallel Trendline Extendable"), 0);
    EXPECT_EQ(Settings().GetInt("Sloping Trendline Width"), 1);
    EXPECT_EQ(chart.view->Mouse().TrendLooks()[kTrendSloping].color, 0x00FF00u);
    EXPECT_EQ(chart.view->Mouse().TrendLooks()[kTrendFibonacciRetracements].width, 3);
    EXPECT_FALSE(chart.view->Mouse().TrendLooks()[kTrendParallel].extendable);
    const sChartSettingValues values = Fill();
    EXPECT_EQ(values.upper.m_trends[kTrendSloping], (sTrendLook{0x00FF00, 1, true}));
    // Existing lines of the changed kind take the new look; others keep theirs.
    EXPECT_EQ(sloping->m_nColor, 0x00FF00u);
    EXPECT_EQ(horizontal->m_nColor, 0x8080FFu);
}

TEST_F(ChartSettingsApply, ASymbolThatCannotBeRequestedIsRedrawnInPlace)
{
    Settings().SetString("CurrentSymbol", "A,B");
    Apply([](sChartSettingValues& v) { v.upper.m_nExponential = 1; });
    EXPECT_EQ(Settings().GetInt("Moving Average Exponential"), 1);
    // Refused by the load; never requested by the settings command either.
    EXPECT_EQ(chart.Status(), "Symbols cannot contain any commas.");
}

TEST(LowerStudyValues, SavedFromTheControlsByChoiceAndClampedToTheSpinsRanges)
{
    struct Case {
        const char* what;
        int study;
        int choice;
        sStudyControlTexts controls;
        std::function<void(const sLowerStudyValues&)> check;
    };
    const Case cases[] = {
        {"RSI third preset and levels", 0, 3, {"", "75", "25", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_periods[0], 25);
             EXPECT_EQ(v.m_nRsiUpper, 75);
             EXPECT_EQ(v.m_nRsiLower, 25);
         }},
        {"RSI custom and levels out of range", 0, 0, {"0", "150", "1", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_periods[0], 2);
             EXPECT_EQ(v.m_customPeriods[0], 2);
             EXPECT_EQ(v.m_nRsiUpper, 99);
             EXPECT_EQ(v.m_nRsiLower, 2);
         }},
        {"momentum custom above 999", 1, 0, {"5000", "", "", false},
         [](const auto& v) { EXPECT_EQ(v.m_periods[1], 999); }},
        {"ROC second preset", 2, 2, {"", "", "", false}, [](const auto& v) { EXPECT_EQ(v.m_periods[2], 30); }},
        {"OBV preset", 3, 1, {"", "", "", false}, [](const auto& v) { EXPECT_EQ(v.m_periods[3], 9); }},
        {"MACD buy", 4, 1, {"", "", "", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_nMacdShort, 8);
             EXPECT_EQ(v.m_nMacdLong, 17);
             EXPECT_EQ(v.m_periods[4], 9);
         }},
        {"MACD sell", 4, 2, {"", "", "", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_nMacdShort, 12);
             EXPECT_EQ(v.m_nMacdLong, 25);
             EXPECT_EQ(v.m_periods[4], 9);
         }},
        {"MACD custom, atoi of the texts", 4, 0, {"7x", "30", "120", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_nMacdShort, 30);
             EXPECT_EQ(v.m_nMacdCustomShort, 30);
             EXPECT_EQ(v.m_nMacdLong, 99);
             EXPECT_EQ(v.m_nMacdCustomLong, 99);
             EXPECT_EQ(v.m_periods[4], 7);
         }},
        {"stochastics fast", 5, 2, {"", "80", "20", true},
         [](const auto& v) {
             EXPECT_EQ(v.m_nStoFast, 1);
             EXPECT_EQ(v.m_periods[5], 10);
             EXPECT_EQ(v.m_nStoUpper, 80);
         }},
        {"volume for all data", 6, 1, {"77", "", "", false}, [](const auto& v) { EXPECT_EQ(v.m_periods[6], 1); }},
        {"volume custom up to 32767", 6, 0, {"40000", "", "", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_periods[6], 32767);
             EXPECT_EQ(v.m_customPeriods[6], 32767);
         }},
        {"money flow preset", 7, 1, {"", "", "", false}, [](const auto& v) { EXPECT_EQ(v.m_periods[7], 14); }},
        {"MFI levels", 8, 1, {"", "90", "-3", false},
         [](const auto& v) {
             EXPECT_EQ(v.m_nMfiUpper, 90);
             EXPECT_EQ(v.m_nMfiLower, 2);
         }},
        {"ADX custom", 9, 0, {"31", "", "", false}, [](const auto& v) { EXPECT_EQ(v.m_periods[9], 31); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sLowerStudyValues values;
        values.m_periods.fill(-1);
        values.m_choices[static_cast<size_t>(c.study)] = c.choice;
        SaveStudyValues(values, c.study, c.controls);
        c.check(values);
        for (int t = 0; t < kStudyTypes; ++t) {
            if (t != c.study) {
                EXPECT_EQ(values.m_periods[static_cast<size_t>(t)], -1) << "only the saved study changes";
            }
        }
    }
}

} // namespace
