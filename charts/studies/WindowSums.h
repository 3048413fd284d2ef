// Running sums over a sliding window of records, so that a study does a
// small constant amount of work per record instead of summing its window
// again for every record. Internal to the studies.
#pragma once

#include <algorithm>
#include <cmath>

namespace tw::charts {

// A sum of terms added and taken out again, with the rounding error of
// every step carried along (compensated summation), so that a window slid
// over a million records still sums its current terms to the last bits.
// A window whose terms are all 0 sums to exactly 0.
class CRunningSum {
public:
    void Add(double x)
    {
        Put(x);
        if (x != 0) {
            ++m_nonZero;
        }
    }
    void Remove(double x)
    {
        Put(-x);
        if (x != 0) {
            --m_nonZero;
        }
    }
    double Value() const { return m_nonZero == 0 ? 0.0 : m_sum + m_compensation; }
    void Clear() { *this = CRunningSum(); }

private:
    void Put(double x)
    {
        const double t = m_sum + x;
        m_compensation += std::fabs(m_sum) >= std::fabs(x) ? (m_sum - t) + x : (x - t) + m_sum;
        m_sum = t;
    }

    double m_sum = 0;
    double m_compensation = 0;
    long m_nonZero = 0;
};

// Mean and population variance of the values of n consecutive records,
// get(record) giving a value. The sums are taken about an anchor value
// (a value of the window), which keeps them small; the anchor moves and the
// sums are taken again exactly every n steps, so rounding cannot build up.
// A window whose values are all equal has exactly that mean and variance 0;
// where the sums cancel too far to trust, the variance is summed again.
template <class Get>
class CSlidingMoments {
public:
    CSlidingMoments(int n, Get get) : m_n(std::max(n, 1)), m_get(get) {}

    // The window of records last - n + 1 .. last.
    void Start(int last)
    {
        m_last = last;
        m_anchor = m_get(last);
        m_sum = 0;
        m_squares = 0;
        m_changes = 0;
        m_steps = 0;
        double previous = 0;
        for (int j = last - m_n + 1; j <= last; ++j) {
            const double x = m_get(j);
            const double d = x - m_anchor;
            m_sum += d;
            m_squares += d * d;
            if (j > last - m_n + 1 && x != previous) {
                ++m_changes;
            }
            previous = x;
        }
    }

    // Moves the window on by one record.
    void Next()
    {
        const int in = m_last + 1;
        if (++m_steps >= m_n) {
            Start(in);
            return;
        }
        const int out = m_last - m_n + 1;
        const double xIn = m_get(in);
        const double xOut = m_get(out);
        const double dIn = xIn - m_anchor;
        const double dOut = xOut - m_anchor;
        m_sum += dIn - dOut;
        m_squares += dIn * dIn - dOut * dOut;
        if (xIn != m_get(m_last)) {
            ++m_changes;
        }
        if (m_get(out + 1) != xOut) {
            --m_changes;
        }
        m_last = in;
    }

    int Last() const { return m_last; }

    double Mean() const { return m_changes == 0 ? m_get(m_last) : m_anchor + m_sum / m_n; }

    double Variance() const
    {
        if (m_changes == 0) {
            return 0;
        }
        const double n = m_n;
        const double v = (m_squares - m_sum * m_sum / n) / n;
        if (v > 1e-6 * (m_squares / n)) {
            return v;
        }
        // Most digits cancelled: the plain two-pass sum over the window.
        double mean = 0;
        for (int j = m_last - m_n + 1; j <= m_last; ++j) {
            mean += m_get(j);
        }
        mean /= n;
        double squares = 0;
        for (int j = m_last - m_n + 1; j <= m_last; ++j) {
            const double d = m_get(j) - mean;
            squares += d * d;
        }
        return squares / n;
    }

private:
    int m_n;
    Get m_get;
    int m_last = 0;
    double m_anchor = 0;
    double m_sum = 0;
    double m_squares = 0;
    int m_changes = 0;
    int m_steps = 0;
};

} // namespace tw::charts
