// The chart program's study panes in this process (drawn offscreen) against
// the real twconnect and twvendorsim on free loopback ports: a tick chart
// with RSI, MACD and volume panes extended by live ticks, and the ten study
// panes and the price pane's overlays over a 5-minute history. Each step
// leaves a screenshot.
#include "charts/studies/Macd.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/StudyBars.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/charts/ChartProgramHarness.h"
#include "tests/charts/StudyTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tw;
using namespace tw::charts;
using namespace std::chrono_literals;

class StudiesEndToEnd : public twtest::ChartProgramHarness {
protected:
    StudiesEndToEnd() : ChartProgramHarness("studies_") {}
    // Larger histories than the other chart fixtures load: twice their limit.
    bool PumpUntil(const std::function<bool()>& done) { return ChartProgramHarness::PumpUntil(done, 40s); }

    // The study panes of the given types, laid out as the settings command
    // lays them out; drawn at once when the chart has data.
    static void ShowStudies(CChartFormView& view, const std::vector<int>& types)
    {
        std::array<int, 10> stored{};
        std::copy(types.begin(), types.end(), stored.begin());
        view.Resizer().SetStudyLayout(static_cast<int>(types.size()), stored);
        SettingsStore& s = SettingsStore::Instance();
        s.SetInt("Number of displayed study charts", static_cast<int>(types.size()));
        for (size_t k = 0; k < types.size(); ++k) {
            s.SetInt(fmt::format("Type of study chart {}", k), types[k]);
        }
        view.DrawManager().CreateStudyCharts();
        view.Resizer().Layout();
        if (view.Store().GetRecordCount() > 0) {
            view.RedrawAll();
        }
    }
    static std::vector<double> Series(CChartControl& chart, int series, int group = 1)
    {
        return studytest::PointsOf(chart.ChartGroups().Item(group).Data(), series);
    }
    static int Valued(const std::vector<double>& values)
    {
        return static_cast<int>(std::count_if(values.begin(), values.end(),
                                              [](double v) { return v != CChartData::kHoleValue; }));
    }
};

TEST_F(StudiesEndToEnd, LiveTicksExtendTheRsiMacdAndVolumePanes)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Tick"}, 1400, 900, {"--rate", "40"}));
    CKorvexFrameWnd& window = FrameWindow();
    CChartFormWnd* form = &Form();
    CChartFormView& view = View();
    CChartHistRequest& store = Store();
    // A thousand ticks are history enough and keep the reply short.
    SettingsStore::Instance().SetString("RequestDatapoints", "1000,1000,1000,1000,1000");
    ShowStudies(view, {kStudyRSI, kStudyMACD, kStudyVolume});

    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);
    ASSERT_EQ(view.DrawManager().m_nDataType, 0);
    CChartControl& rsi = form->Pane(1);
    CChartControl& macd = form->Pane(2);
    CChartControl& volume = form->Pane(3);
    const int shown = view.Viewport().ShownCount();
    ASSERT_GT(shown, 60) << "a tick history long enough for the studies";
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(form->Pane(k).ChartGroups().Item(1).Data().NumPoints(1), shown) << k;
        EXPECT_GT(form->PaneRect(k).height, 40) << k;
    }
    EXPECT_GT(Valued(Series(rsi, 1)), 0);
    EXPECT_GT(Valued(Series(macd, 1, 2)), 0) << "the histogram";
    EXPECT_EQ(rsi.ChartLabels().Item(1).Text().Text(), "RSI, lookback period - 21, levels - 70, 30");
    EXPECT_EQ(volume.ChartLabels().Item(1).Text().Text().rfind("Volume, average: ", 0), 0u);
    Shot(window, "ticks_loaded");

    // Live trades come in as ticks: the panes take them as appended points,
    // their x values running on past the window.
    const CChartAxis& x = rsi.ChartArea().Axes().Item("x");
    const double firstMin = x.Min().Value();
    ASSERT_TRUE(PumpUntil([&] { return x.Min().Value() >= firstMin + 5; }))
        << "records " << store.GetRecordCount();
    EXPECT_EQ(macd.ChartArea().Axes().Item("x").Min().Value(), x.Min().Value());
    EXPECT_EQ(volume.ChartArea().Axes().Item("x").Min().Value(), x.Min().Value());
    Shot(window, "ticks_live");

    // What the appends left equals the studies over the shown records
    // computed afresh, and a full rebuild.
    const int first = view.Viewport().FirstShownRecord();
    ASSERT_EQ(rsi.ChartGroups().Item(1).Data().NumPoints(1), view.Viewport().ShownCount());
    const double hole = CChartData::kHoleValue;
    std::vector<double> expectedRsi;
    sMacdSeries expectedMacd;
    std::vector<double> expectedVolume;
    ReadStudyBars(store, 0, [&](const CStudyBars& bars) {
        ComputeRsi(bars, 21, first, view.Viewport().ShownCount(), hole, expectedRsi);
        ComputeMacd(bars, 8, 17, 18, first, view.Viewport().ShownCount(), hole, expectedMacd);
        for (int r = first; r < first + view.Viewport().ShownCount(); ++r) {
            expectedVolume.push_back(static_cast<double>(bars.Volume(r)));
        }
    });
    const std::vector<double> appendedRsi = Series(rsi, 1);
    const std::vector<double> appendedSignal = Series(macd, 2);
    const std::vector<double> appendedHistogram = Series(macd, 1, 2);
    studytest::ExpectSeries(appendedRsi, expectedRsi, "RSI");
    studytest::ExpectSeries(Series(macd, 1), expectedMacd.macd, "MACD");
    studytest::ExpectSeries(appendedSignal, expectedMacd.signal, "signal");
    studytest::ExpectSeries(appendedHistogram, expectedMacd.histogram, "histogram");
    studytest::ExpectSeries(Series(volume, 1), expectedVolume, "volume");
    // A rebuild shows the newest records, which may have grown by ticks the
    // view's timer has not taken yet: compare the records both show.
    view.RedrawAll();
    const size_t later = static_cast<size_t>(view.Viewport().FirstShownRecord() - first);
    ASSERT_LT(later, appendedRsi.size());
    const std::vector<double> rebuiltRsi = Series(rsi, 1);
    const std::vector<double> rebuiltSignal = Series(macd, 2);
    const std::vector<double> rebuiltHistogram = Series(macd, 1, 2);
    for (size_t i = later; i < appendedRsi.size(); ++i) {
        EXPECT_EQ(rebuiltRsi[i - later], appendedRsi[i]) << i;
        EXPECT_EQ(rebuiltSignal[i - later], appendedSignal[i]) << i;
        EXPECT_EQ(rebuiltHistogram[i - later], appendedHistogram[i]) << i;
    }
    EXPECT_TRUE(ReadMessageBoxRecord(boxes).empty());
}

// The default volume pane with RSI and MACD added, in a 900 x 600 window:
// each pane keeps room for two value labels, the price pane giving way;
// maximised every pane has its share again.
TEST_F(StudiesEndToEnd, VolumeRsiAndMacdPanesStayReadableInANineHundredBySixHundredWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Tick"}, 900, 600));
    CKorvexFrameWnd& window = FrameWindow();
    CChartFormView& view = View();
    SettingsStore::Instance().SetString("RequestDatapoints", "1000,1000,1000,1000,1000");
    ShowStudies(view, {kStudyVolume});
    ShowStudies(view, {kStudyVolume, kStudyRSI});
    ShowStudies(view, {kStudyVolume, kStudyRSI, kStudyMACD});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);
    for (int k = 0; k <= 3; ++k) {
        EXPECT_GE(Form().PaneRect(k).height, view.Resizer().ReadableHeight(k)) << k;
    }
    Shot(window, "volume_rsi_macd_900x600");
    window.resize(1920, 1040);
    ASSERT_TRUE(PumpUntil([&] { return Form().PaneRect(3).y + Form().PaneRect(3).height > 700; }));
    Shot(window, "volume_rsi_macd_1920");
}

TEST_F(StudiesEndToEnd, TheTenStudyPanesAndThePriceOverlaysOverAFiveMinuteHistory)
{
    ASSERT_NO_FATAL_FAILURE(OpenChart({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"}, 1400, 1400));
    CKorvexFrameWnd& window = FrameWindow();
    CChartFormWnd* form = &Form();
    CChartFormView& view = View();
    SettingsStore& settings = SettingsStore::Instance();
    settings.SetString("RequestDatapoints", "1000,1000,1000,1000,1000");
    settings.SetInt("MAs SHOW", 1);
    ShowStudies(view, {kStudyRSI, kStudyMomentum, kStudyRateOfChange, kStudyOnBalanceVolume, kStudyMACD});
    ASSERT_TRUE(PumpUntil([&] { return Loaded(); })) << twtest::ReadFile(boxes);

    // Every pane holds values with its own scale and title; the price pane
    // carries the three averages.
    auto checkPanes = [&](const std::vector<std::string>& titles) {
        for (int k = 1; k <= 5; ++k) {
            CChartControl& pane = form->Pane(k);
            EXPECT_EQ(pane.ChartGroups().Item(1).Data().NumPoints(1), view.Viewport().ShownCount()) << k;
            EXPECT_GT(Valued(Series(pane, 1)), view.Viewport().ShownCount() / 2) << k;
            EXPECT_GT(pane.ChartArea().Axes().Item("y").ValueLabels().Count(), 1) << k;
            EXPECT_EQ(pane.ChartLabels().Item(1).Text().Text().rfind(titles[static_cast<size_t>(k - 1)], 0), 0u)
                << pane.ChartLabels().Item(1).Text().Text();
        }
    };
    checkPanes({"RSI,", "MOM,", "ROC,", "OBV,", "MACD ("});
    CChartControl& price = form->Pane(0);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_GT(Valued(Series(price, m, 2)), view.Viewport().ShownCount() / 2) << "average " << m;
    }
    Shot(window, "panes_first_five");

    settings.SetInt("BB STUDY SHOW", 1);
    ShowStudies(view, {kStudyStochastic, kStudyVolume, kStudyMoneyFlow, kStudyMoneyFlowIndex, kStudyADX});
    checkPanes({"Slow STO,", "Volume,", "Money Flow,", "Money Flow Index,", "ADX,"});
    const std::vector<double> lower = Series(price, 1, 2);
    const std::vector<double> upper = Series(price, 2, 2);
    ASSERT_EQ(lower.size(), upper.size());
    EXPECT_GT(Valued(upper), view.Viewport().ShownCount() / 2) << "bands";
    for (size_t p = 0; p < upper.size(); ++p) {
        if (upper[p] != CChartData::kHoleValue) {
            EXPECT_GE(upper[p], lower[p]) << p;
        }
    }
    Shot(window, "panes_last_five");
    EXPECT_TRUE(ReadMessageBoxRecord(boxes).empty());
}

} // namespace
