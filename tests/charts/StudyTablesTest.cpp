// Every study against a second, straightforward implementation written
// here from the studies' rules: each value summed afresh over its window,
// each recursive value worked out from record 0, on a fixed series with
// warm-up, equal closes, flat windows, a zero close, zero volumes and a
// price gap, for bar data and for ticks.
#include "StudyTestSupport.h"

#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MomentumStudies.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/MovingAverages.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/Stochastic.h"

#include <fmt/format.h>

#include <functional>

namespace studytest {
namespace {

using Value = std::optional<double>;

// ---- the straightforward implementations --------------------------------

Value RefSimple(const sBarSet& b, int n, int i)
{
    // The first full window ends at record n - 1, so a period of 1 has a value from record 0.
    if (i <= n - 2) {
        return {};
    }
    double sum = 0;
    for (int j = i - n + 1; j <= i; ++j) {
        sum += b.C(j);
    }
    return sum / n;
}

Value RefMovingAverage(const sBarSet& b, int n, bool exponential, int i)
{
    if (!exponential) {
        return RefSimple(b, n, i);
    }
    // The first value is at record n + 1, although the simple average it rests on is full earlier.
    if (i <= n) {
        return {};
    }
    const double a = 2.0 / (n + 1);
    // This is a single exponential step on top of the simple average of the n records before, not
    // a recursion: nothing is carried over from the exponential value of record i - 1. RefSimple
    // has a value here because i - 1 is at least n.
    return a * b.C(i) + (1 - a) * *RefSimple(b, n, i - 1);
}

struct sRefBands {
    Value upper, middle, lower;
};

sRefBands RefBands(const sBarSet& b, int n, double k, int i)
{
    const Value middle = RefSimple(b, n, i);
    if (!middle) {
        return {};
    }
    double squares = 0;
    for (int j = i - n + 1; j <= i; ++j) {
        squares += (b.C(j) - *middle) * (b.C(j) - *middle);
    }
    // The squares are divided by n, the whole window, and not by n - 1. With a period of 1 the
    // deviation is 0 and the three bands coincide.
    const double s = std::sqrt(squares / n);
    return {*middle + k * s, middle, *middle - k * s};
}

Value RefRsi(const sBarSet& b, int n, int i)
{
    // The RSI of record i takes in changes up to record i - 1, so n changes are first complete at
    // record n + 1.
    const int last = i - 1;
    if (last < n) {
        return {};
    }
    auto change = [&](int k) { return b.C(k) - b.C(k - 1); };
    double gain = 0;
    double loss = 0;
    // The seed is the plain mean of the first n gains and of the first n losses. It is tied to the
    // start of the series, so the result for a record does not depend on where a window begins.
    for (int k = 1; k <= n; ++k) {
        gain += std::max(change(k), 0.0);
        loss += std::max(-change(k), 0.0);
    }
    gain /= n;
    loss /= n;
    // Every later change moves both averages by 1/n of the distance to it. A rise counts as a loss
    // of 0, so it also pulls the average loss down.
    for (int k = n + 1; k <= last; ++k) {
        gain += (std::max(change(k), 0.0) - gain) * (1.0 / n);
        loss += (std::max(-change(k), 0.0) - loss) * (1.0 / n);
    }
    if (gain == 0 && loss == 0) {
        return 50.0;
    }
    // Dividing by the sum of gain and loss, rather than by the loss, keeps the one-sided case in
    // order: a loss of 0 gives 100 without a special branch.
    return 100 - 100 * loss / (gain + loss);
}

Value RefMomentum(const sBarSet& b, int n, int i)
{
    return i >= n ? Value(b.C(i) - b.C(i - n)) : Value();
}

Value RefRateOfChange(const sBarSet& b, int n, int i)
{
    // The first value comes one record later than for the momentum: with n = 3 record 3 is still a
    // hole. A base close of 0 gives a hole as well, since the quotient has no value.
    if (i < n + 1 || b.C(i - n) == 0) {
        return {};
    }
    return 100 * (b.C(i) / b.C(i - n) - 1);
}

// Sums the volumes of the last n records rather than of the whole series: added where the close
// rose, subtracted where it fell, left out where it stayed. The oldest comparison at record i = n
// is record 1 against record 0, so no earlier record has a value.
Value RefOnBalanceVolume(const sBarSet& b, int n, int i)
{
    if (i < n) {
        return {};
    }
    double sum = 0;
    for (int k = i - n + 1; k <= i; ++k) {
        sum += b.C(k) > b.C(k - 1) ? b.V(k) : (b.C(k) < b.C(k - 1) ? -b.V(k) : 0);
    }
    return sum;
}

struct sRefMacd {
    Value macd, signal;
};

// Record r from record 0: plain averages of the first closes, then every
// step spelled out.
sRefMacd RefMacd(const sBarSet& b, int s, int l, int p, int r)
{
    // The short period has to be below the long one here, since the short average is seeded first
    // and then brought forward to record l - 1.
    if (r < l - 1) {
        return {};
    }
    auto ema = [](double& average, double value, int period) { average += (value - average) * 2.0 / (period + 1); };
    double shortAverage = 0;
    for (int i = 0; i < s; ++i) {
        shortAverage += b.C(i) / s;
    }
    // Brings the short average from record s - 1 up to record l - 1, where the long average is
    // first complete. From there both move in step.
    for (int i = s; i < l; ++i) {
        ema(shortAverage, b.C(i), s);
    }
    double longAverage = 0;
    for (int i = 0; i < l; ++i) {
        longAverage += b.C(i) / l;
    }
    std::vector<double> macds;
    // The list starts with the MACD of record l, so macds[0] belongs to record l and not to l - 1.
    for (int i = l; i <= r; ++i) {
        ema(shortAverage, b.C(i), s);
        ema(longAverage, b.C(i), l);
        macds.push_back(shortAverage - longAverage);
    }
    // Record l - 1 has a MACD but no signal. It has to return here because the list is still empty
    // and has no last element.
    if (r == l - 1) {
        return {shortAverage - longAverage, {}};
    }
    double signal = 0;
    // While fewer than p values exist the sum is still divided by p, so the early signal is a
    // partial mean. With periods 3, 6, 4 the MACD starts at record 5, the signal at 6, the seed is
    // complete at 9 and the recursive steps begin at 10.
    for (size_t j = 0; j < macds.size() && j < static_cast<size_t>(p); ++j) {
        signal += macds[j] / p;
    }
    for (size_t j = static_cast<size_t>(p); j < macds.size(); ++j) {
        signal += (macds[j] - signal) * 2.0 / (p + 1);
    }
    return {macds.back(), signal};
}

Value RefRawK(const sBarSet& b, int n, int i)
{
    if (i < n) {
        return {};
    }
    double highest = b.H(i - n);
    double lowest = b.L(i - n);
    // The window is n + 1 bars long, from i - n to i, which is why the first value is at record n
    // and not at n - 1.
    for (int j = i - n; j <= i; ++j) {
        highest = std::max(highest, b.H(j));
        lowest = std::min(lowest, b.L(j));
    }
    // A window without any range would divide 0 by 0 and counts as the middle, 50.
    return highest == lowest ? 50.0 : 100 * (b.C(i) - lowest) / (highest - lowest);
}

// The mean of the raw %K of records i - n .. i - 1 (from record 2n on).
Value RefSmoothed(const sBarSet& b, int n, int i)
{
    if (i < 2 * n) {
        return {};
    }
    // Record i itself is left out, so the result is one record behind. At record 2n the oldest
    // term is the raw %K of record n, the first that exists.
    double sum = 0;
    for (int j = i - n; j < i; ++j) {
        sum += *RefRawK(b, n, j);
    }
    return sum / n;
}

struct sRefKD {
    Value k, d;
};

// Until %D exists, %K is that of the record itself. From then on %K is taken from the record
// before, in line with %D, which also ends there. For the fast form with n = 3 records 5 and 6
// therefore both show the raw %K of record 5. The slow form does the same at records 11 and 12
// with the smoothed %K.
sRefKD RefStochastic(const sBarSet& b, int n, bool fast, int i)
{
    if (fast) {
        if (i < 2 * n) {
            return {RefRawK(b, n, i), {}};
        }
        return {RefRawK(b, n, i - 1), RefSmoothed(b, n, i)};
    }
    if (i < 4 * n) {
        return {RefSmoothed(b, n, i), {}};
    }
    double sum = 0;
    // The oldest term is at record 3n or later, well past the 2n from which RefSmoothed has a
    // value.
    for (int j = i - n; j < i; ++j) {
        sum += *RefSmoothed(b, n, j);
    }
    return {RefSmoothed(b, n, i - 1), sum / n};
}

struct sRefFlow {
    double positive = 0, negative = 0;
};

std::optional<sRefFlow> RefFlows(const sBarSet& b, int n, int i)
{
    // The oldest record of the window, i - n, is compared with the one before it, so i - n has to
    // be at least 1.
    if (i - n < 1) {
        return {};
    }
    auto tp = [&](int j) { return (b.L(j) + b.H(j) + b.C(j)) / 3; };
    sRefFlow flow;
    // This window holds n + 1 records, but the sums below are divided by n. A record with an
    // unchanged typical price adds to neither side.
    for (int j = i - n; j <= i; ++j) {
        if (tp(j) > tp(j - 1)) {
            flow.positive += b.V(j) * tp(j);
        } else if (tp(j) < tp(j - 1)) {
            flow.negative += b.V(j) * tp(j);
        }
    }
    flow.positive /= n;
    flow.negative /= n;
    return flow;
}

Value RefMoneyFlowIndex(const sBarSet& b, int n, int i)
{
    const auto flow = RefFlows(b, n, i);
    if (!flow) {
        return {};
    }
    const double total = flow->positive + flow->negative;
    // The division by n cancels out in this ratio, so the index depends on the sums alone. Flat
    // prices and zero volumes both end in a total of 0 and give 50.
    return total == 0 ? 50.0 : 100 * flow->positive / total;
}

struct sRefAdx {
    Value adx, plus, minus;
};

sRefAdx RefAdx(const sBarSet& b, int n, int i)
{
    if (i < n) {
        return {};
    }
    struct sTerms {
        double tr, pdm, ndm;
    };
    // Needs j of at least 1, since every term compares with the bar before. The true range is the
    // largest of the bar's own range and the distances of its high and low from the previous
    // close, so it covers a price gap.
    auto terms = [&](int j) {
        const double up = b.H(j) - b.H(j - 1);
        const double down = b.L(j - 1) - b.L(j);
        return sTerms{std::max({b.H(j) - b.L(j), std::fabs(b.C(j - 1) - b.H(j)), std::fabs(b.C(j - 1) - b.L(j))}),
                      (up > down && up > 0) ? up : 0, (down > up && down > 0) ? down : 0};
    };
    double tr = 0, pdm = 0, ndm = 0;
    for (int j = 1; j <= n; ++j) {
        tr += terms(j).tr / n;
        pdm += terms(j).pdm / n;
        ndm += terms(j).ndm / n;
    }
    // Both helpers read the averages by reference, so each call gives the lines for the state
    // reached at that moment. A true range of 0 gives 0 for a line, and two lines at 0 give a DX
    // of 0.
    auto di = [&](double dm) { return tr == 0 ? 0.0 : 100 * dm / tr; };
    auto dx = [&] {
        const double sum = di(pdm) + di(ndm);
        return sum == 0 ? 0.0 : 100 * std::fabs(di(pdm) - di(ndm)) / sum;
    };
    // Stays empty until record 2n. The recursive branch below is reached from 2n + 1 on, when the
    // seed has been set.
    Value adx;
    double dxSum = 0;
    for (int j = n + 1; j <= i; ++j) {
        const sTerms t = terms(j);
        tr += (t.tr - tr) / n;
        pdm += (t.pdm - pdm) / n;
        ndm += (t.ndm - ndm) / n;
        if (j <= 2 * n) {
            // The DX values of records n + 1 to 2n make up the seed. The DX of record n, though it
            // could be computed, is not among them.
            dxSum += dx();
            if (j == 2 * n) {
                adx = dxSum / n;
            }
        } else {
            *adx += (dx() - *adx) / n;
        }
    }
    return {adx, di(pdm), di(ndm)};
}

// ---- the tables ----------------------------------------------------------

struct sCase {
    // Names the study in failure messages. Compute and expected must return their series in the
    // same number and order, as the test pairs them by position.
    const char* name;
    // Fills the series of records first .. first + count - 1.
    std::function<std::vector<std::vector<double>>(const CStudyBars&, int first, int count)> compute;
    // The expected values of one record, one per series.
    std::function<std::vector<Value>(const sBarSet&, int record)> expected;
};

std::vector<sCase> Cases()
{
    std::vector<sCase> cases;
    // With a period of 1 windows shrink to one or two records, which shows mistakes in the first
    // record most clearly. The lambdas capture by copy because they are called after these loops
    // have ended.
    for (int n : {1, 3, 5}) {
        for (bool exponential : {false, true}) {
            cases.push_back({exponential ? "exponential average" : "simple average",
                             [=](const CStudyBars& bars, int first, int count) {
                                 std::vector<double> out;
                                 ComputeMovingAverage(bars, n, exponential, first, count, kHole, out);
                                 return std::vector<std::vector<double>>{out};
                             },
                             [=](const sBarSet& b, int r) {
                                 return std::vector<Value>{RefMovingAverage(b, n, exponential, r)};
                             }});
        }
        cases.push_back({"bands",
                         [=](const CStudyBars& bars, int first, int count) {
                             sBollingerBands out;
                             ComputeBollingerBands(bars, n, 2.5, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out.upper, out.middle, out.lower};
                         },
                         [=](const sBarSet& b, int r) {
                             const sRefBands bands = RefBands(b, n, 2.5, r);
                             return std::vector<Value>{bands.upper, bands.middle, bands.lower};
                         }});
        cases.push_back({"RSI",
                         [=](const CStudyBars& bars, int first, int count) {
                             std::vector<double> out;
                             ComputeRsi(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out};
                         },
                         [=](const sBarSet& b, int r) { return std::vector<Value>{RefRsi(b, n, r)}; }});
        cases.push_back({"momentum",
                         [=](const CStudyBars& bars, int first, int count) {
                             std::vector<double> out;
                             ComputeMomentum(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out};
                         },
                         [=](const sBarSet& b, int r) { return std::vector<Value>{RefMomentum(b, n, r)}; }});
        cases.push_back({"rate of change",
                         [=](const CStudyBars& bars, int first, int count) {
                             std::vector<double> out;
                             ComputeRateOfChange(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out};
                         },
                         [=](const sBarSet& b, int r) { return std::vector<Value>{RefRateOfChange(b, n, r)}; }});
        cases.push_back({"on-balance volume",
                         [=](const CStudyBars& bars, int first, int count) {
                             std::vector<double> out;
                             ComputeOnBalanceVolume(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out};
                         },
                         [=](const sBarSet& b, int r) { return std::vector<Value>{RefOnBalanceVolume(b, n, r)}; }});
        for (bool fast : {true, false}) {
            cases.push_back({fast ? "fast stochastic" : "slow stochastic",
                             [=](const CStudyBars& bars, int first, int count) {
                                 sStochasticSeries out;
                                 ComputeStochastic(bars, n, fast, first, count, kHole, out);
                                 return std::vector<std::vector<double>>{out.k, out.d};
                             },
                             [=](const sBarSet& b, int r) {
                                 const sRefKD kd = RefStochastic(b, n, fast, r);
                                 return std::vector<Value>{kd.k, kd.d};
                             }});
        }
        cases.push_back({"money flow",
                         [=](const CStudyBars& bars, int first, int count) {
                             sMoneyFlowSeries out;
                             ComputeMoneyFlow(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out.flow, out.positive, out.negative};
                         },
                         [=](const sBarSet& b, int r) {
                             const auto flow = RefFlows(b, n, r);
                             if (!flow) {
                                 // Three holes rather than an empty list, since the test first
                                 // compares the number of series.
                                 return std::vector<Value>{{}, {}, {}};
                             }
                             return std::vector<Value>{flow->positive + flow->negative, flow->positive,
                                                       flow->negative};
                         }});
        cases.push_back({"money flow index",
                         [=](const CStudyBars& bars, int first, int count) {
                             std::vector<double> out;
                             ComputeMoneyFlowIndex(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out};
                         },
                         [=](const sBarSet& b, int r) { return std::vector<Value>{RefMoneyFlowIndex(b, n, r)}; }});
        cases.push_back({"ADX",
                         [=](const CStudyBars& bars, int first, int count) {
                             sAdxSeries out;
                             ComputeAdx(bars, n, first, count, kHole, out);
                             return std::vector<std::vector<double>>{out.adx, out.plusDi, out.minusDi};
                         },
                         [=](const sBarSet& b, int r) {
                             const sRefAdx adx = RefAdx(b, n, r);
                             return std::vector<Value>{adx.adx, adx.plus, adx.minus};
                         }});
    }
    // In the first set the signal's seed is complete at record 9, in the second not before record
    // 34. In the third both the short average and the signal follow their input fully, as 2 / (1 +
    // 1) = 1, so the histogram is 0 up to rounding.
    for (auto periods : {std::array<int, 3>{3, 6, 4}, std::array<int, 3>{8, 17, 18}, std::array<int, 3>{1, 2, 1}}) {
        cases.push_back({"MACD",
                         [=](const CStudyBars& bars, int first, int count) {
                             sMacdSeries out;
                             ComputeMacd(bars, periods[0], periods[1], periods[2], first, count, kHole, out);
                             return std::vector<std::vector<double>>{out.macd, out.signal, out.histogram};
                         },
                         [=](const sBarSet& b, int r) {
                             const sRefMacd m = RefMacd(b, periods[0], periods[1], periods[2], r);
                             Value histogram;
                             // A signal never comes without a MACD, so both can be read once the
                             // signal is there.
                             if (m.signal) {
                                 histogram = *m.macd - *m.signal;
                             }
                             return std::vector<Value>{m.macd, m.signal, histogram};
                         }});
    }
    return cases;
}

// The parameter chooses the kind of series that TableSeries builds.
class StudyTables : public testing::TestWithParam<int> {};

// Every record of the series, computed in one go and in windows starting
// anywhere (inside the warm-up, at its end, past the middle, one record).
TEST_P(StudyTables, EveryStudyMatchesTheStraightforwardComputation)
{
    const sBarSet bars = TableSeries(GetParam());
    const CStudyBars view = bars.View();
    // Pairs of first record and count. The first covers the whole series, {2, 9} begins inside the
    // warm-up, {33, 47} runs to the last record and {79, 1} holds that one alone. A study that
    // took its seed from the start of the window instead of record 0 would differ in the later
    // windows.
    const std::vector<std::pair<int, int>> windows = {{0, 80}, {2, 9}, {7, 30}, {33, 47}, {79, 1}, {50, 12}};
    for (const sCase& c : Cases()) {
        for (auto [first, count] : windows) {
            const auto series = c.compute(view, first, count);
            for (int p = 0; p < count; ++p) {
                const int record = first + p;
                const std::vector<Value> expected = c.expected(bars, record);
                // These two checks stop the test at once because the lines after them index by the
                // sizes they confirm.
                ASSERT_EQ(series.size(), expected.size());
                for (size_t s = 0; s < series.size(); ++s) {
                    ASSERT_EQ(series[s].size(), static_cast<size_t>(count));
                    ExpectNear(series[s][static_cast<size_t>(p)], expected[s],
                               fmt::format("{} series {} record {} (window {}+{})", c.name, s + 1, record, first,
                                           count));
                }
            }
        }
    }
}

// The names handed back become part of the test names, so they must differ from one another.
INSTANTIATE_TEST_SUITE_P(BarsAndTicks, StudyTables, testing::Values(2, 0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Ticks")
                                                    : (info.param == 1 ? std::string("Minutes") : std::string("Days"));
                         });

// Spot checks that the table's reference itself meets the rules where they
// bite: holes up to the exact first records, flat windows by their 0/0
// rules, the zero close.
TEST(StudyTablesSeries, WarmUpAndFlatStretchLandWhereTheRulesSay)
{
    const sBarSet bars = TableSeries(2);
    const CStudyBars view = bars.View();
    std::vector<double> rsi;
    ComputeRsi(view, 3, 0, 80, kHole, rsi);
    // With a period of 3 the first RSI is at record n + 1 = 4.
    EXPECT_EQ(rsi[3], kHole);
    EXPECT_NE(rsi[4], kHole);

    std::vector<double> roc;
    ComputeRateOfChange(view, 3, 0, 80, kHole, roc);
    EXPECT_EQ(roc[3], kHole);
    EXPECT_NE(roc[4], kHole);
    // 33 - 3 = 30. Record 32 has record 29 as its base and keeps its value.
    EXPECT_EQ(roc[33], kHole) << "base close of record 30 is 0";
    EXPECT_NE(roc[32], kHole);

    sStochasticSeries sto;
    ComputeStochastic(view, 3, true, 0, 80, kHole, sto);
    EXPECT_EQ(sto.k[2], kHole);
    // From record 2n = 6 on the fast %K is that of the record before, so record 18 shows the
    // window of records 14 to 17.
    EXPECT_DOUBLE_EQ(sto.k[18], 50) << "raw %K of a flat window is 50 (the flat bars' own, record 17)";

    std::vector<double> mfi;
    ComputeMoneyFlowIndex(view, 3, 0, 80, kHole, mfi);
    EXPECT_EQ(mfi[3], kHole);
    EXPECT_NE(mfi[4], kHole);
    // The window is records 17 to 20, with record 16 as the predecessor of the first. For record
    // 38 it is 35 to 38.
    EXPECT_EQ(mfi[20], 50) << "no money flow in a flat window";
    EXPECT_EQ(mfi[38], 50) << "no money flow over zero volumes";

    sMoneyFlowSeries flow;
    ComputeMoneyFlow(view, 3, 0, 80, kHole, flow);
    // Past the warm-up a missing flow is a real 0 and not a hole.
    EXPECT_EQ(flow.positive[20], 0);
    EXPECT_EQ(flow.negative[20], 0);

    sBollingerBands bands;
    ComputeBollingerBands(view, 5, 2, 0, 80, kHole, bands);
    // Exact comparison works because 104.5 and five times it, 522.5, have exact binary forms: the
    // mean is 104.5 again and the deviation is 0.
    EXPECT_EQ(bands.upper[20], 104.5) << "a flat window has no spread";
    EXPECT_EQ(bands.lower[20], 104.5);
}

} // namespace
} // namespace studytest
