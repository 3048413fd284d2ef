// The reference tables against a Lookup port the test plays: replies cut
// anywhere, the error marker, bad lines, a twconnect that is not there yet
// or never finishes its reply.
#include "client_framework/LookupSystemInfo.h"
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

// Serves every connection in a thread: reads the request, writes the reply
// pieces one by one and keeps the connection open (as twconnect does) until
// the client closes it or the server is stopped.
class FakeLookupPort {
public:
    FakeLookupPort(std::vector<std::string> pieces, bool closeAfter = false)
        : m_pieces(std::move(pieces)), m_closeAfter(closeAfter)
    {
        m_listen = twtest::ListenLoopback(8, m_port);
        twtest::SetStartup("LookupPort", std::to_string(m_port));
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeLookupPort()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Connections() const { return m_connections; }
    std::string Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) {
                continue;
            }
            const int fd = ::accept(m_listen, nullptr, nullptr);
            ++m_connections;
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            {
                std::lock_guard lock(m_mutex);
                m_requests.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            }
            for (const auto& piece : m_pieces) {
                ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(20ms); // so each piece is a receive of its own
            }
            if (!m_closeAfter) {
                pollfd c{fd, POLLIN, 0};
                while (!m_stop && ::poll(&c, 1, 20) == 0) {
                }
            }
            ::close(fd);
        }
    }

    std::vector<std::string> m_pieces;
    bool m_closeAfter;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::string m_requests;
    std::thread m_thread;
};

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

TEST(ReferenceTables, NoTwconnectYetLeavesTheTableEmptyAndTheNextUseLoads)
{
    int closed = 0;
    ::close(twtest::ListenLoopback(1, closed));
    twtest::SetStartup("LookupPort", std::to_string(closed));
    CListedMarkets markets;
    EXPECT_EQ(markets.GetShortName(3), "");
    EXPECT_FALSE(markets.IsLoaded());
    FakeLookupPort port({"3,ARCA,Arca,,\r\n!ENDMSG!\r\n"});
    EXPECT_EQ(markets.GetShortName(3), "ARCA");
    EXPECT_TRUE(markets.IsLoaded());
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
