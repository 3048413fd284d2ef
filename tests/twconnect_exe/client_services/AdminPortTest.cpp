// The Admin port over real loopback connections: commands and replies,
// broadcasts, client statistics subscriptions, the refusal of clients of
// another user, and the limits on what a client may send or leave unread.
#include "twconnect_exe/client_services/AdminClientProxySocket.h"
#include "twconnect_exe/client_services/AdminHost.h"
#include "twconnect_exe/client_services/AdminServerListenSocket.h"
#include "twconnect_exe/client_services/AdminTWCSocket.h"

#include "common/PeerCheck.h"
#include "common/PortOwner.h"
#include "platform/EventLoop.h"
#include "platform/NamedEvent.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/LoginClient.h"
#include "common/PasswordProtection.h"
#include "twconnect_exe/shell/StartupReg.h"
#include "twconnect_exe/shell/TwconnectApp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/ForeignPeer.h"
#include "tests/twconnect_exe/client_services/FakeLineServer.h"
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tw;
using namespace std::chrono_literals;

struct sPost {
    bool toLoginWindow;
    uint32_t message;
    uintptr_t wParam;
    bool operator==(const sPost&) const = default;
};

// The program around the Admin port: the application's credential services
// (with a real credential store when the test starts one) and a record of
// the window messages.
class TestHost : public IAdminHost {
public:
    bool SetUserLogin(std::string_view login) override { return app != nullptr && app->SetUserLogin(login); }
    bool StoreProtectedPassword(const std::vector<uint8_t>& bytes) override
    {
        return app != nullptr && app->SaveProtectedPassword(bytes);
    }
    // The settings the main dialog would store.
    void SetSaveLoginInfo(bool on) override { CStartupReg().SetSaveLoginPassword(on ? 1 : 0); }
    void SetAutoConnect(bool on) override { CStartupReg().SetAutoConnect(on); }
    void ProcessCommandLine(std::string_view text) override { commandLines.emplace_back(text); }
    void PostToMainWindow(uint32_t message, uintptr_t wParam) override { posts.push_back({false, message, wParam}); }
    bool PostToLoginWindow(uint32_t message, uintptr_t wParam) override
    {
        if (!loginWindowOpen) {
            return false;
        }
        posts.push_back({true, message, wParam});
        return true;
    }

    std::string CurrentStatusLine() const override { return statusLine; }

    CTwconnectApp* app = nullptr;
    bool loginWindowOpen = false;
    std::string statusLine; // empty: the host has none yet
    std::vector<std::string> commandLines;
    std::vector<sPost> posts;
};

class AdminPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = twtest::FreePort();
        ASSERT_TRUE(listener.ListenLocal(static_cast<unsigned>(port)));
    }

    // A credential store behind the application's services.
    void StartStore()
    {
        ASSERT_TRUE(readyEvent.Create("TidewellAuthEvent"));
        login = std::make_unique<CLoginClient>();
        ASSERT_TRUE(login->Start());
        app.SetLoginThread(&login->Thread(), [](uint32_t, uintptr_t) {});
        host.app = &app;
    }

    void Connect(twtest::LineClient& client)
    {
        ASSERT_TRUE(client.Connect(port));
        Pump([&] { return listener.ClientCount() > 0; });
    }

    // Runs the main thread's work (notifications and servicing ticks) until
    // done() holds or the time is up.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            loop.PumpOnce(2ms);
            listener.FlushClients();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // Sends text and collects what the client receives until a line starts
    // with prefix (true) or the time is up (false).
    bool Exchange(twtest::LineClient& client, const std::string& text, const std::string& prefix,
                  std::vector<std::string>* seen = nullptr, std::chrono::milliseconds timeout = 3s)
    {
        if (!text.empty() && !client.Send(text)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            loop.PumpOnce(1ms);
            listener.FlushClients();
            while (client.ReadLine(line, 0ms) || (Readable(client) && client.ReadLine(line, 50ms))) {
                if (seen != nullptr) {
                    seen->push_back(line);
                }
                if (line.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    static bool Readable(twtest::LineClient& client)
    {
        pollfd p{client.Fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // Services for a while and returns every line received.
    std::vector<std::string> Drain(twtest::LineClient& client, std::chrono::milliseconds time = 200ms)
    {
        std::vector<std::string> lines;
        Exchange(client, "", "\x01never", &lines, time);
        return lines;
    }

    CEventLoop loop;
    TestHost host;
    CAdminServerListenSocket listener{host};
    int port = 0;
    CNamedEvent readyEvent;
    CTwconnectApp app;
    std::unique_ptr<CLoginClient> login;
};

TEST_F(AdminPortTest, ProtocolIsSetOnceAndLaterLinesOfTheSameReadFollowInOrder)
{
    twtest::LineClient client;
    Connect(client);
    std::vector<std::string> seen;
    ASSERT_TRUE(Exchange(client, "S,SET PROTOCOL,6.2\nS,REMOVE CLIENT APP\nS,SET PROTOCOL,6.1\n",
                         "E,A valid protocol has already been set", &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"S,CURRENT PROTOCOL,6.2,", "S,REMOVE CLIENT APP COMPLETED,",
                                              "E,A valid protocol has already been set for this connection.,"}));
    std::vector<CClientStats> stats;
    listener.GetClientStats(&stats, false);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ProtocolText, "6.2");
}

// CR, LF and any run of them end a line, as on the other ports, also when
// the run is cut in two by the stream; a new client gets the status line
// first, at once.
TEST_F(AdminPortTest, EveryLineEndEndsOneCommandAndTheStatusLineComesFirst)
{
    host.statusLine = "S,STATS,,,0,,0,0,0,0,,,Not Connected,6.2.4.2,0,0,0,0,0,0,0,\n";
    twtest::LineClient client;
    Connect(client);
    std::string first;
    // Read without servicing the connection: the line went out with the accept.
    ASSERT_TRUE(client.ReadLine(first, 2s));
    EXPECT_EQ(first + "\n", host.statusLine);

    ASSERT_TRUE(client.Send("S,REMOVE CLIENT APP\rS,REMOVE CLIENT APP\r\nS,REMOVE CLIENT APP\n\r"
                            "S,REMOVE CLIENT APP\n\n\nS,SET AUTOCONNECT,ON\r"));
    // Serviced before the rest of the run arrives.
    Pump([&] { return Readable(client); });
    std::vector<std::string> seen;
    ASSERT_TRUE(Exchange(client, "\nS,SET AUTOCONNECT,OFF\n", "S,AUTOCONNECT OFF", &seen));
    const std::string done = "S,REMOVE CLIENT APP COMPLETED,";
    EXPECT_EQ(seen, (std::vector<std::string>{done, done, done, done, "S,AUTOCONNECT ON,", "S,AUTOCONNECT OFF,"}));
}

TEST_F(AdminPortTest, ProtocolVersionsOutsideTheTableAreRefused)
{
    struct Case {
        const char* version;
        const char* reply;
    };
    const Case cases[] = {
        {"4.9", "E,4.9 is not a valid protocol.,"},
        {"5.7", "S,CURRENT PROTOCOL,5.2,"},
        {"7.0", "E,7.0 is not a valid protocol.,"},
        {"abc", "E,abc is not a valid protocol.,"},
    };
    for (const auto& c : cases) {
        twtest::LineClient client;
        Connect(client);
        std::vector<std::string> seen;
        ASSERT_TRUE(Exchange(client, std::string("S,SET PROTOCOL,") + c.version + "\r\n", "", &seen)) << c.version;
        EXPECT_EQ(seen, (std::vector<std::string>{c.reply})) << c.version;
    }
}

TEST_F(AdminPortTest, PasswordIsStoredProtectedAndNeverEchoed)
{
    StartStore();
    twtest::LineClient client;
    Connect(client);
    ASSERT_TRUE(Exchange(client, "S,SET PASSWORD,Tide Pass~1\n", "S,CURRENT PASSWORD,"));
    std::vector<std::string> seen;
    // Replies carry nothing of the password itself.
    ASSERT_TRUE(Exchange(client, "S,SET PASSWORD,\tbad\n", "E,", &seen));
    EXPECT_EQ(seen.back(), "E,Password rejected - contains invalid characters.");
    ASSERT_TRUE(Exchange(client, "S,SET PASSWORD,\n", "E,", &seen));
    EXPECT_EQ(seen.back(), "E,Password rejected - contains invalid characters.");

    // The registry holds the protected form, which gives the password back.
    std::vector<uint8_t> saved = CStartupReg().GetPassword();
    ASSERT_FALSE(saved.empty());
    std::string savedText(saved.begin(), saved.end());
    EXPECT_EQ(savedText.find("Tide Pass~1"), std::string::npos);
    CSecureText clear;
    ASSERT_TRUE(UnprotectPassword(saved, clear));
    EXPECT_EQ(clear.view(), "Tide Pass~1");
}

TEST_F(AdminPortTest, PasswordAndLoginAreConfirmedOnlyWhenTheStoreTookThem)
{
    twtest::LineClient client;
    Connect(client);
    std::vector<std::string> seen;
    ASSERT_TRUE(Exchange(client, "S,SET PASSWORD,secret\n", "E,", &seen));
    EXPECT_EQ(seen.back(), "E,Password not stored.");
    ASSERT_TRUE(Exchange(client, "S,SET LOGINID,demo\n", "E,", &seen));
    EXPECT_EQ(seen.back(), "E,Login id not stored.");
    EXPECT_TRUE(CStartupReg().GetPassword().empty());
    EXPECT_EQ(CStartupReg().GetLogin(), "");

    StartStore();
    ASSERT_TRUE(Exchange(client, "S,SET LOGINID,demo\n", "S,CURRENT LOGINID,", &seen));
    EXPECT_EQ(seen.back(), "S,CURRENT LOGINID,demo,");
    EXPECT_EQ(CStartupReg().GetLogin(), "demo");
    EXPECT_EQ(app.GetUserLogin(), "demo");
    // A command without its argument sets nothing.
    ASSERT_TRUE(Exchange(client, "S,SET LOGINID\n", "E,", &seen));
    EXPECT_EQ(seen.back(), "E,Login id not stored.");
    EXPECT_EQ(app.GetUserLogin(), "demo");
}

TEST_F(AdminPortTest, SaveLoginInfoAndAutoConnectFollowTheirValue)
{
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"ON", true}, {"on", true}, {"On", true}, {"Only", true},
                          {"OFF", false}, {"o", false}, {"yes", false}, {"", false}};
    twtest::LineClient client;
    Connect(client);
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        ASSERT_TRUE(Exchange(client, std::string("S,SET SAVE LOGIN INFO,") + c.value + "\n", "S,LOGIN INFO", &seen));
        EXPECT_EQ(seen.back(), c.on ? "S,LOGIN INFO SAVED," : "S,LOGIN INFO NOT SAVED,") << c.value;
        EXPECT_EQ(CStartupReg().GetSaveLoginPassword(), c.on) << c.value;
        ASSERT_TRUE(Exchange(client, std::string("S,SET AUTOCONNECT,") + c.value + "\n", "S,AUTOCONNECT", &seen));
        EXPECT_EQ(seen.back(), c.on ? "S,AUTOCONNECT ON," : "S,AUTOCONNECT OFF,") << c.value;
        EXPECT_EQ(CStartupReg().GetAutoConnect(), c.on) << c.value;
    }
}

TEST_F(AdminPortTest, FeedCommandsAndStatisticsSubscriptionPostToTheWindows)
{
    twtest::LineClient client;
    Connect(client);
    client.Send("S,CONNECT\nS,DISCONNECT\nS,CLIENTSTATS ON\nS,CLIENTSTATS ON\nS,CLIENTSTATS OFF\nS,CLIENTSTATS ON\n");
    ASSERT_TRUE(Pump([&] { return host.posts.size() >= 4; }));
    Drain(client, 50ms);
    host.loginWindowOpen = true;
    client.Send("S,CONNECT\n");
    ASSERT_TRUE(Pump([&] { return host.posts.size() >= 5; }));
    client.Close();
    ASSERT_TRUE(Pump([&] { return host.posts.size() >= 6; }));
    EXPECT_EQ(host.posts, (std::vector<sPost>{{false, WM_START_FEED, 1},
                                              {false, WM_STOP_FEED, 1},
                                              {false, WM_CLIENTSTATS_CHANGED, 1},
                                              {false, WM_CLIENTSTATS_CHANGED, 0},
                                              {false, WM_CLIENTSTATS_CHANGED, 1},
                                              {true, WM_START_FEED, 0},
                                              {false, WM_CLIENTSTATS_CHANGED, 0}}));
}

TEST_F(AdminPortTest, RegisterClientAppNeedsProductAndVersion)
{
    twtest::LineClient client;
    Connect(client);
    std::vector<std::string> seen;
    client.Send("S,REGISTER CLIENT APP,TIDEWELL_CHARTS\n");
    client.Send("S,REGISTER CLIENT APP,,1.0\n");
    client.Send("S,REGISTER CLIENT APP,TIDEWELL_CHARTS -login x,1.0\n");
    ASSERT_TRUE(Exchange(client, "S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\n", "S,REGISTER", &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"S,REGISTER CLIENT APP COMPLETED,"}));
    EXPECT_EQ(host.commandLines, (std::vector<std::string>{"-product TIDEWELL_CHARTS -version 6.2.4.2"}));
}

TEST_F(AdminPortTest, BroadcastsReachEveryClientAndStatisticsOnlySubscribers)
{
    twtest::LineClient a;
    twtest::LineClient b;
    Connect(a);
    Connect(b);
    ASSERT_TRUE(Pump([&] { return listener.ClientCount() == 2; }));
    a.Send("S,CLIENTSTATS ON\nS,SET CLIENT NAME,Subscriber\n");
    ASSERT_TRUE(Pump([&] { return !host.posts.empty(); }));
    listener.Broadcast("S,STATS,one,\n");
    listener.BroadcastClientStats("S,CLIENTSTATS,0,1,x,,,,0.00,0.00,0.00,\n");
    std::vector<std::string> seenA = Drain(a);
    std::vector<std::string> seenB = Drain(b);
    EXPECT_EQ(seenA, (std::vector<std::string>{"S,STATS,one,", "S,CLIENTSTATS,0,1,x,,,,0.00,0.00,0.00,"}));
    EXPECT_EQ(seenB, (std::vector<std::string>{"S,STATS,one,"}));

    ASSERT_TRUE(Pump([&] {
        listener.NameClients();
        return listener.UnnamedCount() == 0;
    }));
    std::vector<CClientStats> live;
    listener.GetClientStats(&live, false);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].ClientName, "Subscriber");
    // Before it names itself a client carries the name of its program.
    EXPECT_EQ(live[1].ClientName, "test_twconnect_client_services");
    EXPECT_EQ(live[1].ClientType, CLIENT_TYPE_ADMIN);
    EXPECT_GT(live[1].ClientId, live[0].ClientId);
    EXPECT_GT(live[0].BytesSent.Value, 0);

    b.Close();
    ASSERT_TRUE(Pump([&] { return listener.ClientCount() == 1; }));
    std::vector<CClientStats> closed;
    listener.GetClientStats(&closed, true);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].ClientId, live[1].ClientId);
    EXPECT_GT(listener.GetClosedKBSent(), 0);
}

TEST_F(AdminPortTest, LinesSentJustBeforeTheCloseStillCount)
{
    twtest::LineClient client;
    Connect(client);
    client.Send("S,SET AUTOCONNECT,ON\nS,CONNECT\n");
    client.Close();
    ASSERT_TRUE(Pump([&] { return listener.ClientCount() == 0; }));
    EXPECT_TRUE(CStartupReg().GetAutoConnect());
    EXPECT_EQ(host.posts, (std::vector<sPost>{{false, WM_START_FEED, 1}}));
}

// Every request sent before the client's end is answered, also when the
// client ended its sending side at once (it still reads), and whatever the
// line ends: CR with a C string's NUL ends one line as CR LF does.
TEST_F(AdminPortTest, EveryRequestBeforeTheEndIsAnsweredWhateverItsLineEnds)
{
    struct Case {
        const char* name;
        std::string text;
        bool halfClose;
    };
    const Case cases[] = {
        {"half-closed, CR LF", "S,SET PROTOCOL,6.2\r\nS,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\r\n", true},
        {"half-closed, LF", "S,SET PROTOCOL,6.2\nS,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\n", true},
        {"open, CR NUL", std::string("S,SET PROTOCOL,6.2\r\0S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\r\0", 67),
         false},
        {"half-closed, CR NUL",
         std::string("S,SET PROTOCOL,6.2\r\0S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\r\0", 67), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.commandLines.clear();
        twtest::LineClient client;
        Connect(client);
        ASSERT_TRUE(client.Send(c.text));
        if (c.halfClose) {
            ASSERT_EQ(::shutdown(client.Fd(), SHUT_WR), 0);
        }
        std::vector<std::string> seen;
        EXPECT_TRUE(Exchange(client, "", "S,REGISTER CLIENT APP COMPLETED", &seen));
        EXPECT_EQ(seen, (std::vector<std::string>{"S,CURRENT PROTOCOL,6.2,", "S,REGISTER CLIENT APP COMPLETED,"}));
        EXPECT_EQ(host.commandLines,
                  (std::vector<std::string>{"-product TIDEWELL_CHARTS -version 6.2.4.2"}));
        client.Close();
        ASSERT_TRUE(Pump([&] { return listener.ClientCount() == 0; }));
    }
}

TEST_F(AdminPortTest, OverlongLineCutsTheClientOff)
{
    twtest::LineClient client;
    Connect(client);
    std::string junk(CAdminClientProxySocket::kMaxPendingInput + 2048, 'x');
    // Sent in parts while the port services the connection.
    for (size_t at = 0; at < junk.size(); at += 4096) {
        client.Send(junk.substr(at, 4096));
        Pump([] { return false; }, 20ms);
    }
    EXPECT_TRUE(Pump([&] { return listener.ClientCount() == 0; }));
}

TEST_F(AdminPortTest, ClientThatNeverReadsIsCutOff)
{
    twtest::LineClient client;
    Connect(client);
    const std::string line = "S,STATS," + std::string(1000, 'y') + ",\n";
    bool cut = false;
    for (int i = 0; i < 20000 && !cut; ++i) {
        listener.Broadcast(line);
        cut = listener.ClientCount() == 0;
    }
    EXPECT_TRUE(cut);
}

// A crowd that arrives at once is taken from the kernel's queue in a batch,
// each client greeted with the status line as it is accepted, not one client
// per round of the loop.
TEST_F(AdminPortTest, CrowdIsAcceptedAndGreetedInAFewRounds)
{
    host.statusLine = "S,STATS,,,0,,0,0,0,0,,,Not Connected,6.2.4.2,0,0,0,0,0,0,0,\n";
    constexpr size_t kCrowd = 200;
    std::vector<std::unique_ptr<twtest::LineClient>> crowd;
    for (size_t i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<twtest::LineClient>());
        ASSERT_TRUE(crowd.back()->Connect(port));
    }
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (listener.ClientCount() < kCrowd && std::chrono::steady_clock::now() < deadline) {
        loop.PumpOnce(100ms);
        ++rounds;
    }
    ASSERT_EQ(listener.ClientCount(), kCrowd);
    EXPECT_LE(rounds, 3);
    for (auto& client : crowd) {
        std::string first;
        ASSERT_TRUE(client->ReadLine(first, 2s));
        EXPECT_EQ(first + "\n", host.statusLine);
    }
}

// A crowd is named after its program by the search of the processes on its
// worker, from the sockets found at the accept, while the loop goes on:
// every client is greeted before any name is known. The names are taken
// when they are read, a batch per read, oldest first; a named client keeps
// its name when it closes.
TEST_F(AdminPortTest, CrowdIsGreetedAtOnceAndNamedByTheSearchABatchPerRead)
{
    host.statusLine = "S,STATS,,,0,,0,0,0,0,,,Not Connected,6.2.4.2,0,0,0,0,0,0,0,\n";
    constexpr size_t kCrowd = CAdminServerListenSocket::kNamesPerCall + 20;
    std::vector<std::unique_ptr<twtest::LineClient>> crowd;
    for (size_t i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<twtest::LineClient>());
        ASSERT_TRUE(crowd.back()->Connect(port));
    }
    ASSERT_TRUE(Pump([&] { return listener.ClientCount() == kCrowd; }, 20s));
    for (auto& client : crowd) {
        std::string first;
        ASSERT_TRUE(client->ReadLine(first, 2s));
        EXPECT_EQ(first + "\n", host.statusLine);
    }
    const std::string program = GetProcessExeName(::getpid());
    auto names = [&] {
        std::vector<CClientStats> live;
        listener.GetClientStats(&live, false);
        std::vector<std::string> seen;
        for (const CClientStats& record : live) {
            seen.push_back(record.ClientName);
        }
        return seen;
    };
    // Each read names at most a batch, the oldest clients first.
    size_t named = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (named < kCrowd && std::chrono::steady_clock::now() < deadline) {
        const size_t before = named;
        const std::vector<std::string> seen = names();
        ASSERT_EQ(seen.size(), kCrowd);
        named = static_cast<size_t>(std::count(seen.begin(), seen.end(), program));
        ASSERT_LE(named - before, CAdminServerListenSocket::kNamesPerCall);
        for (size_t i = 0; i < kCrowd; ++i) {
            ASSERT_EQ(seen[i], i < named ? program : std::string()) << i;
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(named, kCrowd);
    EXPECT_EQ(listener.UnnamedCount(), 0u);

    crowd.back()->Close();
    ASSERT_TRUE(Pump([&] { return listener.ClientCount() == kCrowd - 1; }));
    std::vector<CClientStats> closed;
    listener.GetClientStats(&closed, true);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].ClientName, program);
    EXPECT_EQ(names(), std::vector<std::string>(kCrowd - 1, program));
}

// Output the client's socket could not take waits in the queue and leaves,
// whole and in order, as soon as the client reads again: nothing but the
// socket's room for it has to happen.
TEST_F(AdminPortTest, OutputThatHadToWaitLeavesWhenTheClientReads)
{
    twtest::LineClient client;
    Connect(client);
    const std::string filler(1000, 'q');
    auto queuedKB = [&] {
        std::vector<CClientStats> live;
        listener.GetClientStats(&live, false);
        return live.empty() ? 0.0 : live[0].CurrentQueueKB;
    };
    int sent = 0;
    while (queuedKB() < 64 && sent < 20000) {
        listener.Broadcast(fmt::format("S,STATS,{},{},\n", sent, filler));
        ++sent;
    }
    ASSERT_GE(queuedKB(), 64);
    ASSERT_EQ(listener.ClientCount(), 1u);

    int received = 0;
    bool inOrder = true;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (received < sent && std::chrono::steady_clock::now() < deadline) {
        loop.PumpOnce(1ms);
        listener.FlushClients();
        while (received < sent && (client.ReadLine(line, 0ms) || (Readable(client) && client.ReadLine(line, 50ms)))) {
            inOrder = inOrder && line == fmt::format("S,STATS,{},{},", received, filler);
            ++received;
        }
    }
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queuedKB(), 0);
}

// A client of another user may read the status but not change the
// credentials or the feed, also when it binds another loopback address to
// the port number of the Admin port (its socket and ours then share both
// port numbers in the TCP table). Needs root to run the client as another
// user.
TEST_F(AdminPortTest, ClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // No address: the system picks the client's end. The others take the
    // Admin port's number on addresses beside 127.0.0.1.
    for (const char* source : {"", "127.0.0.2", "127.0.0.3", "127.0.0.5", "127.0.0.9", "127.1.2.3", "127.0.0.17",
                               "127.0.0.33", "127.0.0.65"}) {
        SCOPED_TRACE(source);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(3);
            }
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            if (*source != '\0') {
                address.sin_port = htons(static_cast<uint16_t>(port));
                ::inet_pton(AF_INET, source, &address.sin_addr);
                if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    ::_exit(5);
                }
            }
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::_exit(4);
            }
            const char* commands = "S,SET LOGINID,intruder\nS,SET PASSWORD,intruder\nS,SET AUTOCONNECT,ON\n"
                                   "S,SET SAVE LOGIN INFO,ON\nS,CONNECT\nS,DISCONNECT\nS,SET PROTOCOL,6.2\n";
            (void)!::write(s, commands, std::strlen(commands));
            // Hand the replies to the parent.
            char buffer[4096];
            std::string replies;
            while (replies.find("S,CURRENT PROTOCOL") == std::string::npos) {
                ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                replies.append(buffer, static_cast<size_t>(n));
            }
            (void)!::write(fds[1], replies.data(), replies.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        int status = -1;
        ASSERT_TRUE(Pump([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        char buffer[8192] = {};
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
        ::close(fds[0]);
        ASSERT_GT(n, 0);
        const std::string replies(buffer, static_cast<size_t>(n));
        for (const char* command : {"S,SET LOGINID", "S,SET PASSWORD", "S,SET AUTOCONNECT", "S,SET SAVE LOGIN INFO",
                                    "S,CONNECT", "S,DISCONNECT"}) {
            EXPECT_NE(replies.find(std::string("E,") + command + " refused"), std::string::npos) << command;
        }
        EXPECT_NE(replies.find("S,CURRENT PROTOCOL,6.2,"), std::string::npos);
        EXPECT_TRUE(host.posts.empty());
        EXPECT_FALSE(CStartupReg().GetAutoConnect());
        EXPECT_EQ(CStartupReg().GetLogin(), "");
        ASSERT_TRUE(Pump([&] { return listener.ClientCount() == 0; }));
    }
}

// The peer's row is the one whose two ends are the connection's two ends;
// a row that shares only the port numbers (our own accepted socket, or a
// stranger's on another address) decides nothing, and two candidates are
// no answer.
TEST(PeerOwner, WholeConnectionMustMatchOneRow)
{
    const sConnectionEnd ours{"127.0.0.1", 9300, false};
    const sConnectionEnd peer{"127.0.0.2", 9300, false};
    auto row = [](const char* local, uint16_t localPort, const char* remote, uint16_t remotePort, uid_t uid,
                  uint64_t inode = 7) {
        sTcpRow r;
        r.localAddress = local;
        r.localPort = localPort;
        r.remoteAddress = remote;
        r.remotePort = remotePort;
        r.uid = uid;
        r.inode = inode;
        return r;
    };
    const sTcpRow accepted = row("127.0.0.1", 9300, "127.0.0.2", 9300, 0);
    const sTcpRow stranger = row("127.0.0.2", 9300, "127.0.0.1", 9300, 65534);
    const sTcpRow closed = row("127.0.0.2", 9300, "127.0.0.1", 9300, 0, 0);
    struct Case {
        std::vector<sTcpRow> rows;
        bool found;
        uid_t owner;
    };
    const Case cases[] = {
        {{accepted, stranger}, true, 65534},
        {{closed, accepted, stranger}, true, 65534},
        {{accepted}, false, 0},
        {{stranger, stranger}, false, 0},
        {{row("127.0.0.3", 9300, "127.0.0.1", 9300, 0), stranger}, true, 65534},
        {{}, false, 0},
    };
    for (const auto& c : cases) {
        uid_t owner = 12345;
        EXPECT_EQ(FindPeerOwner(c.rows, ours, peer, owner), c.found);
        if (c.found) {
            EXPECT_EQ(owner, c.owner);
        }
    }
}

TEST(AdminForwarder, CommandLineBecomesAdminLines)
{
    struct Case {
        const char* commandLine;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"-product TIDEWELL_CHARTS -version 6.2.4.2",
         {"S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\r\n"}},
        {"/l my-user -a -s -p APP -v 1.0",
         {"S,REGISTER CLIENT APP,APP,1.0\r\n", "S,SET LOGINID,my-user\r\n", "S,SET AUTOCONNECT,ON\r\n",
          "S,SET SAVE LOGIN INFO,ON\r\n"}},
        {"-product APP", {}},
        {"-password secret -qshost 10.0.0.1 -qsport 5009 -password-stdin", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAdminTWCSocket::BuildLines(c.commandLine), c.lines) << c.commandLine;
    }
}

// The running instance holds the instance name a moment before it listens:
// a start forwarded in that moment still reaches it once it listens.
TEST(AdminForwarder, LinesReachAnInstanceThatListensOnlyAfterTheStart)
{
    int port = 0;
    const int listener = twtest::BindLoopback(port);
    ASSERT_GE(listener, 0);
    std::string received;
    std::thread instance([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (::listen(listener, 1) != 0) {
            return;
        }
        // A forwarder that gave up never comes: the wait is bounded.
        pollfd waiting{listener, POLLIN, 0};
        const int client = ::poll(&waiting, 1, 10000) > 0 ? ::accept(listener, nullptr, nullptr) : -1;
        char buffer[256];
        while (client >= 0 && received.find("\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        const std::string reply = "S,REGISTER CLIENT APP COMPLETED,\r\n";
        if (client >= 0) {
            (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    });
    CAdminTWCSocket forwarder;
    const std::string reply =
        forwarder.ForwardCommandLine("-product TIDEWELL_CHARTS -version 6.2.4.2", static_cast<uint16_t>(port));
    instance.join();
    ::close(listener);
    EXPECT_EQ(received, "S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2\r\n");
    EXPECT_EQ(reply, "S,REGISTER CLIENT APP COMPLETED,\r\n");
}

// A second start's lines go only to a listener of the user's own: another
// user's process on the Admin port gets nothing, and the start says who
// held it; one that lets the port go within the time limit, to the running
// instance that then takes it, does not keep the lines from it. Needs root
// to run the stranger.
TEST(AdminForwarder, NothingGoesToAnotherUsersListener)
{
    if (!twtest::ForeignPeer::Available()) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the stranger leaves" : "the stranger stays");
        twtest::ForeignPeer impostor = twtest::ForeignPeer::Listener();
        ASSERT_TRUE(impostor.Ready());
        const int port = impostor.Port();
        // The running instance, once the stranger has gone.
        std::unique_ptr<twtest::FakeLineServer> instance;
        std::thread leaving;
        if (leaves) {
            leaving = std::thread([&] {
                std::this_thread::sleep_for(1s);
                impostor.Stop();
                instance = std::make_unique<twtest::FakeLineServer>(
                    [](const std::string& line) {
                        return line.starts_with("S,REGISTER CLIENT APP,") ? "S,REGISTER CLIENT APP COMPLETED,\r\n"
                                                                          : "";
                    },
                    "", port);
            });
        }
        CAdminTWCSocket forwarder;
        const std::string reply = forwarder.ForwardCommandLine("-product TIDEWELL_CHARTS -version 6.2.4.2 -login demo",
                                                               static_cast<uint16_t>(port));
        if (leaving.joinable()) {
            leaving.join();
        }
        if (leaves) {
            EXPECT_EQ(forwarder.ForeignListener(), "");
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->Lines(),
                      (std::vector<std::string>{"S,REGISTER CLIENT APP,TIDEWELL_CHARTS,6.2.4.2", "S,SET LOGINID,demo"}));
            EXPECT_EQ(reply, "S,REGISTER CLIENT APP COMPLETED,\r\n");
            continue;
        }
        EXPECT_EQ(reply, "");
        EXPECT_EQ(forwarder.ForeignListener().rfind(
                      fmt::format("Tidewell's Admin port {} is held by another user's process", port), 0),
                  0u)
            << forwarder.ForeignListener();
        EXPECT_NE(forwarder.ForeignListener().find("(uid 65534)"), std::string::npos) << forwarder.ForeignListener();
        // Every connection the stranger saw ended with nothing sent.
        int connections = 0;
        for (std::optional<uint32_t> bytes; (bytes = impostor.NextConnectionBytes(500ms));) {
            EXPECT_EQ(*bytes, 0u);
            ++connections;
        }
        EXPECT_GT(connections, 0);
    }
}

} // namespace
