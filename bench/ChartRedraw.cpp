// The chart's price pane redrawing a screen of bars, against a plain loop
// copying the same bars into arrays in the same run.
//
// A store of 1,000,000 one-minute bars; the view shows 15,360 of them (the
// largest points-per-screen entry) on eleven chart controls without a
// display. Measured per round:
//   redraw_ms   RedrawAll of the draw manager (labels, axes, the window's
//               four series, scaling) - the data work of a full redraw;
//   append_ms   one live record appended and drawn as the view's 250 ms
//               timer does it (OnNewRecords);
//   copy_ms     the baseline: a plain loop copying the same 15,360 bars'
//               high, low, open and close into four arrays.
// Times are this thread's processor time. The ratios redraw/copy and append/copy are printed (aim: at most 5), and
// the time to paint the price pane into a picture (paint_ms), which is the
// window's part and not counted in the ratio.
//
// Build: cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build/bench --target ChartRedraw
// Run:   build/bench/bin/ChartRedraw
#include "bench/BenchSupport.h"
#include "charts/base/ChartDateTime.h"
#include "charts/app/engine/ChartFormView.h"
#include "charts/app/engine/MainFrame.h"
#include "client_framework/SettingsStore.h"
#include "platform/ui/chart/ChartWidget.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace tw::charts;
using twbench::ThreadMs;

constexpr int kRecords = 1000000;
constexpr int kPointsIndex = 10; // 15,360 points
constexpr int kShown = 15360;

sTICK Bar(int i)
{
    sTICK r;
    const int minute = i % (24 * 60);
    const int day = i / (24 * 60);
    r.time = MakeDateTime({2020 + day / 360, 1 + day / 30 % 12, 1 + day % 28, minute / 60, minute % 60, 0});
    r.open = 100 + (i % 977) * 0.01;
    r.high = r.open + 0.5;
    r.low = r.open - 0.5;
    r.close = r.open + 0.25;
    r.lastSize = 100 + static_cast<uint32_t>(i % 50);
    return r;
}

struct sChart {
    CMainFrame frame{nullptr};
    CHeadlessChartWindow window{1600, 900};
    std::unique_ptr<CChartFormView> view;
    int next = kRecords;

    sChart()
    {
        tw::SettingsStore& settings = tw::SettingsStore::Instance();
        settings.Reset();
        frame.RegisterSettings();
        settings.SetInt("RequestDataType", 1);
        settings.SetInt("PTS INDEX", kPointsIndex);
        settings.SetString("CurrentSymbol", "KRNX");
        CChartHistRequest& store = frame.Store();
        store.symbol = "KRNX";
        for (int i = 0; i < kRecords; ++i) {
            store.AddRecord(Bar(i));
        }
        view = std::make_unique<CChartFormView>(&frame, store);
        view->SetWindow(&window);
        frame.SetView(view.get());
        view->OnInitialUpdate();
        view->DrawManager().m_nDataType = 1;
        view->OnSize(0, window.ClientWidth(), window.ClientHeight());
        store.SetReplyComplete(true);
        view->SetLoading(true);
        view->OnTimer(kRequestTimer);
    }
};

sChart& Chart()
{
    static sChart chart;
    return chart;
}

double g_redraw = 0;
double g_append = 0;
double g_copy = 0;

void BM_RedrawAll(benchmark::State& state)
{
    sChart& chart = Chart();
    double total = 0;
    for (auto _ : state) {
        const double start = ThreadMs();
        chart.view->RedrawAll();
        total += ThreadMs() - start;
    }
    g_redraw = total / static_cast<double>(state.iterations());
    state.counters["redraw_ms"] = g_redraw;
    if (chart.view->Viewport().ShownCount() != kShown) {
        state.SkipWithError("the window is not 15,360 points");
    }
}

void BM_LiveAppend(benchmark::State& state)
{
    sChart& chart = Chart();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        chart.frame.Store().AddRecord(Bar(chart.next++));
        state.ResumeTiming();
        const double start = ThreadMs();
        chart.view->OnTimer(kRequestTimer);
        total += ThreadMs() - start;
    }
    g_append = total / static_cast<double>(state.iterations());
    state.counters["append_ms"] = g_append;
}

void BM_BaselineCopy(benchmark::State& state)
{
    // The same bars, held as plain records; the loop copies four prices each.
    std::vector<sTICK> bars;
    bars.reserve(kShown);
    for (int i = kRecords - kShown; i < kRecords; ++i) {
        bars.push_back(Bar(i));
    }
    std::vector<double> high(kShown);
    std::vector<double> low(kShown);
    std::vector<double> open(kShown);
    std::vector<double> close(kShown);
    double total = 0;
    for (auto _ : state) {
        const double start = ThreadMs();
        for (size_t k = 0; k < bars.size(); ++k) {
            high[k] = bars[k].high;
            low[k] = bars[k].low;
            open[k] = bars[k].open;
            close[k] = bars[k].close;
        }
        benchmark::DoNotOptimize(high.data());
        benchmark::DoNotOptimize(close.data());
        benchmark::ClobberMemory();
        total += ThreadMs() - start;
    }
    g_copy = total / static_cast<double>(state.iterations());
    state.counters["copy_ms"] = g_copy;
}

BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The window's part: painting the price pane of that screen.
    sChart& chart = Chart();
    tw::CChartControl& price = chart.window.Pane(0);
    QImage picture(price.WindowWidth(), price.WindowHeight(), QImage::Format_ARGB32_Premultiplied);
    const double start = ThreadMs();
    constexpr int kPaints = 5;
    for (int i = 0; i < kPaints; ++i) {
        QPainter painter(&picture);
        tw::PaintChart(price, painter);
    }
    const double paint = (ThreadMs() - start) / kPaints;
    if (g_copy > 0) {
        std::printf("\nredraw_ms %.3f  append_ms %.3f  copy_ms %.3f  redraw/copy %.2f  append/copy %.2f  paint_ms %.2f\n",
                    g_redraw, g_append, g_copy, g_redraw / g_copy, g_append / g_copy, paint);
    }
    return 0;
}
