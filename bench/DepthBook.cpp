// The market depth program's depth book: a fixed stream of Level2 lines (an
// order book of 1,000 live orders per side, a price-level book and a market
// maker book) read by the depth intake into books kept in six sorted orders
// per side, in lines a second; and, as the baseline in the same run, the
// same lines read into a plain book of the benchmark's own (a map of orders
// and a map of levels, no sorted views). The intake aims at a tenth of the
// baseline or more. And the cost of a line that makes a new best bid, by
// the number of levels the side already holds.
#include "client_framework/marketdata/L2DataStore.h"
#include "market_depth/engine/DepthIntake.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tw::market_depth;

constexpr int kOrdersPerSide = 1000;
constexpr int kStreamLines = 200000;

std::string Time(int i)
{
    return fmt::format("{:02d}:{:02d}:{:02d}.{:06d}", 9 + i / 3600000 % 7, i / 60000 % 60, i / 1000 % 60, i % 1000);
}

// The whole stream: the books built, then changes to them.
std::vector<std::string> MakeStream()
{
    std::mt19937 random(20240415);
    std::vector<std::string> lines;
    struct sOrder {
        char side;
        int tick;
        int size;
    };
    std::map<std::uint64_t, sOrder> live;
    std::uint64_t nextId = 1;
    auto price = [](char side, int tick) { return (side == 'B' ? 100.0 - tick * 0.01 : 100.01 + tick * 0.01); };
    auto add = [&](char side, int t) {
        const sOrder order{side, static_cast<int>(random() % 200), 100 + static_cast<int>(random() % 20) * 100};
        live[nextId] = order;
        lines.push_back(fmt::format("3,BOOK,{},,{},{:.2f},{},{},2,{},2024-04-15,", nextId, side,
                                    price(side, order.tick), order.size, nextId, Time(t)));
        ++nextId;
    };
    for (int i = 0; i < kOrdersPerSide; ++i) {
        add('B', i);
        add('A', i);
    }
    for (int i = 0; i < 100; ++i) {
        for (const char side : {'B', 'A'}) {
            lines.push_back(fmt::format("7,LVLS,{},{:.2f},{},{},2,{},2024-04-15,", side, price(side, i), 100 + i, 1 + i % 5,
                                        Time(i)));
            lines.push_back(fmt::format("6,MKMK,,M{:03d},{},{:.2f},{},0,2,{},2024-04-15,", i % 50, side,
                                        price(side, i % 30), 100 + i, Time(i)));
        }
    }
    for (int i = 0; static_cast<int>(lines.size()) < kStreamLines; ++i) {
        const int what = static_cast<int>(random() % 10);
        if (what < 6) { // an order changes size or price
            auto it = live.lower_bound(random() % nextId);
            if (it == live.end()) {
                it = live.begin();
            }
            sOrder& order = it->second;
            if (what < 3) {
                order.tick = static_cast<int>(random() % 200);
            } else {
                order.size = 100 + static_cast<int>(random() % 20) * 100;
            }
            lines.push_back(fmt::format("4,BOOK,{},,{},{:.2f},{},{},2,{},2024-04-15,", it->first, order.side,
                                        price(order.side, order.tick), order.size, it->first, Time(i)));
        } else if (what < 8) { // one order goes, another comes
            auto it = live.lower_bound(random() % nextId);
            if (it == live.end()) {
                it = live.begin();
            }
            const char side = it->second.side;
            lines.push_back(fmt::format("5,BOOK,{},,{},{},2024-04-15,", it->first, side, Time(i)));
            live.erase(it);
            add(side, i);
        } else if (what < 9) {
            const char side = random() % 2 ? 'B' : 'A';
            lines.push_back(fmt::format("8,LVLS,{},{:.2f},{},{},2,{},2024-04-15,", side, price(side, random() % 100),
                                        100 + random() % 1000, 1 + random() % 5, Time(i)));
        } else {
            const char side = random() % 2 ? 'B' : 'A';
            lines.push_back(fmt::format("6,MKMK,,M{:03d},{},{:.2f},{},0,2,{},2024-04-15,", random() % 50, side,
                                        price(side, random() % 30), 100 + random() % 1000, Time(i)));
        }
        if (i % 1000 == 999) {
            lines.push_back("T,20240415 " + Time(i).substr(0, 8));
        }
    }
    return lines;
}

const std::vector<std::string>& Stream()
{
    static const std::vector<std::string> lines = MakeStream();
    return lines;
}

class NullPoster : public IPaintPoster {
public:
    void PostPaint(tw::marketdata::WindowHandle, int, std::uint32_t) override {}
};

class NullConnection : public tw::marketdata::IClientConnection {
public:
    long Send(std::string_view text) override { return static_cast<long>(text.size()); }
};

void BM_DepthIntake(benchmark::State& state)
{
    const auto& lines = Stream();
    for (auto _ : state) {
        NullPoster poster;
        NullConnection connection;
        tw::marketdata::CL2DataStore store(poster);
        store.SetConnection(&connection);
        CDepthIntake intake(store, poster);
        intake.Watch("BOOK", 1, 2, "40");
        intake.Watch("LVLS", 1, 2, "40");
        intake.Watch("MKMK", 1, kMarketMakerKind, "40");
        for (const std::string& line : lines) {
            switch (line[0]) {
            case '3': case '4': case '6': intake.OnOrderMessage(line); break;
            case '5': intake.OnOrderDelete(line); break;
            case '7': case '8': intake.OnLevelMessage(line); break;
            case '9': intake.OnLevelDelete(line); break;
            case 'T': store.OnTimestamp(line); break;
            default: break;
            }
        }
        benchmark::DoNotOptimize(intake.FindSymbol("BOOK")->GetRowCount('B', kSortPriceSizeUp));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_DepthIntake)->Unit(benchmark::kMillisecond);

// A price-level book filled with levels each better than the last (a new
// best bid every line, as a feed may send): the time a line takes once the
// side holds size - 2,000 levels, over the next 2,000. A cost that grows
// with the argument is work per line that grows with the book.
void BM_NewBestBid(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    std::vector<std::string> lines;
    for (int i = 0; i < size; ++i) {
        lines.push_back(fmt::format("7,BEST,B,{:.4f},100,1,4,{},2024-04-15,", 10.0 + i * 0.0001, Time(i)));
    }
    NullPoster poster;
    NullConnection connection;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<tw::marketdata::CL2DataStore>(poster);
        store->SetConnection(&connection);
        auto intake = std::make_unique<CDepthIntake>(*store, poster);
        intake->Watch("BEST", 1, 2, "40");
        for (int i = 0; i < size - 2000; ++i) {
            intake->OnLevelMessage(lines[static_cast<size_t>(i)]);
        }
        state.ResumeTiming();
        for (int i = std::max(0, size - 2000); i < size; ++i) {
            intake->OnLevelMessage(lines[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(intake->FindSymbol("BEST")->GetRowCount('B', kSortPriceSizeUp));
        state.PauseTiming();
        intake.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
}
BENCHMARK(BM_NewBestBid)->Arg(2000)->Arg(4000)->Arg(6000)->Arg(8000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The baseline: the same lines split into fields and applied to maps.
struct sPlainBook {
    struct sOrder {
        char side;
        double price;
        int size;
    };
    std::map<std::uint64_t, sOrder> orders;
    std::map<std::pair<char, long long>, std::pair<long long, int>> levels; // size, count

    void Level(char side, double price, long long size, int count)
    {
        levels[{side, static_cast<long long>(price * 1e8 + 0.5)}] = {size, count};
    }
    void Move(const sOrder& order, int sign)
    {
        auto& level = levels[{order.side, static_cast<long long>(order.price * 1e8 + 0.5)}];
        level.first += sign * order.size;
        level.second += sign;
    }
};

std::vector<std::string_view> Split(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1) {
        fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

void BM_PlainBook(benchmark::State& state)
{
    const auto& lines = Stream();
    for (auto _ : state) {
        std::map<std::string, sPlainBook, std::less<>> books;
        for (const std::string& line : lines) {
            if (line[0] == 'T') {
                continue;
            }
            const auto f = Split(line);
            sPlainBook& book = books[std::string(f[1])];
            switch (line[0]) {
            case '3': case '4': case '6': {
                const std::uint64_t key = f[2].empty() ? std::hash<std::string_view>{}(f[3]) : std::strtoull(f[2].data(), nullptr, 10);
                const sPlainBook::sOrder order{f[4][0], std::strtod(f[5].data(), nullptr), std::atoi(f[6].data())};
                if (auto it = book.orders.find(key); it != book.orders.end()) {
                    book.Move(it->second, -1);
                    it->second = order;
                } else {
                    book.orders.emplace(key, order);
                }
                book.Move(order, 1);
                break;
            }
            case '5':
                if (auto it = book.orders.find(std::strtoull(f[2].data(), nullptr, 10)); it != book.orders.end()) {
                    book.Move(it->second, -1);
                    book.orders.erase(it);
                }
                break;
            case '7': case '8':
                book.Level(f[2][0], std::strtod(f[3].data(), nullptr), std::atoll(f[4].data()), std::atoi(f[5].data()));
                break;
            default:
                break;
            }
        }
        benchmark::DoNotOptimize(books.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_PlainBook)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
