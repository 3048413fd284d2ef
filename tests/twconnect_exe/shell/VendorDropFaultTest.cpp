// The vendor's level 1 link breaks and comes back while local clients
// watch: first the quote server drops the connection in the middle of a
// frame, then the whole simulator goes away and starts again on the same
// ports. After each, every client is greeted again with the link up, every
// watched symbol is asked for again, every client gets data for its own
// symbols again, and twconnect is still running.
#include "tests/twconnect_exe/shell/ProgramRig.h"

namespace {

using namespace faulttest;

struct sWatcher {
    LineClient client;
    Lines symbols;
};

class VendorDrop : public ProgramRig {
protected:
    // The client sees the link go down, then the new greeting, then a
    // quote line of each of its symbols.
    void ExpectServedAgain(sWatcher& w, const char* phase, std::chrono::seconds reconnectWithin)
    {
        std::string line;
        ASSERT_TRUE(w.client.WaitForLine("S,SERVER DISCONNECTED", line, 20s)) << phase;
        ASSERT_TRUE(w.client.WaitForLine("S,SERVER CONNECTED", line, reconnectWithin)) << phase << "\n" << Log();
        Lines pending = w.symbols;
        Lines seen;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!pending.empty() && std::chrono::steady_clock::now() < deadline && w.client.ReadLine(line, 5s)) {
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (line.starts_with("P," + *it + ",") || line.starts_with("Q," + *it + ",")) {
                    pending.erase(it);
                    break;
                }
            }
        }
        EXPECT_TRUE(pending.empty()) << phase << ": no data again for " << pending.front();
        ASSERT_TRUE(w.client.Send("S,REQUEST WATCHES\n"));
        ASSERT_TRUE(w.client.WaitForLine("S,WATCHES", line, 10s)) << phase;
        for (const std::string& symbol : w.symbols) {
            EXPECT_NE(line.find(symbol), std::string::npos) << phase << ": " << line;
        }
    }

    void ExpectEveryWatchResent(const char* phase)
    {
        for (const char* symbol : {"KRNX", "VTRA", "ATLS"}) {
            EXPECT_TRUE(WaitFor([&] { return SimCount("LEVEL1", std::string("w") + symbol) >= 1; }, 10s))
                << phase << ": " << symbol << " was not asked for again";
        }
    }
};

TEST_F(VendorDrop, ClientsAreServedAgainAfterTheLinkBrokeMidFrameAndAfterARestart)
{
    StartSim({"--rate", "20"});
    StartTwconnect();
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();

    sWatcher a, b;
    a.symbols = {"KRNX", "VTRA"};
    b.symbols = {"KRNX", "ATLS"};
    for (sWatcher* w : {&a, &b}) {
        ASSERT_TRUE(w->client.Connect(level1Port));
        std::string request = "S,SET PROTOCOL,6.2\n";
        for (const std::string& symbol : w->symbols) {
            request += "w" + symbol + "\n";
        }
        ASSERT_TRUE(w->client.Send(request));
        std::string line;
        for (const std::string& symbol : w->symbols) {
            ASSERT_TRUE(w->client.WaitForLine("F," + symbol + ",", line, 10s)) << symbol;
        }
    }

    // Half a frame, then the connection closes.
    SimControl("CLEARCMDS LEVEL1");
    const Lines dropped = SimControl("DROP LEVEL1 MIDFRAME");
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped.front(), "OK sent=1");
    // A lost link is made again at the next status tick: back well within 12 s.
    ExpectServedAgain(a, "mid-frame drop", 12s);
    ExpectServedAgain(b, "mid-frame drop", 12s);
    ExpectEveryWatchResent("mid-frame drop");
    EXPECT_TRUE(twconnect.Running());

    // The simulator goes away altogether and comes back on the same ports.
    StopSim();
    StartSim({"--rate", "20"});
    // Here the login has to wait for the login server to come back as well.
    ExpectServedAgain(a, "restart", 40s);
    ExpectServedAgain(b, "restart", 40s);
    ExpectEveryWatchResent("restart");
    EXPECT_TRUE(twconnect.Running());

    // A client that arrives now is served at once.
    LineClient late;
    ASSERT_TRUE(late.Connect(level1Port));
    ASSERT_TRUE(late.Send("wKRNX\n"));
    std::string line;
    EXPECT_TRUE(late.WaitForLine("F,KRNX,", line, 10s));
}

} // namespace
