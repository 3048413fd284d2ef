/*
 * Checks the text handling behind the login dialogue without sockets or threads: address lines,
 * dialogue lines, the product line, the OS string, statistics flags and the collected result text.
 * Address lines are made by the simulator's encoder and read back by DecodeAddressLine, so the two
 * formats must change together. The other tests compare literal input with literal results or
 * check the form of the output. They share no state and can run in any order.
 */
#include "twconnect_exe/shell/LoginExchange.h"

#include "vendor_sim/AddressListServer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace tw;

TEST(LoginExchange, AddressLinesDecodeWhatTheServiceEncodes)
{
    struct Case {
        std::string host;
        int port;
        std::string decodedHost;
    } cases[] = {
        {"127.0.0.1", 60020, "127.0.0.1"},
        {"10.200.3.45", 5009, "10.200.3.45"},
        {"0.0.0.0", 0, "0.0.0.0"},
        {"255.255.255.255", 65535, "255.255.255.255"},
        {"not an address", 9100, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        std::string line = vsim::EncodeAddressLine({c.host, c.port});
        ASSERT_GE(line.size(), kMinAddressLineLength) << line;
        auto decoded = DecodeAddressLine(line);
        ASSERT_TRUE(decoded.has_value()) << line;
        EXPECT_EQ(decoded->host, c.decodedHost) << line;
        EXPECT_EQ(decoded->port, c.port) << line;
    }
}

TEST(LoginExchange, AddressLineEdgeCases)
{
    EXPECT_FALSE(DecodeAddressLine("000.000.000.000.0").has_value()); // 17 characters
    EXPECT_FALSE(DecodeAddressLine(std::string(18, '1')).has_value());
    // Groups all "000" and a port without digits.
    auto zero = DecodeAddressLine("000.000.000.000.xyz");
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->host, "0.0.0.0");
    EXPECT_EQ(zero->port, 0);
    // A port too large for TCP counts as none.
    std::string line = vsim::EncodeAddressLine({"1.2.3.4", 80});
    // The first 16 characters are the four three-character groups, each with its dot, so just the
    // port is replaced. 9999999 exceeds 65535, yet the line still decodes.
    auto decoded = DecodeAddressLine(line.substr(0, 16) + "9999999");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->port, 0);
}

// The mixed lines fix the order of the tests: a refusal wins over the acceptance text it contains,
// and a login prompt wins over a password prompt. "Ready:I" without its comma is not a reply.
TEST(LoginExchange, DialogueLinesAreRecognisedInOrder)
{
    struct Case {
        const char* line;
        DialogueLine kind;
    } cases[] = {
        {"##respond##", DialogueLine::Respond},
        {"Please enter login:", DialogueLine::Login},
        {"Password:", DialogueLine::Password},
        {"Ready:I,1,2", DialogueLine::LoginReply},
        {"Error - (Press Enter to continue or ctrl-d to exit)", DialogueLine::Refusal},
        {"(Press Enter to continue or ctrl-d to exit) Error - (Press Enter to continue or ctrl-d to exit)",
         DialogueLine::Refusal},
        {"(Press Enter to continue or ctrl-d to exit)", DialogueLine::Acceptance},
        {"login: Password:", DialogueLine::Login},
        {"ok", DialogueLine::Other},
        {"Ready:I", DialogueLine::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyDialogueLine(c.line), c.kind) << c.line;
    }
}

TEST(LoginExchange, ProductLine)
{
    auto product = sProductEntry::Make("TIDEWELL_CHARTS", "6.2.1");
    EXPECT_EQ(BuildProductLine(product, "Linux(6.1.0)", 0),
              "Product=TIDEWELL_CHARTS-Linux(6.1.0),Version=6.2.1(6.2.4.2),0\n");
    EXPECT_EQ(BuildProductLine(sProductEntry{}, "X", 2), "Product=-X,Version=(6.2.4.2),2\n");
}

TEST(LoginExchange, OSStringHasNoBlanks)
{
    std::string os = BuildOSString();
    EXPECT_EQ(os.find(' '), std::string::npos);
    EXPECT_NE(os.find('('), std::string::npos);
    EXPECT_EQ(os.back(), ')');
}

TEST(LoginExchange, ClientStatsFlags)
{
    // Without a leading 1 the other flags do not count, as in "0:ANON", and "1:cq" shows that flag
    // names are case-sensitive.
    struct Case {
        const char* field;
        uint8_t enabled, anonymous, queue;
    } cases[] = {
        {"0:ANON", 0, 0, 0}, {"", 0, 0, 0},           {"1", 1, 0, 0},
        {"1:ANON", 1, 1, 0}, {"1:CQ:ANON", 1, 1, 1}, {"1:cq", 1, 0, 0},
    };
    for (const auto& c : cases) {
        sClientStatsInfo info = ParseClientStatsFlags(c.field);
        EXPECT_EQ(info.enabled, c.enabled) << c.field;
        EXPECT_EQ(info.anonymous, c.anonymous) << c.field;
        EXPECT_EQ(info.clientQueueDetails, c.queue) << c.field;
    }
}

TEST(LoginExchange, ResultTextNeverOverflows)
{
    char text[16] = {};
    AppendResultText(text, sizeof text, "   ");
    EXPECT_STREQ(text, "");
    AppendResultText(text, sizeof text, "  first  ");
    EXPECT_STREQ(text, " first");
    // " first" takes 6 of the 15 usable characters, so one blank and the first 8 characters of the
    // new text still fit before the terminator.
    AppendResultText(text, sizeof text, "a much longer second line");
    EXPECT_EQ(std::strlen(text), 15u);
    EXPECT_STREQ(text, " first a much l");
    // A full buffer stays unchanged.
    AppendResultText(text, sizeof text, "more");
    EXPECT_STREQ(text, " first a much l");
}

} // namespace
