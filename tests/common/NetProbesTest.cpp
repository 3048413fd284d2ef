// The shared network probes over loopback: resolution, pings and bursts in
// the ICMP helper's statuses. (The datagram and not-permitted socket paths
// are driven in the platform's ICMP test.)
#include "common/NetProbes.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include "platform/IcmpEcho.h"

using namespace tw;

namespace {

TEST(NetProbes, ResolvesADottedAddressToItself)
{
    std::vector<std::string> addresses{"stale"};
    EXPECT_TRUE(ResolveHost("127.0.0.1", addresses));
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
}

TEST(NetProbes, ResolverErrorsTakeTheSocketNumbering)
{
    const std::pair<int, int> cases[] = {{0, 0},          {EAI_NONAME, 11001}, {EAI_AGAIN, 11002},
                                         {EAI_FAIL, 11003}, {EAI_NODATA, 11004}, {EAI_FAMILY, 10047}};
    for (const auto& c : cases) {
        EXPECT_EQ(ResolverErrorCode(c.first), c.second) << c.first;
    }
}

// Every reply reaches the reply handler, loopback's under a millisecond too,
// with who answered and the reply's own time to live.
TEST(NetProbes, PingReportsEveryReplyAndEveryError)
{
    struct Seen {
        std::vector<std::string> errors;
        std::vector<std::string> replies;
    } seen;
    auto onError = [&seen](int status, const std::string& text) {
        seen.errors.push_back(std::to_string(status) + " " + text);
    };
    auto onReply = [&seen](unsigned, const std::string& address, int ttl) {
        seen.replies.push_back(address + " ttl " + std::to_string(ttl));
    };
    EXPECT_EQ(PingWithHandlers("not an address", onError, onReply), -1);
    const int status = PingWithHandlers("127.0.0.1", onError, onReply);
    if (status == 10013) {
        EXPECT_EQ(seen.errors.back(), "10013 " + std::string(kEchoNotPermittedText));
        GTEST_SKIP() << "this machine permits no ICMP echo";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.errors, std::vector<std::string>{"-1 Invalid IP address not an address\r\n"});
    EXPECT_EQ(seen.replies, std::vector<std::string>{"127.0.0.1 ttl 64"});
}

TEST(NetProbes, BurstsAnswerPerRequestOrNotAtAll)
{
    const sEchoBurst bad = SendEchoBurst("Failed to resolve x with error: 11001\n", 1, 10, 100);
    EXPECT_FALSE(bad.sent);
    EXPECT_EQ(bad.error, -1);
    EXPECT_TRUE(bad.answers.empty());

    const sEchoBurst burst = SendEchoBurst("127.0.0.1", 1, 10, 4000);
    if (!burst.sent && burst.error == 10013) {
        GTEST_SKIP() << "this machine permits no ICMP echo";
    }
    ASSERT_TRUE(burst.sent);
    ASSERT_EQ(burst.answers.size(), 10u);
    for (const sBurstAnswer& a : burst.answers) {
        EXPECT_TRUE(a.answered);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(a.address, "127.0.0.1");
    }
}

} // namespace
