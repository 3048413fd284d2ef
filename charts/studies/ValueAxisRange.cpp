/*
 * Turns the largest and smallest drawn value into an axis range, an even step and finished label
 * texts in a single pass. The values are widened first, then the step is picked from a quarter of
 * the widened range, and the axis minimum, unit letter and decimals all follow from that step. An
 * early return leaves valid false.
 */
#include "charts/studies/ValueAxisRange.h"

#include <fmt/format.h>

#include <cmath>

namespace tw::charts {

sValueAxisRange ValueAxisRange(double max, double min)
{
    sValueAxisRange axis;
    // Written as a negated >= so that a NaN on either side also ends here.
    if (!(max >= min) || !std::isfinite(max) || !std::isfinite(min)) {
        return axis;
    }
    if (max == min) {
        if (max > 0) {
            min = 0;
        } else if (max < 0) {
            max = 0;
        } else {
            max = 1;
        }
    }
    const double pad = (max - min) * 0.015;
    const double top = max + pad;
    const double bottom = min - pad;
    const double rough = (top - bottom) * 0.25;
    // Two finite ends can still lie too far apart: 1e308 and -1e308 give an infinite range.
    if (!std::isfinite(rough) || rough <= 0) {
        return axis;
    }
    // w = 10^e around rough: w < rough <= 10w above 1, w <= rough <= 10w below.
    double w = 1;
    int e = 0;
    if (rough > 1) {
        do {
            w *= 10;
            ++e;
        } while (rough > w);
        w /= 10;
        --e;
    } else {
        do {
            w /= 10;
            --e;
        } while (w > rough);
    }
    // For values 0 to 100, rough is 25.75, w 10 and q 2.575, so the step is 25 and the labels run
    // -25, 0, 25, 50, 75.
    const double q = rough / w;
    double factor = 1;
    if (q < 1.41) {
        factor = 1;
    } else if (q < 2.24) {
        factor = 2;
    } else if (q < 3.36) {
        factor = 2.5;
        // 2.5 needs one digit more than its power of ten: a step of 2500 ends with e = -1 after
        // the K and prints "2.5K".
        --e;
    } else if (q < 7.07) {
        factor = 5;
    } else {
        factor = 1;
        w *= 10;
        ++e;
    }
    const double step = factor * w;
    const double firstLabel = std::floor(bottom / step) * step;

    const char* letter = "";
    double divisor = 1;
    if (step >= 1e12) {
        letter = "T";
        divisor = 1e12;
        e -= 12;
    } else if (step >= 1e9) {
        letter = "B";
        divisor = 1e9;
        e -= 9;
    } else if (step >= 1e6) {
        letter = "M";
        divisor = 1e6;
        e -= 6;
    } else if (step >= 1000) {
        letter = "K";
        divisor = 1000;
        e -= 3;
    }
    // Decimals: none for whole steps; for e < 0 the first digit of -e (a
    // step of 10^-12 gets one decimal, as the format has one digit for it).
    int decimals = 0;
    if (e < 0) {
        decimals = std::to_string(-e)[0] - '0';
    }

    const double limit = top - (top - firstLabel) * 0.04;
    double v = firstLabel;
    for (int k = 0; v < limit && k < kMaxValueLabels; ++k) {
        if (v > -step / 2 && v < step / 2) {
            v = 0;
        }
        axis.labels.emplace_back(v, fmt::format("{:.{}f}{}", v / divisor + 0.0, decimals, letter));
        v += step;
    }
    axis.valid = true;
    axis.max = top;
    axis.min = firstLabel;
    axis.dataMax = max;
    axis.dataMin = min;
    axis.step = step;
    return axis;
}

} // namespace tw::charts
