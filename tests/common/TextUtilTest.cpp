/*
 * Pins down the text helpers: splitting at delimiters outside quotes, joining with commas, and
 * reading numbers from the start of a text. The splitting and joining tests begin with old content
 * in the output, which shows whether a call replaces it or leaves it alone. The number tests
 * centre on range limits, trailing text and input without a number.
 */
#include "common/TextUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>

using namespace tw;

namespace {

std::vector<std::string> Split(std::string_view text, bool keepEmptyLast = false, char quote = '"',
                               char delimiter = ',')
{
    // Starts with an old entry: a normal call removes it, a call that does nothing leaves it
    // visible.
    std::vector<std::string> parts{"stale"};
    SplitString(delimiter, text, parts, keepEmptyLast, quote);
    return parts;
}

using Parts = std::vector<std::string>;

} // namespace

TEST(SplitString, CutsOutsideQuotesAndKeepsTheQuotes)
{
    EXPECT_EQ(Split("a,\"b,c\",d"), (Parts{"a", "\"b,c\"", "d"}));
    EXPECT_EQ(Split("a,\"b,c\""), (Parts{"a", "\"b,c\""}));
    EXPECT_EQ(Split("\"x,y\",\"z,w\",v"), (Parts{"\"x,y\"", "\"z,w\"", "v"}));
    // Quotes protect a delimiter even when they open and close inside a piece.
    EXPECT_EQ(Split("a\"b,c\"d,e"), (Parts{"a\"b,c\"d", "e"}));
    // A single quote character does not quote anything.
    EXPECT_EQ(Split("a,\"b,c"), (Parts{"a", "\"b", "c"}));
    // Without a quote character every delimiter cuts.
    EXPECT_EQ(Split("a,\"b,c\"", false, 0), (Parts{"a", "\"b", "c\""}));
}

TEST(SplitString, EmptyPiecesAndTheEmptyRest)
{
    // Only an empty last piece depends on the flag; empty pieces before it are kept either way.
    EXPECT_EQ(Split("a,b,"), (Parts{"a", "b"}));
    EXPECT_EQ(Split("a,b,", true), (Parts{"a", "b", ""}));
    EXPECT_EQ(Split(",,a"), (Parts{"", "", "a"}));
    EXPECT_EQ(Split(""), Parts{});
    EXPECT_EQ(Split("", true), Parts{""});
    EXPECT_EQ(Split("S,SET PROTOCOL,6.2"), (Parts{"S", "SET PROTOCOL", "6.2"}));
    // Delimiter equal to the quote character: nothing happens at all.
    EXPECT_EQ(Split("a,b", false, ',', ','), Parts{"stale"});
}

TEST(JoinWithCommas, EveryPartIsFollowedByAComma)
{
    std::string text = "old";
    JoinWithCommas({"S", "CURRENT PROTOCOL", "6.2"}, text);
    EXPECT_EQ(text, "S,CURRENT PROTOCOL,6.2,");
    // Joining nothing still clears the old text.
    JoinWithCommas({}, text);
    EXPECT_EQ(text, "");
}

TEST(AtoiText, ReadsLeadingNumberAndSaturates)
{
    EXPECT_EQ(AtoiText("9100"), 9100);
    EXPECT_EQ(AtoiText("  -42x"), -42);
    EXPECT_EQ(AtoiText("+7"), 7);
    EXPECT_EQ(AtoiText("abc"), 0);
    EXPECT_EQ(AtoiText(""), 0);
    EXPECT_EQ(AtoiText("99999999999999999999"), INT_MAX);
    EXPECT_EQ(AtoiText("-99999999999999999999"), INT_MIN);
}

TEST(AtoiText, WideUnsignedAndDecimalReadersTakeTheLeadingNumberInEveryLocale)
{
    EXPECT_EQ(Atoi64Text(" 5000000000,"), 5000000000LL);
    EXPECT_EQ(Atoi64Text("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(Atoi64Text("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(Atoi64Text("-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(Atoi64Text("x1"), 0);
    // The first value is the largest that fits. One more stays at that limit instead of wrapping
    // to 0, and negative input gives 0.
    EXPECT_EQ(AtouText("4294967295"), 4294967295u);
    EXPECT_EQ(AtouText("4294967296"), 4294967295u);
    EXPECT_EQ(AtouText("-5"), 0u);

    struct Case {
        const char* text;
        double value;
    };
    // Numbers too large for a double, "nan" and "inf" give 0 like text without a number, so the
    // result is always finite. The fractions are exact in binary, which allows the plain
    // comparison.
    for (const Case c : {Case{"101.375", 101.375}, Case{"  -0.5x", -0.5}, Case{"+2e3", 2000}, Case{".25", 0.25},
                         Case{"", 0}, Case{"abc", 0}, Case{"1e999", 0}, Case{"nan", 0}, Case{"inf", 0}}) {
        EXPECT_EQ(AtofText(c.text), c.value) << c.text;
    }
    // A locale with a decimal comma changes nothing.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(AtofText("101.5"), 101.5);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}
