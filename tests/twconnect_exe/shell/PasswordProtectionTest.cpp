/*
 * Checks how passwords and tokens are protected, unprotected and masked, and how CSecureText holds
 * them. ProtectPassword turns text into a block that UnprotectPassword reads back into a
 * CSecureText. The two masking functions produce the forms that may be shown or logged.
 * CSecureText tells an absent text from an empty one, and a failed unprotect leaves it absent.
 */
#include "common/PasswordProtection.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;

TEST(PasswordProtection, OnlyPrintableAsciiIsAccepted)
{
    // The text with an embedded zero byte passes because c_str() is read as a C string, which ends
    // after "a".
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"secret", true}, {"   ", true},    {"~ !", true},       {"", false},
        {"a\tb", false},  {"caf\xC3\xA9", false}, {"x\x7F", false}, {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so the check below shows that a refused password empties the block
        // instead of leaving old bytes in it.
        std::vector<uint8_t> block{9, 9};
        EXPECT_EQ(ProtectPassword(c.text.c_str(), block), c.ok) << c.text;
        EXPECT_EQ(block.empty(), !c.ok) << c.text;
    }
    std::vector<uint8_t> block{1};
    EXPECT_FALSE(ProtectPassword(nullptr, block));
    EXPECT_TRUE(block.empty());
}

TEST(PasswordProtection, SameTextTwiceGivesTwoBlocksThatBothUnprotect)
{
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    ASSERT_TRUE(ProtectPassword("doduvezozo", a));
    ASSERT_TRUE(ProtectPassword("doduvezozo", b));
    EXPECT_NE(a, b);
    CSecureText text;
    ASSERT_TRUE(UnprotectPassword(a, text));
    EXPECT_EQ(text.view(), "doduvezozo");
    ASSERT_TRUE(UnprotectPassword(b, text));
    EXPECT_EQ(text.view(), "doduvezozo");
    // The text still holds the password from the call before, so this also shows that a failure
    // clears it.
    EXPECT_FALSE(UnprotectPassword({}, text));
    EXPECT_FALSE(text.IsPresent());
}

TEST(PasswordProtection, MaskShowsNothingOfThePassword)
{
    // One and seven characters give the same mask, so it does not reveal the length.
    EXPECT_EQ(MaskedPassword("hunter2"), "(*****)");
    EXPECT_EQ(MaskedPassword("x"), "(*****)");
    EXPECT_EQ(MaskedPassword(""), "");
}

TEST(PasswordProtection, GreetingTokenIsMaskedInLogText)
{
    // The token is the sixth comma-separated field of a line that starts with "S,CUST,". It is
    // masked even where the text is cut inside it, while an empty field stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"S,IP,127.0.0.1 9100,\nS,CUST,real_time,127.0.0.1,5009,tok3n,6.2,1,\n",
         "S,IP,127.0.0.1 9100,\nS,CUST,real_time,127.0.0.1,5009,(*****),6.2,1,\n"},
        {"S,CUST,real_time,h,5009,tok3n", "S,CUST,real_time,h,5009,(*****)"},       // cut in the token
        {"S,CUST,real_time,h,5009,", "S,CUST,real_time,h,5009,"},                   // cut before it
        {"S,CUST,real_time,h,5009,,x,\r\n", "S,CUST,real_time,h,5009,,x,\r\n"}, // no token
        {"S,CUST,a,b\nQ,S,CUST,1,2,3,4,\n", "S,CUST,a,b\nQ,S,CUST,1,2,3,4,\n"}, // not at a line start
        {"Q,A,1,\r\nS,CUST,t,h,1,k,\nS,CUST,t,h,1,k2,\n", "Q,A,1,\r\nS,CUST,t,h,1,(*****),\nS,CUST,t,h,1,(*****),\n"},
        {"", ""},
    };
    for (const auto& [text, logged] : cases) {
        EXPECT_EQ(MaskGreetingToken(text), logged) << text;
    }
}

TEST(SecureText, CopyMoveAndAbsence)
{
    CSecureText absent;
    EXPECT_FALSE(absent.IsPresent());
    EXPECT_STREQ(absent.c_str(), "");
    CSecureText empty("");
    EXPECT_TRUE(empty.IsPresent());
    EXPECT_TRUE(empty.empty());

    CSecureText a("token");
    CSecureText b = a;
    EXPECT_EQ(b.view(), "token");
    // A copy has its own buffer, so clearing or moving one object leaves the other's text intact.
    EXPECT_NE(a.c_str(), b.c_str());
    CSecureText c = std::move(a);
    EXPECT_FALSE(a.IsPresent()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(c.view(), "token");
    c = absent;
    EXPECT_FALSE(c.IsPresent());
}

} // namespace
