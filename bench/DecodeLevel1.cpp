// Level 1 decoding throughput: a deterministic mix of vendor update lines
// (quotes, trades with times and sub-second parts, summaries, regionals)
// over a few hundred symbols, run through the link's per-line work.
//   DecodeLevel1/Full       decode, derived fields and end of line
//   DecodeLevel1/DecodeOnly decode and end of line
//   DecodeLevel1/FullFewSymbols Full over the same mix for 16 symbols, whose
//                           records all stay in the first-level cache: the
//                           rate without the records' cache misses
//   DecodeLevel1/DecodeOnlyFewSymbols DecodeOnly over the lines of
//                           FullFewSymbols: against FullFewSymbols, what
//                           the derived fields cost without the misses
//   DecodeLevel1/SplitAndConvert the baseline: the same lines split at their
//                           tags and every number converted, nothing stored
//                           beyond an array of values
//   DecodeLevel1/SplitLookUpAndStore the baseline's loop plus what any
//                           decoder of these lines must add to it: the
//                           header read, the symbol looked up, and each
//                           value stored with its change tracked (value,
//                           previous value, has/updated/changed bits) in a
//                           compact record of the symbol's. No derived
//                           fields, no field objects: the rate a decoder
//                           could reach with the baseline's own conversion
//   DecodeLevel1/SplitLookUpAndStoreIntegers the same with the numbers read
//                           as whole numbers, digit by digit (as the mix's
//                           numbers are) in place of the library's
//                           conversion to double: the rate a decoder with a
//                           fast conversion could reach before any derived
//                           field
// Full, DecodeOnly, the two FewSymbols and the two SplitLookUpAndStore measures
// each run by turns with the baseline (see Paired) and report their time a
// line, the baseline's over the same turns, and their rate as a share of
// the baseline's (x_baseline), Full with the aim beside it (the baseline
// looks nothing up, so its rate does not depend on the symbols).
// Full against FullFewSymbols tells what the records' cache misses cost
// from what the work a line does costs; the two FewSymbols measures part
// that work into the decoding and the derived fields.
// Instructions a line, free of the machine's noise: run under callgrind with
// counting inside the line functions only, then divide each function's
// inclusive count by its calls and add up Full's three:
//   valgrind --tool=callgrind --cache-sim=yes --branch-sim=yes --LL=1048576,16,64
//     --callgrind-out-file=decode.cg
//     --toggle-collect='tw::CLevel1Decoder::OnUpdateLine*'
//     --toggle-collect='tw::sSymbolData::ComputeDerivedFields*'
//     --toggle-collect='tw::sQuoteServerMessage::EndLine*' --toggle-collect='*SplitAndConvert(std*'
//     build-bench/bin/DecodeLevel1 --benchmark_filter='SplitAndConvert|/Full/'
//   (one command line; the filter leaves FullFewSymbols out, whose lines
// would be counted with Full's). Take each function's count and calls from
// its caller Run, the paired loop (callgrind_annotate --tree=caller
// --inclusive=yes lists them by caller), not from CreateRecords: the lines
// that make the records cost many times an update line, and with them the
// figures came out about a tenth too high. The cache and branch simulation
// give the data and instruction cache misses and the mispredicted branches
// a line beside the instructions; --LL=1048576,16,64 makes the last level
// the size of one core's second-level cache, so that its misses count what
// a line fetches from beyond it.
#include "twconnect_exe/core/Level1Decoder.h"
#include "twconnect_exe/core/QuoteServerMessage.h"
#include "twconnect_exe/core/SymbolMap.h"
#include "twconnect_exe/core/VendorLine.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kSymbols = 400;
constexpr size_t kFewSymbols = 16;

std::vector<std::string> MakeLines(size_t count, size_t symbolCount)
{
    std::mt19937 rng(42);
    std::vector<std::string> symbols;
    std::vector<long> prices;
    for (size_t i = 0; i < symbolCount; ++i) {
        std::string s;
        for (size_t n = i; s.size() < 3 || n > 0; n /= 26) {
            s += static_cast<char>('A' + n % 26);
        }
        symbols.push_back(s);
        prices.push_back(1000 + static_cast<long>(rng() % 50000));
    }
    std::vector<std::string> lines;
    lines.reserve(count + symbolCount);
    // Every symbol starts with a summary, as after a watch.
    for (size_t i = 0; i < symbolCount; ++i) {
        const long p = prices[i];
        lines.push_back("P,1A|" + symbols[i] + "f2,m11b" + std::to_string(p) + "a" +
                        std::to_string(p + 1) + "j5k3y" + std::to_string(p - 20) + "o" + std::to_string(p - 10) +
                        "h" + std::to_string(p + 30) + "l" + std::to_string(p - 40) + "v+120g11,800g14," +
                        std::to_string(p) + "d1");
    }
    uint32_t tick = 2;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = rng() % symbolCount;
        long& p = prices[i];
        p += static_cast<long>(rng() % 5) - 2;
        const std::string& s = symbols[i];
        const std::string sec = std::to_string(100000 + rng() % 59);
        const std::string sub = std::to_string(rng() % 1000000);
        const unsigned kind = rng() % 100;
        if (kind < 62) { // quote update
            lines.push_back("U,1A|" + s + "m" + std::to_string(1 + rng() % 20) + "b" + std::to_string(p) + "j" +
                            std::to_string(1 + rng() % 50) + "a" + std::to_string(p + 1) + "k" +
                            std::to_string(1 + rng() % 50) + "g41," + sub + "g12," + sec + "g13," + sec);
        } else if (kind < 90) { // trade
            lines.push_back("U,1A|" + s + "m" + std::to_string(1 + rng() % 20) + "d" + std::to_string(tick++) +
                            "g41," + sub + "g37,Cg42," + sec + "g43,20240415g44," + std::to_string(p) + "g45,-" +
                            std::to_string(1 + rng() % 500) + "g23,@F");
        } else if (kind < 97) { // regional quote
            lines.push_back("U,1A|" + s + "m" + std::to_string(1 + rng() % 12) + "q" + std::to_string(p) + "p" +
                            std::to_string(1 + rng() % 9) + "r" + std::to_string(p + 2) + "x" +
                            std::to_string(1 + rng() % 9));
        } else { // extended-hours trade and high/low
            lines.push_back("U,1A|" + s + "m4g37,Eg42," + sec + "g43,20240415g44," + std::to_string(p) +
                            "g45,1h" + std::to_string(p + 50) + "l" + std::to_string(p - 60));
        }
    }
    return lines;
}

const std::vector<std::string>& Lines()
{
    static const std::vector<std::string> lines = MakeLines(200000, kSymbols);
    return lines;
}

const std::vector<std::string>& FewSymbolLines()
{
    static const std::vector<std::string> lines = MakeLines(200000, kFewSymbols);
    return lines;
}

// The records exist before timing starts, as on a link that has been
// streaming for a while: the loop measures updates, not record creation.
// Run applies every line once here, so that each symbol's regional entries
// exist too: a timed run passes over the lines many times and makes them in
// its first pass only, while a run under callgrind, a few hundred thousand
// lines, would otherwise count their making (an entry allocated and its
// table's text rebuilt, some 45 instructions a line on average) in its
// figures.
[[gnu::noinline]] void CreateRecords(const std::vector<std::string>& lines, size_t count, tw::CLevel1Decoder& decoder,
                                     tw::sQuoteServerMessage& message, tw::CSymbolMap& symbols)
{
    for (size_t k = 0; k < count; ++k) {
        decoder.OnUpdateLine(lines[k], message, symbols);
        if (message.Record != nullptr) {
            message.Record->ComputeDerivedFields(lines[k][0]);
        }
        message.EndLine();
    }
}

// The thread's CPU seconds: on a shared machine its wall time says more
// about the other programs than about this code.
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A number of the form [-]digits: the digits before anything else.
double WholeNumber(const char* p, const char* end)
{
    const bool negative = *p == '-';
    int64_t n = 0;
    for (p += negative ? 1 : 0; p < end && *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
    }
    return static_cast<double>(negative ? -n : n);
}

// The baseline's split loop (SplitAndConvert) over a line's tagged part,
// from p (its first tag) to end: calls store(tag, value) for each tag ('g'
// tags as 128 and their number) with its value, converted where it starts
// like a number and otherwise 0. The library converts it, or WholeNumber
// with kIntegers. The baseline keeps its own copy of the loop: it is the
// yardstick of the aim, and written through this template its code comes
// out otherwise (other registers and jumps, 1 % more instructions a line).
template <bool kIntegers, typename Store>
[[gnu::always_inline]] inline void SplitTags(const char* p, const char* end, Store&& store)
{
    while (p < end) {
        unsigned tag = static_cast<unsigned char>(*p++);
        if (tag == 'g') {
            unsigned code = 0;
            const auto r = std::from_chars(p, end, code);
            p = r.ptr < end ? r.ptr + 1 : end;
            tag = 128 + (code & 127);
        }
        const char* value = p;
        while (p < end && !(*p >= 'a' && *p <= 'z') && !(tag >= 128 && *p == 'g' && p > value)) {
            ++p;
        }
        double v = 0;
        if (value < p && ((*value >= '0' && *value <= '9') || *value == '-')) {
            if constexpr (kIntegers) {
                v = WholeNumber(value, p);
            } else {
                std::from_chars(value, p, v);
            }
        }
        store(tag, v);
    }
}

// The baseline: split the tagged part of a line at every lowercase tag
// (extended tags "g41," read their number and comma too) and convert every
// value that starts like a number.
[[gnu::noinline]] double SplitAndConvert(const std::string& line, double* values)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && *p != '|') {
        ++p;
    }
    ++p;
    while (p < end && !(*p >= 'a' && *p <= 'z')) {
        ++p;
    }
    double sum = 0;
    while (p < end) {
        unsigned tag = static_cast<unsigned char>(*p++);
        if (tag == 'g') {
            unsigned code = 0;
            const auto r = std::from_chars(p, end, code);
            p = r.ptr < end ? r.ptr + 1 : end;
            tag = 128 + (code & 127);
        }
        const char* value = p;
        while (p < end && !(*p >= 'a' && *p <= 'z') && !(tag >= 128 && *p == 'g' && p > value)) {
            ++p;
        }
        double v = 0;
        if (value < p && ((*value >= '0' && *value <= '9') || *value == '-')) {
            std::from_chars(value, p, v);
        }
        values[tag & 255] = v;
        sum += v;
    }
    return sum;
}

// A symbol's values as SplitLookUpAndStore keeps them: by the split loop's
// tag number, each with its previous value and three bits.
struct sCompactRecord {
    double value[256];
    double previous[256];
    uint64_t has[4];
    uint64_t updated[4];
    uint64_t changed[4];
};

// SplitAndConvert's loop on the line's tagged part, after the header is read
// and the symbol looked up, storing each value into the symbol's record;
// kIntegers reads the numbers with WholeNumber (see SplitTags).
template <bool kIntegers>
[[gnu::noinline]] void SplitLookUpAndStore(const std::string& line, tw::CSymbolMap& symbols,
                                           std::vector<sCompactRecord>& records)
{
    tw::sVendorHeader header;
    const char* error = nullptr;
    if (!tw::ParseVendorHeader(line, header, error)) {
        return;
    }
    const tw::sSymbolData* symbol = symbols.FindSymbolNoCreate(header.symbol);
    if (symbol == nullptr || symbol->Index >= records.size()) {
        return;
    }
    sCompactRecord& r = records[symbol->Index];
    const char* const begin = header.tagged.data();
    SplitTags<kIntegers>(begin, begin + header.tagged.size(), [&r](unsigned tag, double v) {
        const unsigned id = tag & 255;
        const uint64_t bit = uint64_t{1} << (id % 64);
        r.updated[id / 64] |= bit;
        if ((r.has[id / 64] & bit) == 0 || r.value[id] != v) {
            r.previous[id] = r.value[id];
            r.value[id] = v;
            r.has[id / 64] |= bit;
            r.changed[id / 64] |= bit;
        }
    });
    // The end of the line: its flags off.
    for (size_t w = 0; w < 4; ++w) {
        r.updated[w] = 0;
        r.changed[w] = 0;
    }
}

void SplitAndConvertBaseline(benchmark::State& state)
{
    const auto& lines = Lines();
    double values[256] = {};
    size_t i = kSymbols;
    for (auto _ : state) {
        const std::string& line = lines[i];
        if (++i == lines.size()) {
            i = 0;
        }
        benchmark::DoNotOptimize(SplitAndConvert(line, values));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Lines a turn: a measure and the baseline take turns at this many lines
// each (a few tenths of a millisecond), so that both run at the machine's
// pace of the same moments. On a shared machine that pace can change by
// half within a run, which a baseline measured once, before the others,
// would put into their ratios.
constexpr size_t kTurnLines = 2000;

// Measures work (called with each line in turn, from lines[first] on) by
// turns with the baseline over the baseline's own lines, in the thread's
// CPU time. Reports the work's time a line, the baseline's over the same
// turns, and the work's rate as a share of the baseline's (x_baseline).
template <typename Work>
void Paired(benchmark::State& state, const std::vector<std::string>& lines, size_t first, const char* label,
            Work&& work)
{
    const auto& baselineLines = Lines();
    double values[256] = {};
    size_t i = first;
    size_t j = kSymbols;
    size_t bytes = 0;
    double workSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        const double start = CpuNow();
        for (size_t k = 0; k < kTurnLines; ++k) {
            const std::string& line = lines[i];
            i = i + 1 == lines.size() ? 0 : i + 1;
            work(line);
            bytes += line.size();
        }
        const double worked = CpuNow();
        for (size_t k = 0; k < kTurnLines; ++k) {
            benchmark::DoNotOptimize(SplitAndConvert(baselineLines[j], values));
            j = j + 1 == baselineLines.size() ? 0 : j + 1;
        }
        const double done = CpuNow();
        workSeconds += worked - start;
        baselineSeconds += done - worked;
        state.SetIterationTime(worked - start);
    }
    const auto lineCount = static_cast<double>(state.iterations()) * kTurnLines;
    state.SetItemsProcessed(static_cast<int64_t>(lineCount));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ns_a_line"] = workSeconds * 1e9 / lineCount;
    state.counters["baseline_ns_a_line"] = baselineSeconds * 1e9 / lineCount;
    state.counters["x_baseline"] = workSeconds > 0 ? baselineSeconds / workSeconds : 0;
    state.SetLabel(label);
}

template <bool kIntegers>
void SplitLookUpAndStoreReference(benchmark::State& state)
{
    const auto& lines = Lines();
    tw::CSymbolMap symbols;
    tw::sQuoteServerMessage message;
    tw::CLevel1Decoder decoder;
    CreateRecords(lines, kSymbols, decoder, message, symbols);
    std::vector<sCompactRecord> records(symbols.IndexBound());
    Paired(state, lines, kSymbols, "x_baseline: look-up and stores without derived fields",
           [&](const std::string& line) { SplitLookUpAndStore<kIntegers>(line, symbols, records); });
}

void Run(benchmark::State& state, bool derive, bool fewSymbols = false)
{
    const auto& lines = fewSymbols ? FewSymbolLines() : Lines();
    const size_t count = fewSymbols ? kFewSymbols : kSymbols;
    tw::CSymbolMap symbols;
    tw::sQuoteServerMessage message;
    tw::CLevel1Decoder decoder;
    CreateRecords(lines, lines.size(), decoder, message, symbols);
    const char* label = fewSymbols ? (derive ? "x_baseline: Full without the records' cache misses"
                                             : "x_baseline: decoding alone without the records' cache misses")
                        : derive   ? "aim: x_baseline >= 0.8"
                                   : "x_baseline: decoding alone";
    Paired(state, lines, count, label, [&](const std::string& line) {
        decoder.OnUpdateLine(line, message, symbols);
        if (derive && message.Record != nullptr) {
            message.Record->ComputeDerivedFields(line[0]);
        }
        benchmark::DoNotOptimize(message.Record);
        message.EndLine();
    });
}

void Full(benchmark::State& state) { Run(state, true); }
void DecodeOnly(benchmark::State& state) { Run(state, false); }
void FullFewSymbols(benchmark::State& state) { Run(state, true, true); }
void DecodeOnlyFewSymbols(benchmark::State& state) { Run(state, false, true); }

} // namespace

BENCHMARK(SplitAndConvertBaseline)->Name("DecodeLevel1/SplitAndConvert")->MinTime(2.0);
// Time is a turn's (kTurnLines lines of the measure, the baseline's excluded);
// ns_a_line gives it a line.
BENCHMARK(SplitLookUpAndStoreReference<false>)
    ->Name("DecodeLevel1/SplitLookUpAndStore")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(SplitLookUpAndStoreReference<true>)
    ->Name("DecodeLevel1/SplitLookUpAndStoreIntegers")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(Full)->Name("DecodeLevel1/Full")->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(DecodeOnly)->Name("DecodeLevel1/DecodeOnly")->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(FullFewSymbols)
    ->Name("DecodeLevel1/FullFewSymbols")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(DecodeOnlyFewSymbols)
    ->Name("DecodeLevel1/DecodeOnlyFewSymbols")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
