// The lookup service base: field splitting, the shared reply forms, the
// vendor connection with its attempts and bounded waits, and flushing.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/core/ClientQueueBudget.h"
#include "twconnect_exe/lookup/BaseLookup.h"

namespace {

using namespace std::chrono_literals;

// The smallest service: exposes the base's protected operations.
class TestService : public tw::CBaseLookup {
public:
    using CBaseLookup::CBaseLookup;
    bool ProcessRequest(const std::string&) override { return false; }
    void AddServicePrefix(std::string&, bool) override {}

    using CBaseLookup::AbortServerRequest;
    using CBaseLookup::ConnectToServer;
    using CBaseLookup::FlushReplyBuffer;
    using CBaseLookup::ReceiveFromServer;
    using CBaseLookup::SendError;
    using CBaseLookup::SendToServer;
    void SetRequestId(std::string id) { m_requestId = std::move(id); }
    void SetOldForm(bool old) { m_oldForm = old; }
    void SetReceiveTimeout(std::chrono::milliseconds t) { m_receiveTimeout = t; }
    void SetTimeoutBase(int ms) { m_timeoutBase = ms; }
    std::string& Reply() { return m_replyBuffer; }
};

// A listening socket on a free loopback port that accepts when asked.
class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (m_peer >= 0) {
            ::close(m_peer);
        }
        ::close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    int Accept()
    {
        m_peer = ::accept(m_fd, nullptr, nullptr);
        return m_peer;
    }

private:
    int m_fd = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

TEST(BaseLookup, SplitRequestFieldsDropsSemicolonsTrimsAndFillsInOrder)
{
    std::string a, b, c, d;
    tw::CBaseLookup::SplitRequestFields(',', "HTX, ABC ;,100", {&a, &b, &c});
    EXPECT_EQ(a, "ABC");
    EXPECT_EQ(b, "100");
    EXPECT_EQ(c, "");

    // Fields beyond the given ones are ignored.
    a = b = c = "";
    tw::CBaseLookup::SplitRequestFields(',', "X,1,2,3,4", {&a, &b});
    EXPECT_EQ(a, "1");
    EXPECT_EQ(b, "2");

    // No separator: nothing assigned.
    a = " keep ";
    tw::CBaseLookup::SplitRequestFields(',', "NOFIELDS", {&a});
    EXPECT_EQ(a, "keep");

    // The twelfth field always takes the whole rest.
    std::string f[12];
    tw::CBaseLookup::SplitRequestFields(',', "C,1,2,3,4,5,6,7,8,9,10,11,12,13",
                                        {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9],
                                         &f[10], &f[11]});
    EXPECT_EQ(f[10], "11");
    EXPECT_EQ(f[11], "12,13");

    // A null field ends the list.
    a = b = d = "";
    tw::CBaseLookup::SplitRequestFields(',', "C,1,2,3", {&a, nullptr, &d});
    EXPECT_EQ(a, "1");
    EXPECT_EQ(d, "");

    EXPECT_TRUE(tw::CBaseLookup::CheckSeparatorCount(2, 5, ',', "HTX,ABC,100"));
    EXPECT_FALSE(tw::CBaseLookup::CheckSeparatorCount(2, 5, ',', "HTX,ABC"));
    EXPECT_FALSE(tw::CBaseLookup::CheckSeparatorCount(2, 5, ',', "HTX,A,,,,,"));
}

TEST(BaseLookup, ErrorAndEmptyRepliesInBothForms)
{
    twtest::CaptureThreadMux thread;
    TestService service(&thread, tw::CSocketStats{});

    service.SendError("!NO_DATA!,");
    EXPECT_EQ(thread.Sent(), "E,!NO_DATA!,,\r\n!ENDMSG!,\r\n");

    thread.Sent().clear();
    service.SetRequestId("R1");
    service.SendError("Invalid symbol.");
    EXPECT_EQ(thread.Sent(), "R1,E,Invalid symbol.,\r\nR1,!ENDMSG!,\r\n");

    thread.Sent().clear();
    service.SetOldForm(true);
    service.SendError("!NONE!");
    EXPECT_EQ(thread.Sent(), "!ERROR! !NONE!\r\n\r\n!ENDMSG!\r\n");
}

TEST(BaseLookup, SymbolCheckAndSocketErrorTexts)
{
    TestService service(nullptr, tw::CSocketStats{});
    EXPECT_TRUE(service.IsValidSymbol("ABC"));
    EXPECT_TRUE(service.IsValidSymbol("BRK.B/2-X"));
    EXPECT_FALSE(service.IsValidSymbol(""));
    EXPECT_FALSE(service.IsValidSymbol("AbC"));
    EXPECT_FALSE(service.IsValidSymbol("AB?"));
    EXPECT_FALSE(service.IsValidSymbol("A[B]"));

    EXPECT_EQ(tw::SocketErrorText(0), "");
    EXPECT_EQ(tw::SocketErrorText(10054), "Socket Error: 10054 (WSAECONNRESET).");
    EXPECT_EQ(tw::SocketErrorText(10061), "Socket Error: 10061 (WSAECONNREFUSED).");
    EXPECT_EQ(tw::SocketErrorText(12345), "Unknown Socket Error: 12345.");
}

TEST(BaseLookup, ConnectFailsFastForRefusedPortsAndHostNames)
{
    twtest::CaptureThreadMux thread;
    TestService service(&thread, tw::CSocketStats{});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(service.ConnectToServer("localhost", 1));
    EXPECT_FALSE(service.ConnectToServer("127.0.0.1", static_cast<uint16_t>(twtest::FreePort())));
    // Three attempts each, 100 ms apart, nothing else to wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(BaseLookup, ConnectWaitGivesUpWhenTheThreadStops)
{
    // A backlog-full listener never completes the connect; stopping ends
    // the attempts at once.
    twtest::CaptureThreadMux thread;
    TestService service(&thread, tw::CSocketStats{});
    service.SetTimeoutBase(2000);
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        thread.SetStopping(true);
    });
    const auto start = std::chrono::steady_clock::now();
    // 10.255.255.1 would be a black hole, but tests talk to loopback only:
    // a listening socket with no room in its backlog does the same.
    Listener listener;
    std::vector<int> fillers;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(listener.Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    service.ConnectToServer("127.0.0.1", listener.Port());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (const int fd : fillers) {
        ::close(fd);
    }
}

TEST(BaseLookup, ReceiveIsBoundedByTheTimeOutAndCounted)
{
    twtest::CaptureThreadMux thread;
    TestService service(&thread, tw::CSocketStats{});
    service.SetReceiveTimeout(200ms);
    Listener listener;
    ASSERT_TRUE(service.ConnectToServer("127.0.0.1", listener.Port()));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(service.SendToServer("hello"));
    EXPECT_EQ(service.GetStats().BytesSent.Value, 5);
    EXPECT_EQ(service.GetStats().MessagesSent.Value, 1);

    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service.ReceiveFromServer(buffer, sizeof buffer), -tw::WSAETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);

    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    EXPECT_EQ(service.ReceiveFromServer(buffer, sizeof buffer), 3);

    // Abandoning the request tells the server with the byte 2.
    service.AbortServerRequest();
    char hello[5];
    ASSERT_EQ(::recv(peer, hello, sizeof hello, MSG_WAITALL), 5);
    char got = 0;
    EXPECT_EQ(::recv(peer, &got, 1, 0), 1);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(::recv(peer, &got, 1, 0), 0);
}

TEST(BaseLookup, FlushDropsTheReplyAndAbortsTheServerWhenTheClientIsGone)
{
    twtest::CaptureThreadMux thread;
    TestService service(&thread, tw::CSocketStats{});
    Listener listener;
    ASSERT_TRUE(service.ConnectToServer("127.0.0.1", listener.Port()));
    const int peer = listener.Accept();
    service.Reply() = "data line\r\n";
    thread.SetSendResult(-tw::WSAECONNRESET);
    EXPECT_EQ(service.FlushToClient(), 0);
    EXPECT_TRUE(service.Reply().empty());
    char got = 0;
    EXPECT_EQ(::recv(peer, &got, 1, 0), 1);
    EXPECT_EQ(got, 2);

    // A client that would block keeps the reply (up to the hold limit).
    service.Reply() = "more\r\n";
    thread.SetSendResult(-tw::WSAEWOULDBLOCK);
    EXPECT_EQ(service.FlushToClient(), 6);
    thread.SetSendResult(0);
    service.FlushReplyBuffer();
    EXPECT_EQ(thread.Sent(), "more\r\n");
}

// A client that would block, whose connection thread counts the waits
// and lets the reply go after the third.
class SlowClientMux : public twtest::CaptureThreadMux {
public:
    int waits = 0;
    void WaitClientWritable(std::chrono::milliseconds) override
    {
        if (++waits == 3) {
            SetSendResult(0);
        }
    }
};

// Past the limit over all connections, the largest reply waits for its
// client as a single one past its own limit does, and an emptied buffer
// that grew large gives its memory back.
TEST(BaseLookup, TheLargestReplyWaitsWhenAllConnectionsTogetherHoldTooMuch)
{
    tw::CClientQueueBudget& budget = tw::CClientQueueBudget::Instance();
    const size_t limit = budget.Limit();
    budget.SetLimit(2 * 1024 * 1024);
    {
        SlowClientMux smallThread;
        SlowClientMux largeThread;
        smallThread.SetSendResult(-tw::WSAEWOULDBLOCK);
        largeThread.SetSendResult(-tw::WSAEWOULDBLOCK);
        TestService small(&smallThread, tw::CSocketStats{});
        TestService large(&largeThread, tw::CSocketStats{});
        small.Reply().assign(1024 * 1024, 's');
        large.Reply().assign(1536 * 1024, 'l');
        EXPECT_EQ(small.FlushToClient(), 1024 * 1024); // within the limit: kept
        EXPECT_EQ(smallThread.waits, 0);
        EXPECT_EQ(large.FlushToClient(), 0);
        EXPECT_EQ(largeThread.waits, 3);
        EXPECT_EQ(largeThread.Sent().size(), 1536u * 1024);
        EXPECT_LE(large.Reply().capacity(), tw::CBaseLookup::kKeptReplyCapacity);
        EXPECT_EQ(budget.Total(), 1024u * 1024);
    }
    EXPECT_EQ(budget.Total(), 0u);
    budget.SetLimit(limit);
}

} // namespace
