// Grid repaint cost through the grid kit, against Qt's own item view in the
// same run.
//
// Stored: a 1,000 x 20 grid (one fixed row and column) whose every text
// changes, then a paint of the window; the baseline sets the same texts
// into a QStandardItemModel shown by a QTableView of the same size and
// paints that. Reported per side (kit_ms, qt_ms, per round) and the ratio
// (aim: at most 2).
// Virtual: a 5,000,000-row grid in virtual mode whose owner formats every
// cell on request; a paint of the first screen against a paint of the last
// screen (first_ms, last_ms, ratio; aim: at most 1.5).
//
// Build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTW_SANITIZE=OFF -DTW_BUILD_BENCH=ON
//        cmake --build build-bench --target GridRepaint
// Run:   build-bench/bin/GridRepaint
#include "platform/ui/UiApplication.h"
#include "platform/ui/grid/GridCtrl.h"

#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1000;
constexpr int kCols = 20;
constexpr QSize kWindow(1200, 800);

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Texts change every round: round r, cell (i, j).
std::string CellText(int round, int row, int col)
{
    return std::to_string(round) + "." + std::to_string(row * kCols + col);
}

void Paint(QWidget& view, QImage& target)
{
    view.render(&target);
}

void BM_StoredGridEveryTextChanges(benchmark::State& state)
{
    tw::CGridCtrl grid(kRows, kCols, 1, 1);
    grid.resize(kWindow);
    grid.show();

    QStandardItemModel model(kRows - 1, kCols - 1);
    QTableView table;
    table.setModel(&model);
    table.resize(kWindow);
    table.verticalHeader()->setDefaultSectionSize(grid.GetRowHeight(1));
    table.horizontalHeader()->setDefaultSectionSize(grid.GetColumnWidth(1));
    for (int r = 0; r < kRows - 1; ++r) {
        for (int c = 0; c < kCols - 1; ++c) {
            model.setItem(r, c, new QStandardItem());
        }
    }
    table.show();

    QImage image(kWindow, QImage::Format_RGB32);
    double kitMs = 0;
    double qtMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto kitStart = Clock::now();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                grid.SetItemText(r, c, CellText(round, r, c));
            }
        }
        grid.Invalidate();
        Paint(grid, image);
        const auto kitEnd = Clock::now();
        // The baseline: headings go to the header, cells to the model.
        for (int c = 1; c < kCols; ++c) {
            model.setHeaderData(c - 1, Qt::Horizontal, QString::fromStdString(CellText(round, 0, c)));
        }
        for (int r = 1; r < kRows; ++r) {
            model.setHeaderData(r - 1, Qt::Vertical, QString::fromStdString(CellText(round, r, 0)));
            for (int c = 1; c < kCols; ++c) {
                model.item(r - 1, c - 1)->setText(QString::fromStdString(CellText(round, r, c)));
            }
        }
        Paint(table, image);
        const auto qtEnd = Clock::now();
        kitMs += Ms(kitEnd - kitStart);
        qtMs += Ms(qtEnd - kitEnd);
        state.SetIterationTime(std::chrono::duration<double>(kitEnd - kitStart).count());
    }
    state.counters["kit_ms"] = kitMs / round;
    state.counters["qt_ms"] = qtMs / round;
    state.counters["ratio"] = qtMs > 0 ? kitMs / qtMs : 0;
}
BENCHMARK(BM_StoredGridEveryTextChanges)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_VirtualGridFirstAndLastScreen(benchmark::State& state)
{
    tw::CGridCtrl grid;
    grid.SetVirtualMode(true);
    grid.SetRowCount(5'000'000);
    grid.SetColumnCount(kCols);
    grid.SetFixedRowCount(1);
    grid.resize(kWindow);
    grid.show();
    char text[32];
    grid.SetNotifyHandler([&](tw::NMHDR& header) -> intptr_t {
        if (header.code == tw::GVN_GETDISPINFO) {
            tw::GV_ITEM& item = static_cast<tw::GV_DISPINFO&>(header).item;
            std::snprintf(text, sizeof text, "%d.%d", item.row, item.col);
            item.strText = text;
        }
        return 0;
    });
    QImage image(kWindow, QImage::Format_RGB32);
    double firstMs = 0;
    double lastMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        ++rounds;
        grid.SetScrollPos(tw::SB_VERT, 0);
        const auto firstStart = Clock::now();
        Paint(grid, image);
        const auto firstEnd = Clock::now();
        grid.SetScrollPos(tw::SB_VERT, grid.verticalScrollBar()->maximum());
        const auto lastStart = Clock::now();
        Paint(grid, image);
        const auto lastEnd = Clock::now();
        firstMs += Ms(firstEnd - firstStart);
        lastMs += Ms(lastEnd - lastStart);
        state.SetIterationTime(std::chrono::duration<double>(lastEnd - lastStart).count());
    }
    state.counters["first_ms"] = firstMs / rounds;
    state.counters["last_ms"] = lastMs / rounds;
    state.counters["ratio"] = firstMs > 0 ? lastMs / firstMs : 0;
}
BENCHMARK(BM_VirtualGridFirstAndLastScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    tw::CUiApplication ui(tw::CUiApplication::Mode::Offscreen);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
