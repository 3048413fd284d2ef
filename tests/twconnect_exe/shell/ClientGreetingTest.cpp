/*
 * Checks the text built from the login server's reply. The reply is split at commas into a record,
 * and from it come the two-line greeting for local clients and the login strings for the services.
 * When a new token arrives, these strings are edited in place instead of being rebuilt, so the
 * tests compare whole strings before and after to show that nothing but the token moved.
 */
#include "twconnect_exe/shell/ClientGreeting.h"
#include "common/TextUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;

// account 1001, field 3 "R3", field 4 "R4", token "TOK", quote host and port
// in 6 and 7, version 8, stats 9, codes 10, field 11 "R11", limit 12, field 13.
const char* kReply = "Ready:I,1001,x,R3,R4,TOK,10.1.1.15,5015,6.3.0.0,1:ANON,MRKTSCANS CUSTSCANS,R11,500,R13,end";

// SplitFields drops one empty field at the end but keeps empty ones in the middle. The
// KeepTrailing variant returns every field, so an empty text still yields one.
TEST(ClientGreeting, SplitRules)
{
    EXPECT_EQ(SplitFields("", ','), std::vector<std::string>{});
    EXPECT_EQ(SplitFields("a,", ','), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitFields("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitFieldsKeepTrailing("a,", ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitFieldsKeepTrailing("", ','), std::vector<std::string>{""});
}

// The callback has an address for 11 too, yet the expected line goes from 10 to 12: kind 11 is
// never listed.
TEST(ClientGreeting, AddressLineListsTwelveKindsWithoutTrailingComma)
{
    std::string line = BuildAddressLine([](int kind) {
        return kind <= 13 ? sServerAddress{"10.0.0." + std::to_string(kind), 60000 + kind} : sServerAddress{};
    });
    EXPECT_EQ(line, "S,IP,10.0.0.1 60001,10.0.0.2 60002,10.0.0.3 60003,10.0.0.4 60004,10.0.0.5 60005,"
                    "10.0.0.6 60006,10.0.0.7 60007,10.0.0.8 60008,10.0.0.9 60009,10.0.0.10 60010,"
                    "10.0.0.12 60012,10.0.0.13 60013");
    // An unknown address keeps its place as an empty host and port 0, so later entries do not
    // shift.
    EXPECT_EQ(BuildAddressLine([](int) { return sServerAddress{}; }), "S,IP, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
}

TEST(ClientGreeting, GreetingAndLoginStringsFromTheReply)
{
    sLoginReply reply = ParseLoginReply(kReply);
    ASSERT_TRUE(reply.IsValid());
    // The closing comma adds no fifteenth field, so this reply is one short of kReply's fifteen.
    EXPECT_FALSE(ParseLoginReply("Ready:I,1,2,3,4,5,6,7,8,9,10,11,12,13,").IsValid()); // 14 fields

    EXPECT_EQ(BuildClientGreeting("S,IP,a 1", reply, "10.1.1.15", 5015),
              "S,IP,a 1\nS,CUST,R4,10.1.1.15,5015,TOK,6.3.0.0,R3,MRKTSCANS CUSTSCANS,R11,500,R13,");

    sServiceLoginStrings s = BuildServiceLoginStrings(reply);
    EXPECT_EQ(s.level1, "L1001,,TOK,TW6.2.4.2,\n");
    // Only the history string carries fields 4 and 11; the level 1 and level 2 strings leave the
    // second place empty.
    EXPECT_EQ(s.history, "L1001,R4,TOK,TW6.2.4.2,R11");
    EXPECT_EQ(s.news, "-L 1001,TOK|");
    EXPECT_EQ(s.level2, "L1001,,TOK,TW6.2.4.2,\n");
    EXPECT_EQ(s.marketSummary, "M,1001,TOK");
}

TEST(ClientGreeting, TokenUpdateChangesOnlyTheToken)
{
    sLoginReply reply = ParseLoginReply(kReply);
    std::string greeting = BuildClientGreeting("S,IP,a 1", reply, "10.1.1.15", 5015);
    ASSERT_EQ(UpdateGreetingToken(greeting, "NEW"), TokenUpdate::Updated);
    EXPECT_EQ(greeting, "S,IP,a 1\nS,CUST,R4,10.1.1.15,5015,NEW,6.3.0.0,R3,MRKTSCANS CUSTSCANS,R11,500,R13,");

    sServiceLoginStrings s = BuildServiceLoginStrings(reply);
    struct Case {
        std::string* text;
        TokenUpdate (*update)(std::string&, std::string_view);
        const char* expected;
    } cases[] = {
        {&s.level1, UpdateQuoteLoginToken, "L1001,,NEW,TW6.2.4.2,\n"},
        {&s.history, UpdateHistoryLoginToken, "L1001,R4,NEW,TW6.2.4.2,R11"},
        {&s.news, UpdateNewsLoginToken, "-L 1001,NEW|"},
        {&s.level2, UpdateQuoteLoginToken, "L1001,,NEW,TW6.2.4.2,\n"},
        {&s.marketSummary, UpdateMarketSummaryLoginToken, "M,1001,NEW"},
    };
    // The token sits in a different place in each format, and the news string ends it with "|",
    // hence one update function per format.
    for (auto& c : cases) {
        EXPECT_EQ(c.update(*c.text, "NEW"), TokenUpdate::Updated) << c.expected;
        EXPECT_EQ(*c.text, c.expected);
    }
}

TEST(ClientGreeting, HistoryStringWithEmptyLastFieldKeepsTakingTokens)
{
    std::string reply = kReply;
    reply.replace(reply.find("R11"), 3, "");
    sServiceLoginStrings s = BuildServiceLoginStrings(ParseLoginReply(reply));
    // The text now ends in a comma. Split without its trailing empty field it would have four
    // fields instead of five.
    ASSERT_EQ(s.history, "L1001,R4,TOK,TW6.2.4.2,");
    ASSERT_EQ(UpdateHistoryLoginToken(s.history, "NEW"), TokenUpdate::Updated);
    EXPECT_EQ(s.history, "L1001,R4,NEW,TW6.2.4.2,");
}

TEST(ClientGreeting, TokenUpdateBeforeAnyLogin)
{
    std::string empty;
    // An empty greeting is a normal state before login, while an empty login string is reported as
    // damaged.
    EXPECT_EQ(UpdateGreetingToken(empty, "T"), TokenUpdate::NotApplicable);
    for (auto update : {UpdateQuoteLoginToken, UpdateHistoryLoginToken, UpdateNewsLoginToken,
                        UpdateMarketSummaryLoginToken}) {
        std::string text;
        EXPECT_EQ(update(text, "T"), TokenUpdate::Corrupted);
        EXPECT_EQ(text, "");
    }
    std::string shortCust = "S,IP,x\nS,CUST,a,b,";
    // The S,CUST line stops before its token place, so the text must come back untouched.
    EXPECT_EQ(UpdateGreetingToken(shortCust, "T"), TokenUpdate::Corrupted);
    EXPECT_EQ(shortCust, "S,IP,x\nS,CUST,a,b,");
}

TEST(ClientGreeting, TokensThatWouldBreakTheLinesAreUnusable)
{
    EXPECT_TRUE(IsUsableToken("abc123-_.=+/"));
    EXPECT_TRUE(IsUsableToken(""));
    // Comma, line ends and "|" are delimiters in the strings built above.
    for (const char* bad : {"a,b", "a\nb", "a\rb", "a|b", "a\tb"}) {
        EXPECT_FALSE(IsUsableToken(bad)) << bad;
    }
}

} // namespace
