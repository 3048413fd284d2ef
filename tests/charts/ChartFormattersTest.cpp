// The number texts of the chart panes.
#include "charts/base/ChartFormatters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using namespace tw::charts;

// Compares the texts of four number formatters with exact expected strings, from small hand-picked
// inputs that include zero, negative, infinite and NaN values.
TEST(ChartFormatters, GroupedRoundedAndAbbreviatedTexts)
{
    EXPECT_EQ(FormatWithThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatWithThousands(0), "0");
    // A negative count gives an empty text here, while the rounded formatter below keeps the sign:
    // -5 gives "-5".
    EXPECT_EQ(FormatWithThousands(-1), "");
    EXPECT_EQ(FormatWithThousands64(12345678901234LL), "12,345,678,901,234");

    struct Rounded {
        int value;
        const char* text;
    };
    // Three significant digits are kept and the carry may add a digit: 9996 becomes 10,000. Both
    // ends of int round outwards past the int range, so the rounding needs a wider type.
    for (const Rounded c : {Rounded{1234567, "1,230,000"}, Rounded{-1234567, "-1,230,000"}, Rounded{123456, "123,000"},
                            Rounded{123500, "124,000"}, Rounded{99950, "100,000"}, Rounded{9996, "10,000"},
                            Rounded{999, "999"}, Rounded{-5, "-5"}, Rounded{INT_MAX, "2,150,000,000"},
                            Rounded{INT_MIN, "-2,150,000,000"}}) {
        EXPECT_EQ(FormatRoundedWithThousands(c.value), c.text) << c.value;
    }

    struct Abbreviated {
        double value;
        const char* text;
    };
    // 56789 shows as 56.8K, 0.05 as a plain 0 and 1e15 as nothing.
    for (const Abbreviated c : {Abbreviated{1234, "1.23K"}, Abbreviated{56789, "56.8K"}, Abbreviated{0.5, "0.50"},
                                Abbreviated{0.05, "0"}, Abbreviated{0, "0"}, Abbreviated{-2500000, "-2.50M"},
                                Abbreviated{987e9, "987B"}, Abbreviated{1.5e12, "1.50T"}, Abbreviated{1e15, ""},
                                Abbreviated{INFINITY, ""}, Abbreviated{NAN, ""}}) {
        EXPECT_EQ(AbbreviateNumber(c.value), c.text) << c.value;
    }
}

} // namespace
