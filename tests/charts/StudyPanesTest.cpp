// The ten study panes and the price pane's overlays on chart controls
// without a display: what each pane hands its control equals the studies'
// functions over the shown window, the fixed scales and level lines, the
// value axes, titles at the crosshair, live tick appends against a rebuild,
// and a stored study type outside the ten.
#include "tests/charts/ChartViewSupport.h"
#include "tests/charts/StudyTestSupport.h"

#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MovingAverages.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/app/engine/ChartStudies.h"
#include "charts/studies/StudyPaneFactory.h"
#include "charts/studies/VolumeStudy.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace charttest;
using studytest::ExpectSeries;

// The chart control's own marker for "no value". Passing the same number to the study functions
// makes their gaps compare equal to the gaps the panes stored.
constexpr double kHole = tw::CChartData::kHoleValue;

// A view with the given study panes, the studies installed.
struct sStudyView : sChartView {
    // The order matters: the settings must be written before the resizer loads them, and the
    // studies installed before the panes are created. Entry k of the list is shown in pane k + 1
    // as long as every type before it is a known one.
    explicit sStudyView(std::vector<int> types, int dataType = 1) : sChartView(dataType)
    {
        Settings().SetInt("Number of displayed study charts", static_cast<int>(types.size()));
        for (size_t k = 0; k < types.size(); ++k) {
            // The setting keys count from 0, while the accessors below count study panes from 1,
            // so types[0] is read back through Study(1).
            Settings().SetInt(fmt::format("Type of study chart {}", k), types[k]);
        }
        view->Resizer().LoadSettings();
        InstallStudies(*view);
        view->DrawManager().CreateStudyCharts();
    }
    tw::CChartControl& Study(int k) { return window.Pane(k); }
    // Group 1 holds a pane's main series. A second group holds what is drawn in another style,
    // such as the MACD histogram or the volume average line.
    tw::CChartData& Data(int k, int group = 1) { return Study(k).ChartGroups().Item(group).Data(); }
    // Returns a copy, so a series read before a redraw can still be compared with the one drawn
    // afterwards.
    std::vector<double> Series(int k, int series, int group = 1) { return studytest::PointsOf(Data(k, group), series); }
    std::string Title(int k) { return Study(k).ChartLabels().Item(1).Text().Text(); }
    // Reads the store with the view's own data type, so the expected values come from the same
    // kind of bars as the panes' values.
    template <class F>
    void WithBars(F&& f)
    {
        ReadStudyBars(Store(), view->DrawManager().m_nDataType, f);
    }
    // Bars with waves in price and volume.
    void AddWaves(int count)
    {
        // One record a minute, 400 to a day, so times keep rising: record 399 falls at 15:39 and
        // record 400 at 9:00 of the next day.
        for (int i = 0; i < count; ++i) {
            sTICK r;
            r.time = MakeDateTime({2024, 5, 1 + i / 400, 9 + (i % 400) / 60, i % 60, 0});
            r.close = 100 + 5 * std::sin(i * 0.21) + 0.02 * i;
            // The high lies at least 0.4 above the close and the low at least 0.3 below it, so no
            // bar has an empty range.
            r.high = r.close + 0.4 + 0.3 * std::fabs(std::sin(i * 0.5));
            r.low = r.close - 0.3 - 0.2 * std::fabs(std::cos(i * 0.3));
            r.open = r.low;
            r.lastSize = static_cast<uint32_t>(1000 + 800 * std::fabs(std::sin(i * 0.13)));
            // Size and day volume are equal here, so a volume study reads the same figures for
            // minute and day bars.
            r.volume = r.lastSize;
            Store().AddRecord(r);
        }
    }
};

TEST(StudyPanes, EveryStudyDrawsItsValuesForTheShownWindow)
{
    // With all ten types in order, pane k shows type k - 1: RSI is pane 1, MACD pane 5, slow STO
    // pane 6 and ADX pane 10.
    sStudyView chart({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    chart.AddWaves(300);
    chart.Complete();
    const int first = chart.view->Viewport().FirstShownRecord();
    const int count = chart.view->Viewport().ShownCount();
    ASSERT_GT(count, 0);
    for (int k = 1; k <= 10; ++k) {
        // The point count covers the whole window, because a record without a value still takes a
        // point, filled with the hole marker.
        EXPECT_EQ(chart.Data(k).NumPoints(1), count) << "pane " << k;
    }
    chart.WithBars([&](const CStudyBars& bars) {
        std::vector<double> rsi;
        // The periods here and below are the ones the panes use when no setting is given. No cache
        // is passed, so the expected values are computed from record 0.
        ComputeRsi(bars, 21, first, count, kHole, rsi);
        ExpectSeries(chart.Series(1, 1), rsi, "RSI");
        sMacdSeries macd;
        ComputeMacd(bars, 8, 17, 18, first, count, kHole, macd);
        ExpectSeries(chart.Series(5, 1), macd.macd, "MACD");
        ExpectSeries(chart.Series(5, 2), macd.signal, "signal");
        ExpectSeries(chart.Series(5, 1, 2), macd.histogram, "histogram");
        sAdxSeries adx;
        ComputeAdx(bars, 14, first, count, kHole, adx);
        ExpectSeries(chart.Series(10, 1), adx.adx, "ADX");
        ExpectSeries(chart.Series(10, 3), adx.minusDi, "-DI");
    });
    // Level lines and the fixed scales.
    EXPECT_EQ(chart.Series(1, 2), std::vector<double>(static_cast<size_t>(count), 70));
    // A level line is an ordinary series with the same value at every shown point, here the lower
    // level of pane 6.
    EXPECT_EQ(chart.Series(6, 4), std::vector<double>(static_cast<size_t>(count), 20));
    const tw::CChartAxis& rsiY = chart.Study(1).ChartArea().Axes().Item("y");
    EXPECT_EQ(rsiY.Max().Value(), 100);
    EXPECT_EQ(rsiY.Min().Value(), 0);
    ASSERT_EQ(rsiY.ValueLabels().Count(), 3);
    EXPECT_EQ(rsiY.ValueLabels().Item(2).Text(), "50");
    EXPECT_EQ(chart.Study(9).ChartArea().Axes().Item("y").Min().Value(), -0.5);
    // Bars for the rate of change, an area for the MACD histogram.
    EXPECT_EQ(chart.Study(3).ChartGroups().Item(1).ChartType(), tw::chart::kTypeBar);
    EXPECT_EQ(chart.Study(5).ChartGroups().Item(2).ChartType(), tw::chart::kTypeArea);
    // Titles.
    EXPECT_EQ(chart.Title(1), "RSI, lookback period - 21, levels - 70, 30");
    EXPECT_EQ(chart.Title(5), "MACD (custom), periods: short - 8, long - 17, signal smoothing - 18");
    EXPECT_EQ(chart.Title(6), "Slow STO, lookback period - 5, levels - 80, 20");
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the title and leaves the rest open.
    EXPECT_EQ(chart.Title(4).rfind("OBV, smoothing period - 9", 0), 0u);
}

TEST(StudyPanes, TitlesShowTheValuesAtTheCrosshair)
{
    sStudyView chart({0, 6});
    chart.AddWaves(200);
    chart.Complete();
    // The point counts from 1 within the shown window, not from the first record of the store. It
    // is the same index that Y takes below.
    chart.view->DrawManager().SetCrosshairPoint(10);
    chart.view->DrawManager().UpdateChartTitles();
    const double rsi = chart.Data(1).Y(1, 10);
    EXPECT_EQ(chart.Title(1), fmt::format("RSI, lookback period - 21, levels - 70, 30 RSI: {:.4f}", rsi));
    EXPECT_NE(chart.Title(2).find(" Vol: "), std::string::npos) << chart.Title(2);
}

TEST(StudyPanes, VolumeAverageLiesOverTheLastRecords)
{
    sStudyView chart({6}, 2);
    // Switches the average from all records to the last 10 only, which is what leaves holes in the
    // line.
    chart.Settings().SetInt("Volume Average All Data", 0);
    chart.AddWaves(200);
    chart.Complete();
    const int count = chart.view->Viewport().ShownCount();
    const std::vector<double> average = chart.Series(1, 1, 2);
    ASSERT_EQ(static_cast<int>(average.size()), count);
    for (int p = 1; p <= count; ++p) {
        // With 60 shown records, points 51 to 60 carry the average and points 1 to 50 are holes.
        EXPECT_EQ(average[static_cast<size_t>(p - 1)] != kHole, p > count - 10) << p;
    }
    EXPECT_NE(chart.Title(1).find(", lookback period - 10 days"), std::string::npos) << chart.Title(1);
    chart.Settings().SetInt("Show Volume Average", 0);
    chart.view->RedrawAll();
    EXPECT_EQ(chart.Data(1, 2).NumPoints(1), 0) << "switched off: no line left behind";
}

TEST(StudyPanes, LiveTicksExtendThePanesAsARebuildWould)
{
    // The volume average over all records and over the last 10.
    for (const int allData : {1, 0}) {
        SCOPED_TRACE(allData);
        // Panes 1 to 4 are RSI, MACD, ADX and volume, over tick data.
        sStudyView chart({0, 4, 9, 6}, 0);
        chart.Settings().SetInt("Volume Average All Data", allData);
        chart.AddWaves(100);
        chart.Complete();
        for (int round = 0; round < 25; ++round) {
            const int n = 1 + round % 3;
            for (int k = 0; k < n; ++k) {
                sTICK tick;
                // The waves end on 1 May, so ticks stamped 2 May keep the store in time order.
                tick.time = MakeDateTime({2024, 5, 2, 10, round, k});
                tick.close = 101 + 0.1 * ((round * 7 + k) % 9);
                tick.lastSize = 300;
                chart.Store().AddRecord(tick);
            }
            // The view's timer finds the new records and appends them.
            chart.view->OnTimer(kRequestTimer);
        }
        // These copies must be taken before RedrawAll below, which replaces the appended points
        // with rebuilt ones.
        const std::vector<double> appendedRsi = chart.Series(1, 1);
        const std::vector<double> appendedSignal = chart.Series(2, 2);
        const std::vector<double> appendedAdx = chart.Series(3, 1);
        const tw::CChartData& data = chart.Data(1);
        const int points = data.NumPoints(1);
        for (int p = 2; p <= points; ++p) {
            EXPECT_EQ(data.X(1, p), data.X(1, p - 1) + 1) << "x runs on without gaps at " << p;
        }
        // The average line moves on with the volume bars, its value kept.
        const tw::CChartData& line = chart.Data(4, 2);
        ASSERT_EQ(line.NumPoints(1), chart.Data(4).NumPoints(1));
        // The newest point has a value under both settings, so it can serve as the expected value
        // for the whole line.
        const double average = line.Y(1, points);
        EXPECT_NE(average, kHole);
        for (int p = 1; p <= points; ++p) {
            EXPECT_EQ(line.X(1, p), chart.Data(4).X(1, p)) << p;
            // The condition groups as (all data or one of the last 10) ? average : hole. With 60
            // points and the setting off, only points 51 to 60 must hold the average.
            EXPECT_EQ(line.Y(1, p), allData == 1 || p > points - 10 ? average : kHole) << p;
        }
        chart.view->RedrawAll();
        const std::vector<double> rebuiltRsi = chart.Series(1, 1);
        ASSERT_GE(rebuiltRsi.size(), appendedRsi.size());
        // The rebuilt window may reach further back, so both are aligned at the newest record:
        // with 90 appended and 100 rebuilt points, appended 0 meets rebuilt 10. The size check
        // before this keeps the unsigned subtraction from wrapping.
        const size_t offset = rebuiltRsi.size() - appendedRsi.size();
        for (size_t i = 0; i < appendedRsi.size(); ++i) {
            EXPECT_EQ(appendedRsi[i], rebuiltRsi[offset + i]) << i;
            EXPECT_EQ(appendedSignal[i], chart.Series(2, 2)[offset + i]) << i;
            EXPECT_EQ(appendedAdx[i], chart.Series(3, 1)[offset + i]) << i;
        }
    }
}

TEST(StudyPanes, OneShownRecordAndNoneAtAll)
{
    // The studies that scale their own value axis; with a single record none
    // has a value but MACD, whose axis always holds 0, and volume.
    struct sCase {
        int type;
        // Whether the value axis gets labels when only one record is shown.
        bool labels;
    };
    const sCase cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {6, true}, {7, false}, {9, false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.type);
        sStudyView chart({c.type});
        chart.AddBars(1);
        chart.Complete();
        const tw::CChartAxis& x = chart.Study(1).ChartArea().Axes().Item("x");
        EXPECT_EQ(x.Min().Value(), 1);
        // A lone point at 1 would give an axis of no width, so the maximum is expected half a unit
        // further on.
        EXPECT_EQ(x.Max().Value(), 1.5);
        EXPECT_EQ(x.NumSpacing().Value(), 1);
        tw::CChartAxis& y = chart.Study(1).ChartArea().Axes().Item("y");
        EXPECT_EQ(y.ValueLabels().Count() > 0, c.labels);
        if (!c.labels) {
            // No value to scale to: the range stays as it was.
            y.Max().SetValue(42);
            y.Min().SetValue(-7);
            chart.view->DrawManager().GetStudyCharts()[0]->Draw();
            EXPECT_EQ(y.Max().Value(), 42);
            EXPECT_EQ(y.Min().Value(), -7);
            EXPECT_EQ(y.ValueLabels().Count(), 0);
        }
        // Nothing shown: the series counts are set, the title stays.
        const std::string title = chart.Title(1);
        chart.view->ShowWindow(chart.view->FirstShownRecord(), 0);
        // Clearing the count first proves that Draw sets it even for an empty window, rather than
        // leaving it from the draw before.
        chart.Data(1).SetNumSeries(0);
        chart.view->DrawManager().GetStudyCharts()[0]->Draw();
        EXPECT_GT(chart.Data(1).NumSeries(), 0);
        EXPECT_EQ(chart.Title(1), title);
    }
}

TEST(StudyPanes, UnknownStudyTypeMakesNoPane)
{
    // A type edited by hand takes no room in the layout: the panes after it
    // move up and no empty pane is left.
    sStudyView chart({0, 12, -1, 6});
    // Types 12 and -1 are dropped when the settings load, before any data is there, leaving types
    // 0 and 6 for panes 1 and 2.
    EXPECT_EQ(chart.view->Resizer().m_nStudyCount, 2);
    chart.AddWaves(150);
    chart.Complete();
    for (int k = 1; k <= 2; ++k) {
        ASSERT_NE(chart.view->DrawManager().GetStudyCharts()[static_cast<size_t>(k - 1)], nullptr) << k;
        EXPECT_GT(chart.window.PaneRect(k).height, 0) << k;
        EXPECT_GT(chart.Data(k).NumPoints(1), 0) << k;
    }
    // The list counts from 0, so entry 1 is the second pane. It holds type 6, which was fourth in
    // the settings.
    EXPECT_EQ(chart.view->DrawManager().GetStudyCharts()[1]->GetStudyType(), 6);
    EXPECT_EQ(chart.window.PaneRect(3).height, 0);
    // 10 and -1 are the nearest values outside the valid range 0 to 9. The null second argument
    // also means that creating a pane and asking its type must work without it.
    EXPECT_EQ(CreateStudyChart(10, nullptr), nullptr);
    EXPECT_EQ(CreateStudyChart(-1, nullptr), nullptr);
    for (int type = 0; type < 10; ++type) {
        auto pane = CreateStudyChart(type, nullptr);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetStudyType(), type);
    }
}

TEST(StudyPanes, PriceOverlaysAveragesOrBands)
{
    sStudyView chart({});
    chart.Settings().SetInt("MAs SHOW", 1);
    chart.AddWaves(200);
    chart.Complete();
    const int first = chart.view->Viewport().FirstShownRecord();
    const int count = chart.view->Viewport().ShownCount();
    // This reference is used again after the redraw, because the averages and the bands are both
    // read from the same three series of the price pane's second group.
    tw::CChartData& trend = chart.Price().ChartGroups().Item(2).Data();
    chart.WithBars([&](const CStudyBars& bars) {
        for (int m = 1; m <= 3; ++m) {
            std::vector<double> average;
            // The three averages run over 5, 10 and 15 records.
            ComputeMovingAverage(bars, 5 * m, false, first, count, kHole, average);
            std::vector<double> shown;
            for (int p = 1; p <= count; ++p) {
                shown.push_back(trend.Y(m, p));
            }
            ExpectSeries(shown, average, "average");
        }
    });
    // The averages stay switched on, so this also checks that the bands take their place when both
    // settings are set.
    chart.Settings().SetInt("BB STUDY SHOW", 1);
    chart.view->RedrawAll();
    chart.WithBars([&](const CStudyBars& bars) {
        sBollingerBands bands;
        ComputeBollingerBands(bars, 20, 2, first, count, kHole, bands);
        // The bands are stored as lower, upper, middle in series 1 to 3. Only the newest point is
        // compared, within a small rounding tolerance.
        EXPECT_NEAR(trend.Y(1, count), bands.lower.back(), 1e-9);
        EXPECT_NEAR(trend.Y(2, count), bands.upper.back(), 1e-9);
        EXPECT_NEAR(trend.Y(3, count), bands.middle.back(), 1e-9);
    });
}

} // namespace
