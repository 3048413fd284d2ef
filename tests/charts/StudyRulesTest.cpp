// The studies' worked examples, their 0/0 rules, the settings checks, the
// value axes, the append step and the title texts.
#include "StudyTestSupport.h"

#include "charts/studies/DirectionalIndex.h"
#include "charts/studies/Macd.h"
#include "charts/studies/MomentumStudies.h"
#include "charts/studies/MoneyFlow.h"
#include "charts/studies/MovingAverages.h"
#include "charts/studies/OnBalanceVolume.h"
#include "charts/studies/RelativeStrength.h"
#include "charts/studies/StudyAppend.h"
#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/StudyTitles.h"
#include "charts/studies/Stochastic.h"
#include "charts/studies/ValueAxisRange.h"
#include "charts/studies/VolumeStudy.h"

#include <cmath>

namespace studytest {
namespace {

// Keeps the first half of every label pair, the value on the axis, in the labels' own order, so
// that a whole axis can be compared with one list.
std::vector<double> Labels(const std::vector<std::pair<double, std::string>>& labels)
{
    std::vector<double> values;
    for (const auto& label : labels) {
        values.push_back(label.first);
    }
    return values;
}

// Does the same for the second half, the printed text. Texts and values are compared apart because
// a text is scaled, as in "500K" for 500000.
std::vector<std::string> Texts(const std::vector<std::pair<double, std::string>>& labels)
{
    std::vector<std::string> texts;
    for (const auto& label : labels) {
        texts.push_back(label.second);
    }
    return texts;
}

TEST(StudyExamples, BandsOfOneToFive)
{
    // The mean is 3 and the squared distances add up to 4 + 1 + 0 + 1 + 4 = 10. They are divided
    // by the full 5, not by 4, so the deviation is sqrt(2) = 1.41421 and two of them give 3 +
    // 2.82843 and 3 - 2.82843. Records 0 to 3 have fewer than five closes to average and stay
    // holes.
    const sBarSet bars = BarsOfCloses({1, 2, 3, 4, 5});
    sBollingerBands bands;
    ComputeBollingerBands(bars.View(), 5, 2, 0, 5, kHole, bands);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bands.middle[static_cast<size_t>(i)], kHole);
        EXPECT_EQ(bands.upper[static_cast<size_t>(i)], kHole);
    }
    EXPECT_DOUBLE_EQ(bands.middle[4], 3);
    EXPECT_NEAR(bands.upper[4], 5.82843, 1e-5);
    EXPECT_NEAR(bands.lower[4], 0.17157, 1e-5);
}

TEST(StudyExamples, AveragesStartWherePeriodsAllow)
{
    // Record i closes at 10 + i, so the simple average at record 19 is the mean of 10 to 29, which
    // is 19.5.
    std::vector<double> closes;
    for (int i = 0; i < 30; ++i) {
        closes.push_back(10 + i);
    }
    const sBarSet bars = BarsOfCloses(closes);
    std::vector<double> simple;
    std::vector<double> exponential;
    ComputeMovingAverage(bars.View(), 20, false, 0, 30, kHole, simple);
    ComputeMovingAverage(bars.View(), 20, true, 0, 30, kHole, exponential);
    EXPECT_EQ(simple[18], kHole);
    EXPECT_DOUBLE_EQ(simple[19], 19.5);
    // The exponential average has its first value at record n + 1 = 21, two records after the
    // simple one. Records 1 to 20 close at 11 to 30, whose mean is 20.5, and the weighted sum
    // comes to 21.5.
    EXPECT_EQ(exponential[20], kHole);
    // 2/21 x close(21) + 19/21 x the simple average of records 1 .. 20.
    EXPECT_NEAR(exponential[21], 2.0 / 21 * 31 + 19.0 / 21 * 20.5, 1e-12);
}

TEST(StudyExamples, RsiOfTwoOnFiveCloses)
{
    // The changes are +1, -1, +2, +1, and the value at a record uses the changes up to the record
    // before it. Record 3 sees +1 and -1, so the average gain and loss are both 0.5 and the RSI is
    // 50. Record 4 smooths in the +2: the gain is 0.5 + (2 - 0.5) / 2 = 1.25, the loss 0.5 - 0.5 /
    // 2 = 0.25, and 100 x 1.25 / 1.5 = 83.3333. The last close, 13, plays no part.
    const sBarSet bars = BarsOfCloses({10, 11, 10, 12, 13});
    std::vector<double> rsi;
    ComputeRsi(bars.View(), 2, 0, 5, kHole, rsi);
    EXPECT_EQ(rsi[0], kHole);
    EXPECT_EQ(rsi[1], kHole);
    EXPECT_EQ(rsi[2], kHole);
    EXPECT_DOUBLE_EQ(rsi[3], 50);
    EXPECT_NEAR(rsi[4], 83.3333, 1e-4);
}

TEST(StudyExamples, RsiOfOneSidedAndFlatSeeds)
{
    std::vector<double> rsi;
    // With no loss at all the RSI is exactly 100, and with no gain exactly 0, so both are compared
    // without a tolerance.
    ComputeRsi(BarsOfCloses({1, 2, 3, 4, 5}).View(), 2, 0, 5, kHole, rsi);
    EXPECT_EQ(rsi[3], 100);
    ComputeRsi(BarsOfCloses({5, 4, 3, 2, 1}).View(), 2, 0, 5, kHole, rsi);
    EXPECT_EQ(rsi[3], 0);
    ComputeRsi(BarsOfCloses({7, 7, 7, 7, 7, 7}).View(), 2, 0, 6, kHole, rsi);
    EXPECT_EQ(rsi[3], 50) << "no gain and no loss";
    EXPECT_EQ(rsi[5], 50);
}

TEST(StudyExamples, FastStochasticOfOne)
{
    // Bars are given as high, low, close, volume. A period of 1 still spans two bars: at record 1
    // the highest is 12, the lowest 8 and the close 11, so %K is 100 x (11 - 8) / (12 - 8) = 75.
    sBarSet bars;
    bars.Add({12, 8, 10, 100});
    bars.Add({11, 9, 11, 100});
    bars.Add({13, 10, 12, 100});
    sStochasticSeries sto;
    ComputeStochastic(bars.View(), 1, true, 0, 3, kHole, sto);
    EXPECT_EQ(sto.k[0], kHole);
    EXPECT_EQ(sto.d[0], kHole);
    EXPECT_DOUBLE_EQ(sto.k[1], 75);
    EXPECT_EQ(sto.d[1], kHole);
    EXPECT_DOUBLE_EQ(sto.k[2], 75);
    // %D at record 2 is the mean of a single raw %K, that of record 1, which is why it cannot
    // start before record 2n = 2.
    EXPECT_DOUBLE_EQ(sto.d[2], 75);
}

TEST(StudyExamples, SlowStochasticLags)
{
    const sBarSet bars = TableSeries(2);
    sStochasticSeries slow;
    // The lag comes from averaging over the records before the current one. With a period of 2,
    // raw %K exists from record 2, so its mean over two earlier records starts at record 4. %D
    // averages that once more and waits until record 8.
    ComputeStochastic(bars.View(), 2, false, 0, 12, kHole, slow);
    EXPECT_EQ(slow.k[3], kHole);
    EXPECT_NE(slow.k[4], kHole) << "slow %K from record 2n";
    EXPECT_EQ(slow.d[7], kHole);
    EXPECT_NE(slow.d[8], kHole) << "slow %D from record 4n";
}

TEST(StudyExamples, MacdWithDefaultPeriods)
{
    const sBarSet bars = TableSeries(2);
    sMacdSeries m;
    // The long average of 17 closes is first full at record 16, so the MACD starts there. The
    // signal starts one record later and leaves the MACD of record 16 out of its sum.
    ComputeMacd(bars.View(), 8, 17, 18, 0, 60, kHole, m);
    for (int i = 0; i <= 15; ++i) {
        EXPECT_EQ(m.macd[static_cast<size_t>(i)], kHole) << i;
        EXPECT_EQ(m.signal[static_cast<size_t>(i)], kHole) << i;
    }
    EXPECT_NE(m.macd[16], kHole);
    EXPECT_EQ(m.signal[16], kHole);
    EXPECT_EQ(m.histogram[16], kHole) << "no histogram without a signal";
    double sum = 0;
    for (int i = 17; i <= 33; ++i) {
        sum += m.macd[static_cast<size_t>(i)];
        // The signal is given before its seed is complete, yet the divisor is the full 18 from the
        // start. At record 17 it is therefore one eighteenth of that record's MACD, and it becomes
        // a true mean at record 34.
        EXPECT_NEAR(m.signal[static_cast<size_t>(i)], sum / 18, 1e-12) << "partial signal at " << i;
    }
    sum += m.macd[34];
    EXPECT_NEAR(m.signal[34], sum / 18, 1e-12) << "the seed: the mean of records 17 to 34";
    // From here on the signal is recursive, with the weight 2 / (18 + 1) on the newest MACD.
    const double smoothed = m.signal[34] + (m.macd[35] - m.signal[34]) * 2.0 / 19;
    EXPECT_NEAR(m.signal[35], smoothed, 1e-12);
    EXPECT_DOUBLE_EQ(m.histogram[35], m.macd[35] - m.signal[35]);
}

TEST(StudyExamples, MacdOfConstantClosesIsZero)
{
    const sBarSet bars = BarsOfCloses(std::vector<double>(40, 100));
    sMacdSeries m;
    ComputeMacd(bars.View(), 8, 17, 9, 0, 40, kHole, m);
    // With a signal period of 9 the seed covers records 17 to 25, so record 30 has gone through
    // recursive steps as well. The comparison is exact because averages of equal closes must not
    // drift.
    EXPECT_EQ(m.macd[30], 0);
    EXPECT_EQ(m.signal[30], 0);
    EXPECT_EQ(m.histogram[30], 0);
}

TEST(StudyExamples, MoneyFlowIndexOfThreeThousandAgainstOneThousand)
{
    sBarSet bars;
    bars.Add({10, 10, 10, 1});
    bars.Add({30, 30, 30, 100}); // rises: 3000
    bars.Add({20, 20, 20, 50});  // falls: 1000
    // High, low and close are equal, so the typical price is the close. Period 1 looks at records
    // 1 and 2, each against the one before it. Record 1 has no value, since its window would begin
    // at record 0, which has no predecessor. At record 2 the index is 100 x 3000 / (3000 + 1000) =
    // 75.
    std::vector<double> mfi;
    ComputeMoneyFlowIndex(bars.View(), 1, 0, 3, kHole, mfi);
    EXPECT_EQ(mfi[1], kHole);
    EXPECT_DOUBLE_EQ(mfi[2], 75);
    sMoneyFlowSeries flow;
    ComputeMoneyFlow(bars.View(), 1, 0, 3, kHole, flow);
    EXPECT_DOUBLE_EQ(flow.positive[2], 3000);
    EXPECT_DOUBLE_EQ(flow.negative[2], 1000);
    EXPECT_DOUBLE_EQ(flow.flow[2], 4000) << "the line is the sum of both flows";
}

TEST(StudyExamples, AdxOfPeriodOne)
{
    sBarSet bars;
    bars.Add({10, 8, 9, 0});
    bars.Add({12, 9, 11, 0});
    bars.Add({11, 7, 8, 0});
    bars.Add({10.5, 9, 10, 0}); // inside the bar before: no movement either way
    // With a period of 1 a smoothing step replaces the old average completely, so each record can
    // be worked out alone. The DI lines start at record n = 1 and the ADX at record 2n = 2.
    sAdxSeries adx;
    ComputeAdx(bars.View(), 1, 0, 4, kHole, adx);
    EXPECT_EQ(adx.plusDi[0], kHole);
    EXPECT_EQ(adx.adx[1], kHole);
    // Record 1: TR 3, +DM 2, -DM 0.
    EXPECT_NEAR(adx.plusDi[1], 200.0 / 3, 1e-12);
    EXPECT_EQ(adx.minusDi[1], 0);
    // Record 2: TR 4 (11 - 7), up -1, down 2: -DM 2; DX 100, the first ADX.
    EXPECT_EQ(adx.plusDi[2], 0);
    // 100 x 2 / 4 = 50. As +DI is 0, the difference of the two lines equals their sum and DX is
    // 100.
    EXPECT_DOUBLE_EQ(adx.minusDi[2], 50);
    EXPECT_DOUBLE_EQ(adx.adx[2], 100);
    // Record 3: no movement: both DI 0, DX 0.
    EXPECT_EQ(adx.plusDi[3], 0);
    EXPECT_EQ(adx.minusDi[3], 0);
    EXPECT_EQ(adx.adx[3], 0);
}

// 0/0 in every study that divides: flat bars from record 1 on.
TEST(StudyZeroOverZero, FlatSeriesGiveTheNeutralValuesAndNeverNaN)
{
    const sBarSet bars = BarsOfCloses(std::vector<double>(40, 50));
    const CStudyBars view = bars.View();
    std::vector<double> rsi;
    ComputeRsi(view, 5, 0, 40, kHole, rsi);
    std::vector<double> mfi;
    ComputeMoneyFlowIndex(view, 5, 0, 40, kHole, mfi);
    sAdxSeries adx;
    ComputeAdx(view, 5, 0, 40, kHole, adx);
    sStochasticSeries sto;
    ComputeStochastic(view, 5, false, 0, 40, kHole, sto);
    for (int i = 0; i < 40; ++i) {
        const size_t at = static_cast<size_t>(i);
        for (double v : {rsi[at], mfi[at], adx.adx[at], adx.plusDi[at], adx.minusDi[at], sto.k[at], sto.d[at]}) {
            // The warm-up records pass through this check too, so kHole itself has to be a finite
            // number.
            EXPECT_TRUE(std::isfinite(v)) << i;
        }
    }
    // For a period of 5 these are the first records with a value: RSI and money flow index at n +
    // 1 = 6, DI at n = 5, ADX at 2n = 10. Record 39 shows that later steps keep the neutral value,
    // which is 50 for the studies between 0 and 100 with a middle, and 0 for the directional ones.
    EXPECT_EQ(rsi[6], 50);
    EXPECT_EQ(mfi[6], 50);
    EXPECT_EQ(adx.plusDi[5], 0);
    EXPECT_EQ(adx.minusDi[5], 0);
    EXPECT_EQ(adx.adx[10], 0);
    EXPECT_EQ(adx.adx[39], 0);
    EXPECT_EQ(sto.k[39], 50);
    EXPECT_EQ(sto.d[39], 50);

    // Zero volumes with moving prices: no money flow either.
    sBarSet quiet;
    for (int i = 0; i < 10; ++i) {
        quiet.Add({10.0 + i, 9.0 + i, 9.5 + i, 0});
    }
    ComputeMoneyFlowIndex(quiet.View(), 3, 0, 10, kHole, mfi);
    // The typical price rises by 1 from record to record, but a rise times a volume of 0 adds
    // nothing. Both flows are 0 and the neutral 50 takes the place of 0/0.
    EXPECT_EQ(mfi[5], 50);
}

// Values that are not finite (a broken record) become holes.
TEST(StudyZeroOverZero, BrokenInputsGiveHolesNotNaN)
{
    // One broken close reaches two records of a momentum of 1: record 2, where it is the newer
    // close, and record 3, where it is the base. Record 4 is 5 - 4 = 1 again.
    const sBarSet bars = BarsOfCloses({1, 2, std::nan(""), 4, 5, 6, 7, 8, 9, 10});
    std::vector<double> out;
    ComputeMomentum(bars.View(), 1, 0, 10, kHole, out);
    EXPECT_EQ(out[2], kHole);
    EXPECT_EQ(out[3], kHole);
    EXPECT_DOUBLE_EQ(out[4], 1);
    ComputeMovingAverage(bars.View(), 2, false, 0, 10, kHole, out);
    for (double v : out) {
        // NaN equals nothing and is not finite, so it fails both halves. A running sum that once
        // took a NaN in would stay NaN to the end, which is why the whole series is looked at.
        EXPECT_TRUE(v == kHole || std::isfinite(v));
    }
}

TEST(StudySettings, PeriodsAndTypesAreCheckedOnUse)
{
    EXPECT_EQ(CheckedPeriod(0), 1);
    EXPECT_EQ(CheckedPeriod(-7), 1);
    EXPECT_EQ(CheckedPeriod(21), 21);
    // Positions in the list count from 0. A position past the last entry gives
    // kMissingStudyPeriod, and so does an empty list.
    EXPECT_EQ(StudyPeriodFromList("21,20", 0), 21);
    EXPECT_EQ(StudyPeriodFromList("21,20", 1), 20);
    EXPECT_EQ(StudyPeriodFromList("21,20", 2), kMissingStudyPeriod);
    EXPECT_EQ(StudyPeriodFromList("", 0), kMissingStudyPeriod);
    EXPECT_EQ(StudyPeriodFromList(kDefaultStudyPeriods, 6), 10);
    EXPECT_EQ(StudyPeriodFromList(kDefaultStudyCustomPeriods, 6), 500);
    // Whatever the list reader returns for the entry -3, the check around it has to end at 1.
    EXPECT_EQ(CheckedPeriod(StudyPeriodFromList("x,-3", 1)), 1);

    // A row holds the short and long period given, then the pair expected. 17/8, 9/9 and 0/0,
    // where the short period is not below the long one, come out as 8/17. 0/5 keeps its long
    // period and has the short one raised to 1.
    for (auto [s, l, es, el] : {std::array<int, 4>{8, 17, 8, 17}, {12, 25, 12, 25}, {17, 8, 8, 17},
                                {9, 9, 8, 17}, {0, 5, 1, 5}, {0, 0, 8, 17}}) {
        const sMacdPeriods p = CheckedMacdPeriods(s, l);
        EXPECT_EQ(p.shortPeriod, es) << s << "/" << l;
        EXPECT_EQ(p.longPeriod, el) << s << "/" << l;
    }
    EXPECT_EQ(CheckedStudyType(0), 0);
    EXPECT_EQ(CheckedStudyType(9), 9);
    EXPECT_FALSE(CheckedStudyType(10));
    EXPECT_FALSE(CheckedStudyType(-1));
}

TEST(StudySettings, PeriodBelowOneCountsAsOne)
{
    const sBarSet bars = TableSeries(2);
    const CStudyBars view = bars.View();
    std::vector<double> zero;
    std::vector<double> one;
    ComputeRsi(view, 0, 0, 80, kHole, zero);
    ComputeRsi(view, 1, 0, 80, kHole, one);
    // Whole series are compared without a tolerance: a period of 0 must lead to the very same
    // arithmetic as 1, holes included.
    EXPECT_EQ(zero, one);
    ComputeOnBalanceVolume(view, -4, 0, 80, kHole, zero);
    ComputeOnBalanceVolume(view, 1, 0, 80, kHole, one);
    EXPECT_EQ(zero, one);
    sMacdSeries swapped;
    sMacdSeries defaults;
    // The study checks the pair itself, so a caller may pass the periods unchecked and 17/8 still
    // gives the series of 8/17.
    ComputeMacd(view, 17, 8, 9, 0, 80, kHole, swapped);
    ComputeMacd(view, 8, 17, 9, 0, 80, kHole, defaults);
    EXPECT_EQ(swapped.macd, defaults.macd);
}

// Extremes from the data: prices above a million and volumes above 1e8.
TEST(StudyExtremes, StartFromTheDataWhateverTheirSize)
{
    CStudyExtremes extremes;
    EXPECT_LT(extremes.Max(), extremes.Min()) << "no values: max below min";
    EXPECT_FALSE(ValueAxisRange(extremes.Max(), extremes.Min()).valid);
    // Holes and NaN are passed over without counting as values, so the extremes are still empty
    // after both calls.
    extremes.Take(kHole, kHole);
    extremes.Take(std::nan(""), kHole);
    EXPECT_FALSE(extremes.Any());
    // The first value taken has to set both ends. A minimum that began at some fixed number below
    // 2.5e9 would never be replaced here.
    for (double v : {2.5e9, 3.75e9, 2.9e9}) {
        extremes.Take(v, kHole);
    }
    EXPECT_EQ(extremes.Max(), 3.75e9);
    EXPECT_EQ(extremes.Min(), 2.5e9);

    sBarSet bars;
    for (int i = 0; i < 8; ++i) {
        bars.Add({2e6 + 10 * i + 5, 2e6 + 10 * i - 5, 2e6 + 10 * i, 300000000});
    }
    sStochasticSeries sto;
    ComputeStochastic(bars.View(), 2, true, 0, 8, kHole, sto);
    // Window 0..2: highest 2,000,025, lowest 1,999,995, close 2,000,020.
    EXPECT_NEAR(sto.k[2], 100.0 * 25 / 30, 1e-9);
    std::vector<double> obv;
    ComputeOnBalanceVolume(bars.View(), 3, 0, 8, kHole, obv);
    // The closes rise by 10 from record to record, so the last three volumes of 300,000,000 are
    // all added.
    EXPECT_EQ(obv[5], 9e8);
}

// One row of the axis table: the data's max and min as passed in, then the expected axis. An empty
// label list means that the labels of that row are not compared.
struct sAxisCase {
    double max, min;
    double axisMin, axisMax, step, dataMin, dataMax;
    std::vector<std::string> labels;
};

TEST(StudyValueAxis, RangesStepsAndLabels)
{
    // In these rows the axis ends 1.5 % of the data range above dataMax: 75.3 + 0.015 x 87.7 =
    // 76.6155. It starts at the multiple of the step strictly below dataMin, so 0 with step 1
    // gives -1 and 1000 with step 500 gives 500. Equal values are first widened to include 0, and
    // 0/0 becomes 0 to 1. The highest multiple under the axis end gets no label, as with 5 under
    // 5.075.
    const std::vector<sAxisCase> cases = {
        {5, 5, -1, 5.075, 1, 0, 5, {"-1", "0", "1", "2", "3", "4"}},
        {0, 0, -0.25, 1.015, 0.25, 0, 1, {"-0.25", "0.00", "0.25", "0.50", "0.75"}},
        {2500000, 0, -500000, 2537500, 500000, 0, 2500000, {"-500K", "0K", "500K", "1000K", "1500K", "2000K"}},
        {75.3, -12.4, -25, 76.6155, 25, -12.4, 75.3, {"-25", "0", "25", "50"}},
        {-3, -3, -4, 0.045, 1, -3, 0, {}},
        {3500, 1000, 500, 3537.5, 500, 1000, 3500, {}},
    };
    for (const sAxisCase& c : cases) {
        const sValueAxisRange axis = ValueAxisRange(c.max, c.min);
        ASSERT_TRUE(axis.valid);
        EXPECT_NEAR(axis.min, c.axisMin, 1e-9) << c.max << "," << c.min;
        EXPECT_NEAR(axis.max, c.axisMax, 1e-9) << c.max << "," << c.min;
        EXPECT_NEAR(axis.step, c.step, 1e-12) << c.max << "," << c.min;
        EXPECT_EQ(axis.dataMin, c.dataMin);
        EXPECT_EQ(axis.dataMax, c.dataMax);
        if (!c.labels.empty()) {
            EXPECT_EQ(Texts(axis.labels), c.labels) << c.max << "," << c.min;
        }
    }
    // Equal negative values widen up to 0.
    EXPECT_EQ(Texts(ValueAxisRange(-3, -3).labels), (std::vector<std::string>{"-4", "-3", "-2", "-1"}));
    // 2.5 x a power of ten gives one more decimal than its power: 2.5K.
    EXPECT_EQ(Texts(ValueAxisRange(9000, 0).labels).at(1), "0.0K");
    // The labels begin one step of 2500 below 0, so positions 1 and 2 hold 0 and 2500.
    EXPECT_EQ(Texts(ValueAxisRange(9000, 0).labels).at(2), "2.5K");
    // A label near 0 is exactly 0, never "-0".
    int zeros = 0;
    for (const auto& [value, text] : ValueAxisRange(0.3, -0.2).labels) {
        // Adding up a step that has no exact binary form can end a hair away from 0, so the label
        // is searched with a tolerance and then required to be exactly 0. The text is checked as
        // well because -0.0 compares equal to 0.
        if (std::fabs(value) < 1e-12) {
            ++zeros;
            EXPECT_EQ(value, 0);
            EXPECT_EQ(text, "0.0");
        }
    }
    // Without this count the checks in the loop could pass by never being reached.
    EXPECT_EQ(zeros, 1);
    EXPECT_FALSE(ValueAxisRange(1, 2).valid);
    EXPECT_FALSE(ValueAxisRange(std::nan(""), 0).valid);
    // A range far narrower than its values ends its labels all the same.
    EXPECT_LE(ValueAxisRange(1e20, 1e20 - 1).labels.size(), static_cast<size_t>(kMaxValueLabels));
}

TEST(StudyValueAxis, VolumeAxis)
{
    // The axis ends 4 % above the largest volume, cut to a whole number: 288 x 1.04 = 299.52 gives
    // 299. A largest volume of 7 gets the axis of 1000, hence 1040. Unlike the value axis, no
    // label is given for 0.
    const sVolumeAxis small = VolumeAxis(7);
    EXPECT_EQ(small.max, 1040);
    EXPECT_EQ(small.step, 200);
    EXPECT_EQ(Texts(small.labels), (std::vector<std::string>{"200", "400", "600", "800", "1000"}));
    const sVolumeAxis mid = VolumeAxis(288);
    EXPECT_EQ(mid.max, 299);
    EXPECT_EQ(mid.step, 50);
    EXPECT_EQ(Texts(mid.labels), (std::vector<std::string>{"50", "100", "150", "200", "250"}));
    const sVolumeAxis large = VolumeAxis(123456);
    EXPECT_EQ(large.step, 20000);
    EXPECT_EQ(Texts(large.labels), (std::vector<std::string>{"20K", "40K", "60K", "80K", "100K", "120K"}));
    EXPECT_EQ(Labels(VolumeAxis(5000).labels), (std::vector<double>{1000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(Texts(VolumeAxis(50000).labels).back(), "50K");
    EXPECT_EQ(Texts(VolumeAxis(500).labels).front(), "100");
}

TEST(StudyVolume, UnitsAverageAndItsSpan)
{
    sBarSet bars;
    for (int i = 0; i < 100; ++i) {
        bars.Add({1, 1, 1, 1000 + i});
    }
    // This is above 2,147,483,647, the largest signed 32-bit number. In units of 10 it becomes
    // 300,000,000, and the 1040 of record 40 becomes 104.
    bars.records[50].volume = 3000000000LL;
    sScaledVolumes scaled;
    ScaleVolumes(bars.View(), 40, 20, scaled);
    EXPECT_EQ(scaled.unit, 10);
    EXPECT_EQ(scaled.values[10], 300000000);
    EXPECT_EQ(scaled.values[0], 104);
    EXPECT_EQ(scaled.largest, 300000000);
    // Records 80 to 99 leave the large volume out. The result object is used again, so the unit of
    // 10 from the call before has to be reset.
    ScaleVolumes(bars.View(), 80, 20, scaled);
    EXPECT_EQ(scaled.unit, 1);
    EXPECT_EQ(scaled.values.size(), 20u);

    EXPECT_EQ(VolumeAverage(bars.View(), 10, false, 1), 1095); // 1090..1099: 1094.5 rounded
    // No records at all gives 0 instead of a division by a count of 0.
    EXPECT_EQ(VolumeAverage(CStudyBars(), 10, true, 1), 0);

    // The last 10 of 100 records, 20 shown from record 80: points 11 to 20.
    for (int dataType = 0; dataType <= 4; ++dataType) {
        // Points count from 1, so record 90, the first of the last ten, is point 90 - 80 + 1 = 11.
        const sPointSpan span = VolumeAverageSpan(100, 10, false, 80, 20);
        EXPECT_EQ(span.firstPoint, 11) << dataType;
        EXPECT_EQ(span.lastPoint, 20) << dataType;
    }
    const sPointSpan all = VolumeAverageSpan(100, 10, true, 80, 20);
    EXPECT_EQ(all.firstPoint, 1);
    EXPECT_EQ(all.lastPoint, 20);
    // Records 50 to 79 are shown while the average covers 90 to 99. An empty span is told by a
    // first point above the last one.
    const sPointSpan away = VolumeAverageSpan(100, 10, false, 50, 30);
    EXPECT_GT(away.firstPoint, away.lastPoint) << "the last records are not shown";
    const sPointSpan few = VolumeAverageSpan(4, 10, false, 0, 4);
    EXPECT_EQ(few.firstPoint, 1);
    EXPECT_EQ(few.lastPoint, 4);
}

TEST(StudyAppendStep, WindowBoundAndContinuousX)
{
    // Not full yet: the points grow.
    sAppendPlan plan = PlanAppend(10, 3, 1, 30);
    // The arguments are the points present, the new records, the x of the first point and the
    // window size. Points count from 1 and XOf adds the axis start, so point 11 lies at x 11, and
    // the axis ends half a unit past the last point.
    EXPECT_EQ(plan.shift, 0);
    EXPECT_EQ(plan.count, 13);
    EXPECT_EQ(plan.XOf(plan.firstNew), 11);
    EXPECT_EQ(plan.max, 13.5);
    // Crossing the window: 5 go, the new x continue from the last kept one.
    plan = PlanAppend(25, 10, 1, 30);
    // 25 + 10 - 30 = 5 points leave. The axis start moves from 1 to 6 by the same 5, so the x of
    // the kept points does not change.
    EXPECT_EQ(plan.shift, 5);
    EXPECT_EQ(plan.kept, 20);
    EXPECT_EQ(plan.count, 30);
    EXPECT_EQ(plan.min, 6);
    EXPECT_EQ(plan.XOf(plan.kept), 25) << "the last kept point keeps its x";
    EXPECT_EQ(plan.XOf(plan.firstNew), 26);
    EXPECT_EQ(plan.max, 35.5);
    // Full: as many go as come.
    plan = PlanAppend(30, 2, 1, 30);
    EXPECT_EQ(plan.shift, 2);
    EXPECT_EQ(plan.min, 3);
    EXPECT_EQ(plan.max, 32.5);
    // More new records than the window: W of them.
    plan = PlanAppend(30, 50, 7, 30);
    // Of the 50 new records 30 are used and nothing is kept. The start moves by the 30 points that
    // left, 7 + 30 = 37, not by the 50 that arrived.
    EXPECT_EQ(plan.newCount, 30);
    EXPECT_EQ(plan.kept, 0);
    EXPECT_EQ(plan.count, 30);
    EXPECT_EQ(plan.firstNew, 1);
    EXPECT_EQ(plan.min, 37);
    EXPECT_EQ(plan.XOf(30), 66);
}

TEST(StudyTitles, TextsWithAndWithoutCrosshairValues)
{
    // An empty value leaves its part of the title out, which is how a title looks without a
    // crosshair.
    EXPECT_EQ(RsiTitle(21, 70, 30, {}, false), "RSI, lookback period - 21, levels - 70, 30");
    EXPECT_EQ(RsiTitle(21, 70, 30, 55.123456, true), "RSI, lookback period - 21, levels - 70, 30 RSI: 55.1235 (Minimized)");
    // The word in brackets follows from the periods: 8/17/9 is buy, 12/25/9 is sell, and 8/17 with
    // a smoothing of 18 is custom.
    EXPECT_EQ(MacdTitle(8, 17, 18, {}, {}, false), "MACD (custom), periods: short - 8, long - 17, signal smoothing - 18");
    EXPECT_EQ(MacdTitle(8, 17, 9, 0.5, {}, false),
              "MACD (buy), periods: short - 8, long - 17, signal smoothing - 9 MACD: 0.5000");
    EXPECT_EQ(MacdTitle(12, 25, 9, {}, -0.25, false),
              "MACD (sell), periods: short - 12, long - 25, signal smoothing - 9 Signal: -0.2500");
    EXPECT_EQ(StochasticTitle(false, 5, 80, 20, {}, {}, false), "Slow STO, lookback period - 5, levels - 80, 20");
    EXPECT_EQ(StochasticTitle(true, 5, 80, 20, 12.5, 40, false),
              "Fast STO, lookback period - 5, levels - 80, 20 %K: 12.5000 %D: 40.0000");
    EXPECT_EQ(MomentumTitle(20, -1.5, false), "MOM, lookback period - 20 MOM - -1.5000");
    EXPECT_EQ(RateOfChangeTitle(20, {}, false), "ROC, lookback period - 20");
    // Volume-based values are printed as whole numbers, rounded, while the others carry four
    // decimals.
    EXPECT_EQ(OnBalanceVolumeTitle(9, 123456.6, false), "OBV, smoothing period - 9 OBV: 123457");
    EXPECT_EQ(MoneyFlowTitle(14, 4000, 3000, 1000, false),
              "Money Flow, lookback period - 14 MF: 4000 pos: 3000 neg: 1000");
    EXPECT_EQ(MoneyFlowIndexTitle(14, 80, 20, 75, false),
              "Money Flow Index, lookback period - 14, levels - 80, 20 MFI: 75.0000");
    // The empty +DI is skipped without disturbing the -DI after it.
    EXPECT_EQ(AdxTitle(14, 25, {}, 12, false), "ADX, Smoothing period - 14 ADX: 25.0000 -DI: 12.0000");
    EXPECT_FALSE(ShownValue(kHole, kHole));
    EXPECT_FALSE(ShownValue(std::nan(""), kHole));
    EXPECT_EQ(ShownValue(3, kHole), 3);

    sVolumeTitle volume;
    volume.average = 123456;
    // The average is rounded to thousands, 123,456 to 123,000.
    EXPECT_EQ(VolumeTitle(volume), "Volume, average: 123,000");
    volume.allData = false;
    volume.dataType = 1;
    volume.intervalIndex = 4; // 5 minutes
    volume.volume = 2500;
    // The lookback is ten intervals, here 10 x 5 minutes.
    EXPECT_EQ(VolumeTitle(volume), "Volume, average: 123,000, lookback period - 50 minutes Vol: 2,500");
    volume.unit = 10;
    volume.dataType = 3;
    volume.volume.reset();
    // With weeks the interval index, still 4, has no effect. The unit adds "in 10s" without
    // changing the printed average.
    EXPECT_EQ(VolumeTitle(volume), "Volume, average: 123,000 in 10s, lookback period - 10 weeks");
}

} // namespace
} // namespace studytest
