// The reference tables against a Lookup port the test plays: replies cut
// anywhere, the error marker, bad lines, a twconnect that is not there yet
// or never finishes its reply.
#include "client_framework/LookupSystemInfo.h"
#include "tests/support/FakeLookupPort.h"
#include "tests/support/Process.h"
#include "tests/support/Startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;
using twtest::FakeLookupPort;


TEST(ReferenceTables, ListedMarketsFromARepliesCutAnywhere)
{
    FakeLookupPort port({"1,NYSE,New York Stock Exchange,x,y\r\n7,,Sec", "ond\r\n300,Bad\r\n-1,Neg\r\nabc,Zero\r\n!EN",
                         "DMSG!\r\n"});
    CListedMarkets markets;
    EXPECT_EQ(port.Connections(), 0); // nothing is asked before the first use
    EXPECT_EQ(markets.GetShortName(256), "");
    EXPECT_EQ(markets.GetShortName(-1), "");
    EXPECT_EQ(port.Connections(), 0);
    EXPECT_EQ(markets.GetShortName(1), "NYSE");
    EXPECT_TRUE(markets.IsLoaded());
    EXPECT_EQ(port.Requests(), "SLM\r\n");
    const sListedMarket one = markets.GetEntry(1);
    EXPECT_EQ(one.text2, "New York Stock Exchange");
    EXPECT_EQ(one.text4, "y\r");
    EXPECT_EQ(markets.GetShortName(7), "Second\r");
    EXPECT_EQ(markets.GetShortName(0), "Zero\r");
    EXPECT_EQ(markets.GetShortName(44), "");
    EXPECT_EQ(markets.Count(), 3);
    // Loaded once: later uses ask nothing.
    EXPECT_EQ(port.Connections(), 1);
}

TEST(ReferenceTables, SyntaxErrorSplitOverTwoReceivesIsAnEmptyReply)
{
    FakeLookupPort port({"2,NAS\r\n!SYNTAX_", "ERROR!\r\n"});
    CSecurityTypes types;
    types.Load();
    EXPECT_EQ(types.GetEntry(2).name, "");
    EXPECT_EQ(types.Count(), 0);
    // Security types ask again on every load.
    types.Load();
    EXPECT_EQ(port.Connections(), 2);
    EXPECT_EQ(port.Requests(), "SST\r\nSST\r\n");
}

// A failed load is tried again only after the retry delay: a window that
// needs a name for every field does not wait on every one of them.
TEST(ReferenceTables, NoTwconnectYetLeavesTheTableEmptyAndAUseAfterTheRetryDelayLoads)
{
    // Below the range the system hands out, so no other process takes it meanwhile.
    const int closed = twtest::FreePort();
    twtest::SetStartup("LookupPort", std::to_string(closed));
    auto now = std::chrono::steady_clock::now();
    CListedMarkets markets;
    markets.SetClock([&] { return now; });
    EXPECT_EQ(markets.GetShortName(3), "");
    EXPECT_FALSE(markets.IsLoaded());
    FakeLookupPort port({"3,ARCA,Arca,,\r\n!ENDMSG!\r\n"});
    now += CLookupSystemInfo::kRetryDelay - std::chrono::seconds(1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(markets.GetShortName(3), "");
    }
    EXPECT_EQ(port.Connections(), 0);
    now += std::chrono::seconds(1);
    EXPECT_EQ(markets.GetShortName(3), "ARCA");
    EXPECT_TRUE(markets.IsLoaded());
    EXPECT_EQ(port.Connections(), 1);
}

TEST(ReferenceTables, AReplyWithoutItsEndMarkerNeverHoldsTheCallerForEver)
{
    {
        // Closed before the marker: not loaded, tried again next use.
        FakeLookupPort port({"5,PART,x\r\n"}, true);
        CListedMarkets markets;
        EXPECT_EQ(markets.GetShortName(5), "");
        EXPECT_FALSE(markets.IsLoaded());
    }
    // Open but silent after a piece: the reply time-out ends the wait.
    FakeLookupPort port({"6,SLOW,x\r\n"});
    CListedMarkets markets;
    EXPECT_EQ(markets.GetShortName(6), "");
    EXPECT_FALSE(markets.IsLoaded());
}

} // namespace
