// A storm of short-lived clients on every port twconnect listens on: 200 a
// port, 20 at a time, each asking the port's usual question. A quarter
// leave before they send anything, a quarter reset the connection right
// after their request, the rest wait for the answer and close. Afterwards
// twconnect holds no more descriptors or threads than before the storm,
// the vendor's level 1 and level 2 servers are left with no watch, and the
// program still answers.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include <atomic>
#include <map>
#include <sys/socket.h>

namespace {

using namespace faulttest;

struct sPortQuestion {
    std::string request;
    std::string answerPrefix;
};

// What a client of the port asks, and the start of the line that answers it.
sPortQuestion QuestionFor(const std::string& port, int i)
{
    static const char* const kSymbols[] = {"KRNX", "VTRA", "ATLS", "GRNT"};
    const std::string symbol = kSymbols[i % 4];
    if (port == "Level1") {
        return {"w" + symbol + "\n", "F," + symbol + ","};
    }
    if (port == "Level2") {
        return {"S,SET PROTOCOL,6.2\r\nWPL," + symbol + "\r\n", "S,CURRENT PROTOCOL,"};
    }
    if (port == "Derivative") {
        const std::string id = "B" + std::to_string(i);
        return {"BW," + symbol + ",60,,,5,,," + id + "\r\nS,REQUEST WATCHES\r\n", "S,WATCHES," + symbol + ",60sec," + id};
    }
    if (port == "Admin") {
        return {"S,SET CLIENT NAME,storm" + std::to_string(i) + "\r\nS,SET PROTOCOL,6.2\r\n", "S,CURRENT PROTOCOL,"};
    }
    const std::string id = "R" + std::to_string(i);
    return {"S,SET PROTOCOL,6.2\r\nHIX," + symbol + ",60,2,0," + id + "\r\n", id + ",!ENDMSG!,"};
}

void ResetClose(LineClient& client)
{
    const linger abort{1, 0};
    ::setsockopt(client.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.Close();
}

// A thousand connections and a hundred client threads at once: a stress
// suite, run one at a time.
class ClientStormStress : public ProgramRig {};

TEST_F(ClientStormStress, TwoHundredClientsAPortLeaveNoDescriptorThreadOrWatchBehind)
{
    StartSim();
    StartTwconnect();
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    std::vector<sLocalPort> ports = OpenPorts();
    ASSERT_EQ(ports.size(), 5u);

    // One full exchange per port first, so what is made once on first use
    // (vendor links, caches) is in the baseline.
    for (const sLocalPort& p : ports) {
        LineClient client;
        const sPortQuestion q = QuestionFor(p.name, 0);
        std::string line;
        ASSERT_TRUE(client.Connect(p.port)) << p.name;
        ASSERT_TRUE(client.Send(q.request));
        ASSERT_TRUE(client.WaitForLine(q.answerPrefix, line, 20s)) << p.name << "\n" << Log();
    }
    // A Level2 client stays the whole time, so the depth link, made while
    // one is there, is in both counts.
    LineClient resident;
    if (std::any_of(ports.begin(), ports.end(), [](const sLocalPort& p) { return std::string(p.name) == "Level2"; })) {
        ASSERT_TRUE(resident.Connect(level2Port));
        std::string line;
        ASSERT_TRUE(resident.WaitForLine("S,SERVER CONNECTED", line, 20s)) << Log();
    }
    // The baseline once the first exchanges' connections and threads are
    // gone: two readings in a row agree.
    sProcSnapshot before = Snapshot(twconnect.Pid());
    ASSERT_TRUE(twtest::WaitUntil(
        [&] {
            const sProcSnapshot now = Snapshot(twconnect.Pid());
            const bool same = now.fds == before.fds && now.threads == before.threads;
            before = now;
            return same;
        },
        20s, 300ms));
    const std::vector<std::string> descriptorsBefore = DescriptorNames(twconnect.Pid());
    ASSERT_GT(before.fds, 0u);

    // Every port at once, each with its own driver.
    constexpr int kClients = 200;
    constexpr int kAtOnce = 20;
    std::map<std::string, std::atomic<int>> answered;
    for (const sLocalPort& p : ports) {
        answered[p.name] = 0;
    }
    std::vector<std::thread> drivers;
    for (const sLocalPort& p : ports) {
        drivers.emplace_back([&, name = std::string(p.name), port = p.port] {
            for (int wave = 0; wave < kClients / kAtOnce; ++wave) {
                std::vector<std::thread> threads;
                for (int k = 0; k < kAtOnce; ++k) {
                    threads.emplace_back([&, i = wave * kAtOnce + k] {
                        LineClient client;
                        if (!client.Connect(port, 10s)) {
                            return;
                        }
                        if (i % 4 == 0) {
                            return; // leaves without a word
                        }
                        const sPortQuestion q = QuestionFor(name, i);
                        client.Send(q.request);
                        if (i % 4 == 1) {
                            ResetClose(client);
                            return;
                        }
                        std::string line;
                        if (client.WaitForLine(q.answerPrefix, line, 20s)) {
                            ++answered.at(name);
                        }
                    });
                }
                for (auto& t : threads) {
                    t.join();
                }
            }
        });
    }
    for (auto& d : drivers) {
        d.join();
    }
    EXPECT_TRUE(twconnect.Running());
    for (const sLocalPort& p : ports) {
        EXPECT_EQ(answered[p.name].load(), kClients / 2) << p.name << " did not answer every client that waited";
    }

    // Everything the storm opened is closed again.
    sProcSnapshot after;
    const bool settled = WaitFor(
        [&] {
            after = Snapshot(twconnect.Pid());
            return after.fds <= before.fds && after.threads <= before.threads;
        },
        20s);
    EXPECT_TRUE(settled) << "descriptors " << before.fds << " -> " << after.fds << ", threads " << before.threads
                         << " -> " << after.threads << "\nbefore: " << ::testing::PrintToString(descriptorsBefore)
                         << "\nafter: " << ::testing::PrintToString(DescriptorNames(twconnect.Pid()));
    Lines status;
    EXPECT_TRUE(WaitFor(
        [&] {
            status = SimControl("STATUS");
            const auto idle = [&](const std::string& server) {
                return std::any_of(status.begin(), status.end(), [&](const std::string& s) {
                    return s.starts_with(server + " ") && s.find(" watches=0") != std::string::npos;
                });
            };
            return idle("LEVEL1") && idle("LEVEL2");
        },
        10s))
        << "the vendor still has watches nobody wants: " << ::testing::PrintToString(status);

    // And the program still serves.
    LineClient client;
    std::string line;
    ASSERT_TRUE(client.Connect(level1Port));
    ASSERT_TRUE(client.Send("wKRNX\n"));
    EXPECT_TRUE(client.WaitForLine("F,KRNX,", line, 10s));
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
