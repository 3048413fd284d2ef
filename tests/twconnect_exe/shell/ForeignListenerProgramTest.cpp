// twconnect's own loopback connections against the real twconnect and
// twvendorsim while another user's process holds the Admin and the Lookup
// port: a second start sends that process nothing, says who holds the port
// and ends with a failure; the Derivative port's bar service sends nothing
// to the stranger on the Lookup port and says so once. Once the stranger
// goes, twconnect takes its ports, bars are served and a second start is
// forwarded. Needs root to run the stranger.
#include "tests/support/ForeignPeer.h"
#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using twtest::TestProcess;

class ForeignListenerProgram : public twtest::ProgramHarness {};

size_t TimesSaid(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Every connection the stranger saw (until none ends for a moment, or up
// to enough of them) came with nothing; false when there was none.
bool SawOnlyEmptyConnections(twtest::ForeignPeer& stranger, std::string& why, int enough = 1000)
{
    int connections = 0;
    for (std::optional<uint32_t> bytes;
         connections < enough && (bytes = stranger.NextConnectionBytes(connections == 0 ? 10s : 500ms));) {
        if (*bytes != 0) {
            why = fmt::format("a connection sent {} bytes", *bytes);
            return false;
        }
        ++connections;
    }
    why = connections == 0 ? "no connection came" : "";
    return connections > 0;
}

TEST_F(ForeignListenerProgram, NothingGoesToAnotherUsersAdminOrLookupListener)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    twtest::ForeignPeer admin = twtest::ForeignPeer::Listener(adminPort);
    twtest::ForeignPeer lookup = twtest::ForeignPeer::Listener(lookupPort);
    ASSERT_TRUE(admin.Ready() && lookup.Ready());
    StartSim();
    StartTwconnect(derivativePort);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();

    const std::vector<std::string> secondStart = {"-login", "demo", "-autoconnect", "-savelogininfo",
                                                  "-product", "TIDEWELL_CHARTS", "-version", "6.2.4.2"};
    {
        TestProcess second;
        ASSERT_TRUE(second.Start("twconnect", secondStart));
        const int status = second.Wait(20s);
        ASSERT_TRUE(WIFEXITED(status)) << second.Output();
        EXPECT_NE(WEXITSTATUS(status), 0) << second.Output();
        EXPECT_EQ(TimesSaid(second.Output(),
                              fmt::format("Tidewell's Admin port {} is held by another user's process", adminPort)),
                  1u)
            << second.Output();
        std::string why;
        EXPECT_TRUE(SawOnlyEmptyConnections(admin, why)) << why;
    }

    LineClient bars;
    ASSERT_TRUE(bars.Connect(derivativePort));
    ASSERT_TRUE(bars.Send("BW,KRNX,60,20240415 095000,,,,,X,,,1\r\n"));
    std::string why;
    EXPECT_TRUE(SawOnlyEmptyConnections(lookup, why, 3)) << why;
    const std::string said =
        fmt::format("Streaming bars: Tidewell's Lookup port {} is held by another user's process", lookupPort);
    EXPECT_TRUE(Wait([&] { return Log().find(said) != std::string::npos; }, 5s)) << Log();
    // Tried again meanwhile, said once.
    EXPECT_EQ(lookup.NextConnectionBytes(), 0u);
    EXPECT_EQ(TimesSaid(Log(), said), 1u) << Log();

    // The stranger goes: twconnect takes its ports, the bars come and a
    // second start reaches the running instance.
    admin.Stop();
    lookup.Stop();
    std::string line;
    EXPECT_TRUE(bars.WaitForLine("X,BH,KRNX,", line, 20s)) << Log();
    ASSERT_TRUE(twtest::WaitForPort(adminPort, 10s)) << Log();
    TestProcess second;
    ASSERT_TRUE(second.Start("twconnect", secondStart));
    const int status = second.Wait(20s);
    ASSERT_TRUE(WIFEXITED(status)) << second.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << second.Output();
    EXPECT_TRUE(Wait([&] { return Log().find("S,REGISTER CLIENT APP,(T*****2)") != std::string::npos; }, 10s))
        << Log();
}

} // namespace
