// The chart's ten study panes and the price pane's overlays drawing a whole
// history of 1,000,000 bars, against the study functions computing the same
// history in one call.
//
// A store of 1,000,000 one-minute bars on a chart view without a display,
// with one pane of each study type at the default periods, and the price
// pane's three moving averages, then its Bollinger bands. Per study:
//   panes_ms   the pane's own path: the view shows the history one window
//              of 15,360 records after the other (the largest
//              points-per-screen entry, scrolled forward by exactly one
//              window) and the pane's Draw runs for each - one locked read
//              of the store, the study over the window (continuing the
//              running caches), the series handed to the chart control,
//              the value axis and the title (the overlays: the price
//              pane's overlay step, after the price pane's points are set
//              up for the window, which is not timed);
//   direct_ms  the study function over all bars in one call, on a view of
//              the same store.
// Times are this thread's processor time, the fastest of the rounds. The
// ratio panes/direct is printed per study and for all together (aim: at
// most 2).
//
// Build: cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build/bench --target ChartStudyPanes
// Run:   build/bench/bin/ChartStudyPanes
#include "bench/BenchSupport.h"
#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/app/engine/MainFrame.h"
#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MomentumStudies.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/MovingAverages.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/Stochastic.h"
#include "charts/app/engine/ChartStudies.h"
#include "charts/studies/StudyPaneFactory.h"
#include "charts/studies/VolumeStudy.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartData.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tw::charts;
using twbench::ThreadMs;

constexpr int kRecords = 1000000;
constexpr int kPointsIndex = 10; // 15,360 points
// What the panes give the studies for a point without a value.
constexpr double kHole = tw::CChartData::kHoleValue;

// Minute bars with waves in price and volume, so that every study moves.
sTICK Bar(int i)
{
    sTICK r;
    const int minute = i % (24 * 60);
    const int day = i / (24 * 60);
    r.time = MakeDateTime({2020 + day / 360, 1 + day / 30 % 12, 1 + day % 28, minute / 60, minute % 60, 0});
    r.close = 100 + 5 * std::sin(i * 0.011) + 0.5 * std::sin(i * 0.37);
    r.open = r.close - 0.1 * std::sin(i * 0.5);
    r.high = std::max(r.open, r.close) + 0.2 + 0.1 * std::fabs(std::sin(i * 0.13));
    r.low = std::min(r.open, r.close) - 0.2 - 0.1 * std::fabs(std::cos(i * 0.17));
    r.lastSize = 1000 + static_cast<uint32_t>(800 * std::fabs(std::sin(i * 0.07)));
    return r;
}

struct sChart {
    CMainFrame frame{nullptr};
    CHeadlessChartWindow window{1600, 1400};
    std::unique_ptr<CChartFormView> view;

    sChart()
    {
        tw::SettingsStore& settings = tw::SettingsStore::Instance();
        settings.Reset();
        frame.RegisterSettings();
        settings.SetInt("RequestDataType", 1);
        settings.SetInt("PTS INDEX", kPointsIndex);
        settings.SetString("CurrentSymbol", "KRNX");
        settings.SetInt("Number of displayed study charts", 10);
        for (int k = 0; k < 10; ++k) {
            settings.SetInt(fmt::format("Type of study chart {}", k), k);
        }
        CChartHistRequest& store = frame.Store();
        store.symbol = "KRNX";
        for (int i = 0; i < kRecords; ++i) {
            store.AddRecord(Bar(i));
        }
        view = std::make_unique<CChartFormView>(&frame, store);
        view->SetWindow(&window);
        frame.SetView(view.get());
        InstallStudies(*view);
        view->OnInitialUpdate();
        view->DrawManager().m_nDataType = 1;
        view->OnSize(0, window.ClientWidth(), window.ClientHeight());
        view->DrawManager().CreateStudyCharts();
        store.SetReplyComplete(true);
        view->SetLoading(true);
        view->OnTimer(kRequestTimer);
    }
};

// The study of each type over all records, as the pane computes it.
using Direct = std::function<void(const CStudyBars&)>;

std::vector<Direct> DirectStudies()
{
    auto keep = std::make_shared<std::vector<double>>();
    auto macd = std::make_shared<sMacdSeries>();
    auto sto = std::make_shared<sStochasticSeries>();
    auto flows = std::make_shared<sMoneyFlowSeries>();
    auto adx = std::make_shared<sAdxSeries>();
    auto volumes = std::make_shared<sScaledVolumes>();
    return {
        [=](const CStudyBars& b) { ComputeRsi(b, 21, 0, b.Count(), kHole, *keep); },
        [=](const CStudyBars& b) { ComputeMomentum(b, 20, 0, b.Count(), kHole, *keep); },
        [=](const CStudyBars& b) { ComputeRateOfChange(b, 20, 0, b.Count(), kHole, *keep); },
        [=](const CStudyBars& b) { ComputeOnBalanceVolume(b, 9, 0, b.Count(), kHole, *keep); },
        [=](const CStudyBars& b) { ComputeMacd(b, 8, 17, 18, 0, b.Count(), kHole, *macd); },
        [=](const CStudyBars& b) { ComputeStochastic(b, 5, false, 0, b.Count(), kHole, *sto); },
        [=](const CStudyBars& b) {
            ScaleVolumes(b, 0, b.Count(), *volumes);
            benchmark::DoNotOptimize(VolumeAverage(b, 10, true, volumes->unit));
        },
        [=](const CStudyBars& b) { ComputeMoneyFlow(b, 14, 0, b.Count(), kHole, *flows); },
        [=](const CStudyBars& b) { ComputeMoneyFlowIndex(b, 14, 0, b.Count(), kHole, *keep); },
        [=](const CStudyBars& b) { ComputeAdx(b, 14, 0, b.Count(), kHole, *adx); },
    };
}

const char* const kNames[] = {"rsi", "momentum", "roc", "obv", "macd", "stochastic", "volume", "money_flow", "mfi", "adx"};

// The overlays: the setting that shows them, and the functions over all
// records at the default periods.
struct sOverlay {
    const char* name;
    const char* showKey;
    Direct direct;
};

std::vector<sOverlay> Overlays()
{
    auto average = std::make_shared<std::vector<double>>();
    auto bands = std::make_shared<sBollingerBands>();
    return {
        {"averages", "MAs SHOW",
         [=](const CStudyBars& b) {
             for (int n : {5, 10, 15}) {
                 ComputeMovingAverage(b, n, false, 0, b.Count(), kHole, *average);
             }
         }},
        {"bands", "BB STUDY SHOW", [=](const CStudyBars& b) { ComputeBollingerBands(b, 20, 2, 0, b.Count(), kHole, *bands); }},
    };
}

// The price pane's points for a window of count records, as its draw
// leaves them before the overlays are drawn.
void SetPricePoints(CChartFormView& view, int count)
{
    tw::CChartData& data = view.Chart(0).ChartGroups().Item(1).Data();
    if (data.NumPoints(1) == count) {
        return;
    }
    data.SetNumPoints(1, count);
    for (int p = 1; p <= count; ++p) {
        data.SetX(1, p, p);
    }
}

void StudyPanes(benchmark::State& state)
{
    static sChart chart;
    CChartFormView& view = *chart.view;
    CChartHistRequest& store = chart.frame.Store();
    auto& panes = view.DrawManager().GetStudyCharts();
    const std::vector<Direct> direct = DirectStudies();
    const int window = VisiblePoints(kPointsIndex);
    const std::vector<sOverlay> overlays = Overlays();
    const size_t studies = 10 + overlays.size();
    std::vector<double> panesBest(studies, 1e18);
    std::vector<double> directBest(studies, 1e18);
    auto directTime = [&](const Direct& f) {
        const double start = ThreadMs();
        store.ReadRecords([&](const tw::CHistoryStore& records, int count) {
            f(CStudyBars(&records, count, 1, store.DataGeneration()));
            return 0;
        });
        return ThreadMs() - start;
    };
    tw::SettingsStore& settings = tw::SettingsStore::Instance();
    CHistPriceChart& price = *view.DrawManager().GetPriceChart();
    for (auto _ : state) {
        for (size_t k = 0; k < 10; ++k) {
            CHistStudyChart* pane = panes[k].get();
            const double start = ThreadMs();
            for (int first = 0; first < kRecords; first += window) {
                view.ShowWindow(first, std::min(window, kRecords - first));
                pane->Draw();
            }
            panesBest[k] = std::min(panesBest[k], ThreadMs() - start);
            directBest[k] = std::min(directBest[k], directTime(direct[k]));
        }
        for (size_t o = 0; o < overlays.size(); ++o) {
            const size_t k = 10 + o;
            settings.SetInt(overlays[o].showKey, 1);
            double spent = 0;
            for (int first = 0; first < kRecords; first += window) {
                view.ShowWindow(first, std::min(window, kRecords - first));
                SetPricePoints(view, view.Viewport().ShownCount());
                const double start = ThreadMs();
                price.m_drawOverlays(price);
                spent += ThreadMs() - start;
            }
            settings.SetInt(overlays[o].showKey, 0);
            panesBest[k] = std::min(panesBest[k], spent);
            directBest[k] = std::min(directBest[k], directTime(overlays[o].direct));
        }
    }
    double panesTotal = 0;
    double directTotal = 0;
    for (size_t k = 0; k < studies; ++k) {
        const char* name = k < 10 ? kNames[k] : overlays[k - 10].name;
        state.counters[std::string(name) + "_panes_ms"] = panesBest[k];
        state.counters[std::string(name) + "_direct_ms"] = directBest[k];
        std::printf("%-11s panes %8.1f ms  direct %8.1f ms  ratio %5.2f\n", name, panesBest[k], directBest[k],
                    panesBest[k] / directBest[k]);
        panesTotal += panesBest[k];
        directTotal += directBest[k];
    }
    std::printf("all        panes %8.1f ms  direct %8.1f ms  ratio %5.2f (aim <= 2)\n", panesTotal, directTotal,
                panesTotal / directTotal);
    state.counters["panes_ms"] = panesTotal;
    state.counters["direct_ms"] = directTotal;
    state.counters["ratio"] = panesTotal / directTotal;
}
BENCHMARK(StudyPanes)->Name("ChartStudies/Panes")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
