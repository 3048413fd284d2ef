// The Level2 port end to end: real loopback clients, the depth manager and a
// level 2 link to the real twvendorsim. In the simulator's book kinds GLDM
// arrives by price level, HBRL by order and KRNX as market-maker quotes.
#include "tests/twconnect_exe/core/DepthSimHarness.h"
#include "twconnect_exe/client_services/QuoteClientCurrent.h"
#include "twconnect_exe/core/VendorLine.h"

#include <regex>

using namespace depthtest;

namespace {

bool AllMatch(const std::vector<std::string>& lines, const std::string& pattern)
{
    const std::regex re(pattern);
    for (const auto& line : lines) {
        if (!std::regex_match(line, re)) {
            ADD_FAILURE() << line << " does not match " << pattern;
            return false;
        }
    }
    return !lines.empty();
}

} // namespace

TEST_F(DepthSimTest, GreetingWatchesAndTheVendorsCommands)
{
    StartAll();
    // The opening commands may still be on their way when the link turns binary.
    PumpUntil([&] { return sim.Commands().size() >= 5; });
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"LACC1,,****,TW6.2.4.2,", "cL2", "N", "eLZ4", "son"}));

    // The greeting is exactly two lines; the vendor's once-a-second time
    // line may follow at any moment, but nothing else.
    Client first;
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { first.Drain(); return first.lines.size() >= 2; }));
    PumpFor(100ms);
    first.Drain();
    ASSERT_GE(first.lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(first.lines.begin(), first.lines.begin() + 2),
              (std::vector<std::string>{"S,SERVER CONNECTED", "O"}));
    for (auto it = first.lines.begin() + 2; it != first.lines.end(); ++it) {
        EXPECT_TRUE(Client::IsTimeLine(*it)) << *it;
    }

    auto a = Connect("6.2");
    a->Send("WPL,GLDM,5");
    ASSERT_TRUE(PumpUntil([&] { return a->Starting("7,GLDM,A,").size() >= 5 && a->Starting("7,GLDM,B,").size() >= 5; }));
    EXPECT_TRUE(AllMatch(a->Starting("7,"), R"(7,GLDM,[BA],\d+\.\d{2},\d+,\d+,2,\d\d:\d\d:\d\d\.\d{6},2024-04-15,)"));
    EXPECT_FALSE(a->HasLine("q,GLDM")) << "the book's opening summary is no unknown symbol";
    EXPECT_EQ(sim.CountCommand("wGLDM"), 1u);

    // A second watcher gets the book at once: its window, best prices first.
    auto b = Connect("6.2");
    b->Send("WPL,GLDM,3");
    ASSERT_TRUE(PumpUntil([&] { return b->Starting("7,GLDM,").size() >= 6; }));
    PumpFor(50ms);
    const auto bids = b->Starting("7,GLDM,B,");
    ASSERT_GE(bids.size(), 3u);
    EXPECT_GT(std::stod(bids[0].substr(9)), std::stod(bids[1].substr(9)));
    EXPECT_EQ(sim.CountCommand("wGLDM"), 1u);

    // Orders of an order book; an order watch on a price-level book is told there are none.
    a->Send("WOR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return a->Has("6,HBRL,"); }));
    EXPECT_TRUE(AllMatch(a->Starting("6,HBRL,"), R"(6,HBRL,\d+,,[BA],\d+\.\d{2},\d+,\d+,2,[0-9:.]*,2024-04-15,)"));
    b->Send("WOR,GLDM");
    ASSERT_TRUE(PumpUntil([&] { return b->HasLine("q,GLDM"); }));
    EXPECT_EQ(sim.CountCommand("wGLDM"), 1u);

    // Unknown symbols: the vendor's not-found answer.
    a->Send("WPL,NOSUCH");
    ASSERT_TRUE(PumpUntil([&] { return a->HasLine("q,NOSUCH"); }));

    // Vendor clear codes.
    ASSERT_FALSE(sim.Control("RAW LEVEL2 6,1|HBRLg50,1").empty());
    ASSERT_TRUE(PumpUntil([&] { return a->HasLine("S,CLEAR DEPTH,HBRL,B,"); }));
    EXPECT_FALSE(a->HasLine("S,CLEAR DEPTH,HBRL,A,"));

    // The watches, then the last watchers leave.
    a->Take();
    a->Send("S,REQUEST WATCHES");
    ASSERT_TRUE(PumpUntil([&] { return a->Has("S,WATCHES"); }));
    EXPECT_EQ(a->Starting("S,WATCHES")[0], "S,WATCHES,HBRL,GLDM,NOSUCH");
    a->Send("RPL,GLDM");
    b->Send("ROR,GLDM");
    PumpFor(100ms);
    EXPECT_EQ(sim.CountCommand("rGLDM"), 0u); // b still watches its price levels
    b->Send("RPL,GLDM");
    a->Send("ROR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return sim.CountCommand("rGLDM") == 1 && sim.CountCommand("rHBRL") == 1; }));
    EXPECT_TRUE(manager.PriceLevelWatches().count("GLDM") == 0 && manager.OrderWatches().count("HBRL") == 0);
    EXPECT_TRUE(logs.Has("LEVEL2 SOCKET ACCEPTED. Client ID: "));
    Forget(&first);
    Forget(a.get());
    Forget(b.get());
}

TEST_F(DepthSimTest, AProtocolSwitchCarriesTheDepthWatchesOver)
{
    StartAll();
    auto c = Connect();
    c->Send("wKRNX");
    ASSERT_TRUE(PumpUntil([&] { return manager.OrderWatches().count("KRNX") == 1; }));
    c->Send("S,SET PROTOCOL,5.2");
    ASSERT_TRUE(PumpUntil([&] { return c->Has("S,CURRENT PROTOCOL,5.2,"); }));
    ASSERT_EQ(manager.OrderWatches().count("KRNX"), 1u);
    EXPECT_EQ(manager.OrderWatches().at("KRNX").size(), 1u);
    EXPECT_EQ(sim.CountCommand("rKRNX"), 0u) << "the symbol never lost its watcher";
    Forget(c.get());
}

// A vendor clear reaches the price-level watchers of the symbol whatever its
// book, and its order watchers only when the book arrives by order (a
// price-level book has no orders to clear).
TEST_F(DepthSimTest, AClearReachesTheWatchersOfTheKindsTheBookHas)
{
    StartAll();
    auto levels = Connect("6.2");
    auto orders = Connect("6.2");
    struct Case {
        const char* symbol;
        bool ordersCleared;
    };
    for (const Case& c : {Case{"GLDM", false}, Case{"HBRL", true}}) {
        SCOPED_TRACE(c.symbol);
        const std::string symbol = c.symbol;
        levels->Send("WPL," + symbol);
        orders->Send("WOR," + symbol);
        ASSERT_TRUE(PumpUntil([&] { return levels->Has("7," + symbol + ",") || levels->HasLine("q," + symbol); }));
        ASSERT_TRUE(PumpUntil([&] { return orders->Has("6," + symbol + ",") || orders->HasLine("q," + symbol); }));
        levels->Take();
        orders->Take();

        ASSERT_FALSE(sim.Control("RAW LEVEL2 6,1|" + symbol + "g50,3").empty());
        const std::string bid = "S,CLEAR DEPTH," + symbol + ",B,";
        const std::string ask = "S,CLEAR DEPTH," + symbol + ",A,";
        ASSERT_TRUE(PumpUntil([&] { return levels->HasLine(bid) && levels->HasLine(ask); }));
        if (c.ordersCleared) {
            ASSERT_TRUE(PumpUntil([&] { return orders->HasLine(bid) && orders->HasLine(ask); }));
        } else {
            PumpFor(100ms);
            EXPECT_FALSE(orders->HasLine(bid) || orders->HasLine(ask));
        }
    }
    Forget(levels.get());
    Forget(orders.get());
}

TEST_F(DepthSimTest, OlderVersionsReceiveMarketMakerLines)
{
    StartAll();
    auto v52 = Connect("5.2");
    auto v49 = Connect();
    v52->Send("wKRNX");
    ASSERT_TRUE(PumpUntil([&] { return v52->Has("Z,KRNX,"); }));
    EXPECT_TRUE(AllMatch(v52->Starting("Z,KRNX,"),
                         R"(Z,KRNX,[A-Z]+,\d+\.\d*,\d+\.\d*,\d+,\d+,\d\d:\d\d:\d\d\.\d{6},2024-04-15,52,[0-9:.]+,T,T,T,)"));
    v49->Send("wKRNX");
    ASSERT_TRUE(PumpUntil([&] { return v49->Has("U,KRNX,"); }));
    EXPECT_TRUE(AllMatch(v49->Starting("U,KRNX,"),
                         R"(U,KRNX,[A-Z]+,\d+\.\d*,\d+\.\d*,\d+,\d+,\d\d:\d\d:\d\d,2024-04-15,20,52,2,\d\d:\d\d:\d\d,T,T,)"));

    // A book by price level shows as pseudo market makers, level 1 first.
    v52->Send("wGLDM");
    ASSERT_TRUE(PumpUntil([&] { return v52->Has("Z,GLDM,MD10,"); }));
    const auto levels = v52->Starting("Z,GLDM,MD");
    ASSERT_GE(levels.size(), 10u);
    EXPECT_TRUE(levels[0].starts_with("Z,GLDM,MD01,"));
    EXPECT_TRUE(levels[9].ends_with(",T,"));

    // A symbol without depth answers "n," and drops the watch; the
    // current-version codes mean nothing here.
    v52->Send("wNOSUCH");
    v52->Send("WPL,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return v52->HasLine("n,NOSUCH"); }));
    EXPECT_EQ(manager.OrderWatches().count("NOSUCH"), 0u);
    ASSERT_TRUE(PumpUntil([&] { return sim.CountCommand("rNOSUCH") == 1; }));
    EXPECT_EQ(manager.PriceLevelWatches().count("HBRL"), 0u);

    // Market-maker names: every request is sent, the answer reaches the client once.
    v49->Take();
    v49->Send("mWSTX\r\nmWSTX"); // both requests before the answer
    ASSERT_TRUE(PumpUntil([&] { return v49->Has("M,WSTX,"); }));
    PumpFor(100ms);
    ASSERT_EQ(v49->Starting("M,WSTX,").size(), 1u) << ::testing::PrintToString(v49->lines);
    EXPECT_GT(v49->Starting("M,WSTX,")[0].size(), 7u);
    EXPECT_FALSE(v49->Starting("M,WSTX,")[0].ends_with(","));
    EXPECT_EQ(sim.CountCommand("mWSTX"), 2u);
    Forget(v52.get());
    Forget(v49.get());
}

TEST_F(DepthSimTest, BadRequestsGetTheProtocolsErrorLinesOrNothing)
{
    StartAll();
    auto c = Connect();
    c->Send("S,SET PROTOCOL,4.9");
    c->Send("S,SET PROTOCOL,7.0");
    ASSERT_TRUE(PumpUntil([&] { return c->AnswerCount() >= 2; }));
    EXPECT_EQ(c->TakeAnswers(),
              (std::vector<std::string>{"E,4.9 is not a valid protocol.,", "E,7.0 is not a valid protocol.,"}));
    c->Send("S,SET PROTOCOL,6.2");
    c->Send("S,SET PROTOCOL,6.2");
    ASSERT_TRUE(PumpUntil([&] { return c->AnswerCount() >= 2; }));
    EXPECT_EQ(c->TakeAnswers(), (std::vector<std::string>{"S,CURRENT PROTOCOL,6.2,",
                                                          "E,A valid protocol has already been set for this connection.,"}));

    for (const char* request : {"WPL", "wpl,GLDM", "WPLXGLDM", "WPL,", "WOR,", "L2O,GLDM,X 10", "L2O,GLDM,B",
                                "L2O,GLDM,B,abc", "L2O,GLDM", "S,TIMESTAMPSON ", "S,SELECT UPDATE FIELDS,Bid", "x"}) {
        c->Send(request);
    }
    c->Send(std::string("WOR,") + std::string(5000, 'Z'));
    ASSERT_TRUE(PumpUntil([&] { return c->AnswerCount() > 0; }));
    PumpFor(200ms);
    EXPECT_EQ(c->TakeAnswers(), (std::vector<std::string>{"E,!SYNTAX_ERROR!,"}));
    EXPECT_TRUE(manager.PriceLevelWatches().empty());
    EXPECT_TRUE(manager.OrderWatches().empty());

    // Orders at one price: one "0," line per order of the level.
    c->Send("WOR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return c->Has("6,HBRL,"); }));
    const std::string order = c->Starting("6,HBRL,")[0];
    const std::string side = order.substr(order.find(",,") + 2, 1);
    const std::string price = order.substr(order.find(",,") + 4, order.find(',', order.find(",,") + 4) - order.find(",,") - 4);
    c->Take();
    c->Send("L2O,HBRL," + side + " " + price);
    ASSERT_TRUE(PumpUntil([&] { return c->Has("0,HBRL,"); }));
    EXPECT_TRUE(AllMatch(c->Starting("0,HBRL,"), "0,HBRL,\\d+,," + side + "," + price.substr(0, price.find('.')) +
                                                      "\\." + price.substr(price.find('.') + 1) + ",.*"));
    Forget(c.get());
}

TEST_F(DepthSimTest, EveryWatchRequestAnswersASymbolTooLongForTheVendorWithOneSyntaxError)
{
    StartAll();
    const std::string tooLong(tw::kMaxVendorSymbolLength + 1, 'Z');
    const struct {
        const char* protocol;
        const char* code;
    } cases[] = {{"6.2", "WPL,"}, {"6.2", "WOR,"}, {"6.2", "L2M,"}, {"5.2", "w"}, {"5.2", "m"}};
    for (const auto& [protocol, code] : cases) {
        SCOPED_TRACE(std::string(protocol) + " " + code);
        auto c = Connect(protocol);
        c->Send(code + tooLong);
        ASSERT_TRUE(PumpUntil([&] { return c->AnswerCount() > 0; }));
        PumpFor(100ms);
        EXPECT_EQ(c->TakeAnswers(), (std::vector<std::string>{"E,!SYNTAX_ERROR!,"}));
        Forget(c.get());
    }
    EXPECT_TRUE(manager.PriceLevelWatches().empty());
    EXPECT_TRUE(manager.OrderWatches().empty());
    EXPECT_EQ(sim.CountCommand("w" + tooLong) + sim.CountCommand("m" + tooLong), 0u);
}

TEST_F(DepthSimTest, AClientThatStopsReadingIsCutOffAndOthersAreServed)
{
    StartAll();
    auto slow = Connect("6.2");
    slow->Send("WOR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return slow->Has("6,HBRL,"); }));
    ASSERT_EQ(manager.GetClientCount(), 1u);
    tw::CQuoteClientCurrent* stuck = *manager.GetClients().begin();
    auto other = Connect("6.2");
    other->Send("WOR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return other->Has("6,HBRL,"); }));
    Forget(slow.get()); // never read again

    // Output piles up for the client that does not read, far beyond what
    // the socket takes.
    const std::string block(1024 * 1024, 'x');
    for (int i = 0; i < 40 && !stuck->IsCutOff(); ++i) {
        stuck->SendLine(block);
        Tick();
    }
    ASSERT_TRUE(stuck->IsCutOff());
    EXPECT_TRUE(logs.Has("cut off"));
    ASSERT_TRUE(PumpUntil([&] { return manager.GetClientCount() == 1; }));
    EXPECT_TRUE(logs.Has("LEVEL2 SOCKET CLOSED."));
    ASSERT_TRUE(PumpUntil([&] { slow->Drain(); return slow->closed; }));

    // The other client keeps its watch and is served as before.
    EXPECT_EQ(manager.OrderWatches().at("HBRL").size(), 1u);
    other->Take();
    other->Send("L2F,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return other->Has("6,HBRL,"); }, 2s));
    Forget(other.get());
}

TEST_F(DepthSimTest, SymbolLimitCountsTheSymbolsTheDepthServerWatches)
{
    symbolLimit = 1;
    StartAll();
    auto c = Connect("6.2");
    c->Send("WOR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return c->Has("6,HBRL,"); }));
    // Depth lines bring no fundamentals: HBRL stays counted while watched.
    c->Send("WOR,KRNX");
    ASSERT_TRUE(PumpUntil([&] { return manager.GetWatchQueue().size() == 1; }));
    PumpFor(1500ms); // timestamp lines retry the queue
    EXPECT_EQ(sim.CountCommand("wKRNX"), 0u);
    EXPECT_TRUE(logs.Has("Watch queued (at symbol limit): KRNX"));

    // The last watcher of HBRL leaves: the next timestamp line sends KRNX.
    c->Send("ROR,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return sim.CountCommand("wKRNX") == 1; }, 5s));
    ASSERT_TRUE(PumpUntil([&] { return c->Has("6,KRNX,"); }));
    EXPECT_TRUE(manager.GetWatchQueue().empty());

    // A price-level watch of a market-maker book sends no price levels.
    auto d = Connect("6.2");
    d->Send("WPL,KRNX");
    PumpFor(300ms);
    EXPECT_FALSE(d->Has("7,KRNX,"));
    EXPECT_FALSE(d->Has("q,KRNX"));
    Forget(c.get());
    Forget(d.get());
}

TEST_F(DepthSimTest, SwitchWithRequestsInTheSamePacketFullBookAndUnwatchAll)
{
    StartAll();
    auto c = Connect();
    // The request after the switch is served by the new version.
    c->Send("S,SET PROTOCOL,6.2\r\nWOR,HBRL\r\nWPL,HBRL,2");
    ASSERT_TRUE(PumpUntil([&] { return c->Has("6,HBRL,"); }));
    EXPECT_EQ(c->lines.front(), "S,CURRENT PROTOCOL,6.2,");
    ASSERT_TRUE(PumpUntil([&] { return c->Starting("7,HBRL,").size() >= 4; }));

    // The whole book again: the orders, then the two price levels per side.
    c->Take();
    c->Send("L2F,HBRL");
    ASSERT_TRUE(PumpUntil([&] { return c->Starting("7,HBRL,").size() >= 4; }));
    const auto lines = c->TakeAnswers();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("6,HBRL,"));
    size_t levels = 0;
    for (const auto& line : lines) {
        levels += line.starts_with("7,HBRL,") ? 1 : 0;
    }
    EXPECT_EQ(levels, 4u);

    // Timestamps can be switched off; the unwatch of everything reaches the vendor.
    c->Send("S,TIMESTAMPSOFF");
    PumpFor(100ms);
    c->Take();
    PumpFor(1200ms);
    EXPECT_FALSE(c->Has("T,"));
    c->Send("S,UNWATCH ALL");
    ASSERT_TRUE(PumpUntil([&] { return sim.CountCommand("rHBRL") == 1; }));
    EXPECT_TRUE(manager.OrderWatches().empty() && manager.PriceLevelWatches().empty());

    // The old one-letter unwatch.
    auto old = Connect("6.0");
    old->Send("wHBRL");
    ASSERT_TRUE(PumpUntil([&] { return old->Has("Z,HBRL,MD01,"); }));
    old->Send("rHBRL");
    ASSERT_TRUE(PumpUntil([&] { return sim.CountCommand("rHBRL") == 2; }));
    Forget(c.get());
    Forget(old.get());
}
