// The Level1 port's request grammar, answered by the client objects of a
// client manager without a vendor link.
#include "tests/twconnect_exe/client_services/Level1Harness.h"

#include "common/LogCategories.h"

#include <gtest/gtest.h>

using namespace l1test;
using Lines = std::vector<std::string>;

namespace {

// The answer to a switch to 6.2 before the client has selected fields: "Symbol" and fifteen more
// names. The adjacent literals join into one line, so the comma ending a piece must stay.
constexpr const char* kDefaultNames62 =
    "S,CURRENT UPDATE FIELDNAMES,Symbol,Most Recent Trade,Most Recent Trade Size,Most Recent Trade Time,"
    "Most Recent Trade Market Center,Total Volume,Bid,Bid Size,Ask,Ask Size,Open,High,Low,Close,Message Contents,"
    "Most Recent Trade Conditions";

// Runs requests through real client objects over socket pairs, with hooks that supply the
// greeting, decide whether a peer is the same user and collect posted messages. Each test gets its
// own manager, so clients and watches do not carry over.
class QuoteClientCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One string with two lines; the client receives them as separate lines behind the
        // manager's own greeting.
        h.hooks.GetClientGreeting = [] { return std::string("S,IP,127.0.0.1,5009\nS,CUST,real_time,demo"); };
        // Reads the member at the time of the call, so a test changes the answer by assigning
        // sameUser, without setting the hooks again.
        h.hooks.IsPeerSameUser = [this](tw::SOCKET) { return sameUser; };
        h.hooks.PostToMainWindow = [this](uint32_t message, uintptr_t wParam) { posts.emplace_back(message, wParam); };
        // The harness constructor has already handed its hooks over, so the changed ones must be
        // handed over once more.
        h.manager.SetHooks(h.hooks);
    }

    Harness h;
    bool sameUser = true;
    // Message number and wParam of each post, in order.
    std::vector<std::pair<uint32_t, uintptr_t>> posts;
};

} // namespace

TEST_F(QuoteClientCommands, NewConnectionIsGreetedAndServedAsProtocol49)
{
    // The connection is built by hand because Harness::Connect reads and drops the greeting that
    // this test checks.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Peer peer;
    peer.fd = fds[1];
    peer.serverFd = fds[0];
    h.manager.AcceptSocket(fds[0]);
    // The key line and the link state come first, then the two lines of the greeting hook. The
    // state is "DISCONNECTED" because the harness has no vendor link.
    EXPECT_EQ(h.Read(peer), (Lines{"S,KEY,58213", "S,SERVER DISCONNECTED", "S,IP,127.0.0.1,5009",
                                   "S,CUST,real_time,demo"}));
    tw::CQuoteClientCurrent* client = h.ClientOf(peer);
    ASSERT_NE(client, nullptr);
    // No protocol was requested: a connection is served as 4.9 until it switches.
    EXPECT_EQ(client->GetProtocolVersion(), "4.9");
    EXPECT_EQ(client->GetStats().ClientType, tw::CLIENT_TYPE_LEVEL1);
    EXPECT_EQ(client->GetStats().ProtocolText, "4.9");
}

TEST_F(QuoteClientCommands, RequestsAreAnsweredExactlyAsTheGrammarSays)
{
    struct Case {
        std::string request;
        Lines answer;
    };
    // The rows run in order on one connection and build on each other: the request for the current
    // names still gets "Symbol,Bid,Ask" because the two selections refused just before it changed
    // nothing. Names are case-sensitive ("bid" is refused). An unknown log level is reported,
    // while the "Admin" before it still takes effect.
    const std::vector<Case> cases = {
        {"S,ECHO", {"S,ECHO,Got it"}},
        {"S,ECHO ", {}},
        {"S,KEY,12345", {"S,KEYOK"}},
        {"xS,KEY", {}},
        {"S,NEWSON ", {}},
        {"S,REGON,", {}},
        {"S,SELECT UPDATE FIELDS,", {}},
        {"T", {}}, // no time line from the server yet
        {"w", {}},
        {"S,REQUEST STATS", {}},
        {"S,REQUEST WATCHES", {"S,WATCHES"}},
        {"S,SELECT UPDATE FIELDS,Bid, Ask ,Bid,Symbol", {"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid,Ask"}},
        {"S,SELECT UPDATE FIELDS,Bid,bid", {"E,bid is not a valid fieldset field.,"}},
        {"S,SELECT UPDATE FIELDS,Bid TimeMS", {"E,Bid TimeMS is not a valid fieldset field.,"}},
        {"S,REQUEST CURRENT UPDATE FIELDNAMES", {"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid,Ask"}},
        {"S,SET LOG LEVELS,Admin,L1Data", {"S,CURRENT LOG LEVELS,Admin,L1Data"}},
        {"S,SET LOG LEVELS,Admin,Nope", {"E,Nope is not a valid logging level.,", "S,CURRENT LOG LEVELS,Admin"}},
        {"S,SET LOG LEVELS,Offline", {"S,CURRENT LOG LEVELS,Off"}},
        {"S,SET PROTOCOL,5.1", {"E,A valid protocol has already been set for this connection.,"}},
        {"S,SET CLIENT NAME,Watcher", {}},
        {"w ABC", {}}, // a symbol beginning with a blank is a symbol
        {"w" + std::string(65, 'A'), {"E,!SYNTAX_ERROR!,"}},
    };
    Peer peer;
    h.Connect(peer);
    h.Request(peer, "S,SET PROTOCOL,6.2\n");
    EXPECT_EQ(h.Read(peer), (Lines{"S,CURRENT PROTOCOL,6.2,", kDefaultNames62}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        h.Request(peer, c.request + "\n");
        // Read takes everything that has arrived, so an empty answer in the table means the
        // request must stay silent.
        EXPECT_EQ(h.Read(peer), c.answer);
    }
    // The selection that stood is unchanged by the refused ones.
    EXPECT_EQ(h.ClientOf(peer)->Fields().SelectedNames(), "Symbol,Bid,Ask");
    // Three names give four ids, and the two lists differ just in their first one, 0 against 1.
    EXPECT_EQ(h.ClientOf(peer)->Fields().UpdateIds(), (std::vector<uint16_t>{0, 2, 39, 33}));
    EXPECT_EQ(h.ClientOf(peer)->Fields().SummaryIds(), (std::vector<uint16_t>{1, 2, 39, 33}));
    // One code for each selected field, joined by '-'; "Symbol" has none.
    EXPECT_EQ(h.ClientOf(peer)->GetStats().SelectedFieldCodes, "b-a");
    EXPECT_EQ(h.ClientOf(peer)->GetStats().ClientName, "Watcher");
    // The watch made by "w ABC" is still there with its blank, and the refused 65-character symbol
    // left none.
    h.Request(peer, "S,REQUEST WATCHES\n");
    EXPECT_EQ(h.Read(peer), (Lines{"S,WATCHES, ABC"}));
    // The mask is shared by the whole process and the log level requests above changed it, so it
    // is cleared for the tests that follow.
    tw::LogCategoryMask.reset();
}

TEST_F(QuoteClientCommands, ProtocolSwitchIsOnceAndServesTheLinesBehindIt)
{
    Peer peer;
    h.Connect(peer);
    const int32_t id = h.ClientOf(peer)->GetStats().ClientId;
    // 4.9 cannot be requested although the connection is being served as 4.9. These refusals do
    // not use up the one switch: 6.2 is accepted below.
    h.Request(peer, "S,SET PROTOCOL,4.9\nS,SET PROTOCOL,7.0\nS,SET PROTOCOL\n");
    EXPECT_EQ(h.Read(peer), (Lines{"E,4.9 is not a valid protocol.,", "E,7.0 is not a valid protocol.,",
                                   "E, is not a valid protocol.,"}));
    // Watched under 4.9, so that the switch has a watch to carry over.
    h.Request(peer, "wKRNX\n");

    // The switch and the requests behind it in the same read.
    h.Request(peer, "S,SET PROTOCOL,6.2\nwVTRA\nS,REQUEST WATCHES\nS,SET PROTOCOL,6.1\n");
    // KRNX was watched before the switch and VTRA by a line behind it, so the new object has both
    // the old watches and the unread rest of the input. The 6.1 request comes too late.
    EXPECT_EQ(h.Read(peer), (Lines{"S,CURRENT PROTOCOL,6.2,", kDefaultNames62, "S,WATCHES,KRNX,VTRA",
                                   "E,A valid protocol has already been set for this connection.,"}));
    tw::CQuoteClientCurrent* client = h.ClientOf(peer);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetProtocolVersion(), "6.2");
    EXPECT_EQ(client->GetStats().ClientId, id) << "the connection keeps its id";
    EXPECT_EQ(client->GetStats().ProtocolText, "6.2");
    EXPECT_EQ(h.manager.GetClientCount(), 1u);
    // The watches moved with their cached texts.
    auto& cache = h.manager.Fanout().Texts();
    // The move has two halves: the client is registered under 6.2 and released under 4.9. VTRA was
    // watched after the switch and is counted under 6.2 directly.
    EXPECT_EQ(cache.UserCount("KRNX", "6.2"), 1u);
    EXPECT_EQ(cache.UserCount("KRNX", "4.9"), 0u);
    EXPECT_EQ(cache.UserCount("VTRA", "6.2"), 1u);

    // The replaced object is deleted at the next purge; the client lives on.
    EXPECT_EQ(h.manager.GetClosedClientCount(), 1u);
    // The echo afterwards shows that deleting the replaced object did not close the handle it
    // shared with its successor.
    h.manager.PurgeClients();
    EXPECT_EQ(h.manager.GetClosedClientCount(), 0u);
    h.Request(peer, "S,ECHO\n");
    EXPECT_EQ(h.Read(peer), (Lines{"S,ECHO,Got it"}));
}

TEST_F(QuoteClientCommands, EveryVersionCanBeChosenAndListsItsOwnTables)
{
    struct Case {
        const char* version;
        size_t updateNames; // "S,UPDATE FIELDNAMES," entries
        size_t fundamentalNames;
        const char* thirdDefault; // the default selection's fourth name
    };
    const std::vector<Case> cases = {
        {"5.0", 73, 55, "Most Recent Trade TimeMS"}, {"5.1", 70, 55, "Most Recent Trade TimeMS"},
        {"5.2", 68, 57, "Most Recent Trade Time"},   {"6.0", 68, 57, "Most Recent Trade Time"},
        {"6.1", 70, 57, "Most Recent Trade Time"},   {"6.2", 70, 57, "Most Recent Trade Time"},
    };
    // Counts the names behind a prefix as commas plus one: "S,UPDATE FIELDNAMES,Symbol,Bid" with
    // its prefix of 20 characters has one comma left, so two names. Skipping the prefix keeps its
    // own commas out of the count.
    auto count = [](const std::string& line, size_t prefix) {
        return static_cast<size_t>(std::count(line.begin() + static_cast<std::ptrdiff_t>(prefix), line.end(), ',')) + 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A connection can switch once, so each version needs a new one.
        Peer peer;
        h.Connect(peer);
        h.Request(peer, std::string("S,SET PROTOCOL,") + c.version +
                            "\nS,REQUEST ALL UPDATE FIELDNAMES\nS,REQUEST FUNDAMENTAL FIELDNAMES\n");
        const Lines lines = h.Read(peer);
        // Three requests give four lines, since the switch answers with the protocol and the
        // default names. The count is asserted because the lines are indexed below.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], std::string("S,CURRENT PROTOCOL,") + c.version + ",");
        EXPECT_NE(lines[1].find(c.thirdDefault), std::string::npos) << lines[1];
        EXPECT_EQ(count(lines[2], 20), c.updateNames) << lines[2];
        EXPECT_EQ(count(lines[3], 25), c.fundamentalNames) << lines[3];
        EXPECT_EQ(h.ClientOf(peer)->GetProtocolVersion(), c.version);
    }
    // "4.9" keeps its own extra request, answered like the full list.
    Peer old;
    h.Connect(old);
    // No protocol is set here, so the connection is still 4.9.
    h.Request(old, "S,REQUEST UPDATE FIELDNAMES\n");
    const Lines lines = h.Read(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(count(lines[0], 20), 66u);
}

TEST_F(QuoteClientCommands, NewsAndTimestampSwitchesGateTheServerLines)
{
    Peer peer;
    h.Connect(peer);
    // News is switched on twice, yet the headline below must arrive once.
    h.Request(peer, "S,SET PROTOCOL,6.2\nS,NEWSON\nS,NEWSON\n");
    h.Read(peer);
    EXPECT_TRUE(h.ClientOf(peer)->Requests().IsZuvuOn());
    h.Vendor("N:ABC:123:20240415 093000::Headline");
    h.Vendor("T,20240102 03:04:05");
    // The time line arrives without a "S,TIMESTAMPSON", so time lines are on from the start, while
    // news was asked for.
    EXPECT_EQ(h.Read(peer), (Lines{"N:ABC:123:20240415 093000::Headline", "T,20240102 03:04:05"}));
    const auto& time = h.manager.GetMarketTime();
    // Seconds come first and the year last. The month counts from 0 and the year is written in
    // full, so 20240102 03:04:05 gives 5, 4, 3, 2, 0, 2024.
    EXPECT_EQ((std::vector<int32_t>{time[0], time[1], time[2], time[3], time[4], time[5]}),
              (std::vector<int32_t>{5, 4, 3, 2, 0, 2024}));

    h.Request(peer, "S,NEWSOFF\nS,TIMESTAMPSOFF\n");
    h.Vendor("N:ABC:124:20240415 093001::Another");
    h.Vendor("T,2");
    EXPECT_EQ(h.Read(peer), Lines{});
    EXPECT_EQ(time[5], 2024) << "a short time line leaves the market time";
    // The latest time line is still there on request.
    h.Request(peer, "T\nTx\n");
    // "T" is answered although time lines are switched off, and with the latest line even though
    // that was too short to set the market time. "Tx" gets no answer.
    EXPECT_EQ(h.Read(peer), (Lines{"T,2"}));
}

TEST_F(QuoteClientCommands, FeedCommandsOnlyForTheSameUser)
{
    Peer peer;
    h.Connect(peer);
    h.Request(peer, "S,SET PROTOCOL,6.2\n");
    h.Read(peer);
    h.Request(peer, "S,DISCONNECT\nS,CONNECT\n");
    EXPECT_EQ(h.Read(peer), Lines{});
    // The requests are answered by posts alone, in the order they were sent; the client itself
    // reads nothing back.
    EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, uintptr_t>>{{1030, 1}, {1031, 1}}));

    // Set before the stranger connects, so the answer holds from the start of that connection.
    sameUser = false;
    posts.clear();
    Peer stranger;
    h.Connect(stranger);
    // Cleared first, so that the zero mask checked below proves the refused requests set no
    // category.
    tw::LogCategoryMask.reset();
    h.Request(stranger, "S,DISCONNECT\nS,CONNECT\nS,SET LOG LEVELS,Admin,L1Data\nS,SET LOG LEVELS,Off\n");
    // Each refusal names the command without its arguments, and switching the log levels off is
    // refused like switching them on.
    EXPECT_EQ(h.Read(stranger), (Lines{"E,S,DISCONNECT refused - the client does not run as the same user.,",
                                       "E,S,CONNECT refused - the client does not run as the same user.,",
                                       "E,S,SET LOG LEVELS refused - the client does not run as the same user.,",
                                       "E,S,SET LOG LEVELS refused - the client does not run as the same user.,"}));
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(tw::LogCategoryMask.to_ulong(), 0u);

    // While the login window is open a connect request posts nothing.
    sameUser = true;
    h.hooks.IsLoginWindowOpen = [] { return true; };
    // IsLoginWindowOpen is a newly assigned hook, so the set has to be handed over again.
    h.manager.SetHooks(h.hooks);
    // This is the first peer, whose connect request was posted before, so the open login window is
    // what makes the difference.
    h.Request(peer, "S,CONNECT\n");
    EXPECT_TRUE(posts.empty());
}
