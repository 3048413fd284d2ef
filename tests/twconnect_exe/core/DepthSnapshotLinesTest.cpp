// The depth client manager fed exact vendor lines: a raw loopback peer plays
// the depth server, the level 2 link reads it, and Level2 clients on a free
// loopback port see what the manager makes of the vendor's snapshots.
#include "tests/twconnect_exe/core/DepthSimHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/LoopbackPeer.h"


namespace {

using namespace std::chrono_literals;
using depthtest::Client;

// The depth server's end: one accepted connection, written line by line;
// what the link sent is kept.
class DepthPeer : public twtest::LoopbackPeer {
public:
    void Send(const std::vector<std::string>& lines) { WriteLines(lines); }
    // What the link sent so far, taken without waiting.
    std::string& Received()
    {
        m_received += ReadAvailable();
        return m_received;
    }

private:
    std::string m_received;
};

class DepthSnapshotLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(peer.Port(), 0);
        tw::sQuoteServerHooks linkHooks;
        linkHooks.GetServerLoginString = [](int) { return std::string("LACC2,,TESTTOKEN,6.2,"); };
        link.SetHooks(linkHooks);
        manager.SetLink(&link);
        link.AddObserver(&manager);
        port = twtest::FreePort();
        ASSERT_TRUE(listener.ListenLocal(static_cast<unsigned>(port), &manager));
        link.Connect("127.0.0.1", static_cast<unsigned>(peer.Port()));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(PumpUntil([&] { return peer.Received().ends_with("son\n"); }));
    }
    void TearDown() override
    {
        link.RemoveObserver(&manager);
        manager.SetLink(nullptr);
    }

    void Tick()
    {
        loop.PumpOnce(2ms);
        manager.FlushClients();
        link.ReceivePending();
        manager.PurgeClients();
        for (Client* c : m_clients) {
            c->Drain();
        }
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 5s)
    {
        return twtest::RunUntil([this] { Tick(); }, pred, limit);
    }
    void PumpFor(std::chrono::milliseconds span) { PumpUntil([] { return false; }, span); }

    // A Level2 client of the given version that has asked for a symbol and
    // whose watch reached the depth server.
    std::unique_ptr<Client> Watch(const std::string& protocol, const std::string& request, const std::string& symbol)
    {
        auto client = std::make_unique<Client>();
        EXPECT_TRUE(client->Connect(port));
        m_clients.push_back(client.get());
        EXPECT_TRUE(PumpUntil([&] { return client->HasLine("O"); }));
        client->Send("S,SET PROTOCOL," + protocol);
        EXPECT_TRUE(PumpUntil([&] { return client->Has("S,CURRENT PROTOCOL,"); }));
        client->Take();
        client->Send(request);
        EXPECT_TRUE(PumpUntil([&] { return peer.Received().find("w" + symbol + "\n") != std::string::npos; }));
        return client;
    }

    qltest::LogCapture logs;
    tw::CEventLoop loop;
    tw::CQuoteServer link;
    tw::CClientManagerDepth manager;
    tw::CTWLStreamSocket listener;
    DepthPeer peer;
    int port = 0;

private:
    std::vector<Client*> m_clients;
};

// A price-level book arrives as an empty order summary, its levels, and the
// levels' completion line.
const std::vector<std::string> kLevelBook = {
    "6,1|GLDMg50,0",
    "7,1|GLDMg37,Bf2g44,10050g51,300g49,2",
    "7,1|GLDMg37,Bf2g44,10040g51,100g49,1",
    "7,1|GLDMg37,Af2g44,10060g51,200g49,1",
    "7,1|GLDMg50,0",
};

TEST_F(DepthSnapshotLinesTest, APriceLevelBookOpeningWithAnEmptyOrderSummaryIsNoUnknownSymbol)
{
    auto client = Watch("6.2", "WPL,GLDM,5", "GLDM");
    peer.Send(kLevelBook);
    ASSERT_TRUE(PumpUntil([&] { return client->Starting("7,GLDM,").size() >= 6; }));
    PumpFor(50ms);
    EXPECT_FALSE(client->HasLine("q,GLDM"));
    // Each level as it came, then the completed book, best prices first.
    const auto levels = client->Starting("7,GLDM,");
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_TRUE(levels[3].starts_with("7,GLDM,B,100.50,"));
    EXPECT_TRUE(levels[4].starts_with("7,GLDM,B,100.40,"));
    EXPECT_TRUE(levels[5].starts_with("7,GLDM,A,100.60,")) << ::testing::PrintToString(levels);
    EXPECT_EQ(manager.PriceLevelWatches().count("GLDM"), 1u);

    // A later change still reaches the watcher; the vendor's own not-found
    // line is still passed on.
    client->Take();
    peer.Send({"7,1|GLDMg37,Bf2g44,10050g51,400g49,3", "q,GLDM"});
    ASSERT_TRUE(PumpUntil([&] { return client->HasLine("q,GLDM"); }));
    const auto changed = client->Starting("7,GLDM,");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].starts_with("7,GLDM,B,100.50,") && changed[0].find(",3,") != std::string::npos) << changed[0];
}

TEST_F(DepthSnapshotLinesTest, AnOrderBookSnapshotStillSendsItsPriceLevels)
{
    auto client = Watch("6.2", "WPL,HBRL,5", "HBRL");
    peer.Send({"6,1|HBRLg37,Bf2g48,11g44,5000g45,100", "6,1|HBRLg37,Af2g48,12g44,5010g45,50", "6,1|HBRLg50,0"});
    ASSERT_TRUE(PumpUntil([&] { return client->Starting("7,HBRL,").size() >= 2; }));
    PumpFor(50ms);
    EXPECT_FALSE(client->HasLine("q,HBRL"));
    EXPECT_TRUE(client->Starting("7,HBRL,")[0].starts_with("7,HBRL,B,50.00,"))
        << ::testing::PrintToString(client->lines);
}

} // namespace
