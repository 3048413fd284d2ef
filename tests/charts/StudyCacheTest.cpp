// The running caches of the recursive studies against computations from
// record 0, over the chart's own store: scrolled windows, a new symbol, a
// period change, a removed record, a restore, an updated newest bar and
// live ticks; the volume average's carried sum after the same changes.
#include "StudyTestSupport.h"

#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/Stochastic.h"
#include "charts/studies/VolumeStudy.h"

#include <cmath>
#include <functional>

namespace studytest {
namespace {

sTICK Bar(double close, double spread, int64_t volume)
{
    sTICK t;
    t.close = close;
    t.high = close + spread;
    t.low = close - spread * 0.5;
    t.lastSize = static_cast<uint32_t>(volume);
    t.volume = volume;
    return t;
}

void Fill(CChartHistRequest& store, int count, double phase)
{
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(store.AddRecord(Bar(100 + 8 * std::sin(i * 0.3 + phase) + 0.05 * i, 1 + (i % 5) * 0.2, 500 + i)));
    }
}

// The three recursive studies of one window, with the caches or without.
struct sRecursive {
    std::vector<double> rsi;
    sMacdSeries macd;
    sAdxSeries adx;
    bool operator==(const sRecursive& o) const
    {
        return rsi == o.rsi && macd.macd == o.macd.macd && macd.signal == o.macd.signal &&
               macd.histogram == o.macd.histogram && adx.adx == o.adx.adx && adx.plusDi == o.adx.plusDi &&
               adx.minusDi == o.adx.minusDi;
    }
};

struct sPeriods {
    int rsi = 5;
    int macdShort = 4, macdLong = 9, signal = 6;
    int adx = 4;
};

sRecursive Compute(CChartHistRequest& store, int dataType, int first, int count, const sPeriods& p,
                   sStudyCaches* caches)
{
    return ReadStudyBars(store, dataType, [&](const CStudyBars& bars) {
        sRecursive r;
        ComputeRsi(bars, p.rsi, first, count, kHole, r.rsi, caches ? &caches->rsi : nullptr);
        ComputeMacd(bars, p.macdShort, p.macdLong, p.signal, first, count, kHole, r.macd,
                    caches ? &caches->macd : nullptr);
        ComputeAdx(bars, p.adx, first, count, kHole, r.adx, caches ? &caches->adx : nullptr);
        return r;
    });
}

// Every window equals the plain computation, value for value: the cache
// continues exactly the steps a computation from record 0 takes.
void ExpectSame(CChartHistRequest& store, int dataType, int first, int count, const sPeriods& p,
                sStudyCaches& caches, const char* what)
{
    const sRecursive cached = Compute(store, dataType, first, count, p, &caches);
    const sRecursive plain = Compute(store, dataType, first, count, p, nullptr);
    EXPECT_TRUE(cached == plain) << what << " window " << first << "+" << count;
    EXPECT_NE(plain.rsi.back(), kHole) << what;
}

TEST(StudyCaches, ScrolledWindowsContinueTheCache)
{
    CChartHistRequest store;
    Fill(store, 400, 0);
    sStudyCaches caches;
    const sPeriods p;
    ExpectSame(store, 2, 40, 60, p, caches, "first window");
    EXPECT_EQ(caches.rsi.Record(), 98) << "the state after the last change the window used";
    EXPECT_EQ(caches.macd.Record(), 99);
    EXPECT_EQ(caches.adx.Record(), 99);
    ExpectSame(store, 2, 100, 60, p, caches, "scrolled by one window");
    EXPECT_EQ(caches.macd.Record(), 159);
    ExpectSame(store, 2, 300, 60, p, caches, "scrolled far ahead");
    ExpectSame(store, 2, 10, 60, p, caches, "scrolled back");
    ExpectSame(store, 2, 0, 400, p, caches, "everything");
}

TEST(StudyCaches, NewSymbolPeriodChangeRemovalAndRestoreStartAgain)
{
    CChartHistRequest store;
    Fill(store, 300, 0);
    sStudyCaches caches;
    sPeriods p;
    ExpectSame(store, 2, 100, 50, p, caches, "loaded");

    // Another symbol whose bars from 140 on equal the first one's: only the
    // data generation tells its earlier records apart.
    store.Clear();
    for (int i = 0; i < 300; ++i) {
        const double close = i < 140 ? 50 + i * 0.1 : 100 + 8 * std::sin(i * 0.3) + 0.05 * i;
        store.AddRecord(Bar(close, i < 140 ? 0.3 : 1 + (i % 5) * 0.2, 500 + i));
    }
    ExpectSame(store, 2, 150, 50, p, caches, "new symbol");

    p.rsi = 7;
    p.signal = 5;
    p.adx = 6;
    ExpectSame(store, 2, 200, 50, p, caches, "periods changed");

    const uint64_t before = store.DataGeneration();
    ASSERT_TRUE(store.RemoveRecord(120));
    EXPECT_GT(store.DataGeneration(), before);
    EXPECT_EQ(store.GetRecordCount(), 299);
    ExpectSame(store, 2, 250, 49, p, caches, "record removed");
    EXPECT_FALSE(store.RemoveRecord(299));
    EXPECT_FALSE(store.RemoveRecord(-1));

    // An older record overwritten, then a restore from outside the store.
    sTICK older;
    store.GetRecord(10, older);
    older.close += 3;
    ASSERT_TRUE(store.SetRecord(10, older));
    ExpectSame(store, 2, 249, 50, p, caches, "older record overwritten");
    store.AdvanceGeneration();
    ExpectSame(store, 2, 249, 50, p, caches, "restored");
}

// Bar data: the newest bar changes in place (no new generation), then a
// new bar comes; a one-point window makes the next draw continue the state
// of the bar that changed.
TEST(StudyCaches, UpdatedNewestBarIsNotContinuedFromItsOldValues)
{
    CChartHistRequest store;
    Fill(store, 200, 1);
    sStudyCaches caches;
    const sPeriods p;
    ExpectSame(store, 1, 199, 1, p, caches, "newest bar");
    const uint64_t generation = store.DataGeneration();
    sTICK last;
    store.GetRecord(199, last);
    last.close += 2.5;
    last.high += 3;
    ASSERT_TRUE(store.SetRecord(199, last));
    EXPECT_EQ(store.DataGeneration(), generation) << "the newest record alone does not advance it";
    ASSERT_TRUE(store.AddRecord(Bar(last.close + 1, 1, 700)));
    ExpectSame(store, 1, 200, 1, p, caches, "after the update");
    ExpectSame(store, 1, 199, 2, p, caches, "both");
}

// Live ticks appended one to three at a time: each append computes only
// its new records, continuing the cache, and equals a rebuild.
TEST(StudyCaches, LiveTickAppendsEqualARebuild)
{
    CChartHistRequest store;
    for (int i = 0; i < 150; ++i) {
        sTICK tick;
        tick.close = 20 + ((i * 7919) % 23) * 0.05;
        tick.lastSize = static_cast<uint32_t>(100 * (1 + i % 4));
        store.AddRecord(tick);
    }
    sStudyCaches caches;
    const sPeriods p;
    const int window = 60;
    Compute(store, 0, 90, window, p, &caches);
    int added = 0;
    for (int round = 0; round < 40; ++round) {
        const int n = 1 + round % 3;
        for (int k = 0; k < n; ++k, ++added) {
            sTICK tick;
            tick.close = 20 + ((added * 104729) % 31) * 0.05;
            tick.lastSize = 100;
            ASSERT_TRUE(store.AddRecord(tick));
        }
        const int total = store.GetRecordCount();
        const sRecursive appended = Compute(store, 0, total - n, n, p, &caches);
        const sRecursive rebuilt = Compute(store, 0, total - window, window, p, nullptr);
        for (int k = 0; k < n; ++k) {
            const size_t a = static_cast<size_t>(k);
            const size_t r = static_cast<size_t>(window - n + k);
            EXPECT_EQ(appended.rsi[a], rebuilt.rsi[r]) << round;
            EXPECT_EQ(appended.macd.macd[a], rebuilt.macd.macd[r]) << round;
            EXPECT_EQ(appended.macd.signal[a], rebuilt.macd.signal[r]) << round;
            EXPECT_EQ(appended.adx.adx[a], rebuilt.adx.adx[r]) << round;
            EXPECT_EQ(appended.adx.plusDi[a], rebuilt.adx.plusDi[r]) << round;
        }
        EXPECT_EQ(caches.macd.Record(), total - 1) << "the cache moves on with every append";
    }
    // The windowed studies need no cache: an append's values equal the rebuild's.
    ReadStudyBars(store, 0, [&](const CStudyBars& bars) {
        const int total = bars.Count();
        std::vector<double> tail;
        std::vector<double> whole;
        ComputeOnBalanceVolume(bars, 9, total - 2, 2, kHole, tail);
        ComputeOnBalanceVolume(bars, 9, total - window, window, kHole, whole);
        EXPECT_EQ(tail[1], whole.back());
        sStochasticSeries kdTail;
        sStochasticSeries kdWhole;
        ComputeStochastic(bars, 5, false, total - 1, 1, kHole, kdTail);
        ComputeStochastic(bars, 5, false, total - window, window, kHole, kdWhole);
        EXPECT_NEAR(kdTail.d[0], kdWhole.d.back(), 1e-9);
        std::vector<double> mfiTail;
        std::vector<double> mfiWhole;
        ComputeMoneyFlowIndex(bars, 14, total - 1, 1, kHole, mfiTail);
        ComputeMoneyFlowIndex(bars, 14, total - window, window, kHole, mfiWhole);
        EXPECT_NEAR(mfiTail[0], mfiWhole.back(), 1e-9);
    });
}

// A cache over a long history: one pass from record 0, then each scroll
// step costs its own window only, and the values stay those from record 0.
TEST(StudyCaches, LongHistoryStaysExact)
{
    CChartHistRequest store;
    Fill(store, 20000, 2);
    sStudyCaches caches;
    const sPeriods p;
    for (int first = 0; first + 500 <= 20000; first += 4750) {
        ExpectSame(store, 2, first, 500, p, caches, "long history");
    }
}

// The average over every record continues the sum of the call before: after
// each change it equals the average summed again from record 0, with the
// sum of every record but the newest carried. Volumes are large against
// the changes' effect on a rounded mean, so a stale sum would show.
TEST(StudyCaches, CarriedVolumeSumEqualsAFreshOne)
{
    CChartHistRequest store;
    // Minute bars read the size, day bars the day's volume: different here.
    auto add = [&](int64_t volume) {
        sTICK t = Bar(100, 1, volume);
        t.volume = 10 * volume;
        ASSERT_TRUE(store.AddRecord(t));
    };
    auto fill = [&](int count, int64_t base) {
        for (int i = 0; i < count; ++i) {
            add(base + 37 * i);
        }
    };
    auto overwrite = [&](int index, int64_t volume) {
        sTICK t;
        store.GetRecord(index, t);
        t.lastSize = static_cast<uint32_t>(volume);
        t.volume = 10 * volume;
        ASSERT_TRUE(store.SetRecord(index, t));
    };
    fill(300, 1000);
    struct sStep {
        const char* what;
        std::function<void()> change;
        int dataType;
    };
    const sStep steps[] = {
        {"first call", [] {}, 2},
        {"nothing changed", [] {}, 2},
        {"one record appended", [&] { add(900000); }, 2},
        {"three appended", [&] { add(5); add(800000); add(7); }, 2},
        {"newest updated in place", [&] { overwrite(store.GetRecordCount() - 1, 3000000); }, 2},
        {"a record after the updated one", [&] { add(11); }, 2},
        {"older record overwritten", [&] { overwrite(120, 4000000); }, 2},
        {"that record removed, one appended", [&] {
             ASSERT_TRUE(store.RemoveRecord(120));
             add(13);
         }, 2},
        {"sizes instead of day volumes", [] {}, 1},
        {"new symbol of the same length", [&] {
             const int count = store.GetRecordCount();
             store.Clear();
             fill(count, 50000);
         }, 1},
        {"one record", [&] {
             store.Clear();
             add(777);
         }, 1},
        {"two records", [&] { add(779); }, 1},
        {"none", [&] { store.Clear(); }, 1},
    };
    CRunningCache<sVolumeSumState> cache;
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ReadStudyBars(store, step.dataType, [&](const CStudyBars& bars) {
            const int total = bars.Count();
            EXPECT_EQ(VolumeAverage(bars, 10, true, 1, &cache), VolumeAverage(bars, 10, true, 1));
            EXPECT_EQ(VolumeAverage(bars, 10, true, 1000, &cache), VolumeAverage(bars, 10, true, 1000));
            // The window of the last n takes no part in the carried sum.
            EXPECT_EQ(VolumeAverage(bars, 10, false, 1, &cache), VolumeAverage(bars, 10, false, 1));
            if (total >= 2) {
                EXPECT_EQ(cache.Record(), total - 2) << "every record but the newest carried";
            }
        });
    }
}

} // namespace
} // namespace studytest
