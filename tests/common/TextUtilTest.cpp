#include "common/TextUtil.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tw;

namespace {

std::vector<std::string> Split(std::string_view text, bool keepEmptyLast = false, char quote = '"',
                               char delimiter = ',')
{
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
    EXPECT_EQ(Split("a\"b,c\"d,e"), (Parts{"a\"b,c\"d", "e"}));
    // A single quote character does not quote anything.
    EXPECT_EQ(Split("a,\"b,c"), (Parts{"a", "\"b", "c"}));
    // Without a quote character every delimiter cuts.
    EXPECT_EQ(Split("a,\"b,c\"", false, 0), (Parts{"a", "\"b", "c\""}));
}

TEST(SplitString, EmptyPiecesAndTheEmptyRest)
{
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
