// The local line socket over loopback: client connects with a greeting,
// lines with the terminator, the owning thread told of a close, the
// backlog notice, and the listener that hands each connection to a thread.
#include "common/ClientAsyncSocket.h"

#include <gtest/gtest.h>

#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace tw;
using namespace std::chrono_literals;

// A plain blocking listener standing for the Level1 or Lookup port.
class PlainListener {
public:
    // Binds to port 0 on loopback, so the system picks a free port and parallel runs do not
    // collide.
    PlainListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 5);
        // Only after bind is the chosen port known. getsockname reads it back, in network byte
        // order, for the tests to connect to.
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~PlainListener()
    {
        if (peer >= 0) {
            ::close(peer);
        }
        ::close(m_fd);
    }
    // Does not wait: with nothing pending it returns false at once. Tests therefore call it only
    // after Pump has seen the client connected.
    bool Accept()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            return false;
        }
        peer = ::accept(m_fd, nullptr, nullptr);
        return peer >= 0;
    }
    // Takes whatever has arrived and returns without blocking, possibly with an empty string or
    // part of a line. Callers add up the pieces between turns of the loop.
    std::string Read()
    {
        std::string text;
        char buffer[4096];
        pollfd p{peer, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0) {
            ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            // A closed peer stays readable for poll, so without this break the loop would spin
            // forever.
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    int port = 0;
    // -1 means no connection. A test that closes it must set it back to -1, or the destructor
    // closes the same number again.
    int peer = -1;

private:
    int m_fd = -1;
};

class ClientAsyncSocketTest : public ::testing::Test {
protected:
    // Runs the event loop on the test's own thread until done() holds or time runs out. Sockets
    // make progress only in here, so done() must not block.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            // A quit is recorded rather than ending the wait, so that a test can wait for quitSeen
            // itself.
            if (!loop.PumpOnce(5ms)) {
                quitSeen = true;
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }
    CEventLoop loop;
    bool quitSeen = false;
};

TEST_F(ClientAsyncSocketTest, ConnectsWithGreetingAndSendsLines)
{
    PlainListener server;
    CClientAsyncSocket socket("\r\n");
    ASSERT_TRUE(socket.ConnectLocal(server.port, "S,SET PROTOCOL,6.2\r\n"));
    // A second connect while one is under way starts nothing.
    EXPECT_TRUE(socket.ConnectLocal(server.port, "other"));
    ASSERT_TRUE(Pump([&] { return socket.IsConnected(); }));
    ASSERT_TRUE(server.Accept());
    socket.SendLine("w@ES#");
    socket.SendLine();
    std::string received;
    ASSERT_TRUE(Pump([&] {
        received += server.Read();
        // 27 is the greeting's 20 bytes plus "w@ES#" with its two terminator bytes. The SendLine
        // call without text adds nothing to the expected data.
        return received.size() >= 27;
    }));
    EXPECT_EQ(received, "S,SET PROTOCOL,6.2\r\nw@ES#\r\n");
    EXPECT_TRUE(socket.Output().empty());
}

TEST_F(ClientAsyncSocketTest, PeerCloseEndsTheOwningThreadsLoop)
{
    PlainListener server;
    CClientAsyncSocket socket;
    // Names this thread as the one to be told of a close. The notice reaches its loop as a quit,
    // which Pump turns into quitSeen.
    socket.SetOwningThread(GetCurrentThreadId());
    ASSERT_TRUE(socket.ConnectLocal(server.port));
    ASSERT_TRUE(Pump([&] { return socket.IsConnected(); }));
    ASSERT_TRUE(server.Accept());
    const char* text = "Q,one\r\n";
    ASSERT_EQ(::send(server.peer, text, 7, 0), 7);
    ASSERT_TRUE(Pump([&] { return socket.Input() == text; }));
    ::close(server.peer);
    server.peer = -1;
    ASSERT_TRUE(Pump([&] { return quitSeen; }));
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(ClientAsyncSocketTest, LargeInputTellsTheThreadToCatchUp)
{
    PlainListener server;
    CClientAsyncSocket socket;
    size_t backlog = 0;
    loop.SetMessageHandler([&](const sThreadMessage& m) {
        if (m.message == CClientAsyncSocket::WM_SOCKET_BACKLOG) {
            backlog = m.wParam;
        }
    });
    ASSERT_TRUE(socket.ConnectLocal(server.port));
    ASSERT_TRUE(Pump([&] { return socket.IsConnected(); }));
    ASSERT_TRUE(server.Accept());
    const std::string chunk(64 * 1024, 'x');
    size_t sent = 0;
    ASSERT_TRUE(Pump([&] {
        // Nobody consumes the input, so it piles up. Sending goes on until the total is at least
        // one chunk above the notice level.
        if (sent < CClientAsyncSocket::kBacklogNotice + chunk.size()) {
            // Sender and receiver share this thread, so a blocking send on a full buffer would
            // hang. A failed send counts as 0 and is tried again on the next turn.
            ssize_t n = ::send(server.peer, chunk.data(), chunk.size(), MSG_DONTWAIT);
            sent += n > 0 ? static_cast<size_t>(n) : 0;
        }
        return backlog > CClientAsyncSocket::kBacklogNotice;
    }, 10s));
}

TEST_F(ClientAsyncSocketTest, OutputLargerThanTheSocketTakesArrivesWhole)
{
    PlainListener server;
    CClientAsyncSocket socket;
    ASSERT_TRUE(socket.ConnectLocal(server.port));
    ASSERT_TRUE(Pump([&] { return socket.IsConnected(); }));
    ASSERT_TRUE(server.Accept());
    const std::string line(1024 * 1024, 'b');
    for (int i = 0; i < 16; ++i) {
        socket.SendLine(line);
    }
    // Nothing more is sent: what the socket could not take at once follows
    // as the reader makes room.
    size_t received = 0;
    EXPECT_TRUE(Pump([&] {
        received += server.Read().size();
        // 16 lines of 1048576 bytes plus 2 for the terminator make 16777248. The exact comparison
        // also fails on surplus bytes, since the total would then run past it.
        return received == 16 * (line.size() + 2);
    }, 10s));
    EXPECT_TRUE(socket.Output().empty());
}

TEST_F(ClientAsyncSocketTest, ListenerHandsConnectionsToThreadsOrRefusesThem)
{
    CClientAsyncSocket listener;
    // A listener without a handler has nobody to give connections to, so it refuses to start.
    EXPECT_FALSE(listener.ListenLocal(static_cast<unsigned>(twtest::FreePort()), {}));
    std::vector<std::string> names;
    bool accept = true;
    std::vector<SOCKET> handed;
    const int port = twtest::FreePort();
    // Returning true takes over the handle, which is why the test closes handed[0] itself. After
    // false the handle is not kept here, and the client gets an error line instead.
    ASSERT_TRUE(listener.ListenLocal(static_cast<unsigned>(port), [&](SOCKET handle, const std::string& name) {
        names.push_back(name);
        if (accept) {
            handed.push_back(handle);
        }
        return accept;
    }));
    CClientAsyncSocket second;
    EXPECT_FALSE(second.ListenLocal(static_cast<unsigned>(port), [](SOCKET, const std::string&) { return true; }));

    twtest::LineClient a;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(Pump([&] { return names.size() == 1; }));
    // The client runs inside this process, so the name handed over is that of the test program.
    EXPECT_EQ(names[0], "test_twconnect_shell");
    ASSERT_EQ(handed.size(), 1u);
    ::close(handed[0]);

    accept = false;
    twtest::LineClient b;
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(Pump([&] { return names.size() == 2; }));
    std::string line;
    // The loop is not pumped while b reads, so the refusal line must already have been sent in the
    // turn that called the handler.
    ASSERT_TRUE(b.ReadLine(line, 2s));
    EXPECT_EQ(line.rfind("E,Failure to create thread (", 0), 0u) << line;
}

} // namespace
