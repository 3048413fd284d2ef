/*
 * Sums rising and falling money flow over a sliding window and turns the two sums into either
 * three flow series or one index. Both public functions size their outputs with holes, then let a
 * fresh window object walk the records and call back with the two averages, so they differ only in
 * what the callback stores.
 */
#include "charts/studies/MoneyFlow.h"

#include "charts/studies/StudyExtremes.h"
#include "charts/studies/StudySettings.h"
#include "charts/studies/WindowSums.h"

#include <algorithm>

namespace tw::charts {

namespace {

double TypicalPrice(const CStudyBars& bars, int j) { return (bars.Low(j) + bars.High(j) + bars.Close(j)) / 3; }

// The window's positive and negative sums, slid from record to record.
class CFlowWindow {
public:
    CFlowWindow(const CStudyBars& bars, int n) : m_bars(bars), m_n(n) {}

    // Calls f(i, positive / n, negative / n) for records from .. to (from >= n + 1).
    template <class F>
    void Run(int from, int to, F&& f)
    {
        // An empty range must leave before the fill below, which would read bars nobody asked for.
        if (from > to) {
            return;
        }
        // With n = 2 and from = 3 this adds records 1, 2 and 3; the step to record 4 adds 4 and
        // removes 4 - 2 - 1 = 1. Since from is at least n + 1, j starts at 1 or later and Put can
        // read j - 1.
        for (int j = from - m_n; j <= from; ++j) {
            Put(j, true);
        }
        for (int i = from; i <= to; ++i) {
            if (i > from) {
                Put(i, true);
                Put(i - m_n - 1, false);
            }
            f(i, m_positive.Value() / m_n, m_negative.Value() / m_n);
        }
    }

private:
    // Removal works the flow out again from the bars, so it finds the same side and amount as when
    // the record was added, provided the bars stay unchanged during the run.
    void Put(int j, bool in)
    {
        const double tp = TypicalPrice(m_bars, j);
        const double before = TypicalPrice(m_bars, j - 1);
        if (tp == before) {
            return;
        }
        const double flow = static_cast<double>(m_bars.Volume(j)) * tp;
        CRunningSum& side = tp > before ? m_positive : m_negative;
        if (in) {
            side.Add(flow);
        } else {
            side.Remove(flow);
        }
    }

    const CStudyBars& m_bars;
    int m_n;
    CRunningSum m_positive;
    CRunningSum m_negative;
};

} // namespace

void ComputeMoneyFlow(const CStudyBars& bars, int period, int first, int count, double hole, sMoneyFlowSeries& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    const size_t size = static_cast<size_t>(count);
    out.flow.assign(size, hole);
    out.positive.assign(size, hole);
    out.negative.assign(size, hole);
    const int from = std::max(first, n + 1);
    CFlowWindow(bars, n).Run(from, first + count - 1, [&](int i, double positive, double negative) {
        const double flow = positive + negative;
        // A finite total implies that both sides are finite, so one test covers all three outputs.
        if (std::isfinite(flow)) {
            const size_t at = static_cast<size_t>(i - first);
            out.flow[at] = flow;
            out.positive[at] = positive;
            out.negative[at] = negative;
        }
    });
}

void ComputeMoneyFlowIndex(const CStudyBars& bars, int period, int first, int count, double hole,
                           std::vector<double>& out)
{
    const int n = CheckedPeriod(period);
    count = std::max(count, 0);
    out.assign(static_cast<size_t>(count), hole);
    const int from = std::max(first, n + 1);
    CFlowWindow(bars, n).Run(from, first + count - 1, [&](int i, double positive, double negative) {
        const double total = positive + negative;
        // Sides of 300 and 100 give 200 x 50 / 400 + 50 = 75. The zero test comes first because
        // the division would otherwise be 0 / 0.
        const double index = total == 0 ? 50.0 : (positive - negative) * 50 / (negative + positive) + 50;
        out[static_cast<size_t>(i - first)] = FiniteOr(index, hole);
    });
}

} // namespace tw::charts
