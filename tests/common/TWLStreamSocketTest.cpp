/*
 * Runs the line-splitting socket over real loopback connections. The fixture's listener hands each
 * accepted handle to CTestMux, which wraps it in a CTWLStreamSocket and records the lines and
 * closes it reports. Nothing arrives until the event loop runs, so a test sends, pumps until a
 * condition holds and then checks the records. The last tests route events to worker threads
 * instead, so what those threads record is guarded by a mutex or held in atomics.
 */
#include "common/TWLStreamSocket.h"

#include "common/ClientMux.h"
#include "common/ThreadMux.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Pump.h"

#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;
using tw::CEventLoop;
using tw::CTWLStreamSocket;

using twtest::PumpUntil;

// Owns the accepted connections and records what they hand on.
class CTestMux : public tw::CClientMux {
public:
    // Given to each socket at the moment it is accepted, so it has to be set before the peer
    // connects.
    int bufferSize = 0;
    // In order of acceptance: the fixture's own peer is at index 0, later connections follow.
    std::vector<std::unique_ptr<CTWLStreamSocket>> clients;
    // The pointer tells which socket delivered the line. The text is copied because a string_view
    // does not own its characters.
    std::vector<std::pair<CTWLStreamSocket*, std::string>> lines;
    std::vector<std::pair<CTWLStreamSocket*, int>> closed;
    // Runs after the line has been recorded, so a test can close or replace the socket in the
    // middle of delivery and still find the line that triggered it.
    std::function<void(CTWLStreamSocket*, std::string_view)> onLine;

    // The socket lives on the heap, so its address stays the same when it moves into the vector or
    // the vector grows. The recorded pointers rely on that.
    void AcceptSocket(tw::SOCKET handle) override
    {
        auto client = std::make_unique<CTWLStreamSocket>(bufferSize);
        EXPECT_TRUE(client->AttachToMux(handle, this));
        clients.push_back(std::move(client));
    }
    void OnClientLine(CTWLStreamSocket* client, std::string_view line) override
    {
        lines.emplace_back(client, std::string(line));
        if (onLine) {
            onLine(client, line);
        }
    }
    void OnSocketClosed(CTWLStreamSocket* client, int error) override { closed.emplace_back(client, error); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& [client, text] : lines) {
            out.push_back(text);
        }
        return out;
    }
};

// Listeners are opened on port 0 and the system picks a free port; this asks the socket which one
// it got.
unsigned PortOf(const tw::CAsyncSocket& socket)
{
    std::string address;
    unsigned port = 0;
    EXPECT_TRUE(socket.GetSockName(address, port));
    return port;
}

// A loopback listener with a multiplexer and one raw peer connected to it.
class StreamSocketTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the peer, the listener and the sockets held by
    // the mux.
    CEventLoop loop;
    CTestMux mux;
    CTWLStreamSocket listener;
    twtest::LineClient peer;

    // Stores the buffer size before connecting, because AcceptSocket reads it. It returns only
    // once the connection has been accepted, which is what makes Client() and Stats() usable.
    void Start(int bufferSize)
    {
        mux.bufferSize = bufferSize;
        ASSERT_TRUE(listener.ListenLocal(0, &mux));
        ASSERT_TRUE(peer.Connect(static_cast<int>(PortOf(listener))));
        ASSERT_TRUE(PumpUntil(loop, [&] { return mux.clients.size() == 1; }));
    }
    // Valid only after Start has succeeded; before that the vector is empty and front() is
    // undefined.
    CTWLStreamSocket& Client() { return *mux.clients.front(); }
    tw::CSocketStats& Stats() { return *Client().GetStats(); }

    // Sends one chunk and waits until the client has read all of it, so
    // each chunk is one read (or more) of its own.
    void Feed(const std::string& chunk)
    {
        // The counter runs for the whole connection, so the wait is for its growth by the size of
        // this chunk.
        const int before = Stats().BytesReceived.Value;
        ASSERT_TRUE(peer.Send(chunk));
        ASSERT_TRUE(PumpUntil(loop, [&] {
            return Stats().BytesReceived.Value == before + static_cast<int>(chunk.size());
        }));
    }
};

struct sSplitCase {
    const char* name;
    std::vector<std::string> chunks;
    // One entry per chunk, each with all lines of the case so far, not just the new ones.
    std::vector<std::vector<std::string>> linesAfterEachChunk;
};

TEST_F(StreamSocketTest, SplitsLinesAcrossReads)
{
    // A lone CR ends a line at once, and an LF opening the next read then belongs to it and adds
    // no empty line. Blank lines are dropped: "\r\n\n\r\r\n" delivers nothing. Text without a line
    // end waits for later reads, so "par", "tial" and "\nnext" deliver "partial" with the third
    // chunk only.
    const sSplitCase cases[] = {
        {"CrLfAndLfInOneRead", {"A\r\nB\n"}, {{"A", "B"}}},
        {"CrThenLfStartingNextRead", {"A\r", "\nB\r\n"}, {{"A"}, {"A", "B"}}},
        {"OnlyLineEnds", {"\r\n\n\r\r\n"}, {{}}},
        {"PartialLineCarriedOver", {"par", "tial", "\nnext"}, {{}, {}, {"partial"}}},
        {"OneCharacterLine", {"x\n\ny\r"}, {{"x", "y"}}},
    };
    // All cases share one connection, so the message counter keeps rising and is compared with a
    // running total.
    Start(0);
    int messages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mux.lines.clear();
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            Feed(c.chunks[i]);
            EXPECT_EQ(mux.Texts(), c.linesAfterEachChunk[i]) << "after chunk " << i;
        }
        messages += static_cast<int>(mux.lines.size());
        EXPECT_EQ(Stats().MessagesReceived.Value, messages);
        // End each case on a clean line so cases do not run into each other.
        Feed("\n");
        // Only this case ends with unfinished text, which the extra line end now delivers as one
        // more message.
        if (std::string(c.name) == "PartialLineCarriedOver") {
            EXPECT_EQ(mux.Texts().back(), "next");
            ++messages;
        }
    }
    // The list is cleared at the start of each case, so this looks at the last case only.
    for (const auto& [client, text] : mux.lines) {
        EXPECT_EQ(client, &Client());
    }
}

TEST_F(StreamSocketTest, OverlongLineIsDroppedAndTheConnectionGoesOn)
{
    Start(16); // lines of up to 14 characters plus a line end fit
    Feed("12345678901234\n");
    EXPECT_EQ(mux.Texts(), (std::vector<std::string>{"12345678901234"}));

    mux.lines.clear();
    // Fifteen characters are one too many. The line is dropped and "ok" behind it still arrives.
    Feed("123456789012345\nok\n");
    // These two chunks form a single line of 13000 characters. The rest has to be discarded across
    // reads until its line end, so that no tail of it shows up as a line.
    Feed(std::string(10000, 'z'));
    Feed(std::string(3000, 'z') + "\r\nafter\n");
    EXPECT_EQ(mux.Texts(), (std::vector<std::string>{"ok", "after"}));
    // The first line, "ok" and "after"; dropped lines are not counted.
    EXPECT_EQ(Stats().MessagesReceived.Value, 3);

    // The same by polling.
    mux.lines.clear();
    // The new event mask replaces the old one and leaves out reads, so data now comes in only
    // through ReceivePending.
    ASSERT_TRUE(Client().AsyncSelect(tw::FD_CLOSE));
    ASSERT_TRUE(peer.Send(std::string(40, 'q') + "\npolled\n"));
    ASSERT_TRUE(PumpUntil(loop, [&] {
        Client().ReceivePending();
        return !mux.lines.empty();
    }));
    EXPECT_EQ(mux.Texts(), (std::vector<std::string>{"polled"}));
}

TEST_F(StreamSocketTest, StatisticsFollowTheConnection)
{
    Start(0);
    EXPECT_EQ(Stats().Status.Name, "Status");
    EXPECT_EQ(Stats().Status.Value, "Connected");
    // Connecting sets the connect time, but activity needs traffic and so has no time yet.
    EXPECT_TRUE(Stats().ConnectTime.IsValid());
    EXPECT_FALSE(Stats().LastActivityTime.IsValid());
    EXPECT_EQ(Stats().BytesSent.Name, "BytesSent");
    EXPECT_EQ(Stats().MessagesReceived.Name, "MessagesReceived");

    Feed("one\r\ntwo\n");
    // Five bytes for "one\r\n" and four for "two\n": line ends count as bytes but are not part of
    // the message.
    EXPECT_EQ(Stats().BytesReceived.Value, 9);
    EXPECT_EQ(Stats().MessagesReceived.Value, 2);
    EXPECT_TRUE(Stats().LastActivityTime.IsValid());
    ASSERT_EQ(Client().Send("reply\n", 6), 6);
    EXPECT_EQ(Stats().BytesSent.Value, 6);
    std::string line;
    ASSERT_TRUE(peer.ReadLine(line));
    EXPECT_EQ(line, "reply");

    // The peer's close reaches the multiplexer; the record shows it.
    peer.Close();
    ASSERT_TRUE(PumpUntil(loop, [&] { return !mux.closed.empty(); }));
    // Error 0 marks an orderly close.
    EXPECT_EQ(mux.closed[0], std::make_pair(&Client(), 0));
    EXPECT_EQ(Stats().Status.Value, "Not Connected");
    // The peer's close clears the connect time but keeps the time of the last activity; the
    // socket's own Close below clears that too.
    EXPECT_FALSE(Stats().ConnectTime.IsValid());
    EXPECT_TRUE(Stats().LastActivityTime.IsValid());

    // Close empties and notifies too.
    Client().Close();
    // The mux hears of both ends closing, so a receiver has to cope with two notices for one
    // socket.
    ASSERT_EQ(mux.closed.size(), 2u);
    EXPECT_EQ(mux.closed[1].second, 0);
    EXPECT_FALSE(Stats().LastActivityTime.IsValid());
    EXPECT_EQ(Client().GetSocketHandle(), tw::INVALID_SOCKET);
}

TEST_F(StreamSocketTest, CountersWrapInsteadOfOverflowing)
{
    tw::CSocketStats stats;
    stats.BytesSent.Value = INT32_MAX;
    // The first step goes from INT32_MAX to INT32_MIN, the second to INT32_MIN + 1.
    stats.BytesSent.Add(2);
    EXPECT_EQ(stats.BytesSent.Value, INT32_MIN + 1);
    tw::CSocketStats copy;
    copy = stats;
    EXPECT_EQ(copy.BytesSent.Value, INT32_MIN + 1);
    EXPECT_EQ(copy.Status.Value, "Not Connected");
}

TEST_F(StreamSocketTest, SendUnderBackPressureCountsOnlyAcceptedBytes)
{
    Start(0);
    const std::string chunk(64 * 1024, 'd');
    int accepted = 0;
    int result = 0;
    // The peer reads nothing, so the system's buffers fill up and a send finally fails. The limit
    // only keeps the loop finite: 10000 chunks are about 655 million bytes, which still fits an
    // int.
    for (int i = 0; i < 10000; ++i) {
        result = Client().Send(chunk.data(), static_cast<int>(chunk.size()));
        if (result == tw::SOCKET_ERROR) {
            break;
        }
        // A send may take just part of the chunk, so its result is added and not the chunk size.
        accepted += result;
    }
    ASSERT_EQ(result, tw::SOCKET_ERROR);
    EXPECT_EQ(Client().GetLastSocketError(), tw::WSAEWOULDBLOCK);
    EXPECT_FALSE(Client().GetErrorText().empty());
    EXPECT_EQ(Stats().BytesSent.Value, accepted);
    // Once the peer reads, a send goes through again and clears the error.
    std::vector<char> sink(1 << 20);
    // Each turn drains up to 1 MiB without blocking and then tries one byte. Failed tries add
    // nothing to the counter, hence the exact accepted + 1 below.
    ASSERT_TRUE(PumpUntil(loop, [&] {
        ::recv(peer.Fd(), sink.data(), sink.size(), MSG_DONTWAIT);
        return Client().Send("x", 1) == 1;
    }));
    EXPECT_EQ(Client().GetLastSocketError(), 0);
    EXPECT_EQ(Stats().BytesSent.Value, accepted + 1);
}

TEST_F(StreamSocketTest, ReceiverClosingMidBufferStopsDelivery)
{
    Start(0);
    // Closes the socket from inside its own line callback, while "B" and "C" may already be in its
    // buffer.
    mux.onLine = [&](CTWLStreamSocket* client, std::string_view line) {
        if (line == "QUIT") {
            client->Close();
        }
    };
    ASSERT_TRUE(peer.Send("A\nQUIT\nB\nC\n"));
    ASSERT_TRUE(PumpUntil(loop, [&] { return !mux.closed.empty(); }));
    // Gives lines that should not come some time to appear before the list is compared.
    loop.RunFor(20ms);
    EXPECT_EQ(mux.Texts(), (std::vector<std::string>{"A", "QUIT"}));
}

TEST_F(StreamSocketTest, HandOverKeepsTheLinesAfterTheSwitch)
{
    Start(0);
    std::unique_ptr<CTWLStreamSocket> successor;
    // The old socket is still delivering while this runs. It gives up its handle, the successor
    // attaches to it, and only then does the successor take over the input already read but not
    // delivered.
    mux.onLine = [&](CTWLStreamSocket* client, std::string_view line) {
        if (line == "SWITCH") {
            successor = std::make_unique<CTWLStreamSocket>(0);
            *successor->GetStats() = *client->GetStats();
            EXPECT_TRUE(successor->AttachToMux(client->Detach(), &mux));
            successor->TakeOverInput(*client);
        }
    };
    // Feed waits on the old client's counter, which has to reach all 12 bytes although "B" and "C"
    // fall to the successor.
    Feed("A\nSWITCH\nB\nC");
    ASSERT_TRUE(successor);
    ASSERT_TRUE(peer.Send("D\nE\n"));
    ASSERT_TRUE(PumpUntil(loop, [&] { return mux.lines.size() == 5; }));
    // The unfinished "C" moves with the input and is joined with the "D" that the successor reads
    // itself, giving "CD". The old socket is still owned by the mux, so its pointer remains valid
    // here.
    const std::vector<std::pair<CTWLStreamSocket*, std::string>> expected = {
        {&Client(), "A"}, {&Client(), "SWITCH"}, {successor.get(), "B"},
        {successor.get(), "CD"}, {successor.get(), "E"}};
    EXPECT_EQ(mux.lines, expected);
}

TEST_F(StreamSocketTest, ListenLocalNeedsAMuxAndReportsAddressInUse)
{
    CTWLStreamSocket noMux;
    EXPECT_FALSE(noMux.ListenLocal(0, nullptr));

    Start(0);
    CTWLStreamSocket second;
    EXPECT_FALSE(second.ListenLocal(PortOf(listener), &mux));
    EXPECT_EQ(second.GetLastSocketError(), tw::WSAEADDRINUSE);

    // On a socket that exists already it only takes the mux and listens again.
    CTestMux other;
    const unsigned port = PortOf(listener);
    // The socket is already bound, so the new port is ignored while the new mux is taken.
    EXPECT_TRUE(listener.ListenLocal(port + 1, &other));
    EXPECT_EQ(PortOf(listener), port);
    EXPECT_EQ(listener.GetMux(), &other);
}

TEST_F(StreamSocketTest, SocketWithoutReceiversUsesOnLine)
{
    // Has neither a mux nor an owner thread, so its lines end up in the virtual OnLine.
    class CLineSocket : public CTWLStreamSocket {
    public:
        std::vector<std::string> seen;
        void OnLine(std::string_view line) override { seen.emplace_back(line); }
    };
    CTestMux acceptor;
    CTWLStreamSocket server;
    ASSERT_TRUE(server.ListenLocal(0, &acceptor));
    CLineSocket client;
    ASSERT_TRUE(client.Create());
    // The socket does not block: false with WSAEWOULDBLOCK means the connection is under way, not
    // that it failed.
    EXPECT_FALSE(client.Connect("127.0.0.1", PortOf(server)));
    EXPECT_EQ(client.GetLastSocketError(), tw::WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil(loop, [&] { return acceptor.clients.size() == 1; }));
    // The accept on one side and the connect notice on the other are separate events, so each is
    // waited for.
    ASSERT_TRUE(PumpUntil(loop, [&] { return client.GetStats()->Status.Value == "Connected"; }));
    ASSERT_EQ(acceptor.clients[0]->Send("hi\r\n", 4), 4);
    ASSERT_TRUE(PumpUntil(loop, [&] { return !client.seen.empty(); }));
    EXPECT_EQ(client.seen, (std::vector<std::string>{"hi"}));
}

// A worker thread owning a connecting socket: lines come to OnSocketLine,
// connect and close come as thread messages.
class COwnerThread : public tw::CThreadMux {
public:
    // Read in InitInstance on the new thread, so it has to be set before CreateThread.
    unsigned port = 0;
    // Guards messages and lines, which the worker fills and the test reads.
    std::mutex mutex;
    std::vector<tw::sThreadMessage> messages;
    std::vector<std::string> lines;
    std::unique_ptr<CTWLStreamSocket> socket;

    // The thread has to end here, before the members go, because it still uses them and calls this
    // class's overrides.
    ~COwnerThread() override
    {
        PostThreadMessage(tw::WM_QUIT);
        Join(10s);
    }
    void OnSocketLine(std::string_view line) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }

protected:
    bool InitInstance() override
    {
        socket = std::make_unique<CTWLStreamSocket>(0);
        // The owner is set before connecting, so the connect message already goes to this thread.
        socket->SetOwnerThread(this);
        return socket->Create(0, SOCK_STREAM, tw::FD_READ | tw::FD_CONNECT | tw::FD_CLOSE)
               && (socket->Connect("127.0.0.1", port) || socket->GetLastSocketError() == tw::WSAEWOULDBLOCK);
    }
    int ExitInstance() override
    {
        // Destroys the socket on the thread that created it, not on the one running the
        // destructor.
        socket.reset();
        return 0;
    }
    void OnThreadMessage(const tw::sThreadMessage& msg) override
    {
        std::lock_guard lock(mutex);
        messages.push_back(msg);
    }
};

TEST_F(StreamSocketTest, OwnerThreadGetsLinesAndSocketMessages)
{
    Start(0);
    COwnerThread owner;
    owner.port = PortOf(listener);
    ASSERT_TRUE(owner.CreateThread());
    ASSERT_TRUE(PumpUntil(loop, [&] { return mux.clients.size() == 2; }));
    // Index 0 is the fixture's own peer, so the worker's connection is the second one accepted.
    CTWLStreamSocket& server = *mux.clients[1];
    ASSERT_EQ(server.Send("L1\nL2\r\n", 7), 7);
    auto count = [&](auto& items) {
        std::lock_guard lock(owner.mutex);
        return items.size();
    };
    ASSERT_TRUE(PumpUntil(loop, [&] { return count(owner.lines) == 2; }));
    server.Close();
    // Just the connect and the close: incoming data is handed over as lines and adds no message.
    ASSERT_TRUE(PumpUntil(loop, [&] { return count(owner.messages) == 2; }));
    // Declared after owner, so it is released before owner's destructor waits for the thread. Held
    // any longer, it could block the worker and the join.
    std::lock_guard lock(owner.mutex);
    EXPECT_EQ(owner.lines, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(owner.messages[0].message, tw::WM_SOCKET_CONNECTED);
    EXPECT_EQ(owner.messages[0].wParam, 0u);
    EXPECT_EQ(owner.messages[1].message, tw::WM_SOCKET_CLOSED);
    EXPECT_EQ(owner.messages[1].wParam, 0u);
    EXPECT_TRUE(mux.lines.empty()); // the owner thread, not the mux, got them
}

TEST_F(StreamSocketTest, AcceptIsPostedToTheOwnerThreadAndRefusedConnectIsReported)
{
    // Both atomics are declared before the thread object and so outlive it. A local class cannot
    // use the function's variables directly, which is why it gets pointers, set before the thread
    // starts.
    std::atomic<int> accepted{0};
    std::atomic<uintptr_t> connectError{0};
    class CWatcher : public tw::CThreadMux {
    public:
        std::atomic<int>* accepted;
        std::atomic<uintptr_t>* connectError;
        ~CWatcher() override
        {
            PostThreadMessage(tw::WM_QUIT);
            Join(10s);
        }
        void OnThreadMessage(const tw::sThreadMessage& msg) override
        {
            if (msg.message == tw::WM_SOCKET_ACCEPTED) {
                ++*accepted;
            } else if (msg.message == tw::WM_SOCKET_CONNECTED) {
                *connectError = msg.wParam;
            }
        }
    } thread;
    thread.accepted = &accepted;
    thread.connectError = &connectError;
    ASSERT_TRUE(thread.CreateThread());

    // Set before listening starts. The accept is posted to this thread, while the mux still gets
    // the handle, which Start waits for.
    listener.SetOwnerThread(&thread);
    Start(0);
    ASSERT_TRUE(PumpUntil(loop, [&] { return accepted.load() == 1; }));

    CTWLStreamSocket refused;
    refused.SetOwnerThread(&thread);
    ASSERT_TRUE(refused.Create());
    // Nothing listens on this port. The result is ignored because the refusal arrives later, as
    // the wParam of the connect message.
    refused.Connect("127.0.0.1", static_cast<unsigned>(twtest::FreePort()));
    ASSERT_TRUE(PumpUntil(loop, [&] { return connectError.load() != 0; }));
    EXPECT_EQ(connectError.load(), static_cast<uintptr_t>(tw::WSAECONNREFUSED));
    EXPECT_EQ(refused.GetLastSocketError(), tw::WSAECONNREFUSED);
    EXPECT_EQ(refused.GetStats()->Status.Value, "Not Connected");
}

} // namespace
