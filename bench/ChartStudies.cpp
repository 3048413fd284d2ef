// Cost of every chart study and overlay over 1,000,000 bars at the default
// periods, against the memory floor: a plain loop over the same bar array
// that reads each study's inputs once per bar.
// ChartStudies/AllStudies runs, per study:
//   direct   the study function over a view of the bar array. Aim: all
//            studies together at most 15 x the baseline (a small constant
//            of work per bar).
//   store    the same through the chart's own bar access, the view taken
//            in the history store's locked read as the panes take it.
//            Aim: at most 2 x direct.
//   floor    the baseline loop.
// Counters (the fastest of the iterations): <study>_ns_per_bar and
// <study>_floor_ns_per_bar, total_ns_per_bar, baseline_total_ns_per_bar,
// store_total_ns_per_bar, ratio (total / baseline) and store_ratio
// (store / direct).
#include "charts/base/ChartHistRequest.h"
#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MomentumStudies.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/MovingAverages.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/Stochastic.h"
#include "charts/studies/VolumeStudy.h"
#include "platform/ui/chart/ChartData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tw::charts;

constexpr int kBars = 1000000;
// What the panes give the studies for a point without a value.
constexpr double kHole = tw::CChartData::kHoleValue;
constexpr int kDaily = 2;

sTICK MakeBar(std::mt19937_64& random, double& price)
{
    std::normal_distribution<double> step(0, 0.8);
    price = std::max(1.0, price + step(random));
    sTICK bar;
    bar.close = price;
    bar.high = price + std::fabs(step(random));
    bar.low = price - std::fabs(step(random));
    bar.open = (bar.high + bar.low) / 2;
    bar.volume = 100000 + static_cast<int64_t>(random() % 900000);
    return bar;
}

std::vector<std::unique_ptr<sTICK>>& Bars()
{
    static std::vector<std::unique_ptr<sTICK>> bars = [] {
        std::vector<std::unique_ptr<sTICK>> v;
        v.reserve(kBars);
        std::mt19937_64 random(42);
        double price = 100;
        for (int i = 0; i < kBars; ++i) {
            v.push_back(std::make_unique<sTICK>(MakeBar(random, price)));
        }
        return v;
    }();
    return bars;
}

CChartHistRequest& Store()
{
    static CChartHistRequest* store = [] {
        auto* s = new CChartHistRequest;
        for (const auto& bar : Bars()) {
            s->AddRecord(*bar);
        }
        return s;
    }();
    return *store;
}

// One study: its computation over every bar and its floor, a plain loop
// reading the inputs it needs once per bar.
struct sStudy {
    const char* name;
    std::function<void(const CStudyBars&)> run;
    std::function<double(const std::unique_ptr<sTICK>*, int)> floor;
};

double ReadClose(const std::unique_ptr<sTICK>* r, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += r[i]->close;
    }
    return sum;
}
double ReadCloseVolume(const std::unique_ptr<sTICK>* r, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += r[i]->close + static_cast<double>(r[i]->volume);
    }
    return sum;
}
double ReadHighLowClose(const std::unique_ptr<sTICK>* r, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += r[i]->high + r[i]->low + r[i]->close;
    }
    return sum;
}
double ReadAll(const std::unique_ptr<sTICK>* r, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += r[i]->high + r[i]->low + r[i]->close + static_cast<double>(r[i]->volume);
    }
    return sum;
}
double ReadVolume(const std::unique_ptr<sTICK>* r, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += static_cast<double>(r[i]->volume);
    }
    return sum;
}

// An output kept from run to run, as a pane keeps its series: the runs
// measure the studies, not fresh memory.
template <class T>
std::shared_ptr<T> Keep()
{
    return std::make_shared<T>();
}

std::vector<sStudy> Studies()
{
    const auto period = [](int type) { return StudyPeriodFromList(kDefaultStudyPeriods, type); };
    std::vector<sStudy> studies;
    studies.push_back({"averages", [out = Keep<std::vector<double>>()](const CStudyBars& b) {
                           for (int n : {5, 10, 15}) {
                               ComputeMovingAverage(b, n, false, 0, b.Count(), kHole, *out);
                               benchmark::DoNotOptimize(out->data());
                           }
                       },
                       ReadClose});
    studies.push_back({"bands", [out = Keep<sBollingerBands>()](const CStudyBars& b) {
                           ComputeBollingerBands(b, 20, 2, 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->upper.data());
                       },
                       ReadClose});
    studies.push_back({"rsi", [out = Keep<std::vector<double>>(), period](const CStudyBars& b) {
                           ComputeRsi(b, period(0), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->data());
                       },
                       ReadClose});
    studies.push_back({"momentum", [out = Keep<std::vector<double>>(), period](const CStudyBars& b) {
                           ComputeMomentum(b, period(1), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->data());
                       },
                       ReadClose});
    studies.push_back({"roc", [out = Keep<std::vector<double>>(), period](const CStudyBars& b) {
                           ComputeRateOfChange(b, period(2), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->data());
                       },
                       ReadClose});
    studies.push_back({"obv", [out = Keep<std::vector<double>>(), period](const CStudyBars& b) {
                           ComputeOnBalanceVolume(b, period(3), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->data());
                       },
                       ReadCloseVolume});
    studies.push_back({"macd", [out = Keep<sMacdSeries>(), period](const CStudyBars& b) {
                           ComputeMacd(b, kDefaultMacdShort, kDefaultMacdLong, period(4), 0, b.Count(), kHole,
                                       *out);
                           benchmark::DoNotOptimize(out->macd.data());
                       },
                       ReadClose});
    studies.push_back({"stochastic", [out = Keep<sStochasticSeries>(), period](const CStudyBars& b) {
                           ComputeStochastic(b, period(5), false, 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->k.data());
                       },
                       ReadHighLowClose});
    studies.push_back({"volume", [scaled = Keep<sScaledVolumes>(), period](const CStudyBars& b) {
                           ScaleVolumes(b, 0, b.Count(), *scaled);
                           benchmark::DoNotOptimize(scaled->values.data());
                           benchmark::DoNotOptimize(VolumeAverage(b, period(6), true, scaled->unit));
                       },
                       ReadVolume});
    studies.push_back({"money_flow", [out = Keep<sMoneyFlowSeries>(), period](const CStudyBars& b) {
                           ComputeMoneyFlow(b, period(7), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->flow.data());
                       },
                       ReadAll});
    studies.push_back({"mfi", [out = Keep<std::vector<double>>(), period](const CStudyBars& b) {
                           ComputeMoneyFlowIndex(b, period(8), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->data());
                       },
                       ReadAll});
    studies.push_back({"adx", [out = Keep<sAdxSeries>(), period](const CStudyBars& b) {
                           ComputeAdx(b, period(9), 0, b.Count(), kHole, *out);
                           benchmark::DoNotOptimize(out->adx.data());
                       },
                       ReadHighLowClose});
    return studies;
}

double Seconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each study runs directly, through the store and as its floor loop in
// turn, every iteration; the fastest of each over the iterations counts,
// which keeps the figures steady on a busy machine.
void AllStudies(benchmark::State& state)
{
    const auto& bars = Bars();
    CChartHistRequest& store = Store();
    // The same bars in a store of their own, read without the chart store's lock.
    tw::CHistoryStore own;
    own.Clear(tw::CHistoryStore::Layout::kBars);
    for (const auto& bar : bars) {
        own.Append(*bar);
    }
    const CStudyBars direct(&own, kBars, kDaily);
    const std::vector<sStudy> studies = Studies();
    const size_t count = studies.size();
    std::vector<double> directBest(count, 1e9);
    std::vector<double> storeBest(count, 1e9);
    std::vector<double> floorBest(count, 1e9);
    for (auto _ : state) {
        for (size_t k = 0; k < count; ++k) {
            const sStudy& study = studies[k];
            directBest[k] = std::min(directBest[k], Seconds([&] { study.run(direct); }));
            // The chart's path: the view taken in the store's locked read.
            storeBest[k] = std::min(storeBest[k], Seconds([&] {
                store.ReadRecords([&](const tw::CHistoryStore& records, int total) {
                    study.run(CStudyBars(&records, total, kDaily, store.DataGeneration()));
                    return 0;
                });
            }));
            double floorResult = 0;
            floorBest[k] = std::min(floorBest[k], Seconds([&] { floorResult = study.floor(bars.data(), kBars); }));
            benchmark::DoNotOptimize(floorResult);
        }
    }
    double directTotal = 0;
    double storeTotal = 0;
    double floorTotal = 0;
    for (size_t k = 0; k < count; ++k) {
        const std::string name = studies[k].name;
        state.counters[name + "_ns_per_bar"] = directBest[k] * 1e9 / kBars;
        state.counters[name + "_floor_ns_per_bar"] = floorBest[k] * 1e9 / kBars;
        directTotal += directBest[k];
        storeTotal += storeBest[k];
        floorTotal += floorBest[k];
    }
    state.counters["total_ns_per_bar"] = directTotal * 1e9 / kBars;
    state.counters["baseline_total_ns_per_bar"] = floorTotal * 1e9 / kBars;
    state.counters["store_total_ns_per_bar"] = storeTotal * 1e9 / kBars;
    state.counters["ratio"] = directTotal / floorTotal;
    state.counters["store_ratio"] = storeTotal / directTotal;
}
BENCHMARK(AllStudies)->Name("ChartStudies/AllStudies")->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

BENCHMARK_MAIN();
