// The end-to-end test's bytes on each port, with loopback peers in
// twconnect's place (a stand-in twconnect program that ends at once is
// what the test starts).
#include "diagnostics/engine/DiagnosticTest.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "platform/EventLoop.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Process.h"
#include "tests/support/Pump.h"
#include "tests/support/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

namespace tw::diagnostics {
namespace {

using namespace std::chrono_literals;

// The five peers and the client side share one thread and one loop, so a test must pump the loop
// whenever it waits for the other side. A CDiagnosticTest made in a test body is destroyed before
// these members.
class DiagnosticPorts : public ::testing::Test {
protected:
    // Runs before each test body, so the port entries and the stub program are in place before a
    // CDiagnosticTest is created. A failed assertion here keeps the body from running.
    void SetUp() override
    {
        for (const auto& [name, peer] : std::vector<std::pair<const char*, twtest::LoopbackPeer*>>{
                 {"AdminPort", &admin}, {"Level1Port", &level1}, {"Level2Port", &level2},
                 {"LookupPort", &lookup}, {"DerivativePort", &derivative}}) {
            ASSERT_NE(peer->Port(), 0);
            twtest::SetStartup(name, std::to_string(peer->Port()));
        }
        folder = twtest::Home() + "/install";
        std::filesystem::create_directories(folder);
        const std::string program = folder + "/twconnect";
        // The temporary stream is closed at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
        // A file made by a stream has no execute permission, so it is added here.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    // Polls with a zero wait so that the loop keeps running the connecting side meanwhile. A
    // failed assertion leaves only this helper; the calling test goes on.
    void Accept(twtest::LoopbackPeer& peer)
    {
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return peer.Accept(0ms); }, 10s));
    }
    // What the peer received until it holds text.
    std::string ReadUntil(twtest::LoopbackPeer& peer, const std::string& text)
    {
        // On a timeout the partial text is returned, so the caller's comparison shows what did
        // arrive. Bytes read together with the expected text stay in the result, which lets an
        // exact comparison notice surplus output.
        std::string got;
        twtest::PumpUntil(loop, [&] {
            got += peer.ReadAvailable();
            return got.find(text) != std::string::npos;
        }, 10s);
        return got;
    }

    CEventLoop loop;
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer level1;
    twtest::LoopbackPeer level2;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer derivative;
    std::string folder;
};

TEST_F(DiagnosticPorts, EachPortGetsItsCommandsOnceConnected)
{
    CDiagnosticTest test;
    test.SetInstallFolder(folder);
    test.SetProduct(std::string(kAppTitle), "6.2.4.2");
    test.SetAdminDelay(10ms);
    test.Start();
    Accept(admin);
    // Line ends are part of the check: the admin port gets a bare \n, while Level 1 gets \r\n
    // after the name and \n after the protocol.
    EXPECT_EQ(ReadUntil(admin, "\n"), "S,SET CLIENT NAME,Tidewell Diagnostics\n");
    EXPECT_TRUE(test.StepPassed(0));
    EXPECT_FALSE(test.StepPassed(1));
    // Step 1 is still open before this status line and has passed by the time Level 1 is
    // connected.
    admin.Write("S,STATS,127.0.0.1,5009,500,1,6,0,0,0,Dec 15 5:48AM,Apr 15 10:00AM,Connected,6.2.4.2,demo,\r\n");

    Accept(level1);
    EXPECT_EQ(ReadUntil(level1, "PROTOCOL,6.2\n"), "S,SET CLIENT NAME,Tidewell Diagnostics\r\nS,SET PROTOCOL,6.2\n");
    EXPECT_TRUE(test.StepPassed(1));
    EXPECT_TRUE(test.StepPassed(2));
    level1.Write("S,KEY,58213\r\nS,SERVER CONNECTED\r\n");
    EXPECT_EQ(ReadUntil(level1, "NEWSON\r\n"), "wMSFT\nS,NEWSON\r\n");

    Accept(lookup);
    EXPECT_EQ(ReadUntil(lookup, "HTX\r\n"),
              "S,SET CLIENT NAME,Tidewell Diagnostics\r\nS,SET PROTOCOL,6.2\nHTX,MSFT,100,,HTX\r\n");
    // The reply is cut in the middle of the second row. Although the first row is complete, no
    // rows are to be shown before the end marker arrives.
    lookup.Write("S,CURRENT PROTOCOL,6.2\r\nHTX,LH,2026-12-15 10:00:02.000000,250.1,10,100,250,250.2,7,O,11,,\r\nHTX,LH,2026");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return lookup.ReadAvailable().empty(); }));
    EXPECT_TRUE(test.HistoryRows().empty());
    lookup.Write("-12-15 10:00:01.000000,250.0,5,90,249.9,250.1,6,O,11,,\r\nHTX,!ENDMSG!,\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return test.StepPassed(5); }));
    // The second row is joined from both writes. The leading HTX and LH fields are not kept, so
    // column 0 is the time and column 1 the price.
    ASSERT_EQ(test.HistoryRows().size(), 2u);
    EXPECT_EQ(test.HistoryRows()[0][0], "2026-12-15 10:00:02.000000");
    EXPECT_EQ(test.HistoryRows()[1][1], "250.0");

    Accept(derivative);
    EXPECT_EQ(ReadUntil(derivative, "\r\n"), "S,SET CLIENT NAME,Tidewell Diagnostics\r\n");
    derivative.Write("S,CURRENT PROTOCOL,6.2\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return test.StepPassed(7); }));

    // Unlike Level 1 and lookup, this port gets only the client name on connecting; the protocol
    // and the WPL request follow once the server reports itself connected.
    Accept(level2);
    EXPECT_EQ(ReadUntil(level2, "\r\n"), "S,SET CLIENT NAME,Tidewell Diagnostics\r\n");
    level2.Write("S,SERVER CONNECTED\r\n");
    EXPECT_EQ(ReadUntil(level2, "WPL,MSFT\r\n"), "S,SET PROTOCOL,6.2\r\nWPL,MSFT\r\n");
    EXPECT_TRUE(test.StepPassed(6));

    // The greeting's servers: one listening (kind 1), one not (kind 4).
    const int closedPort = twtest::FreePort();
    level1.Write("S,IP,127.0.0.1 " + std::to_string(admin.Port()) + ",0.0.0.0 0,,127.0.0.1 " +
                 std::to_string(closedPort) + "\r\nS,CUST,real_time,127.0.0.1,5009,T,6.2.4.2,demo,NYSE,x,500\r\n"
                 "E,!NO_DATA!,\r\nQ,MSFT,250.1,\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return test.StepPassed(4) && test.StepPassed(3); }, 15s));
    EXPECT_NE(test.LogText().find("Connection success for Server Kind 1\r\n"), std::string::npos) << test.LogText();
    EXPECT_NE(test.LogText().find("Connection failure for Old L2 Server\r\n"), std::string::npos) << test.LogText();
    EXPECT_NE(test.LogText().find("E,!NO_DATA!,\r\n"), std::string::npos);
    EXPECT_EQ(test.AccountText(), "Error Parsing Account Services String");
    // Lines are split at \n alone, so the \r stays at the end of the stored quote.
    EXPECT_EQ(test.QuoteLines().front(), "Q,MSFT,250.1,\r");
    // A flood of error lines fills the test log up to its limit and no further.
    const std::string errors = [] {
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += "E," + std::string(1000, 'e') + "\r\n";
        }
        return text;
    }();
    // The marker follows the errors on the same connection, so once it is listed all of them have
    // been handled and the log size is final. It also shows that quotes are still taken while the
    // log is full.
    level1.Write(errors + "Q,MARK,1,\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
        const auto& lines = test.QuoteLines();
        return std::find(lines.begin(), lines.end(), "Q,MARK,1,\r") != lines.end();
    }, 15s));
    EXPECT_LE(test.LogText().size(), CDiagnosticTest::kMaxTestLog);
    // One line adds about 1004 bytes, so a log that stops before a line that would not fit still
    // ends within 2000 bytes of the limit.
    EXPECT_GT(test.LogText().size(), CDiagnosticTest::kMaxTestLog - 2000);

    test.Stop();
    EXPECT_FALSE(test.IsRunning());
    // Every connection is gone.
    for (twtest::LoopbackPeer* peer : {&admin, &level1, &level2, &lookup, &derivative}) {
        EXPECT_TRUE(twtest::PumpUntil(loop, [&] {
            char byte;
            // recv gives 0 only after the other side has closed. Bytes left unread return 1 and
            // are used up one per round; an open, silent connection gives -1.
            return ::recv(peer->Fd(), &byte, 1, MSG_DONTWAIT) == 0;
        }));
    }
}

// A listener whose queue of pending connections is full: a further connect
// to it is neither accepted nor refused, it waits.
class FullListener {
public:
    // The sockets are non-blocking, so connect returns at once even when the queue has no room;
    // its result is ignored because an unfinished connect is what is wanted here.
    FullListener()
    {
        m_listen = twtest::ListenLoopback(0, m_port);
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Nobody accepts these connections, and they are kept open so that the queue stays
            // full for the lifetime of the object.
            m_waiting.push_back(fd);
        }
    }
    ~FullListener()
    {
        for (int fd : m_waiting) {
            ::close(fd);
        }
        ::close(m_listen);
    }
    int Port() const { return m_port; }

private:
    int m_port = 0;
    int m_listen = -1;
    std::vector<int> m_waiting;
};

TEST_F(DiagnosticPorts, StopEndsAServerTestThatIsStillWaiting)
{
    // Declared before the test object, so that on an early return the test and its worker go
    // first.
    FullListener stuck;
    auto test = std::make_unique<CDiagnosticTest>();
    test->SetInstallFolder(folder);
    test->SetAdminDelay(10ms);
    // Both rounds reach the same waiting state; the first ends it with Stop, the second by
    // destroying the test object.
    for (int round = 0; round < 2; ++round) {
        test->Start();
        Accept(admin);
        admin.Write("S,STATS,127.0.0.1,5009,500,1,6,0,0,0,Dec 15 5:48AM,Apr 15 10:00AM,Connected,6.2.4.2,demo,\r\n");
        Accept(level1);
        // The first server answers (a listener nothing else uses here); the
        // second one keeps the worker waiting.
        level1.Write("S,IP,127.0.0.1 " + std::to_string(derivative.Port()) + ",127.0.0.1 " +
                     std::to_string(stuck.Port()) + "\r\n");
        // The first server's result proves that the worker is running and has got past that server
        // before it is stopped.
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] {
            return test->LogText().find("Connection success for Server Kind 1") != std::string::npos;
        })) << round << "\n" << test->LogText();
        if (round == 0) {
            test->Stop();
            // Stop joined the worker: whatever it posted is queued by now.
            loop.PumpOnce(0ms);
            EXPECT_EQ(test->LogText().find("Server Kind 2"), std::string::npos) << test->LogText();
            // The server step stays open, because the list was not worked through to its end.
            EXPECT_FALSE(test->StepPassed(4));
        }
    }
    // Destroyed while its worker waits: it is ended and joined first.
    test.reset();
}

TEST_F(DiagnosticPorts, ASecondTestStartsFromAResetLog)
{
    CDiagnosticTest test;
    test.SetInstallFolder(folder);
    test.SetAdminDelay(10ms);
    test.Start();
    Accept(admin);
    // The first run must pass a step, otherwise the last check could not show that starting again
    // clears it.
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return test.StepPassed(0); }));
    test.Stop();
    test.SetSymbol("IBM");
    test.Start();
    // The loop is not pumped after Start, so these lines have to be written during the call
    // itself. rfind with position 0 accepts them only at the very beginning, with nothing left of
    // the first run before them.
    EXPECT_EQ(test.LogText().rfind("Reset\r\nLoading Tidewell with (", 0), 0u) << test.LogText();
    EXPECT_NE(test.LogText().find("Using IBM as test security\r\n"), std::string::npos);
    EXPECT_FALSE(test.StepPassed(0));
}

TEST_F(DiagnosticPorts, AProgramThatCannotStartIsLogged)
{
    CDiagnosticTest test;
    // SetUp creates only the install folder, so there is no program to launch here.
    test.SetInstallFolder(twtest::Home() + "/empty");
    test.Start();
    EXPECT_NE(test.LogText().find("Unable to launched Tidewell.\r\n"), std::string::npos);
    // A failed launch does not end the run: it still counts as running, though no connection to
    // the admin port is expected.
    EXPECT_TRUE(test.IsRunning());
    EXPECT_FALSE(admin.Accept(200ms));
}

} // namespace
} // namespace tw::diagnostics
