// The Connectivity page's reports: against this machine's loopback, and
// with an injected resolver and echo for the cases loopback cannot show.
#include "diagnostics/engine/ConnectivityProbe.h"

#include <gtest/gtest.h>
#include <regex>

using namespace tw;
using namespace tw::diagnostics;

namespace {

// Runs one probe and gathers its pieces in order. The text is kept between runs, so a test that
// compares a whole report uses a fresh object.
struct Report {
    std::atomic<bool> stop{false};
    std::string text;

    std::string Run(sNetProbes probes, bool trace, const std::string& host)
    {
        // Removes the wait between pings. It has to be set before the probes are moved into the
        // probe object.
        probes.pauseBetweenPings = [] {};
        CConnectivityProbe probe(std::move(probes), [this](std::string piece) { text += piece; }, stop);
        trace ? probe.Trace(host) : probe.Ping(host);
        return text;
    }
};

// Looks only at whether the echo could be sent, not at whether an answer came.
bool EchoPermitted()
{
    return SendEchoBurst("127.0.0.1", 0, 1, 1000).sent;
}

TEST(ConnectivityProbe, PingsAndTracesTheLoginHostOnLoopback)
{
    if (!EchoPermitted()) {
        GTEST_SKIP() << "this machine permits no ICMP echo";
    }
    // An empty sNetProbes keeps the built-in resolver and echo, so this run really uses the
    // network stack.
    const std::string ping = Report().Run({}, false, "127.0.0.1");
    // Times differ from run to run, so they are matched as digits while all other text is fixed.
    const std::string reply = R"(\tReply from 127\.0\.0\.1: bytes=12 time=\d+ms TTL=64\r\n)";
    EXPECT_TRUE(std::regex_match(
        ping, std::regex("127\\.0\\.0\\.1 resolved to 1 addresses:\r\n\t127\\.0\\.0\\.1\r\n\r\n\r\n"
                         "Pinging 127\\.0\\.0\\.1 \\[127\\.0\\.0\\.1\\] with 12 bytes of data:\r\n" +
                         reply + reply + reply + reply +
                         "Minimum = \\d+ms, Maximum = \\d+ms, Average = \\d+ms\r\n\r\n")))
        << ping;

    // Loopback is its own destination, so the trace ends after a single hop with nothing lost.
    const std::string trace = Report().Run({}, true, "127.0.0.1");
    EXPECT_TRUE(std::regex_match(trace, std::regex("Trace route to 127\\.0\\.0\\.1 \\[127\\.0\\.0\\.1\\]:\r\n"
                                                   "Hop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n"
                                                   "1\t\\d+ms\t\\d+ms\t\\d+ms\t127\\.0\\.0\\.1\r\n"
                                                   "\r\nDestination packet loss: 0%\r\n\r\n")))
        << trace;
}

// An echo answering from a script: a reply time, or an error status.
sNetProbes Scripted(std::vector<int> script)
{
    sNetProbes probes;
    probes.resolve = [](std::string_view, std::vector<std::string>& a) {
        a = {"10.1.2.3"};
        return true;
    };
    // Shared through a pointer because std::function may copy the lambda: all copies then step
    // through the same script.
    auto at = std::make_shared<size_t>(0);
    probes.ping = [script, at](std::string_view address, const PingErrorHandler& onError,
                               const PingReplyHandler& onReply) {
        // at() throws if more pings are sent than the script has steps, so a surplus ping cannot
        // go unnoticed.
        const int step = script.at((*at)++);
        // Zero is a genuine reply time of 0 ms. An error is written as its negated status, so
        // -kIpReqTimedOut in a script reports kIpReqTimedOut.
        if (step >= 0) {
            onReply(static_cast<unsigned>(step), std::string(address), 57);
            return 0;
        }
        onError(-step, "Echo request failed with error: " + std::to_string(-step));
        return -step;
    };
    return probes;
}

TEST(ConnectivityProbe, SummarisesOverTheRepliesThatCame)
{
    struct Case {
        std::vector<int> script;
        const char* summary;
    };
    // The average is cut to whole milliseconds: 26 / 4 gives 6. It is taken over the replies
    // alone, so two of 10 ms and two timeouts give 20 / 2 = 10 and not 5. With no reply at all the
    // three figures are 0.
    const Case cases[] = {
        {{5, 6, 7, 8}, "Minimum = 5ms, Maximum = 8ms, Average = 6ms\r\n\r\n"},
        {{10, -kIpReqTimedOut, 10, -kIpReqTimedOut}, "Minimum = 10ms, Maximum = 10ms, Average = 10ms\r\n\r\n"},
        {{-kIpReqTimedOut, -kIpReqTimedOut, -kIpReqTimedOut, -kIpReqTimedOut},
         "Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n\r\n"},
        {{0, 0, 0, 0}, "Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n\r\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a new script and so a counter that starts at 0.
        const std::string report = Report().Run(Scripted(c.script), false, "login");
        EXPECT_TRUE(report.ends_with(c.summary)) << report;
        EXPECT_NE(report.find("Pinging login [10.1.2.3] with 12 bytes of data:\r\n"), std::string::npos);
    }
    // Replies and errors stay in the order of the pings, and a 0 ms reply is printed like the
    // others.
    const std::string replies = Report().Run(Scripted({0, 3, -kIpReqTimedOut, 1}), false, "login");
    EXPECT_NE(replies.find("\tReply from 10.1.2.3: bytes=12 time=0ms TTL=57\r\n\tReply from 10.1.2.3: bytes=12 "
                           "time=3ms TTL=57\r\n\tRequest timed out\r\n\tReply from 10.1.2.3: bytes=12 time=1ms "
                           "TTL=57\r\n"),
              std::string::npos)
        << replies;
}

TEST(ConnectivityProbe, NamesEachErrorStatus)
{
    // Four statuses have a wording of their own; the last two print the text passed in.
    const std::pair<int, const char*> cases[] = {
        {kIpBufTooSmall, "\tReplyBufferSize to small\r\n"},
        {kIpDestNetUnreachable, "\tDestination Network unreachable\r\n"},
        {kIpDestHostUnreachable, "\tDestination host unreachable\r\n"},
        {kIpReqTimedOut, "\tRequest timed out\r\n"},
        {kIpTtlExpiredTransit, "\tthe text\r\n"},
        {kEchoNotPermitted, "\tthe text\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PingErrorLine(c.first, "the text"), c.second) << c.first;
    }
}

TEST(ConnectivityProbe, AnUnresolvedNameIsReportedAsItsOneInvalidAddress)
{
    sNetProbes probes;
    // On failure the message itself takes the place of the address, and the report goes on with it
    // as if one address had been found.
    probes.resolve = [](std::string_view host, std::vector<std::string>& a) {
        a = {"Failed to resolve " + std::string(host) + " with error: 11001\n"};
        return false;
    };
    const std::string failure = "Failed to resolve nohost with error: 11001\n";
    // The message brings its own "\n", after which the report adds its line ends. The line appears
    // four times, once for each ping.
    const std::string invalid = "\tInvalid IP address " + failure + "\r\n\r\n";
    EXPECT_EQ(Report().Run(probes, false, "nohost"),
              "nohost resolved to 1 addresses:\r\n\t" + failure + "\r\n\r\n\r\nPinging nohost [" + failure +
                  "] with 12 bytes of data:\r\n" + invalid + invalid + invalid + invalid +
                  "Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n\r\n");
}

TEST(ConnectivityProbe, WithoutIcmpEachPingSaysSoAndTheTraceSaysItOnce)
{
    // Only the resolver of this script is used, since ping is replaced next.
    sNetProbes probes = Scripted({-kEchoNotPermitted, -kEchoNotPermitted, -kEchoNotPermitted, -kEchoNotPermitted});
    probes.ping = [](std::string_view, const PingErrorHandler& onError, const PingReplyHandler&) {
        onError(kEchoNotPermitted, std::string(kEchoNotPermittedText));
        return kEchoNotPermitted;
    };
    int bursts = 0;
    // Counts the calls: a single one shows that the trace gives up at the first hop instead of
    // repeating the error for each further one.
    probes.burst = [&bursts](std::string_view, int, int, int) {
        ++bursts;
        sEchoBurst none;
        none.error = kEchoNotPermitted;
        return none;
    };
    const std::string line = "\tICMP echo is not permitted on this machine.\r\n";
    const std::string ping = Report().Run(probes, false, "login");
    EXPECT_TRUE(ping.ends_with(line + line + line + line + "Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n\r\n"))
        << ping;
    // The report stops after the error line, without the packet loss line.
    EXPECT_EQ(Report().Run(probes, true, "login"),
              "Trace route to login [10.1.2.3]:\r\nHop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n" + line);
    EXPECT_EQ(bursts, 1);
}

TEST(ConnectivityProbe, TracesOneAddressPerNetworkUntilTheDestinationAnswers)
{
    // The first two addresses share their first three numbers, so only the earlier one is kept.
    EXPECT_EQ(ThinByPrefix({"10.1.2.3", "10.1.2.9", "10.1.3.4"}), (std::vector<std::string>{"10.1.2.3", "10.1.3.4"}));
    EXPECT_EQ(ThinByPrefix({}), std::vector<std::string>{});

    sNetProbes probes;
    probes.resolve = [](std::string_view, std::vector<std::string>& a) {
        // Both addresses are in one network, so the report has a single trace, to the first of
        // them.
        a = {"10.1.2.3", "10.1.2.9"};
        return true;
    };
    // Hop 1: nothing; hop 2: a router, all ten; hop 3: the destination, nine of ten.
    probes.burst = [](std::string_view address, int ttl, int count, int) {
        sEchoBurst burst;
        burst.sent = true;
        for (int i = 0; i < count; ++i) {
            sBurstAnswer a;
            if (ttl == 2) {
                // The times run from 2 to 11 ms: their sum is 65, and 65 / 10 is cut to the 6 ms
                // shown as average.
                a = {true, static_cast<unsigned>(2 + i), kIpTtlExpiredTransit, "10.0.0.1"};
            } else if (ttl == 3 && i > 0) {
                // Answer 0 is left unset and counts as lost, so one of ten gives the 10% at the
                // end. Average and minimum come from the nine that arrived.
                a = {true, 10, kIpSuccess, std::string(address)};
            }
            burst.answers.push_back(a);
        }
        return burst;
    };
    // A hop without answers prints stars and an empty address, and the trace continues. It ends at
    // hop 3, where the destination itself has answered.
    EXPECT_EQ(Report().Run(probes, true, "login"),
              "Trace route to login [10.1.2.3]:\r\nHop\tMin RTT\tAvg RTT\tMax RTT\tIP\r\n"
              "1\t*\t*\t*\t\r\n"
              "2\t2ms\t6ms\t11ms\t10.0.0.1\r\n"
              "3\t10ms\t10ms\t10ms\t10.1.2.3\r\n"
              "\r\nDestination packet loss: 10%\r\n\r\n");
}

TEST(ConnectivityProbe, AStopEndsTheReportBetweenSteps)
{
    Report report;
    // Set before the run, so not even the heading is written. The same object serves both runs
    // because the text has to stay empty throughout.
    report.stop = true;
    EXPECT_EQ(report.Run(Scripted({1, 1, 1, 1}), false, "login"), "");
    EXPECT_EQ(report.Run(Scripted({1, 1, 1, 1}), true, "login"), "");
}

} // namespace
