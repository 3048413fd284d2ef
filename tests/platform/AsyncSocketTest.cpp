/*
 * Exercises tw::CAsyncSocket over real loopback TCP connections, with the notifications delivered
 * by an event loop that the test pumps itself. CProbe counts the callbacks and keeps their data
 * and errors; sLoopbackPair joins a listener, a client and the accepted end into one connection.
 * The usual course is to open the pair, act on one end, pump until the other end shows the effect,
 * then pump a little longer to catch a notification too many. CEchoThread is the exception: its
 * socket is served by a worker thread's own loop, so the fields it shares with the test are
 * atomic.
 */
#include "platform/AsyncSocket.h"
#include "platform/WinThread.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Pump.h"

#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using tw::CAsyncSocket;
using tw::CEventLoop;

using twtest::PumpUntil;

// Records every notification; each can be given extra behaviour.
class CProbe : public CAsyncSocket {
public:
    int receives = 0;
    int sends = 0;
    int accepts = 0;
    int connects = 0;
    int closes = 0;
    // -1 means not notified yet, since 0 is a real result: a successful connect or an orderly
    // close.
    int connectError = -1;
    int closeError = -1;
    std::string received;
    // False leaves the incoming data in the socket, which is how a test makes the peer's sends run
    // into a full connection.
    bool readOnReceive = true;
    std::function<void()> onAccept;
    std::function<void()> onClose;

    void OnReceive(int) override
    {
        ++receives;
        if (!readOnReceive) {
            return;
        }
        // One read of at most 4096 bytes for each notification. Longer data depends on OnReceive
        // coming again after the Receive: a 64 KiB chunk takes at least 16 calls.
        char buffer[4096];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    void OnSend(int) override { ++sends; }
    void OnAccept(int) override
    {
        ++accepts;
        if (onAccept) {
            onAccept();
        }
    }
    void OnConnect(int error) override
    {
        ++connects;
        connectError = error;
    }
    void OnClose(int error) override
    {
        ++closes;
        closeError = error;
        // Must stay the last step, because onClose may delete this probe; no member may be touched
        // after it.
        if (onClose) {
            onClose();
        }
    }
};

// The tests create their sockets on port 0, so the system picks a free one and this reads back
// which. It uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value.
unsigned LocalPort(const CAsyncSocket& socket)
{
    std::string address;
    unsigned port = 0;
    EXPECT_TRUE(socket.GetSockName(address, port));
    return port;
}

// A listener, a connected client and the accepted server end, all served
// by the test's loop.
struct sLoopbackPair {
    // Declared before the probes, so it exists when they are created and outlives them; Create
    // with an event mask fails on a thread without a loop.
    CEventLoop loop;
    CProbe listener;
    CProbe client;
    CProbe server;

    // clientEvents must include FD_CONNECT, as the wait below needs the client's OnConnect.
    void Open(long clientEvents = tw::FD_ALL_EVENTS)
    {
        ASSERT_TRUE(listener.Create(0, SOCK_STREAM, tw::FD_ACCEPT, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen(5));
        listener.onAccept = [this] { ASSERT_TRUE(listener.Accept(server)); };
        ASSERT_TRUE(client.Create(0, SOCK_STREAM, clientEvents));
        // Connect does not wait: false with WSAEWOULDBLOCK is the normal start, and the outcome
        // comes later through OnConnect.
        EXPECT_FALSE(client.Connect("127.0.0.1", LocalPort(listener)));
        EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAEWOULDBLOCK);
        // Waits for both ends, since either notification may come first.
        ASSERT_TRUE(PumpUntil(loop, [&] { return client.connects == 1 && listener.accepts == 1; }));
        ASSERT_EQ(client.connectError, 0);
    }
};

TEST(AsyncSocket, ListenAcceptConnectAndExchangeData)
{
    sLoopbackPair p;
    p.Open();
    ASSERT_NE(p.server.GetSocketHandle(), tw::INVALID_SOCKET);

    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(p.server.GetPeerName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, LocalPort(p.client));

    ASSERT_EQ(p.client.Send("hello", 5), 5);
    // Compares the collected text, not the number of calls, because TCP may deliver the bytes in
    // several pieces.
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.received == "hello"; }));
    ASSERT_EQ(p.server.Send("world", 5), 5);
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.received == "world"; }));

    // One OnSend each when the connection was made, none while idle.
    p.loop.RunFor(30ms);
    EXPECT_EQ(p.client.sends, 1);
    EXPECT_EQ(p.server.sends, 1);
    EXPECT_EQ(p.client.connects, 1);
}

TEST(AsyncSocket, WouldBlockErrorsAndOnSendWhenWritableAgain)
{
    sLoopbackPair p;
    p.Open();
    // Lets the OnSend that follows the connect arrive first, so that it is not mistaken below for
    // the one after the full connection drains.
    p.loop.RunFor(20ms);
    const int sendsBefore = p.client.sends;

    char buffer[16];
    EXPECT_EQ(p.client.Receive(buffer, sizeof buffer), tw::SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAEWOULDBLOCK);

    // Fill the connection while the server does not read.
    p.server.readOnReceive = false;
    const std::string chunk(64 * 1024, 'x');
    size_t queued = 0;
    // The bound is only a stop for a connection that never fills: 10000 chunks of 64 KiB are about
    // 625 MiB. A send may take part of a chunk, so queued adds up what was really taken.
    for (int i = 0; i < 10000; ++i) {
        const int n = p.client.Send(chunk.data(), static_cast<int>(chunk.size()));
        if (n == tw::SOCKET_ERROR) {
            break;
        }
        queued += static_cast<size_t>(n);
    }
    EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAEWOULDBLOCK);
    EXPECT_GT(queued, 0u);
    p.loop.RunFor(30ms);
    EXPECT_EQ(p.client.sends, sendsBefore); // still full: no OnSend

    // The server ignored its first OnReceive, so it was not called again.
    EXPECT_EQ(p.server.receives, 1);
    p.server.readOnReceive = true;
    char sink[4096];
    const int first = p.server.Receive(sink, sizeof sink); // lets notifications come again
    ASSERT_GT(first, 0);
    // The first bytes went to sink, not to received, so both count. With 1000000 queued and 4096
    // in first, received must reach 995904.
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.received.size() + static_cast<size_t>(first) >= queued; }));
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.sends == sendsBefore + 1; }));
    p.loop.RunFor(30ms);
    EXPECT_EQ(p.client.sends, sendsBefore + 1);
}

// SendNow makes the system call itself; a caller sees what Send gives it:
// the bytes taken, would-block and then OnSend once the peer reads, a
// reset peer's error with no signal (SIGPIPE would end this test), and the
// refusals of a socket shut for sending or closed.
TEST(AsyncSocket, SendNowGivesWhatSendGives)
{
    using SendCall = int (*)(CAsyncSocket&, const void*, int);
    // The lambdas capture nothing, so they convert to plain function pointers and both calls run
    // through the same checks.
    const struct {
        const char* name;
        SendCall send;
    } calls[] = {
        {"Send", [](CAsyncSocket& s, const void* data, int length) { return s.Send(data, length); }},
        {"SendNow", [](CAsyncSocket& s, const void* data, int length) { return s.SendNow(data, length); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        {
            // Each block opens its own pair, since the one before leaves its connection full,
            // reset or closed.
            sLoopbackPair p;
            p.Open();
            p.loop.RunFor(20ms);
            ASSERT_EQ(call.send(p.client, "hello", 5), 5);
            ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.received == "hello"; }));
            const int sendsBefore = p.client.sends;
            p.server.readOnReceive = false;
            const std::string chunk(64 * 1024, 'x');
            size_t queued = 0;
            int n = 0;
            // n keeps the failing result when the loop ends, and the condition stops before it
            // could be added to queued.
            for (int i = 0; i < 10000 && (n = call.send(p.client, chunk.data(), static_cast<int>(chunk.size()))) > 0;
                 ++i) {
                queued += static_cast<size_t>(n);
            }
            EXPECT_EQ(n, tw::SOCKET_ERROR);
            EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAEWOULDBLOCK);
            p.loop.RunFor(30ms);
            EXPECT_EQ(p.client.sends, sendsBefore);
            p.server.readOnReceive = true;
            char sink[4096];
            const int first = p.server.Receive(sink, sizeof sink);
            ASSERT_GT(first, 0);
            // received holds "hello" before the filler.
            ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.received.size() + first >= queued + 5; }));
            ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.sends == sendsBefore + 1; }));
        }
        {
            sLoopbackPair p;
            p.Open();
            // Linger switched on with a time of zero makes Close reset the connection instead of
            // ending it in order.
            const linger hard{1, 0};
            ASSERT_TRUE(p.server.SetSockOpt(SO_LINGER, &hard, sizeof hard));
            p.server.Close();
            ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.closes == 1; }));
            // The system may report ECONNRESET for one send and EPIPE for the next; both map to
            // WSAECONNRESET, so the caller sees one error.
            for (int i = 0; i < 2; ++i) { // the reset, then a send after it
                EXPECT_EQ(call.send(p.client, "x", 1), tw::SOCKET_ERROR);
                EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAECONNRESET);
            }
        }
        {
            sLoopbackPair p;
            p.Open();
            ASSERT_TRUE(p.client.ShutDown(tw::SD_SEND));
            EXPECT_EQ(call.send(p.client, "x", 1), tw::SOCKET_ERROR);
            EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAESHUTDOWN);
            // After ShutDown the handle still exists and the error names the shut direction; after
            // Close there is no handle left, hence the different code.
            p.client.Close();
            EXPECT_EQ(call.send(p.client, "x", 1), tw::SOCKET_ERROR);
            EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAENOTSOCK);
        }
    }
}

TEST(AsyncSocket, PeerCloseDeliversDataFirstThenOnCloseOnce)
{
    sLoopbackPair p;
    p.Open();
    ASSERT_EQ(p.client.Send("last words", 10), 10);
    // Closed straight after the send, so data and end of stream can be waiting together; the
    // server must still read before it hears of the close.
    p.client.Close();
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.closes == 1; }));
    EXPECT_EQ(p.server.received, "last words");
    EXPECT_EQ(p.server.closeError, 0);
    p.loop.RunFor(30ms);
    EXPECT_EQ(p.server.closes, 1);
    EXPECT_EQ(p.client.closes, 0); // own Close is not notified
}

TEST(AsyncSocket, ResetByPeerReports10054)
{
    sLoopbackPair p;
    p.Open();
    const linger hard{1, 0};
    ASSERT_TRUE(p.client.SetSockOpt(SO_LINGER, &hard, sizeof hard));
    p.client.Close();
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.server.closes == 1; }));
    EXPECT_EQ(p.server.closeError, tw::WSAECONNRESET);
}

TEST(AsyncSocket, ConnectionResetBeforeItWasAcceptedStillReportsItsClose)
{
    CEventLoop loop;
    CProbe listener;
    CProbe server;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, tw::FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(5));
    // A client that connects and resets at once, before the accept.
    CProbe client;
    // An event mask of 0 asks for no notifications, so the connection is polled for below.
    ASSERT_TRUE(client.Create(0, SOCK_STREAM, 0));
    client.Connect("127.0.0.1", LocalPort(listener));
    // GetPeerName succeeds once the connection is made. The system completes it in the listen
    // backlog, with no Accept needed.
    ASSERT_TRUE(PumpUntil(loop, [&] {
        std::string address;
        unsigned port = 0;
        return client.GetPeerName(address, port);
    }));
    const linger hard{1, 0};
    ASSERT_TRUE(client.SetSockOpt(SO_LINGER, &hard, sizeof hard));
    client.Close();
    // Gives the reset time to reach the server's end before the accept is pumped.
    std::this_thread::sleep_for(20ms);

    // Accepted by one socket and handed on to another, as the listeners do.
    listener.onAccept = [&] {
        // Detach takes the handle out before this local socket goes out of scope, so the
        // connection lives on in server.
        CAsyncSocket accepted;
        ASSERT_TRUE(listener.Accept(accepted));
        ASSERT_TRUE(server.Attach(accepted.Detach()));
    };
    ASSERT_TRUE(PumpUntil(loop, [&] { return listener.accepts == 1; }));
    ASSERT_TRUE(PumpUntil(loop, [&] { return server.closes == 1; }));
    EXPECT_EQ(server.closeError, tw::WSAECONNRESET);
}

TEST(AsyncSocket, CloseOnlyMaskStillSeesPeerClose)
{
    sLoopbackPair p;
    // Without FD_READ the client gets no OnReceive, so the close has to be reported while 6 bytes
    // are still unread.
    p.Open(tw::FD_CONNECT | tw::FD_CLOSE);
    ASSERT_EQ(p.server.Send("unread", 6), 6);
    p.server.Close();
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.closes == 1; }));
    EXPECT_EQ(p.client.receives, 0);
    // The data is still there for a polling reader.
    char buffer[16] = {};
    EXPECT_EQ(p.client.Receive(buffer, sizeof buffer), 6);
    // 0 is the end of the stream, reached only after the 6 bytes were read.
    EXPECT_EQ(p.client.Receive(buffer, sizeof buffer), 0);
}

TEST(AsyncSocket, ConnectionRefusedComesWithOnConnect)
{
    CEventLoop loop;
    CProbe client;
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("127.0.0.1", static_cast<unsigned>(twtest::FreePort())));
    ASSERT_TRUE(PumpUntil(loop, [&] { return client.connects == 1; }));
    EXPECT_EQ(client.connectError, tw::WSAECONNREFUSED);
    // A refused connect is reported once, through OnConnect; this wait would show a second report
    // or an OnClose.
    loop.RunFor(20ms);
    EXPECT_EQ(client.closes, 0);
    EXPECT_EQ(client.connects, 1);
}

TEST(AsyncSocket, SecondListenerOnSamePortGetsAddressInUse)
{
    CEventLoop loop;
    CAsyncSocket first;
    ASSERT_TRUE(first.Create(0, SOCK_STREAM, tw::FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(first.Listen());
    CAsyncSocket second;
    // The conflict already shows in Create, which takes the port, and the failed socket keeps no
    // handle.
    EXPECT_FALSE(second.Create(LocalPort(first), SOCK_STREAM, tw::FD_ACCEPT, "127.0.0.1"));
    EXPECT_EQ(CAsyncSocket::GetLastError(), tw::WSAEADDRINUSE);
    EXPECT_EQ(second.GetSocketHandle(), tw::INVALID_SOCKET);
}

TEST(AsyncSocket, NotificationsNeedAnEventLoopOnTheThread)
{
    int error = 0;
    bool created = true;
    bool plainCreated = false;
    // A new thread has no event loop, while the test's own thread might. The join makes the
    // results readable afterwards.
    std::thread([&] {
        CAsyncSocket socket;
        created = socket.Create();
        error = CAsyncSocket::GetLastError();
        CAsyncSocket plain;
        // With mask 0 there is nothing to deliver, so no loop is needed.
        plainCreated = plain.Create(0, SOCK_STREAM, 0);
    }).join();
    EXPECT_FALSE(created);
    EXPECT_EQ(error, tw::WSANOTINITIALISED);
    EXPECT_TRUE(plainCreated);
}

TEST(AsyncSocket, HandlerMayDeleteItsSocket)
{
    sLoopbackPair p;
    // Owned by its own onClose. The pair is set up by hand here because Open would accept into
    // p.server.
    auto* victim = new CProbe;
    p.listener.Create(0, SOCK_STREAM, tw::FD_ACCEPT, "127.0.0.1");
    p.listener.Listen();
    p.listener.onAccept = [&] { ASSERT_TRUE(p.listener.Accept(*victim)); };
    bool deleted = false;
    victim->onClose = [&] {
        deleted = true;
        delete victim; // last: this closure lives in the victim
    };
    ASSERT_TRUE(p.client.Create());
    p.client.Connect("127.0.0.1", LocalPort(p.listener));
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.listener.accepts == 1; }));
    p.client.Close();
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return deleted; }));
    // Keeps the loop running after the delete, so that any later use of the dead socket has a
    // chance to show.
    p.loop.RunFor(20ms);
}

// Serves one attached connection on its own thread: echoes what it reads.
class CEchoThread : public tw::CWinThread {
public:
    class CEcho : public CAsyncSocket {
    public:
        std::atomic<tw::ThreadId> seenOn{0};
        void OnReceive(int) override
        {
            seenOn = tw::GetCurrentThreadId();
            char buffer[256];
            const int n = Receive(buffer, sizeof buffer);
            if (n > 0) {
                Send(buffer, n);
            }
        }
        // Ends the worker's loop, so the peer's close also ends the thread.
        void OnClose(int) override { tw::PostQuitMessage(0); }
    };

    // Set before CreateThread, because InitInstance reads it on the new thread.
    tw::SOCKET handle = tw::INVALID_SOCKET;
    CEcho echo;
    std::atomic<bool> attached{false};

    // Ends the thread before echo is destroyed, also when a failed ASSERT leaves the test early.
    ~CEchoThread() override
    {
        PostThreadMessage(tw::WM_QUIT);
        Join(10s);
    }

protected:
    // Attaching here, on the worker, ties the notifications to its loop. It returns true even if
    // Attach fails; the test checks attached instead.
    bool InitInstance() override
    {
        attached = echo.Attach(handle);
        return true;
    }
    int ExitInstance() override
    {
        echo.Close();
        return 0;
    }
};

TEST(AsyncSocket, DetachedInOneThreadAndAttachedInAnother)
{
    sLoopbackPair p;
    p.Open();
    CEchoThread worker;
    worker.handle = p.server.Detach();
    ASSERT_NE(worker.handle, tw::INVALID_SOCKET);
    EXPECT_EQ(p.server.GetSocketHandle(), tw::INVALID_SOCKET);
    ASSERT_TRUE(worker.CreateThread());

    // The bytes may arrive before the worker has attached; they must be echoed all the same.
    ASSERT_EQ(p.client.Send("ping", 4), 4);
    ASSERT_TRUE(PumpUntil(p.loop, [&] { return p.client.received == "ping"; }));
    EXPECT_TRUE(worker.attached.load());
    EXPECT_EQ(worker.echo.seenOn.load(), worker.GetThreadId());
    EXPECT_NE(worker.GetThreadId(), tw::GetCurrentThreadId());
    EXPECT_EQ(p.server.receives, 0); // the detached side heard nothing

    p.client.Close();
    EXPECT_TRUE(worker.Join(5s)); // the worker's OnClose ended its loop
}

TEST(AsyncSocket, ErrnoTableAndMessages)
{
    // Several errno values share one code, as EPIPE and ECONNRESET do. EDOM stands for those
    // without a code of their own, which become WSASYSCALLFAILURE.
    struct {
        int err;
        int code;
    } const cases[] = {
        {0, 0},
        {EWOULDBLOCK, tw::WSAEWOULDBLOCK},
        {EINPROGRESS, tw::WSAEWOULDBLOCK},
        {EADDRINUSE, tw::WSAEADDRINUSE},
        {ECONNREFUSED, tw::WSAECONNREFUSED},
        {ECONNRESET, tw::WSAECONNRESET},
        {EPIPE, tw::WSAECONNRESET},
        {ENOTCONN, tw::WSAENOTCONN},
        {ETIMEDOUT, tw::WSAETIMEDOUT},
        {EDOM, tw::WSASYSCALLFAILURE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tw::SocketErrorFromErrno(c.err), c.code) << c.err;
    }
    EXPECT_FALSE(tw::SocketErrorMessage(tw::WSAECONNREFUSED).empty());
    EXPECT_FALSE(tw::SocketErrorMessage(tw::WSAHOST_NOT_FOUND).empty());
    // An unknown code gives an empty text, not a general message.
    EXPECT_TRUE(tw::SocketErrorMessage(12345).empty());
}

} // namespace
