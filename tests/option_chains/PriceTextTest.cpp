// Price texts: every notation, every rejection with its message, the
// parser's length limits and the standard decimal text.
#include "option_chains/engine/OptionChainsEngineFields.h"
#include "option_chains/engine/PriceText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using tw::NO_PRICE;
using tw::PriceText;

// The message for the default limit of 256; a lower limit gives a shorter list, as a later test
// shows.
constexpr const char* kDenominators = "Denominator not one of: 2,4,8,16,32,64,128,256";

TEST(PriceText, ParsesEveryNotation)
{
    struct Row {
        const char* text;
        double value;
    };
    // A second number without a slash counts sixteenths, and a blank, '-' or '+' may part it from
    // the first: "125-3" is 125 + 3/16 = 125.1875, not 122. A leading sign covers the whole price,
    // so "-12 3/8" is -12.375, and it holds even before a zero, as in "-0 3/8".
    const Row rows[] = {
        {"12 3/8", 12.375},    {"-12 3/8", -12.375},  {"3/8", 0.375},       {"-3/8", -0.375},
        {"+3/8", 0.375},       {"  12 3/8  ", 12.375}, {"12   3/8", 12.375}, {"1 255/256", 1 + 255.0 / 256},
        {"125 3", 125.1875},   {"125-3", 125.1875},   {"125+3", 125.1875},  {"-125 3", -125.1875},
        {"125 8", 125.5},      {"125 15", 125.9375},  {"125", 125},         {"-125", -125},
        {"+125", 125},         {"- 125", -125},       {"12.375", 12.375},   {"-0.5", -0.5},
        {".25", 0.25},         {"5.", 5},             {"-.5", -0.5},        {"12.123456", 12.123456},
        {"1234567.5", 1234567.5}, {"1234567.", 1234567}, {"0", 0},           {"3/08", 0.375},
        {"-0 3/8", -0.375},
    };
    for (const Row& row : rows) {
        PriceText price;
        price.Parse(row.text);
        EXPECT_DOUBLE_EQ(price.value, row.value) << "'" << row.text << "'";
        EXPECT_EQ(price.message, "") << "'" << row.text << "'";
        // Parsing must leave the limit as it was, or the next text would be judged by another
        // list.
        EXPECT_EQ(price.maxDenominator, 256);
    }
}

TEST(PriceText, RejectsWithTheReason)
{
    struct Row {
        const char* text;
        const char* message; // "" where the rules name none
    };
    // Declared before the rows and kept for the whole test, because a row holds only a pointer
    // into this string.
    const std::string longDigits(64, '1');
    // Several rows break two rules at once and so fix which one is reported. "8/8" has an even
    // numerator, but its size is named first; "300/512" has a denominator that is not allowed, but
    // the numerator above 256 is named first. A tab counts as an invalid character, not as a
    // blank.
    const Row rows[] = {
        {"2/8", "Numerator can only be an odd number"},
        {"3/10", kDenominators},
        {"1/3", kDenominators},
        {"1/512", kDenominators},
        {"1/123456789012345", kDenominators},
        {"8/8", "Numerator greater than or equal to denominator"},
        {"9/8", "Numerator greater than or equal to denominator"},
        {"300/512", "Numerator greater than 256"},
        {"12.1234567", "More than 6 decimal digits"},
        {"12.5/8", "Decimal Point and Slash both present"},
        {"1/2/4", "More than one '/' present"},
        {"1.2.3", "More than one decimal point present"},
        {"125 16", "Teenie Specifier greater than 15 or less than 1"},
        {"125 0", "Teenie Specifier greater than 15 or less than 1"},
        {"1 2 3", "Integer has embedded blanks"},
        {"+-5", "Both '+' and '-' present"},
        {"-5-3", "More than one '-' present"},
        {"+5+3", "More than one '+' present"},
        {"12a", "Invalid characters in price"},
        {"12\t3", "Invalid characters in price"},
        {"   ", "Blank price"},
        {"", "Blank price"},
        // Token counts outside the rules.
        {"/8", ""},
        {"1 2 3/8", ""},
        {".", ""},
        {"1 2.5", ""},
        {"-", ""},
        // Texts whose number would be read only in part.
        {"12 .5", ""},
        {"12-3/8", ""},
        {"12 -3/8", ""},
        {"3 / 8", ""},
        {"1.5-", ""},
        {"12-", ""},
        // Beyond the parser's limits.
        {longDigits.c_str(), ""},
        {"1234567890 1/2", ""},
        {"1234567890 3", ""},
        {"1 0000000003/256", ""},
    };
    for (const Row& row : rows) {
        PriceText price;
        // Parse has to replace an old message even where it gives no reason, otherwise the rows
        // with "" would show the reason of an earlier text.
        price.message = "stale";
        price.Parse(row.text);
        // The value must be the marker itself, so a refused text cannot pass for a price of 0.
        EXPECT_EQ(price.value, NO_PRICE) << "'" << row.text << "'";
        EXPECT_EQ(price.message, row.message) << "'" << row.text << "'";
    }
}

TEST(PriceText, ClassifyRewritesSixteenthsAsAFraction)
{
    PriceText price;
    // Classify changes the text it is given: it trims the outer blanks and turns a count of
    // sixteenths into a written fraction.
    std::string text = "  -125 3 ";
    EXPECT_EQ(price.Classify(text), PriceText::kFraction);
    EXPECT_EQ(text, "-125 3/16");
    // 12 sixteenths are reduced to 3/4, because an even numerator such as 12/16 would itself be
    // refused.
    text = "125+12";
    EXPECT_EQ(price.Classify(text), PriceText::kFraction);
    EXPECT_EQ(text, "125 3/4");
    text = " 12.5 ";
    EXPECT_EQ(price.Classify(text), PriceText::kDecimal);
    EXPECT_EQ(text, "12.5");
    EXPECT_EQ(tw::CountChar("1/2/3", '/'), 2);
}

TEST(PriceText, DenominatorListFollowsTheLimit)
{
    PriceText price;
    // The limit governs both the check and the list in the message: with 16, the entries 32 to 256
    // drop out of each.
    price.maxDenominator = 16;
    EXPECT_TRUE(price.CheckDenominator("16"));
    EXPECT_FALSE(price.CheckDenominator("32"));
    EXPECT_EQ(price.message, "Denominator not one of: 2,4,8,16");
}

TEST(PriceText, FormatsTheStandardText)
{
    struct Row {
        double value;
        bool plus;
        const char* text;
    };
    // Two decimals where they hold the value, four where they do not: 12.5 gives "12.50" and
    // 12.375 gives "12.3750". 0.00004 vanishes at four decimals and shows as "0.00". The plus is
    // put only before values above zero, a missing price gives an empty text, and 1e20 is written
    // out without an exponent.
    const Row rows[] = {
        {12.5, false, "12.50"},  {12.375, false, "12.3750"}, {3, false, "3.00"},      {0.1, false, "0.10"},
        {NO_PRICE, false, ""},   {NO_PRICE, true, ""},       {1.25, true, "+1.25"},   {-1.25, true, "-1.25"},
        {0, true, "0.00"},       {125.1875, false, "125.1875"}, {0.00004, false, "0.00"}, {1e20, false, "100000000000000000000.00"},
    };
    for (const Row& row : rows) {
        PriceText price;
        price.value = row.value;
        EXPECT_EQ(price.Format(row.plus), row.text) << row.value;
    }
}

} // namespace

namespace {

// A Greek that rounds to zero at four decimals shows no sign; every other
// value keeps its own.
TEST(GreekText, ARoundedZeroShowsNoSign)
{
    // The sign goes only when the whole rounded number is zero. -0.00005001 rounds to -0.0001 and
    // keeps it, and so does -10.00001, whose decimals are all zeros although the number is not.
    const struct {
        double value;
        const char* text;
    } rows[] = {{-0.00004, "0.0000"}, {-0.0, "0.0000"},    {0.00004, "0.0000"}, {-0.00005001, "-0.0001"},
                {-1.25, "-1.2500"},   {-10.00001, "-10.0000"}, {0.5, "0.5000"}};
    for (const auto& row : rows) {
        std::string text;
        tw::Format4Into(text, row.value);
        EXPECT_EQ(text, row.text) << row.value;
    }
    std::string nan;
    tw::Format4Into(nan, std::nan(""));
    EXPECT_EQ(nan, "NA");
}

} // namespace
