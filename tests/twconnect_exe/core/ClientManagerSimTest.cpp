// The Level 1 client manager end to end in process: local clients on a real
// listener, the vendor link to the real twvendorsim.
#include "tests/twconnect_exe/core/Level1SimHarness.h"

#include <gtest/gtest.h>

using namespace l1sim;
using Lines = std::vector<std::string>;

namespace {

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
        parts.push_back(line.substr(start, comma - start));
    }
    parts.push_back(line.substr(start));
    return parts;
}

} // namespace

TEST(ClientManagerSim, GreetingSelectionAndLiveQuotes)
{
    Level1Port l1;
    l1.Start({"--rate", "20"});
    twtest::LineClient client;
    l1.Connect(client);
    std::string line;
    Lines seen;
    ASSERT_TRUE(l1.WaitFor(client, "S,CUST,", line, &seen));
    EXPECT_EQ(seen, (Lines{"S,KEY,58213", "S,SERVER CONNECTED", "S,IP,127.0.0.1,5009", "S,CUST,real_time,sim"}));

    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\nS,SELECT UPDATE FIELDS,Bid,Ask\nwKRNX\n"));
    seen.clear();
    ASSERT_TRUE(l1.WaitFor(client, "S,CURRENT UPDATE FIELDNAMES,Symbol,Bid,Ask", line, &seen));
    std::erase_if(seen, [](const std::string& l) { return l.starts_with("T,"); }); // time lines are on
    EXPECT_EQ(seen.front(), "S,CURRENT PROTOCOL,6.2,");

    // The fundamentals, the summary and then updates of exactly the two fields.
    ASSERT_TRUE(l1.WaitFor(client, "F,KRNX,", line));
    ASSERT_TRUE(l1.WaitFor(client, "P,KRNX,", line));
    EXPECT_EQ(Split(line).size(), 5u) << line;
    int updates = 0;
    while (updates < 3 && l1.WaitFor(client, "Q,KRNX,", line)) {
        const auto columns = Split(line);
        ASSERT_EQ(columns.size(), 5u) << line;
        EXPECT_FALSE(columns[2].empty() || columns[3].empty()) << line;
        EXPECT_LE(std::stod(columns[2]), std::stod(columns[3])) << line;
        ++updates;
    }
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(l1.sim.CountCommand("wKRNX"), 1u);

    // The program at the other end runs as this user: a feed command is taken.
    std::vector<std::pair<uint32_t, uintptr_t>> posts;
    l1.hooks.PostToMainWindow = [&posts](uint32_t message, uintptr_t wParam) { posts.emplace_back(message, wParam); };
    l1.manager.SetHooks(l1.hooks);
    ASSERT_TRUE(client.Send("S,DISCONNECT\n"));
    ASSERT_TRUE(l1.PumpUntil([&] { return !posts.empty(); }));
    EXPECT_EQ(posts.front(), (std::pair<uint32_t, uintptr_t>{1030, 1}));

    // A symbol the vendor does not know.
    ASSERT_TRUE(client.Send("wNOSUCH\n"));
    ASSERT_TRUE(l1.WaitFor(client, "n,NOSUCH", line));
    EXPECT_EQ(l1.manager.PlainWatches().count("NOSUCH"), 0u);
}

TEST(ClientManagerSim, TwoVersionsShareOneServerWatch)
{
    Level1Port l1;
    l1.Start({"--rate", "40"});
    twtest::LineClient current, older;
    l1.Connect(current);
    l1.Connect(older);
    ASSERT_TRUE(current.Send("S,SET PROTOCOL,6.2\nwKRNX\n"));
    ASSERT_TRUE(older.Send("S,SET PROTOCOL,5.1\nwKRNX\n"));

    // The 6.2 client's trade times carry microseconds, the 5.1 client's milliseconds.
    auto tradeTimeWidth = [&](twtest::LineClient& client) {
        std::string line;
        while (l1.WaitFor(client, "Q,KRNX,", line)) {
            const auto columns = Split(line);
            if (columns.size() == 18 && !columns[4].empty()) {
                return columns[4].size();
            }
        }
        return size_t{0};
    };
    EXPECT_EQ(tradeTimeWidth(current), 15u);
    EXPECT_EQ(tradeTimeWidth(older), 12u);
    EXPECT_EQ(l1.sim.CountCommand("wKRNX"), 1u);

    // The first to leave changes nothing at the server; the last sends "r".
    ASSERT_TRUE(current.Send("rKRNX\n"));
    l1.PumpFor(300ms);
    EXPECT_EQ(l1.sim.CountCommand("rKRNX"), 0u);
    ASSERT_TRUE(older.Send("rKRNX\n"));
    // (Lines already on their way may each bring another "r".)
    ASSERT_TRUE(l1.PumpUntil([&] { return l1.sim.CountCommand("rKRNX") >= 1; }));
    l1.PumpFor(300ms);
    EXPECT_EQ(l1.link.FindSymbolNoCreate("KRNX"), nullptr);
    EXPECT_TRUE(l1.manager.GetPendingWatches().empty());
}

TEST(ClientManagerSim, WatchesBeyondTheSymbolLimitWaitForRoom)
{
    Level1Port l1;
    l1.Start({"--rate", "5"}, 2);
    EXPECT_EQ(l1.manager.GetSymbolLimit(), 2);
    twtest::LineClient client;
    l1.Connect(client);
    // The third watch waits; the unwatch behind it makes room, and the next
    // time line sends the waiting watch.
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\nwKRNX\nwVTRA\nwATLS\nrKRNX\n"));
    ASSERT_TRUE(l1.PumpUntil([&] { return l1.sim.CountCommand("wATLS") == 1; }));
    const Lines commands = l1.sim.Commands();
    const auto at = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c); };
    EXPECT_LT(at("wVTRA"), at("rKRNX"));
    EXPECT_LT(at("rKRNX"), at("wATLS")) << "the third watch waited for room";
    std::string line;
    ASSERT_TRUE(l1.WaitFor(client, "F,ATLS,", line));
    EXPECT_TRUE(l1.manager.GetWatchQueue().empty());
}

TEST(ClientManagerSim, AQueueThatCannotDrainIsRejected)
{
    Level1Port l1;
    l1.Start({"--rate", "5"}, 0);
    twtest::LineClient client;
    l1.Connect(client);
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\nwKRNX\n"));
    std::string line;
    ASSERT_TRUE(l1.WaitFor(client, "S,SYMBOL LIMIT REACHED,", line));
    EXPECT_EQ(line, "S,SYMBOL LIMIT REACHED,KRNX");
    EXPECT_EQ(l1.manager.PlainWatches().count("KRNX"), 0u);
    EXPECT_EQ(l1.sim.CountCommand("wKRNX"), 0u);

    // The server's own limit reaches the client the same way.
    Level1Port limited;
    limited.Start({"--rate", "5", "--symbol-limit", "1"});
    twtest::LineClient other;
    limited.Connect(other);
    ASSERT_TRUE(other.Send("S,SET PROTOCOL,6.2\nwKRNX\nwVTRA\n"));
    ASSERT_TRUE(limited.WaitFor(other, "S,SYMBOL LIMIT REACHED,", line));
    EXPECT_EQ(line, "S,SYMBOL LIMIT REACHED,VTRA");
    EXPECT_EQ(limited.manager.PlainWatches().count("VTRA"), 0u);
    EXPECT_EQ(limited.manager.PlainWatches().count("KRNX"), 1u);
}

// The server keeps sending a symbol's lines until it has read the unwatch
// of its last watcher: a line on its way then is dropped with its record,
// without a second unwatch.
TEST(ClientManagerSim, LineOnItsWayAfterTheLastUnwatchAsksForNoOther)
{
    Level1Port l1;
    l1.Start({"--speed", "0"});
    twtest::LineClient client;
    l1.Connect(client);
    ASSERT_TRUE(client.Send("S,SET PROTOCOL,6.2\nwKRNX\n"));
    std::string line;
    ASSERT_TRUE(l1.WaitFor(client, "P,KRNX,", line));
    ASSERT_TRUE(client.Send("rKRNX\n"));
    ASSERT_TRUE(l1.PumpUntil([&] { return l1.sim.CountCommand("rKRNX") == 1; }));

    // The line that was on its way, then a time line the client sees: once
    // that arrived, the line before it was handled.
    ASSERT_FALSE(l1.sim.Control("RAW LEVEL1 U,1|KRNXb100").empty());
    ASSERT_FALSE(l1.sim.Control("RAW LEVEL1 T,20240415 10:00:07").empty());
    ASSERT_TRUE(l1.WaitFor(client, "T,20240415 10:00:07", line));
    EXPECT_EQ(l1.link.FindSymbolNoCreate("KRNX"), nullptr);
    // A later command reaches the server after anything that line made the
    // link send.
    ASSERT_TRUE(client.Send("wVTRA\n"));
    ASSERT_TRUE(l1.PumpUntil([&] { return l1.sim.CountCommand("wVTRA") == 1; }));
    EXPECT_EQ(l1.sim.CountCommand("rKRNX"), 1u);
}
