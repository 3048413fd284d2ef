// Cost of the watchlist's sort over 5,000 symbol rows with live quotes,
// against the least such a sort can do: the same cell texts computed as
// keys and ordered with std::stable_sort, in the same run.
// WatchlistSort/<column> runs, per column ("Last": numbers, "Symbol": texts):
//   engine    a whole-list sort through the sort engine, the new order
//             applied to the document's rows (direction flipped each time,
//             so every run moves every row).
//   baseline  the keys computed per symbol as the engine computes them and
//             std::stable_sort over them.
// Counters (the fastest of the iterations): engine_ms, baseline_ms and
// ratio (engine / baseline). Aim: ratio at most 3.
#include "watchlist/engine/CellText.h"
#include "client_framework/marketdata/FeedNumbers.h"
#include "client_framework/marketdata/L1DataStore.h"
#include "watchlist/engine/Sort.h"
#include "watchlist/engine/WatchlistDoc.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tw::watchlist;
using namespace tw::marketdata;

constexpr int kRows = 5000;

class NoPaint final : public IPaintPoster {
public:
    void PostPaint(WindowHandle, int, std::uint32_t) override {}
};

class NoLine final : public IClientConnection {
public:
    long Send(std::string_view text) override { return static_cast<long>(text.size()); }
};

std::string Price(double value, int code)
{
    return code >= 11 && code <= 19 ? fmt::format("{:.{}f}", value, code - 10) : fmt::format("{:.4f}", value);
}

struct Fixture {
    NoPaint poster;
    NoReferenceNames names;
    NoLine line;
    CL1DataStore store{poster, names};
    MemoryWatchlistSettings settings;
    CWatchlistDoc doc{store, 1, settings, Price};
    std::vector<std::string> symbols;

    Fixture()
    {
        std::string text = "Columns=Symbol:1000;Last:800;Bid:800;\r\nSymbols=";
        std::mt19937 random(7);
        std::uniform_int_distribution<int> letter('A', 'Z');
        for (int r = 1; r <= kRows; ++r) {
            std::string symbol = fmt::format("{}{}{}{}", static_cast<char>(letter(random)),
                                             static_cast<char>(letter(random)), static_cast<char>(letter(random)), r);
            text += fmt::format("{}:{},;", symbol, r);
            symbols.push_back(std::move(symbol));
        }
        text += "\r\n";
        doc.LoadText(text);
        store.SetConnection(&line);
        std::uniform_real_distribution<double> price(1.0, 500.0);
        for (const std::string& symbol : symbols) {
            store.Watch(symbol, 1);
            std::string quote = "Q," + symbol;
            for (int i = 1; i < 69; ++i) {
                quote += ',';
                if (i == 63) { // Last
                    quote += fmt::format("{:.2f}", price(random));
                }
            }
            quote += ',';
            store.OnUpdate(quote);
        }
    }

    int Column(const char* name)
    {
        return doc.GetColumnMap().ByCatalogue(doc.GetColumnMap().FindColumnByName(name))->displayPosition;
    }
};

// The keys the engine computes, ordered by the standard library.
size_t Baseline(Fixture& f, int id, bool numeric)
{
    struct Key {
        int row;
        std::string text;
        double value;
    };
    std::vector<Key> keys;
    keys.reserve(f.symbols.size());
    const CSymbolMap& map = f.doc.GetSymbolMap();
    for (const std::string& symbol : map.GetSymbols()) {
        const CL1SymbolRec* record = f.store.FindSymbol(symbol);
        sQuoteData quote;
        record->GetQuoteData(quote, symbol);
        int state = 0;
        std::string text = GetQuoteCellText(quote, id - 1, CellFormat{4, true, false}, state, Price);
        const double value = numeric ? ReadDouble(text) : 0.0;
        keys.push_back({map.GetFirstRow(symbol), std::move(text), value});
    }
    std::stable_sort(keys.begin(), keys.end(), [numeric](const Key& a, const Key& b) {
        return numeric ? a.value < b.value : a.text < b.text;
    });
    return keys.size();
}

void WatchlistSort(benchmark::State& state, const char* column, bool numeric)
{
    Fixture f;
    CSort sort(f.doc);
    f.doc.sortColumn = f.Column(column);
    const int id = f.doc.GetColumnMap().FindColumnByName(column);
    double engineBest = 1e30;
    double baselineBest = 1e30;
    for (auto _ : state) {
        f.doc.sortAscending = !f.doc.sortAscending;
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sort.SortRows(-1, -1));
        const double engine = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Baseline(f, id, numeric));
        const double baseline =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        engineBest = std::min(engineBest, engine);
        baselineBest = std::min(baselineBest, baseline);
    }
    state.counters["engine_ms"] = engineBest;
    state.counters["baseline_ms"] = baselineBest;
    state.counters["ratio"] = engineBest / baselineBest;
}

BENCHMARK_CAPTURE(WatchlistSort, Last, "Last", true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(WatchlistSort, Symbol, "Symbol", false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
