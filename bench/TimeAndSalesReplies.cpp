// The time and sales engine's heavy paths, each against a plain baseline
// measured in the same run:
//  - 1,000,000 tick reply lines, as twconnect sends them, parsed into the
//    history store by OnHistoryReply (records, names of market centers and
//    trade conditions), against a loop that only splits the same lines at
//    commas and converts their numeric fields (the two alternate, round by
//    round, and the best round of each counts);
//  - ApplyFilter over 1,000,000 records (half of them kept), against a pass
//    that copies every record.
// Times are this thread's processor time (page faults included), so time
// spent waiting for a core on a loaded machine does not enter them.
// Printed at the end: the ratios, the bytes the store holds per tick and
// the resident memory the engine adds when it holds 5,000,000 ticks (one
// reply of the most points a request asks for), fed line by line.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "client_framework/HistoryFields.h"
#include "client_framework/HistoryStore.h"
#include "common/TextUtil.h"
#include "time_and_sales/engine/TNSHistoryEngine.h"
#include "time_and_sales/engine/TradeConditions.h"

#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 1000000;

std::string TickLine(int i, int perSecond)
{
    const int second = i / perSecond;
    return fmt::format("Lookup0,LH,2024-05-01 {:02d}:{:02d}:{:02d}.{:06d},{:.2f},{},{},{:.2f},{:.2f},{},C,{},"
                       "{},{},1,\r\n",
                       4 + second / 3600, second / 60 % 60, second % 60, (i * 37) % 1000000, 100 + (i % 500) * 0.01,
                       100 + i % 7 * 100, 1000000 + i * 100, 99.99 + (i % 500) * 0.01, 100.01 + (i % 500) * 0.01,
                       1000 + i, 11 + i % 20, i % 3 == 0 ? "3D87" : "3D", i % 3);
}

const std::vector<std::string>& ReplyLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        out.reserve(kLines + 1);
        for (int i = 0; i < kLines; ++i) {
            out.push_back(TickLine(i, 40));
        }
        out.push_back("Lookup0,!ENDMSG!,\r\n");
        return out;
    }();
    return lines;
}

struct sEngine {
    tw::CTNSHistRequest store;
    tw::CTradeConditions conditions;
    std::vector<std::string> markets;
    tw::CTNSHistoryEngine engine;

    sEngine()
        : engine(
              store,
              tw::sTNSNameSources{[this](int id) { return id >= 0 && id < 256 ? markets[size_t(id)] : std::string(); },
                                  [this](int code) { return conditions.GetName(code); }},
              [] { return tw::sTNSRequestSettings{{"false", "false", "false", "false", "false"}, true}; },
              [](tw::TNSChannel, const std::string&) { return true; })
    {
        for (int i = 0; i < 256; ++i) {
            markets.push_back("MKT" + std::to_string(i));
        }
        conditions.LoadFromReply("61,Regular,Regular sale\n135,Odd Lot,Odd lot trade\n");
        store.symbol = "BNCH";
        store.requestKind = 0;
    }
};

double g_parseNs = 0;
double g_baselineNs = 0;
double g_filterNs = 0;
double g_copyNs = 0;
double g_bytesPerTick = 0;

void Keep(double& best, double ns) { best = best == 0 ? ns : std::min(best, ns); }

// A hexadecimal field read in place.
uint32_t HexValue(std::string_view text)
{
    uint32_t value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) {
            break;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// The baseline: splits each line at commas and converts its numeric fields
// (the fields the parser reads, each to its number) - the least a parser
// must do. Its time in ns.
double SplitAndConvertNs(const std::vector<std::string>& lines, std::vector<std::string_view>& fields)
{
    const double start = twbench::ThreadMs();
    double sum = 0;
    for (const std::string& raw : lines) {
        tw::SplitViews(tw::StripLineEnd(raw), fields);
        if (fields.size() < 14) {
            continue;
        }
        const std::string_view t = fields[2];
        sum += tw::DigitsAt(t, 0, 4) + tw::DigitsAt(t, 5, 2) + tw::DigitsAt(t, 8, 2) + tw::DigitsAt(t, 11, 2) +
               tw::DigitsAt(t, 14, 2) + tw::DigitsAt(t, 17, 2) + tw::DigitsAt(t, 20, 6);
        sum += tw::AtofText(fields[3]) + tw::AtouText(fields[4]) + double(tw::Atoi64Text(fields[5])) +
               tw::AtofText(fields[6]) + tw::AtofText(fields[7]) + tw::AtouText(fields[8]) +
               tw::AtoiText(fields[10]) + double(HexValue(fields[11])) + tw::AtoiText(fields[12]) +
               tw::AtoiText(fields[13]);
    }
    benchmark::DoNotOptimize(sum);
    return (twbench::ThreadMs() - start) * 1e6;
}

// Each round times the baseline and then OnHistoryReply over the same
// lines, back to back, so both see the same machine; the best round of
// each is kept.
void OnHistoryReply(benchmark::State& state)
{
    const auto& lines = ReplyLines();
    std::vector<std::string_view> fields;
    sEngine e;
    for (auto _ : state) {
        Keep(g_baselineNs, SplitAndConvertNs(lines, fields));
        e.store.Clear();
        e.engine.SendHistoryRequest();
        const double start = twbench::ThreadMs();
        for (const std::string& line : lines) {
            e.engine.OnHistoryReply(line);
        }
        Keep(g_parseNs, (twbench::ThreadMs() - start) * 1e6);
        if (e.store.GetRecordCount() != kLines) {
            state.SkipWithError("records missing");
        }
        g_bytesPerTick = double(e.store.RecordBytes()) / kLines;
    }
    state.counters["reply_ms"] = g_parseNs / 1e6;
    state.counters["baseline_ms"] = g_baselineNs / 1e6;
}

void Fill(sEngine& e)
{
    e.store.Clear();
    e.store.filterActive = false;
    e.engine.SendHistoryRequest();
    for (const std::string& line : ReplyLines()) {
        e.engine.OnHistoryReply(line);
    }
}

void ApplyFilter(benchmark::State& state)
{
    sEngine e;
    for (auto _ : state) {
        state.PauseTiming();
        Fill(e);
        e.store.filterColumns = {"Volume"};
        e.store.filterOperators = {tw::kOpGreater};
        e.store.filterValues = {std::to_string(1000000 + kLines / 2 * 100)};
        e.store.filterActive = true;
        state.ResumeTiming();
        const double start = twbench::ThreadMs();
        e.store.ApplyFilter();
        Keep(g_filterNs, (twbench::ThreadMs() - start) * 1e6);
        state.PauseTiming();
        if (e.store.GetRecordCount() != kLines / 2 - 1) {
            state.SkipWithError("filter kept the wrong records");
        }
        state.ResumeTiming();
    }
}

// A pass that copies every record: the least a filter pass over the
// records costs.
void CopyRecords(benchmark::State& state)
{
    sEngine e;
    Fill(e);
    std::vector<tw::sTICK> copies;
    for (auto _ : state) {
        copies.clear();
        copies.reserve(kLines);
        const double start = twbench::ThreadMs();
        const int count = e.store.GetRecordCount();
        for (int i = 0; i < count; ++i) {
            copies.emplace_back();
            e.store.GetRecord(i, copies.back());
        }
        benchmark::DoNotOptimize(copies.data());
        Keep(g_copyNs, (twbench::ThreadMs() - start) * 1e6);
    }
}

BENCHMARK(OnHistoryReply)->Name("TimeAndSales/OnHistoryReplyAndBaseline")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ApplyFilter)->Name("TimeAndSales/ApplyFilter")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyRecords)->Name("TimeAndSales/CopyRecordsBaseline")->Unit(benchmark::kMillisecond)->Iterations(3);

// This process's resident memory in bytes.
double ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

constexpr int kLargeReply = 5000000;

// The resident memory the engine adds by holding kLargeReply ticks.
double ResidentForLargeReply(int& stored)
{
    tw::ReleaseSpareRecordBlocks(); // blocks earlier runs left for reuse would hide the engine's own
    malloc_trim(0);
    const double before = ResidentBytes();
    auto e = std::make_unique<sEngine>();
    e->engine.SendHistoryRequest();
    for (int i = 0; i < kLargeReply; ++i) {
        e->engine.OnHistoryReply(TickLine(i, 100));
    }
    e->engine.OnHistoryReply("Lookup0,!ENDMSG!,\r\n");
    stored = e->store.GetRecordCount();
    return ResidentBytes() - before;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_baselineNs > 0 && g_parseNs > 0) {
        std::printf("OnHistoryReply: %.1f ms for %d lines, baseline %.1f ms: %.2fx (goal at most 1.2x)\n", g_parseNs / 1e6,
                    kLines, g_baselineNs / 1e6, g_parseNs / g_baselineNs);
        int stored = 0;
        const double resident = ResidentForLargeReply(stored);
        std::printf("Store: %.0f bytes per stored tick (goal at most 96); engine after %d ticks: %.0f MB resident (%.0f bytes per tick)\n",
                    g_bytesPerTick, stored, resident / 1e6, stored > 0 ? resident / stored : 0.0);
    }
    if (g_copyNs > 0 && g_filterNs > 0) {
        std::printf("ApplyFilter: %.1f ms over %d records, copy pass %.1f ms: %.2fx (goal at most 2x)\n",
                    g_filterNs / 1e6, kLines, g_copyNs / 1e6, g_filterNs / g_copyNs);
    }
    return 0;
}
