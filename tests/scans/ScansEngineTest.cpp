// The scans engine fed lines and bytes: the login hop's replies, the
// server's configuration, the start line, the authorization, the result
// lines' watch texts, the Level1 lines, cell texts, "Rows", the launch
// arguments and the export text.
#include "client_framework/SettingsStore.h"
#include "common/LoginScramble.h"
#include "scans/engine/MainFrame.h"
#include "scans/engine/ScanExport.h"

#include "tests/scans/ScansLoginReply.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <mutex>

#include <fmt/format.h>

#include "platform/EventLoop.h"
#include "tests/support/Pump.h"
#include "tests/support/Wait.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace tw::scans;
using namespace std::chrono_literals;

// A reply as the scans login server writes it.
std::string Reply(const std::array<int, 4>& octets, int port)
{
    return twtest::ScansLoginReply(octets, port);
}

TEST(ScansLoginHop, RepliesDecoded)
{
    sScansAddress address{"held", 1};
    EXPECT_EQ(DecodeScansLoginReply(Reply({127, 0, 0, 9}, 7000), address), eHopReply::Decoded);
    EXPECT_EQ(address, (sScansAddress{"127.0.0.9", 7000}));
    EXPECT_EQ(DecodeScansLoginReply(Reply({10, 200, 0, 255}, 65535), address), eHopReply::Decoded);
    EXPECT_EQ(address.host, "10.200.0.255");
    address = {"held", 1};
    EXPECT_EQ(DecodeScansLoginReply(Reply({127, 0, 0, 9}, 7000).substr(0, 18), address), eHopReply::TooShort);
    EXPECT_EQ(DecodeScansLoginReply(std::string(Reply({127, 0, 0, 9}, 7000)).insert(10, 1, '\0'), address),
              eHopReply::TooShort);
    EXPECT_EQ(address.host, "held");
    EXPECT_EQ(DecodeScansLoginReply(Reply({127, 300, 0, 9}, 7000), address), eHopReply::Malformed);
    EXPECT_EQ(DecodeScansLoginReply(Reply({127, 0, 0, 9}, 0), address), eHopReply::Malformed);
    EXPECT_EQ(DecodeScansLoginReply(Reply({127, 0, 0, 9}, 7000).replace(0, 3, "1x7"), address), eHopReply::Malformed);
    EXPECT_EQ(address.host, "held");

    sScansAddress field{"held", 1};
    EXPECT_TRUE(ParseLoginServerField("127.0.0.5 7000", field));
    EXPECT_EQ(field, (sScansAddress{"127.0.0.5", 7000}));
    for (const char* kept : {"127.0.0.5", "127.0.0.5 7000 1", ""}) {
        EXPECT_FALSE(ParseLoginServerField(kept, field)) << kept;
        EXPECT_EQ(field.host, "127.0.0.5");
    }
}

TEST(ScansLoginHop, OverRealSockets)
{
    struct sCase {
        std::string bytes;
        sHopResult::Kind kind;
        int received;
    };
    const sCase cases[] = {
        {Reply({127, 0, 0, 9}, 7000), sHopResult::Ok, 22},
        {"", sHopResult::CommunicationFailed, 0},
        {Reply({127, 0, 0, 9}, 7000).substr(0, 21), sHopResult::CommunicationFailed, 21},
        {std::string(80, '1'), sHopResult::Ok, kHopReceiveSize},
    };
    for (const sCase& c : cases) {
        twtest::LoopbackPeer peer;
        sHopResult result;
        std::thread hop([&] { result = RunScansLoginHop({"127.0.0.1", peer.Port()}, 5s); });
        ASSERT_TRUE(peer.Accept());
        if (!c.bytes.empty()) {
            peer.Write(c.bytes);
        }
        peer.CloseConnection();
        hop.join();
        EXPECT_EQ(result.kind, c.kind) << c.bytes;
        EXPECT_EQ(result.received, c.received) << c.bytes;
    }
    // A server that answers and keeps the connection open: the hop takes the
    // one answer and ends, it does not wait for the close.
    {
        twtest::LoopbackPeer peer;
        std::atomic<bool> done{false};
        bool endedWhileOpen = false;
        std::thread server([&] {
            if (peer.Accept()) {
                peer.Write(Reply({127, 0, 0, 9}, 7000));
                twtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(10));
                endedWhileOpen = done;
            }
        });
        const sHopResult held = RunScansLoginHop({"127.0.0.1", peer.Port()}, 30s);
        done = true;
        server.join();
        EXPECT_TRUE(endedWhileOpen);
        EXPECT_EQ(held.kind, sHopResult::Ok);
        EXPECT_EQ(held.received, 22);
    }
    // Nobody listening: the connect error.
    const int port = twtest::FreePort();
    EXPECT_EQ(RunScansLoginHop({"127.0.0.1", port}, 2s).kind, sHopResult::ConnectFailed);
    EXPECT_EQ(HopCommunicationError(0, 21),
              "Error communicating with scans login server.  Error Code:0:21\n"
              "Please restart the app or contact customer service.");
}

TEST(ScansAuthorization, WholeCodes)
{
    const std::pair<const char*, int> cases[] = {
        {"MRKTSCANS", 1}, {"CUSTSCANS", 2}, {"MRKTSCANS CUSTSCANS", 2}, {"XCUSTSCANS", 0},
        {"MRKTSCANSX", 0}, {"", 0},       {"L1 MRKTSCANS NEWS", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScansAuthorization(c.first), c.second) << c.first;
    }
}

class ScansFrame : public ::testing::Test, public IScansUi {
protected:
    ScansFrame()
    {
        tw::SettingsStore::Instance().Reset();
        frame.RegisterSettings();
        frame.SetUi(this);
    }
    ~ScansFrame() override
    {
        frame.SetUi(nullptr);
        tw::SettingsStore::Instance().Reset();
    }
    tw::SettingsStore& Store() { return tw::SettingsStore::Instance(); }

    // The simulator's configuration, then its time line.
    void Configure()
    {
        for (const char* line :
             {"S,EXCHANGE,0,ALL", "S,EXCHANGE,7,NGX", "S,FIELD,0,% Change", "S,FIELD,13,Change", "S,FIELD,14,Close",
              "S,FIELD,37,Volume", "S,FIELD,38,Equity Volatility", "S,OPERATOR,3,Smallest,0", "S,OPERATOR,4,Largest,0",
              "S,OPERATOR,5,>=,1", "S,OPERATOR,6,>,1", "S,OPERATOR,7,<,1", "S,OPERATOR,8,Between,2"}) {
            frame.OnSystemMessage(line);
        }
        frame.OnTimeMessage("T,20240415 10:00:00");
    }

    void FillCombo(uint32_t id, const std::vector<std::string>& items, const std::string& selected) override
    {
        combos[id] = items;
        selection[id] = selected;
    }
    void SelectComboItem(uint32_t id, const std::string& text) override { selection[id] = text; }
    void SetEditText(uint32_t id, const std::string& text) override { edits[id] = text; }
    void ShowValueEdits(int n, int count) override { valueEdits[n] = count; }
    void ShowNote(bool shown) override { note = shown; }
    void SelectedRows(int& first, int& last) const override
    {
        first = selected.first;
        last = selected.second;
    }
    void CloseProgram() override { closed = true; }

    CMainFrame frame{nullptr};
    std::map<uint32_t, std::vector<std::string>> combos;
    std::map<uint32_t, std::string> selection;
    std::map<uint32_t, std::string> edits;
    std::map<int, int> valueEdits;
    bool note = false;
    bool closed = false;
    std::pair<int, int> selected{-1, -1};
};

TEST_F(ScansFrame, ConfigurationFillsTheRibbonOnTimeLines)
{
    frame.OnSystemMessage("S,EXCHANGE,0,ALL");
    EXPECT_TRUE(combos.empty()); // applied on the next time line only
    Configure();
    EXPECT_EQ(combos[cmd::kExchange], (std::vector<std::string>{"ALL", "NGX"}));
    EXPECT_EQ(selection[cmd::kExchange], "ALL");
    EXPECT_EQ(combos[cmd::Field(2)],
              (std::vector<std::string>{"% Change", "Change", "Close", "Equity Volatility", "Volume", "none"}));
    EXPECT_EQ(combos[cmd::Condition(3)].size(), 6u);
    // "Most Actives" applied again: its criteria, the note shown.
    EXPECT_EQ(Store().GetString("CustomCriteria1FieldName"), "Volume");
    EXPECT_EQ(selection[cmd::Field(2)], "Close");
    EXPECT_EQ(selection[cmd::Condition(2)], ">=");
    EXPECT_EQ(valueEdits[2], 1);
    EXPECT_EQ(valueEdits[3], 0);
    EXPECT_TRUE(note);
    EXPECT_EQ(BuildStartLine(frame.Config(), Store(), 1), "wVolume,10,0,1,0,37,4,0,0,14,5,2,0,\n");

    // A second burst replaces its map; short lines are ignored.
    frame.OnSystemMessage("S,EXCHANGE,9,XYZ");
    frame.OnSystemMessage("S,FIELD,5");
    frame.OnSystemMessage("S,FIELD,x,Bad");
    frame.OnTimeMessage("T,20240415 10:00:01");
    EXPECT_EQ(combos[cmd::kExchange], (std::vector<std::string>{"XYZ"}));
    EXPECT_EQ(combos[cmd::Field(1)], (std::vector<std::string>{"none"}));

    // The custom scan: "Between" shows both value edits; all "none" sends
    // no criteria.
    frame.OnScanTypeChosen(static_cast<int>(kCustomScan));
    EXPECT_FALSE(note);
    frame.OnCriterionCondition(1, "Between");
    EXPECT_EQ(valueEdits[1], 2);
    for (int n = 1; n <= 3; ++n) {
        frame.OnCriterionField(n, "none");
    }
    EXPECT_TRUE(BuildStartLine(frame.Config(), Store(), 2).ends_with(",1,0,\n"));
    EXPECT_EQ(frame.GetProductTitle(), "Tidewell Scans - Not Authorized");
}

TEST_F(ScansFrame, CustomerLineSetsTheAuthorization)
{
    // twconnect's line: 12 fields and a final ",".
    frame.OnSystemMessage("S,CUST,demo,127.0.0.1,5009,TOKEN1,6.2.4.2,1,MRKTSCANS CUSTSCANS,RT,500,ALL,");
    EXPECT_EQ(frame.Authorization(), 2);
    EXPECT_EQ(frame.GetProductTitle(), "Tidewell Custom Scans");
    frame.OnSystemMessage("S,CUST,demo,127.0.0.1,5009,TOKEN2,6.2.4.2,1,");
    EXPECT_EQ(frame.Authorization(), 2); // 8 fields: no services field
    frame.OnSystemMessage("S,CUST,demo,127.0.0.1,5009,TOKEN1,6.2.4.2,1,MRKTSCANS,RT,500,ALL,");
    EXPECT_EQ(frame.Authorization(), 1);
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::Field(1)));
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kStart));
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kExclude));
    // No scans server known (no hop ran): no connection is made.
    EXPECT_EQ(frame.Links().GetSocket(tw::kScansConnection), nullptr);
}

TEST_F(ScansFrame, EachLineKindOnlyFromTheConnectionThatServesIt)
{
    tw::CEventLoop loop;
    twtest::LoopbackPeer level1Peer, scansPeer, loginPeer, hostileLogin;
    const auto connect = [&](int slot, twtest::LoopbackPeer& peer) {
        ASSERT_TRUE(frame.Links().CreateSocket(slot, 1));
        frame.Links().GetSocket(slot)->SetOwner(&frame.Links());
        frame.Links().GetSocket(slot)->Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
        ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return peer.Accept(0ms); }));
    };
    ASSERT_NO_FATAL_FAILURE(connect(tw::kLevel1Connection, level1Peer));
    ASSERT_NO_FATAL_FAILURE(connect(tw::kScansConnection, scansPeer));
    // The real login server answers and stays connected.
    std::atomic<bool> hopDone{false};
    std::thread login([&] {
        if (loginPeer.Accept(10s)) {
            loginPeer.Write(Reply({127, 0, 0, 9}, 7000));
            twtest::WaitUntil([&] { return hopDone.load(); }, std::chrono::seconds(10));
        }
    });
    const auto greeting = [](int port) {
        return fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,\r\n", port);
    };
    // Configuration on Level1 is not the scans server's; the greeting is
    // twconnect's and runs the hop.
    level1Peer.Write("S,EXCHANGE,6,FROMLEVEL1\r\n" + greeting(loginPeer.Port()));
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.ScansServer().port == 7000; }, 10s));
    hopDone = true;
    login.join();
    // A greeting from the scans server starts no hop.
    scansPeer.Write(greeting(hostileLogin.Port()) + "S,EXCHANGE,5,ONLY\r\nT,20240415 10:00:00\r\n");
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return !combos[cmd::kExchange].empty(); }));
    EXPECT_EQ(combos[cmd::kExchange], (std::vector<std::string>{"ONLY"}));
    EXPECT_EQ(frame.LoginServer().port, loginPeer.Port());
    EXPECT_FALSE(hostileLogin.Accept(0ms));
    EXPECT_FALSE(closed);
}

// Three hundred different greetings while the login server holds its
// answer: the window goes on taking lines (the customer line after them
// sets the authorization), the greetings that came during the hop make one
// more hop rather than one each, and the scans login follows its answer.
TEST_F(ScansFrame, GreetingsDuringAHeldHopMakeOneMoreHopAndTheWindowGoesOn)
{
    tw::CEventLoop loop;
    twtest::LoopbackPeer level1Peer, scansPeer;
    ASSERT_TRUE(frame.Links().CreateSocket(tw::kLevel1Connection, 1));
    frame.Links().GetSocket(tw::kLevel1Connection)->SetOwner(&frame.Links());
    frame.Links().GetSocket(tw::kLevel1Connection)->Connect("127.0.0.1", static_cast<unsigned>(level1Peer.Port()));
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return level1Peer.Accept(0ms); }));
    frame.SetHopLimit(10s);

    // The login server keeps every connection unanswered until released.
    int loginPort = 0;
    const int listener = twtest::ListenLoopback(16, loginPort);
    ASSERT_GE(listener, 0);
    std::atomic<bool> release{false};
    std::atomic<bool> stop{false};
    std::atomic<int> hops{0};
    const std::string answer = Reply({127, 0, 0, 1}, scansPeer.Port());
    std::thread login([&] {
        std::vector<int> held;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ++hops;
                    held.push_back(fd);
                }
            }
            if (release) {
                for (const int fd : held) {
                    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                    ::close(fd);
                }
                held.clear();
            }
        }
        for (const int fd : held) {
            ::close(fd);
        }
    });
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += fmt::format("S,IP,a {},b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,\r\n", i, loginPort);
    }
    lines += "S,CUST,demo,127.0.0.1,5009,TOKEN1,6.2.4.2,1,MRKTSCANS CUSTSCANS,RT,500,ALL,\r\n";
    level1Peer.Write(lines);
    const bool authorized = twtest::PumpUntil(loop, [&] { return frame.Authorization() == 2; }, 20s);
    release = true;
    const bool loggedIn = authorized && twtest::PumpUntil(loop, [&] { return scansPeer.Accept(0ms); }, 20s);
    std::string loginLine;
    if (loggedIn) {
        twtest::PumpUntil(loop, [&] {
            loginLine += scansPeer.ReadAvailable();
            return loginLine.find("aTYPE\n") != std::string::npos;
        });
    }
    stop = true;
    login.join();
    ::close(listener);
    ASSERT_TRUE(authorized) << "the window was held by the hop";
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(loginLine.rfind("L,real_time,TOKEN1,", 0), 0u) << loginLine;
    EXPECT_GE(hops.load(), 1);
    EXPECT_LE(hops.load(), 2);
    EXPECT_EQ(frame.ScansServer(), (sScansAddress{"127.0.0.1", scansPeer.Port()}));
    EXPECT_FALSE(closed);
}

TEST_F(ScansFrame, RowsAndLaunchArguments)
{
    const std::pair<const char*, const char*> rows[] = {{"75", "50"}, {"-3", "0"}, {"12", "12"}, {"abc", "12"},
                                                       {"", "12"},    {"99999999999999", "50"}};
    for (const auto& row : rows) {
        EXPECT_EQ(frame.OnRowsEdited(row.first), row.second) << row.first;
    }
    std::vector<std::string> ignored;
    std::string list = "A1,";
    for (int i = 0; i < 8; ++i) {
        list += fmt::format("S{},", i);
    }
    frame.Document().OnResultLine(list, ignored);
    selected = {3, 7};
    EXPECT_EQ(frame.GetLaunchArguments("TWWatchlist.exe"), "-symbol S2,S3,S4,S5,S6");
    EXPECT_EQ(frame.GetLaunchArguments("TWCharts.exe"), "-symbol S2");
    EXPECT_EQ(frame.GetLaunchArguments("TWScans.exe"), "");
    selected = {-1, -1};
    EXPECT_EQ(frame.GetLaunchArguments("TWWatchlist.exe"), "-symbol S0,S1,S2,S3,S4,S5,S6,S7");
}

class RecordingViews : public IScanViews {
public:
    std::vector<std::string> updates;
    void OnUpdate(int hint, const std::string& symbol) override { updates.push_back(std::to_string(hint) + symbol); }
};

// A view that reads the rows under the scans lock from inside its hints, as
// the grid does: the document tells its hints with the lock let go.
class LockingViews : public IScanViews {
public:
    explicit LockingViews(const CMarketScanDoc& doc) : m_doc(doc) {}
    std::vector<std::string> updates;
    void OnUpdate(int hint, const std::string& symbol) override
    {
        std::unique_lock lock(m_doc.Lock(), std::try_to_lock);
        ASSERT_TRUE(lock.owns_lock()) << hint << symbol;
        updates.push_back(std::to_string(hint) + symbol + "/" + std::to_string(m_doc.Rows().size()));
    }

private:
    const CMarketScanDoc& m_doc;
};

TEST(MarketScanDoc, ViewsHearTheHintsWithTheLockFree)
{
    CMarketScanDoc doc;
    LockingViews views(doc);
    doc.SetViews(&views);
    std::vector<std::string> commands;
    doc.OnResultLine("A1,IBM,MSFT,", commands);
    doc.OnLevel1Line("Q,IBM,1,2,3,4,5,6,7,8,9,10,11,12,13,14,");
    doc.OnLevel1Line("Q,IBM,2,2,3,4,5,6,7,8,9,10,11,12,13,14,");
    doc.SetSortKey(1, true);
    doc.Clear();
    EXPECT_EQ(views.updates, (std::vector<std::string>{"100IBM/2", "100MSFT/2", "101/2", "100IBM/2", "101/2", "101/0"}));
}

TEST(MarketScanDoc, ResultLinesWatchWhatEntersAndUnwatchWhatLeaves)
{
    CMarketScanDoc doc;
    RecordingViews views;
    doc.SetViews(&views);
    struct sStep {
        const char* line;
        std::vector<std::string> commands;
        std::vector<std::string> rows;
    };
    const sStep steps[] = {
        {"A1,IBM,MSFT,", {"wIBM\r\n", "wMSFT\r\n"}, {"IBM", "MSFT"}},
        {"A1,MSFT,IBM,", {}, {"MSFT", "IBM"}},
        {"A1,MSFT,AAPL,", {"rIBM\r\n", "wAAPL\r\n"}, {"MSFT", "AAPL"}},
        {"A1,MSFT,", {"rAAPL\r\n"}, {"MSFT"}},
        {"A1,,KRNX,", {"wKRNX\r\n"}, {"MSFT", "KRNX"}},
        {"A", {}, {"MSFT", "KRNX"}},
        {"AB", {}, {"MSFT", "KRNX"}},
        {"ABC", {"rMSFT\r\n", "wC\r\n", "rKRNX\r\n"}, {"C"}},
        // A symbol a watch line cannot carry is left out of the list.
        {"A1,C,X\rS,SET LOG LEVELS:Off,D\x01,E;F,G,", {"wG\r\n"}, {"C", "G"}},
    };
    for (const sStep& step : steps) {
        std::vector<std::string> commands;
        doc.OnResultLine(step.line, commands);
        EXPECT_EQ(commands, step.commands) << step.line;
        std::lock_guard lock(doc.Lock());
        EXPECT_EQ(doc.Rows(), step.rows) << step.line;
    }
    // A list over 50 symbols is cut to 50.
    std::string list = "A2,";
    for (int i = 0; i < 60; ++i) {
        list += fmt::format("X{},", i);
    }
    std::vector<std::string> commands;
    doc.OnResultLine(list, commands);
    EXPECT_EQ(commands.size(), 52u); // C and G unwatched, 50 watched
    EXPECT_EQ(doc.Rows().size(), 50u);
}

TEST(MarketScanDoc, Level1AndFundamentalLines)
{
    CMarketScanDoc doc;
    RecordingViews views;
    doc.SetViews(&views);
    std::vector<std::string> commands;
    doc.OnResultLine("A1,IBM,", commands);
    views.updates.clear();
    const std::string quote = "Q,IBM,12.5,-0.25,0.0123,1000,100,12.4,12.6,12,13,11,12.75,2,0.2,0.3,";
    doc.OnLevel1Line(quote);
    EXPECT_EQ(views.updates, (std::vector<std::string>{}));  // a new record: no repaint
    doc.OnLevel1Line(quote);
    EXPECT_EQ(views.updates, (std::vector<std::string>{"100IBM"}));
    doc.OnLevel1Line("Q,IBM,1,2,3,4,5,6,7,8,9,10,11,12,13,");       // 15 fields
    doc.OnLevel1Line("Q,IBM,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"); // 17 fields
    {
        std::lock_guard lock(doc.Lock());
        const sScanRecord* record = doc.FindRecord("IBM");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->values[1], "12.5");
        EXPECT_EQ(record->values[14], "0.3");
    }
    std::string fundamental = "F,IBM";
    for (int k = 2; k < 58; ++k) {
        fundamental += k == 18 ? ",Korvex, Inc" : fmt::format(",f{}", k);
    }
    doc.OnFundamentalLine(fundamental + ","); // the name's comma makes 59 fields
    doc.OnFundamentalLine("F,IBM,1,2,");
    {
        std::lock_guard lock(doc.Lock());
        EXPECT_EQ(doc.FindRecord("IBM")->values[15], "");
    }
    fundamental = "F,IBM";
    for (int k = 2; k < 58; ++k) {
        fundamental += k == 18 ? ",Korvex \"Inc\"" : fmt::format(",f{}", k);
    }
    doc.OnFundamentalLine(fundamental + ",");
    // Lines for symbols the grid does not list make no records.
    for (int i = 0; i < 500; ++i) {
        doc.OnLevel1Line(fmt::format("Q,X{},1,2,3,4,5,6,7,8,9,10,11,12,13,14,", i));
        doc.OnFundamentalLine(fmt::format("F,Y{}", i) + fundamental.substr(5) + ",");
    }
    {
        std::lock_guard lock(doc.Lock());
        EXPECT_EQ(doc.RecordCount(), 1u);
        EXPECT_EQ(doc.FindRecord("IBM")->values[15], "Korvex \"Inc\"");
        EXPECT_EQ(doc.FindRecord("IBM")->values[33], "f3");
        EXPECT_EQ(doc.FindRecord("IBM")->values[23], "f27");
    }
    // Export: captions, then values, each followed by the delimiter.
    const std::string comma = ExportText(doc.CopyRecords(), ',', true);
    EXPECT_TRUE(comma.starts_with("Symbol,Last,Change,% Chg,Volume,")) << comma;
    EXPECT_NE(comma.find("P/E,\r\nIBM,12.5,-0.25,"), std::string::npos) << comma;
    EXPECT_NE(comma.find(",\"Korvex \"\"Inc\"\"\","), std::string::npos) << comma;
    EXPECT_TRUE(comma.ends_with("f3,\r\n"));
    EXPECT_EQ(ExportField("a\tb\nc", '\t'), "a b c");
    EXPECT_EQ(ExportField("a,b", '\t'), "a,b");
    EXPECT_EQ(ExportField("a\nb", ','), "\"a\nb\"");
}

// Under a sort key the rows stay in that column's order: a result line's
// list is ordered as the values shown have it, a quote that changes one
// row's value moves that row, and a row without a value goes last.
TEST(MarketScanDoc, RowsStayInTheSortColumnsOrderOnEveryUpdate)
{
    CMarketScanDoc doc;
    RecordingViews views;
    doc.SetViews(&views);
    std::vector<std::string> commands;
    doc.OnResultLine("A1,AA,BB,CC,DD,", commands);
    const auto quote = [&](const std::string& symbol, const std::string& percent) {
        doc.OnLevel1Line(fmt::format("Q,{},10,1,{},1000,100,9.9,10.1,9,11,8,9,3,0.2,0.3,", symbol, percent));
    };
    for (const auto& [symbol, percent] : {std::pair{"AA", "0.01"}, {"BB", "0.04"}, {"CC", "0.02"}}) {
        quote(symbol, percent);
    }
    const auto rows = [&] {
        std::lock_guard lock(doc.Lock());
        return doc.Rows();
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"AA", "BB", "CC", "DD"})); // no key: the server's order
    doc.SetSortKey(3, false); // "% Chg", largest first
    EXPECT_EQ(rows(), (std::vector<std::string>{"BB", "CC", "AA", "DD"}));
    struct sStep {
        const char* symbol;
        const char* percent;
        std::vector<std::string> rows;
    };
    const sStep steps[] = {
        {"DD", "0.03", {"BB", "DD", "CC", "AA"}},  // a first value places the row
        {"AA", "0.05", {"AA", "BB", "DD", "CC"}},  // up past three rows
        {"AA", "-0.5", {"BB", "DD", "CC", "AA"}},  // down to the end
        {"DD", "0.03", {"BB", "DD", "CC", "AA"}},  // the same value: the row stays
        {"CC", "0.03", {"BB", "DD", "CC", "AA"}},  // an equal value keeps the order
        {"BB", "x", {"DD", "CC", "AA", "BB"}},     // no number goes last
    };
    for (const sStep& step : steps) {
        quote(step.symbol, step.percent);
        quote(step.symbol, step.percent);
        EXPECT_EQ(rows(), step.rows) << step.symbol << " " << step.percent;
    }
    // A row that moved repaints the grid; one that stayed only its row.
    views.updates.clear();
    quote("AA", "0.9");
    quote("AA", "0.9");
    EXPECT_EQ(views.updates, (std::vector<std::string>{"101", "100AA"}));
    // A new result list comes in the order the values have, smallest first
    // now; the records of the symbols that stay are kept.
    doc.SetSortKey(3, true);
    doc.OnResultLine("A1,AA,CC,EE,", commands);
    EXPECT_EQ(rows(), (std::vector<std::string>{"CC", "AA", "EE"}));
    EXPECT_EQ(doc.WatchCommands(), (std::vector<std::string>{"wCC\r\n", "wAA\r\n", "wEE\r\n"}));
    doc.SetSortKey(-1, false);
    EXPECT_EQ(doc.SortColumn(), -1);
}

// A flood of cut-off configuration lines, each followed by a time line:
// the first one that changes a list refills its combos once, the rest
// change nothing and refill nothing; a real change is still applied.
TEST_F(ScansFrame, AConfigurationIsAppliedOncePerConfiguration)
{
    int fills = 0;
    Configure();
    const std::map<uint32_t, std::vector<std::string>> configured = combos;
    combos.clear();
    frame.OnTimeMessage("T,20240415 10:00:01"); // nothing new
    EXPECT_TRUE(combos.empty());
    Configure(); // the same configuration once more
    EXPECT_TRUE(combos.empty());
    for (int i = 0; i < 20000; ++i) {
        frame.OnSystemMessage(i % 2 == 0 ? "S,FIELD,5" : "S,OPERATOR,3,Smallest");
        frame.OnTimeMessage("T,20240415 10:00:02");
        fills += static_cast<int>(combos.size());
        combos.clear();
    }
    // Each cut-off kind empties its list once ("none" stays for fields).
    EXPECT_EQ(fills, 6);
    Configure();
    EXPECT_EQ(combos[cmd::Field(1)], configured.at(cmd::Field(1)));
    EXPECT_EQ(combos[cmd::Condition(2)], configured.at(cmd::Condition(2)));
}

// The login hop at start-up ends the program when it fails; once a hop
// found the scans server, a failing one (the vendor's link went) is tried
// again after growing pauses, the program stays, and a hop that answers
// ends the retries.
TEST_F(ScansFrame, AHopFailingDuringASessionIsTriedAgainAndTheProgramStays)
{
    tw::CEventLoop loop;
    twtest::LoopbackPeer level1Peer, scansPeer, loginPeer;
    ASSERT_TRUE(frame.Links().CreateSocket(tw::kLevel1Connection, 1));
    frame.Links().GetSocket(tw::kLevel1Connection)->SetOwner(&frame.Links());
    frame.Links().GetSocket(tw::kLevel1Connection)->Connect("127.0.0.1", static_cast<unsigned>(level1Peer.Port()));
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return level1Peer.Accept(0ms); }));
    frame.SetFirstHopRetry(20ms);
    const int deadPort = twtest::FreePort(); // a port nothing listens on
    const auto greeting = [](int port) {
        return fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,\r\n", port);
    };
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::thread login([&] {
        while (!stop) {
            if (loginPeer.Accept(10ms)) {
                loginPeer.Write(Reply({127, 0, 0, 1}, scansPeer.Port()));
                loginPeer.CloseConnection();
                ++answered;
            }
        }
    });
    level1Peer.Write(greeting(loginPeer.Port()));
    ASSERT_TRUE(twtest::PumpUntil(loop, [&] { return frame.ScansServer().port == scansPeer.Port(); }, 10s));
    // The login server gone: the hop fails, is tried again (the pause grows),
    // and the program stays.
    level1Peer.Write(greeting(deadPort));
    EXPECT_TRUE(twtest::PumpUntil(loop, [&] { return frame.HopRetries() >= 3; }, 10s)) << frame.HopRetries();
    EXPECT_FALSE(closed);
    // Back where it was: the next greeting's hop answers and ends the retries.
    level1Peer.Write(greeting(loginPeer.Port()));
    EXPECT_TRUE(twtest::PumpUntil(loop, [&] { return frame.HopRetries() == 0; }, 10s));
    stop = true;
    login.join();
    EXPECT_FALSE(closed);
    EXPECT_GE(answered.load(), 2);
}

TEST_F(ScansFrame, AHopFailingAtStartUpEndsTheProgram)
{
    tw::CEventLoop loop;
    const int deadPort = twtest::FreePort();
    frame.OnSystemMessage(fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,", deadPort));
    EXPECT_TRUE(twtest::PumpUntil(loop, [&] { return closed; }, 10s));
    EXPECT_EQ(frame.HopRetries(), 0);
}

TEST(ScansConfig, ListsAndNamesHaveALimit)
{
    sScansConfig config;
    for (int i = 0; i < 3000; ++i) {
        config.OnFieldLine({"S", "FIELD", std::to_string(i), fmt::format("Field {}", i)});
        config.OnExchangeLine({"S", "EXCHANGE", std::to_string(i), fmt::format("X{}", i)});
    }
    EXPECT_EQ(config.fields.size(), kMaxConfigEntries);
    EXPECT_EQ(config.exchanges.size(), kMaxConfigEntries);
    // A known name still changes its id; a name too long is not taken.
    config.OnFieldLine({"S", "FIELD", "77", "Field 0"});
    EXPECT_EQ(config.FieldId("Field 0"), 77);
    config.OnOperatorLine({"S", "OPERATOR", "3", std::string(kMaxConfigName + 1, 'o'), "1"});
    config.OnOperatorLine({"S", "OPERATOR", "4", std::string(kMaxConfigName, 'o'), "1"});
    EXPECT_EQ(config.operators.size(), 1u);
    // A new burst starts the list again.
    config.fieldFlag = false;
    config.OnFieldLine({"S", "FIELD", "1", "Only"});
    EXPECT_EQ(config.fields.size(), 1u);
}

TEST(ScanCells, NumbersSignsAndColours)
{
    EXPECT_EQ(FormatScanCell(3, "0.0123").text, "         1.23%");
    EXPECT_EQ(FormatScanCell(1, "12.5").text, "      12.5000");
    EXPECT_EQ(FormatScanCell(1, "").text, "       0.0000");
    EXPECT_EQ(FormatScanCell(4, "1000").text, "1000");
    EXPECT_EQ(FormatScanCell(2, "-0.25").color, eCellColor::Down);
    EXPECT_EQ(FormatScanCell(2, "0.25").color, eCellColor::Up);
    EXPECT_EQ(FormatScanCell(2, "0").color, eCellColor::Default);
    EXPECT_EQ(FormatScanCell(1, "-1").color, eCellColor::Default);
}

} // namespace
