// The Derivative port (streaming bars) of the real twconnect against the
// real twvendorsim. Each connection is served by a thread of its own that
// reaches twconnect's Level1 and Lookup ports at the numbers in the
// registry; the fixture puts every port on a free, non-default number, so
// bars arriving at all show those numbers were followed.
#include "tests/support/ProgramHarness.h"

#include <algorithm>
#include <dirent.h>
#include <regex>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using Lines = std::vector<std::string>;

using twtest::CountStarting;

bool ReadUntil(LineClient& client, Lines& seen, const std::function<bool(const Lines&)>& done)
{
    return twtest::ReadLinesUntil(client, seen, done, 15s);
}

// The number of threads of a running process.
size_t ThreadCount(pid_t pid)
{
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (dir == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return count;
}

class DerivativePortProgram : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        StartSim();
        StartTwconnect(derivativePort);
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 10s)) << Log();
    }
};

TEST_F(DerivativePortProgram, HistoryBarsThenLiveBars)
{
    LineClient client;
    ASSERT_TRUE(client.Connect(derivativePort));
    // The simulated market opens the test at 2024-04-15 10:00:00. Minute
    // bars from 09:50, the open bar re-sent on every time line; tick bars of
    // 2 trades from 09:59, the last 3 of history.
    ASSERT_TRUE(client.Send("BW,KRNX,60,20240415 095000,,,,,X,,,1\r\nBW,KRNX,2,20240415 095900,,3,,,Y,t\r\n"));
    Lines seen;
    ASSERT_TRUE(ReadUntil(client, seen, [](const Lines& l) {
        return CountStarting(l, "X,BU,") > 0 && CountStarting(l, "Y,BC,") > 0;
    })) << ::testing::PrintToString(seen) << ::testing::PrintToString(sim.Commands("LEVEL1")) << Log();

    // History first: every history line of a watch comes before its live bars.
    const auto firstOf = [&](const std::string& prefix) {
        return std::find_if(seen.begin(), seen.end(), [&](const std::string& l) { return l.starts_with(prefix); }) -
               seen.begin();
    };
    const auto lastOf = [&](const std::string& prefix) {
        return seen.rend() -
               std::find_if(seen.rbegin(), seen.rend(), [&](const std::string& l) { return l.starts_with(prefix); }) -
               1;
    };
    // The ten whole minutes, and the minute under way when asked.
    ASSERT_GE(CountStarting(seen, "X,BH,"), 10u);
    EXPECT_TRUE(seen[static_cast<size_t>(firstOf("X,BH,"))].starts_with("X,BH,KRNX,2024-04-15 09:51:00,"));
    EXPECT_EQ(CountStarting(seen, "Y,BH,"), 3u);
    EXPECT_LT(lastOf("X,BH,"), firstOf("X,BU,"));
    EXPECT_LT(lastOf("Y,BH,"), firstOf("Y,BC,"));

    const std::regex history(R"([XY],BH,KRNX,2024-04-1\d \d\d:\d\d:\d\d,(\d+\.\d+,){4}\d+,\d+,\d*,)");
    const std::regex minute(R"(X,B[UC],KRNX,2024-04-15 10:\d\d:00,(\d+\.\d+,){4}\d+,\d+,,)");
    const std::regex ticks(R"(Y,BC,KRNX,2024-04-15 10:\d\d:\d\d,(\d+\.\d+,){4}\d+,\d+,2,)");
    for (const auto& line : seen) {
        if (line.find(",BH,") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, history)) << line;
        } else if (line.starts_with("X,B")) {
            EXPECT_TRUE(std::regex_match(line, minute)) << line;
        } else if (line.starts_with("Y,B")) {
            EXPECT_TRUE(std::regex_match(line, ticks)) << line;
        }
    }

    // The watch list, then a bad request.
    ASSERT_TRUE(client.Send("S,REQUEST WATCHES\r\nBW,KRNX,301\r\n"));
    std::string line;
    ASSERT_TRUE(client.WaitForLine("S,WATCHES", line));
    EXPECT_EQ(line, "S,WATCHES,KRNX,60sec,X,KRNX,2tick,Y");
    ASSERT_TRUE(client.WaitForLine("E,", line));
    EXPECT_EQ(line, "E,INVALID PARAMETERS FOR BW REQUEST");
}

TEST_F(DerivativePortProgram, TenClientsAtOnceEachWithItsThreadUntilItLeaves)
{
    const pid_t pid = twconnect.Pid();
    const size_t before = ThreadCount(pid);
    ASSERT_GT(before, 0u);

    constexpr int kClients = 10;
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LineClient>());
        ASSERT_TRUE(clients.back()->Connect(derivativePort));
        ASSERT_TRUE(clients.back()->Send("BW,KRNX,60,20240415 095600,,4,,,C" + std::to_string(i) + "\r\n"));
    }
    for (int i = 0; i < kClients; ++i) {
        Lines seen;
        const std::string id = "C" + std::to_string(i) + ",BH,";
        EXPECT_TRUE(ReadUntil(*clients[i], seen, [&](const Lines& l) { return CountStarting(l, id) == 4; }))
            << i << ": " << ::testing::PrintToString(seen);
    }
    // A bar thread for each connection, besides what its loopback clients
    // cost on the Lookup port.
    EXPECT_GE(ThreadCount(pid), before + kClients);

    clients.clear();
    EXPECT_TRUE(Wait([&] { return ThreadCount(pid) <= before; }, 10s))
        << ThreadCount(pid) << " threads, " << before << " before";

    // A bar client still connected when the program ends: the program
    // stops its thread and ends in order.
    LineClient last;
    ASSERT_TRUE(last.Connect(derivativePort));
    ASSERT_TRUE(last.Send("BW,KRNX,60,20240415 095600,,2,,,L\r\n"));
    std::string line;
    ASSERT_TRUE(last.WaitForLine("L,BH,", line));
    const int status = twconnect.Stop(10s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Log().find("Listening on Derivative port (" + std::to_string(derivativePort) + ")."), std::string::npos);
    EXPECT_NE(Log().find("TWConnect Exit"), std::string::npos);
}

} // namespace
