// The Derivative port's threads over real loopback sockets: a listener,
// bar clients, and small stand-ins for the Level1 and Lookup ports that the
// bar threads reach through the ports configured in the registry.
#include "twconnect_exe/client_services/StreamingBarClient.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include "common/KorvexPorts.h"
#include "platform/Registry.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/twconnect_exe/client_services/FakeLineServer.h"

namespace {

using namespace std::chrono_literals;
using tw::StreamingBarClient;
using twtest::FakeLineServer;
using twtest::LineClient;

// The port is stored as text under the current user's startup key. A failed assertion here only
// leaves this function and the calling test goes on, so look for its message first when a later
// connection fails. Call it before the client connects whose bar thread is to use the port.
void SetPort(const char* name, int port)
{
    tw::CRegKey key;
    ASSERT_EQ(key.Create(tw::HKEY_CURRENT_USER, tw::kStartupKeyPath), tw::RegFault::None);
    ASSERT_EQ(key.SetStringValue(name, std::to_string(port)), tw::RegFault::None);
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    tw::CStreamingBarSession::SplitFields(line, fields);
    return fields;
}

// Level1 port: a summary line for every watched symbol.
std::string Level1Reply(const std::string& line)
{
    // A watch needs at least one character after the w; every other line, such as the client name
    // or the protocol, gets an empty reply. The summary reports a total volume of 900, the figure
    // from which the live trades in the tests count on.
    if (line.size() > 1 && line[0] == 'w') {
        return fmt::format("P,{},10.00,100,09:30:00.000,01/02/2024,9.99,100,09:30:00.000,10.01,100,09:30:00.000,"
                           "900,0,Cba,2,\n",
                           line.substr(1));
    }
    return {};
}

std::string TradeLine(const std::string& symbol, const std::string& price, int size, const std::string& time,
                      int total)
{
    // The columns follow the field selection that the bar thread sends, from the symbol to the
    // decimal precision. The time argument has whole seconds, as the milliseconds are added here,
    // and total is the day's volume including this trade.
    return fmt::format("Q,{},{},{},{}.000,01/02/2024,9.99,100,09:30:00.000,10.01,100,09:30:00.000,{},0,C,2,\n",
                       symbol, price, size, time, total);
}

// Lookup port: one history bar and the end line for each history request.
std::string LookupReply(const std::string& line)
{
    const auto fields = Fields(line);
    // Ten fields are required because the tenth is read as the request's id. The id begins both
    // reply lines so that the bar thread can match them to its request. Prices in the history line
    // run high, low, open, close, while the bar lines sent to clients run open, high, low, close.
    if (fields.size() < 10 || fields[0] != "HIT") {
        return {};
    }
    const std::string id(fields[9]);
    return id + ",2024-01-02 09:30:00,10.50,10.00,10.10,10.40,900,300,12,\r\n" + id + ",!ENDMSG!,\r\n";
}

// The Derivative listener on its own thread, as the main program has it.
class DerivativeListener {
public:
    // The constructor returns only when the thread has reported whether it is listening, so a
    // client may connect straight afterwards. The promise is a local that the thread uses by
    // reference, which works because the constructor waits for its value. The listener lives on
    // the thread's own stack for as long as the event loop runs; when listening fails the thread
    // ends with 1 and ok() is false.
    DerivativeListener() : port_(twtest::FreePort())
    {
        std::promise<bool> listening;
        auto ready = listening.get_future();
        thread_ = std::make_unique<tw::CWinThread>([this, &listening](tw::CWinThread&) {
            tw::CClientAsyncSocket listener;
            const bool ok = listener.ListenLocal(static_cast<unsigned>(port_), StreamingBarClient::ThreadStarter());
            listening.set_value(ok);
            return ok ? tw::CEventLoop::Current()->Run() : 1;
        });
        thread_->CreateThread();
        ok_ = ready.get();
    }
    ~DerivativeListener() { thread_.reset(); } // WM_QUIT and join
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int port_;
    bool ok_ = false;
    std::unique_ptr<tw::CWinThread> thread_;
};

// The condition is tested before the clock, so one that became true during the last pause still
// counts. It is tried at once and then every 10 ms, which makes a passing test about as quick as
// the event it waits for.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads (and drops) what the peer sent until it closes; false when it has
// not closed within the time.
bool PeerClosed(int fd, std::chrono::milliseconds limit = 3s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polling in steps of 100 ms lets the loop look at its deadline even when the peer stays
        // silent. Only a receive that returns zero or an error counts as closed; data that was
        // still under way is read and dropped first.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char data[4096];
        const ssize_t n = ::recv(fd, data, sizeof data, 0);
        if (n <= 0) {
            return true; // end of stream or reset
        }
    }
    return false;
}

class StreamingBarPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        level1 = std::make_unique<FakeLineServer>(Level1Reply, "S,SERVER CONNECTED\n");
        lookup = std::make_unique<FakeLineServer>(LookupReply);
        // Ports other than the defaults, as a user may have set them.
        SetPort("Level1Port", level1->Port());
        SetPort("LookupPort", lookup->Port());
        ASSERT_TRUE(listener.ok());
    }
    // The test's own clients are gone by now, while the servers are still there. Waiting here
    // makes sure that no bar thread outlives the fixture or carries over into the next test's
    // count.
    void TearDown() override
    {
        EXPECT_TRUE(StreamingBarClient::WaitForAllToExit());
        EXPECT_EQ(StreamingBarClient::GetRunningCount(), 0u);
    }

    // Members are destroyed in reverse order, so the listener stops before the servers it leads to
    // are taken down.
    std::unique_ptr<FakeLineServer> level1;
    std::unique_ptr<FakeLineServer> lookup;
    DerivativeListener listener;
};

TEST_F(StreamingBarPortTest, HistoryThenLiveBarsThroughTheConfiguredPorts)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(listener.port()));
    // The first request is refused for its interval of 301 and the second is accepted, which also
    // shows that a refused line does not stop the one behind it. The X in the second request comes
    // back at the start of each line that belongs to it.
    ASSERT_TRUE(client.Send("BW,ABC,301\r\nBW,ABC,60,,,,,,X,,,1\r\n"));
    std::string line;
    ASSERT_TRUE(client.WaitForLine("E,", line));
    EXPECT_EQ(line, "E,INVALID PARAMETERS FOR BW REQUEST");
    ASSERT_TRUE(client.WaitForLine("X,BH,", line));
    EXPECT_EQ(line, "X,BH,ABC,2024-01-02 09:30:00,10.10,10.50,10.00,10.40,900,300,12,");

    // The order is what matters: name, protocol and field selection come before the watch, so the
    // first summary already arrives in the columns the bar thread expects.
    const auto l1 = level1->Lines();
    ASSERT_GE(l1.size(), 4u);
    EXPECT_EQ(l1[0], "S,SET CLIENT NAME,_TWIF_SBL1");
    EXPECT_EQ(l1[1], "S,SET PROTOCOL,5.1");
    EXPECT_EQ(l1[2], "S,SELECT UPDATE FIELDS,Symbol,Most Recent Trade,Most Recent Trade Size,Most Recent Trade "
                     "TimeMS,Most Recent Trade Date,Bid,Bid Size,Bid TimeMS,Ask,Ask Size,Ask TimeMS,Total "
                     "Volume,Delay,Message Contents,Decimal Precision");
    EXPECT_EQ(l1[3], "wABC");
    const auto lk = lookup->Lines();
    ASSERT_EQ(lk.size(), 3u);
    EXPECT_EQ(lk[0], "S,SET CLIENT NAME,_TWIF_SBLOOKUP");
    EXPECT_EQ(lk[1], "S,SET PROTOCOL,5.1");
    EXPECT_EQ(lk[2], "HIT,ABC,60,19100101 000000,,0,,,1,C000000000ABC,,s");

    // A trade in a later minute completes the continued history bar.
    level1->Broadcast(TradeLine("ABC", "10.70", 50, "09:31:05", 950));
    ASSERT_TRUE(client.WaitForLine("X,BC,", line));
    EXPECT_EQ(line, "X,BC,ABC,2024-01-02 09:30:00,10.10,10.50,10.00,10.40,900,300,,");
    // The unfinished live bar carries the end of its minute, so the trade at 09:31:05 appears
    // under 09:32:00. Its volume is the 50 of that single trade, and its total of 950 is the
    // history's 900 plus 50.
    level1->Broadcast("T,20240102 09:31:06\nT,20240102 09:31:07\n");
    ASSERT_TRUE(client.WaitForLine("X,BU,", line));
    EXPECT_EQ(line, "X,BU,ABC,2024-01-02 09:32:00,10.70,10.70,10.70,10.70,950,50,,");

    client.Send("S,REQUEST WATCHES\r\n");
    ASSERT_TRUE(client.WaitForLine("S,WATCHES", line));
    EXPECT_EQ(line, "S,WATCHES,ABC,60sec,X");
}

TEST_F(StreamingBarPortTest, TickAndVolumeBars)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(listener.port()));
    ASSERT_TRUE(client.Send("BW,TCK,2,,,,,,T,t\r\nBW,VOL,100,,,,,,V,v\r\n"));
    std::string line;
    ASSERT_TRUE(client.WaitForLine("T,BH,", line));
    ASSERT_TRUE(client.WaitForLine("V,BH,", line));
    // Four lines are the name, the protocol and one history request for each of the two watches.
    ASSERT_TRUE(lookup->WaitFor([](size_t, const auto& lines) { return lines.size() >= 4; }));

    // The continued tick history bar already holds 12 trades: the first
    // live trade completes it, the next two make a bar of their own.
    level1->Broadcast(TradeLine("TCK", "11.00", 10, "09:31:00", 910) + TradeLine("TCK", "11.50", 10, "09:31:01", 920));
    ASSERT_TRUE(client.WaitForLine("T,BC,", line));
    EXPECT_EQ(line, "T,BC,TCK,2024-01-02 09:30:00,10.10,10.50,10.00,10.40,900,300,12,");
    ASSERT_TRUE(client.WaitForLine("T,BC,", line));
    // Two trades are sent. The one at 11.00 closes the history bar and is itself the first of the
    // new bar; the one at 11.50 is the second and completes it, giving a volume of 20 and a total
    // of 920.
    EXPECT_EQ(line, "T,BC,TCK,2024-01-02 09:31:01,11.00,11.50,11.00,11.50,920,20,2,");

    // The continued volume history bar holds 300: with the next trade of 50
    // it makes three bars of 100 and leaves 50 open.
    level1->Broadcast(TradeLine("VOL", "12.00", 50, "09:31:03", 950));
    ASSERT_TRUE(client.WaitForLine("V,BC,", line));
    // The history's 300 and the new 50 make 350. The first bar keeps the history's open and low
    // and takes its high and close from the trade; the other two have 12.00 throughout. The totals
    // count up to 900, which is the trade's 950 less the 50 still open.
    EXPECT_EQ(line, "V,BC,VOL,2024-01-02 09:31:03,10.10,12.00,10.00,12.00,700,100,,");
    ASSERT_TRUE(client.WaitForLine("V,BC,", line));
    EXPECT_EQ(line, "V,BC,VOL,2024-01-02 09:31:03,12.00,12.00,12.00,12.00,800,100,,");
    ASSERT_TRUE(client.WaitForLine("V,BC,", line));
    EXPECT_EQ(line, "V,BC,VOL,2024-01-02 09:31:03,12.00,12.00,12.00,12.00,900,100,,");
}

TEST_F(StreamingBarPortTest, TenClientsAreServedAndTheirThreadsEndWithThem)
{
    constexpr int kClients = 10;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        ASSERT_TRUE(clients.back()->Connect(listener.port()));
        ASSERT_TRUE(clients.back()->Send(fmt::format("BW,S{0},60,,,,,,R{0}\r\n", i)));
    }
    std::string line;
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->WaitForLine(fmt::format("R{0},BH,S{0},", i), line)) << i;
    }
    EXPECT_EQ(StreamingBarClient::GetRunningCount(), static_cast<size_t>(kClients));
    // Each client's lookup connection sends its name, its protocol and one history request, hence
    // three lines for each of the ten.
    ASSERT_TRUE(lookup->WaitFor([&](size_t, const auto& lines) { return lines.size() >= 3u * kClients; }));
    std::string trades;
    for (int i = 0; i < kClients; ++i) {
        trades += TradeLine(fmt::format("S{}", i), "10.00", 10, "09:45:00", 910);
    }
    level1->Broadcast(trades);
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->WaitForLine(fmt::format("R{0},BC,S{0},2024-01-02 09:30:00,", i), line)) << i;
    }

    // Destroying the clients closes their sockets. Each bar thread must then end by itself and
    // close its connections to both ports, which the servers confirm by having none open.
    clients.clear();
    EXPECT_TRUE(Eventually([] { return StreamingBarClient::GetRunningCount() == 0; }));
    EXPECT_TRUE(level1->WaitFor([](size_t open, const auto&) { return open == 0; }));
    EXPECT_TRUE(lookup->WaitFor([](size_t open, const auto&) { return open == 0; }));
}

TEST_F(StreamingBarPortTest, ShutDownEndsEveryThread)
{
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        ASSERT_TRUE(clients.back()->Connect(listener.port()));
    }
    ASSERT_TRUE(Eventually([] { return StreamingBarClient::GetRunningCount() == 3; }));
    ASSERT_TRUE(level1->WaitFor([](size_t open, const auto&) { return open == 3; }));

    // The clients are still connected at this point, so the call has to end the threads itself and
    // cannot just wait for them to finish.
    EXPECT_TRUE(StreamingBarClient::WaitForAllToExit(5s));
    EXPECT_EQ(StreamingBarClient::GetRunningCount(), 0u);
    for (auto& client : clients) {
        EXPECT_TRUE(PeerClosed(client->Fd()));
    }
    std::string line;
    EXPECT_TRUE(level1->WaitFor([](size_t open, const auto&) { return open == 0; }));

    // The service takes connections again afterwards.
    LineClient again;
    ASSERT_TRUE(again.Connect(listener.port()));
    ASSERT_TRUE(again.Send("BW,ABC,60\r\n"));
    EXPECT_TRUE(again.WaitForLine("BH,ABC,", line));
}

TEST_F(StreamingBarPortTest, RequestsWaitUntilTheLookupPortAnswers)
{
    const int port = twtest::FreePort();
    SetPort("LookupPort", port);
    twtest::LogCapture log; // before the bar thread's log is made
    LineClient client;
    ASSERT_TRUE(client.Connect(listener.port()));
    ASSERT_TRUE(client.Send("BW,ABC,60\r\n"));
    ASSERT_TRUE(level1->WaitForLine("S,SELECT UPDATE FIELDS"));
    // Refused, tried again and refused again: still nothing is handled.
    ASSERT_TRUE(Eventually([&] { return log.Count("the Lookup port refused the connection") >= 2; }));
    // A limit of zero only asks whether the line has arrived so far. By now the Level1 connection
    // has been set up and the Lookup port has refused twice, so an early watch would have had time
    // to show.
    EXPECT_FALSE(level1->WaitForLine("wABC", 0ms));

    FakeLineServer late(LookupReply, {}, port);
    std::string line;
    ASSERT_TRUE(client.WaitForLine("BH,ABC,", line));
    EXPECT_TRUE(level1->WaitForLine("wABC", 0ms));
}

// The bar thread's own connections believe only a listener of the user's
// own: another user's process on the Lookup or the Level1 port gets
// nothing, not even the greeting; it is said once, and once the port is
// twconnect's again the client is served. Needs root to run the stranger.
TEST_F(StreamingBarPortTest, NothingGoesToAnotherUsersListenerOnItsOwnPorts)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    struct Case {
        const char* port;
        std::unique_ptr<FakeLineServer>* server;
        FakeLineServer::Reply reply;
        const char* greeting;
    };
    const Case cases[] = {
        {"Lookup", &lookup, LookupReply, ""},
        {"Level1", &level1, Level1Reply, "S,SERVER CONNECTED\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        twtest::ForeignPeer impostor = twtest::ForeignPeer::Listener();
        ASSERT_TRUE(impostor.Ready());
        SetPort(fmt::format("{}Port", c.port).c_str(), impostor.Port());
        twtest::LogCapture log;
        {
            // The inner block closes the client before the running count is awaited, so each round
            // ends with no bar thread left to touch the ports of the next.
            LineClient client;
            ASSERT_TRUE(client.Connect(listener.port()));
            ASSERT_TRUE(client.Send("BW,ABC,60\r\n"));
            // Tried a few times meanwhile, each time with nothing sent.
            for (int attempt = 0; attempt < 3; ++attempt) {
                const std::optional<uint32_t> bytes = impostor.NextConnectionBytes();
                ASSERT_TRUE(bytes.has_value());
                EXPECT_EQ(*bytes, 0u);
            }
            const std::string said = fmt::format("Streaming bars: Tidewell's {} port {} is held by another user's "
                                                 "process",
                                                 c.port, impostor.Port());
            EXPECT_EQ(log.Count(said), 1u) << ::testing::PrintToString(log.Lines());
            EXPECT_EQ(log.Count("nothing is sent to it"), 1u) << ::testing::PrintToString(log.Lines());

            const int port = impostor.Port();
            impostor.Stop();
            *c.server = std::make_unique<FakeLineServer>(c.reply, c.greeting, port);
            std::string line;
            EXPECT_TRUE(client.WaitForLine("BH,ABC,", line));
        }
        ASSERT_TRUE(Eventually([] { return StreamingBarClient::GetRunningCount() == 0; }));
    }
}

TEST_F(StreamingBarPortTest, APartialLineDoesNotKeepTheThreadBusy)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(listener.port()));
    ASSERT_TRUE(lookup->WaitForLine("S,SET PROTOCOL"));
    // The request stops in the middle of its number. After 100 ms for things to settle, half a
    // second is measured; a thread spinning on the unfinished line would use close to 0.5 seconds
    // of processor time, well over the limit of 0.2. The rest then completes the interval to 60
    // and the watch goes out.
    ASSERT_TRUE(client.Send("BW,ABC,6"));
    std::this_thread::sleep_for(100ms);
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(500ms);
    const double used = ProcessCpuSeconds() - before;
    EXPECT_LT(used, 0.2) << "CPU seconds used while a partial line waited";
    ASSERT_TRUE(client.Send("0\r\n"));
    EXPECT_TRUE(level1->WaitForLine("wABC"));
}

TEST_F(StreamingBarPortTest, ALoopbackConnectionThatClosesIsMadeAgain)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(listener.port()));
    ASSERT_TRUE(client.Send("BW,ABC,60\r\n"));
    std::string line;
    ASSERT_TRUE(client.WaitForLine("BH,ABC,", line));
    // The port number has to be read before the server is destroyed, since the new one must listen
    // on the same port. The new server starts with no lines recorded, so only a watch sent again
    // can satisfy the wait.
    const int port = level1->Port();
    level1.reset(); // the Level1 port goes away...
    level1 = std::make_unique<FakeLineServer>(Level1Reply, "", port);
    // ...and when it is back the bar thread watches its symbol again.
    EXPECT_TRUE(level1->WaitForLine("wABC"));
}

// ------------------------------------------------------------ line cutting

TEST(StreamingBarLines, LinesEndAtCrOrLfAndATailWaits)
{
    // Empty lines are neither passed on nor counted, so the paired CR and LF do not add lines of
    // their own, and a lone CR ends C,3. D,4 has no line end yet and stays in the buffer, where
    // the next data is joined to it to make D,45.
    std::string buffer = "\r\nA,1\nB,2\r\n\r\nC,3\rD,4";
    bool discarding = false;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    EXPECT_EQ(StreamingBarClient::ProcessLines(buffer, discarding, collect), 3u);
    EXPECT_EQ(lines, (std::vector<std::string>{"A,1", "B,2", "C,3"}));
    EXPECT_EQ(buffer, "D,4");
    buffer += "5\n";
    EXPECT_EQ(StreamingBarClient::ProcessLines(buffer, discarding, collect), 1u);
    EXPECT_EQ(lines.back(), "D,45");
    EXPECT_TRUE(buffer.empty());
}

TEST(StreamingBarLines, AnOverlongLineIsDroppedToItsEnd)
{
    // The text exceeds the limit and has no line end, so it is thrown away at once and the flag
    // remembers that its rest is still to come. The next call drops everything up to the first
    // line end, then delivers BW,ABC,60 as usual. The caller must therefore keep both the buffer
    // and the flag from one call to the next.
    std::string buffer(StreamingBarClient::kMaxLineLength + 10, 'x');
    bool discarding = false;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    EXPECT_EQ(StreamingBarClient::ProcessLines(buffer, discarding, collect), 0u);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(discarding);
    buffer = "still the same line\nBW,ABC,60\n";
    EXPECT_EQ(StreamingBarClient::ProcessLines(buffer, discarding, collect), 1u);
    EXPECT_EQ(lines, std::vector<std::string>{"BW,ABC,60"});
    EXPECT_FALSE(discarding);
}

} // namespace
