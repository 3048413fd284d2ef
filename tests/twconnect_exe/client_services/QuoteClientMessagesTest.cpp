// The lines the Level 1 clients build from vendor lines: selected fields,
// summaries deferred until the fundamentals, the shared field texts, trade
// corrections and the bounded send queue.
#include "tests/twconnect_exe/client_services/Level1Harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace l1test;
using Lines = std::vector<std::string>;

namespace {

const char* kFundamentals = "F,5|XXXXXXXXABC r07 {9Acme Inc|)2}";

class QuoteClientMessages : public ::testing::Test {
protected:
    // A connection of the version, its greeting and protocol answer read.
    void Open(Peer& peer, const std::string& version, const std::string& requests = {})
    {
        h.Connect(peer);
        h.Request(peer, "S,SET PROTOCOL," + version + "\n" + requests);
        h.Read(peer);
    }

    // Reads the numbered lines "N:filler" as the loop runs, until `sent` of
    // them have come or the rounds are over; each must be the next number.
    // Returns how many came in order.
    int DrainNumbered(Peer& peer, int sent, const std::string& filler, int rounds)
    {
        int received = 0;
        for (int round = 0; round < rounds && received < sent; ++round) {
            for (const std::string& line : peer.Take()) {
                if (line != std::to_string(received) + ":" + filler) {
                    ADD_FAILURE() << "line " << received << " came as " << line.substr(0, 24);
                    return received;
                }
                ++received;
            }
            h.loop.PumpOnce(std::chrono::milliseconds(1));
        }
        return received;
    }

    Harness h;
};

} // namespace

TEST_F(QuoteClientMessages, UpdateLinesCarryTheSelectedFieldsWhenTheVendorSetOne)
{
    Peer peer;
    Open(peer, "6.2", "S,SELECT UPDATE FIELDS,Bid,Ask\nwABC\n");
    h.Vendor(kFundamentals);
    Lines lines = h.Read(peer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("F,ABC,")) << lines[0];
    EXPECT_NE(lines[0].find(",Acme Inc,"), std::string::npos) << lines[0];
    EXPECT_EQ(Columns(lines[0]), 58u) << lines[0];

    h.Vendor("P,1|ABCf2,b1234a1236");
    EXPECT_EQ(h.Read(peer), (Lines{"P,ABC,12.34,12.36,"}));
    // A trade touches neither field: no line.
    h.Vendor("U,1|ABCg37,Cg44,1250g45,1");
    EXPECT_EQ(h.Read(peer), Lines{});
    // The bid set again to the same value: a line with the unchanged bid.
    h.Vendor("U,1|ABCb1234");
    EXPECT_EQ(h.Read(peer), (Lines{"Q,ABC,12.34,12.36,"}));
    h.Vendor("U,1|ABCa1240");
    EXPECT_EQ(h.Read(peer), (Lines{"Q,ABC,12.34,12.40,"}));

    // Without fundamentals a symbol's updates wait.
    h.Request(peer, "wDEF\n");
    h.Vendor("U,1|DEFf2,b500");
    EXPECT_EQ(h.Read(peer), Lines{});
}

TEST_F(QuoteClientMessages, DeferredSummaryReachesEveryWaitingWatcher)
{
    Peer a, b, c;
    Open(a, "6.2", "S,SELECT UPDATE FIELDS,Bid\nwXYZ\n");
    Open(b, "6.2", "S,SELECT UPDATE FIELDS,Bid\nwXYZ\n");
    Open(c, "5.1", "S,SELECT UPDATE FIELDS,Bid\ntXYZ\n");
    h.Vendor("P,1|XYZf2,b100");
    EXPECT_EQ(h.Read(a), Lines{});
    EXPECT_EQ(h.Read(c), Lines{});
    ASSERT_TRUE(h.Record("XYZ")->SummaryPending);

    h.Vendor("F,5|XXXXXXXXXYZ r07 {9Xyz Corp}");
    for (Peer* p : {&a, &b, &c}) {
        const Lines lines = h.Read(*p);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with("F,XYZ,"));
        EXPECT_EQ(lines[1], "P,XYZ,1.00,");
    }
    EXPECT_FALSE(h.Record("XYZ")->SummaryPending);
    // Later fundamentals send no summary again.
    h.Vendor("F,5|XXXXXXXXXYZ r07 {9Xyz Corporation}");
    EXPECT_EQ(h.Read(a).size(), 1u);
}

// A field no line has shown since it changed is formatted when a line
// first takes it: a selection widened later and a deferred summary show
// its latest value.
TEST_F(QuoteClientMessages, AFieldChangedWhileUnselectedShowsItsLatestValueOnceSelected)
{
    Peer a;
    Open(a, "6.2", "S,SELECT UPDATE FIELDS,Bid\nwABC\n");
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1234a1236");
    h.Vendor("U,1|ABCa1238");
    h.Vendor("U,1|ABCa1240");
    h.Read(a);
    h.Request(a, "S,SELECT UPDATE FIELDS,Bid,Ask\n");
    h.Read(a);
    h.Vendor("U,1|ABCb1235");
    EXPECT_EQ(h.Read(a), (Lines{"Q,ABC,12.35,12.40,"}));

    // A summary deferred until the fundamentals shows the latest values too.
    Peer c;
    Open(c, "6.2", "S,SELECT UPDATE FIELDS,Bid,Ask\nwXYZ\n");
    h.Vendor("P,1|XYZf2,b100a101");
    h.Vendor("U,1|XYZa102");
    h.Vendor("F,5|XXXXXXXXXYZ r07 {9Xyz Corp}");
    const Lines deferred = h.Read(c);
    ASSERT_EQ(deferred.size(), 2u);
    EXPECT_EQ(deferred[1], "P,XYZ,1.00,1.02,");
}

TEST_F(QuoteClientMessages, VersionsShareTextsPerVersionAndFormatTheirOwnWay)
{
    Peer a, b, c, d;
    const std::string select = "S,SELECT UPDATE FIELDS,Most Recent Trade,";
    Open(a, "6.2", select + "Most Recent Trade Time\nwABC\n");
    Open(b, "6.2", select + "Most Recent Trade Time\nwABC\n");
    Open(c, "5.1", select + "Most Recent Trade TimeMS\nwABC\n");
    Open(d, "6.1", select + "Most Recent Trade Time\nwABC\n");
    auto& cache = h.manager.Fanout().Texts();
    EXPECT_EQ(cache.UserCount("ABC", "6.2"), 2u);
    EXPECT_EQ(cache.UserCount("ABC", "5.1"), 1u);

    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1200"); // the summary names the symbol's lines
    h.Vendor("U,1|ABCf2,g41,250000g37,Cg42,093015g43,20240415g44,1234g45,1");
    auto last = [this](Peer& p) {
        const Lines lines = h.Read(p);
        return lines.empty() ? std::string() : lines.back();
    };
    EXPECT_EQ(last(a), "Q,ABC,12.34,09:30:15.250000,");
    EXPECT_EQ(last(b), "Q,ABC,12.34,09:30:15.250000,");
    EXPECT_EQ(last(c), "Q,ABC,12.34,09:30:15.250,");
    EXPECT_EQ(last(d), "Q,ABC,12.34,09:30:15.250000,");

    // A client that goes away releases its texts; the last user removes the entry.
    ::close(c.fd);
    c.fd = -1;
    h.Pump();
    EXPECT_EQ(cache.UserCount("ABC", "5.1"), 0u);
    EXPECT_EQ(cache.Find("ABC", "5.1"), nullptr);
    // So do "r" and "S,UNWATCH ALL".
    h.Request(a, "rABC\n");
    h.Request(b, "S,UNWATCH ALL\n");
    EXPECT_EQ(cache.Find("ABC", "6.2"), nullptr);
    EXPECT_EQ(cache.UserCount("ABC", "6.1"), 1u);
}

// A line built once per vendor line is only taken by clients of the same
// selection: more selections than the symbol keeps built lines for, clients
// of one selection apart, and a selection changed between vendor lines.
TEST_F(QuoteClientMessages, ClientsOfOneVersionGetTheLineOfTheirOwnSelection)
{
    const char* selections[] = {"Bid", "Bid,Ask", "Bid", "Ask", "Ask,Bid", "Bid Size", "Bid"};
    std::vector<Peer> peers(std::size(selections));
    for (size_t i = 0; i < peers.size(); ++i) {
        Open(peers[i], "6.2", std::string("S,SELECT UPDATE FIELDS,") + selections[i] + "\nwABC\n");
    }
    h.Vendor(kFundamentals);
    for (Peer& p : peers) {
        h.Read(p);
    }
    const auto expect = [&](const std::string& vendor, const std::vector<Lines>& wanted) {
        h.Vendor(vendor);
        for (size_t i = 0; i < peers.size(); ++i) {
            EXPECT_EQ(h.Read(peers[i]), wanted[i]) << vendor << " for client " << i;
        }
    };
    expect("P,1|ABCf2,b1234a1236j5",
           {{"P,ABC,12.34,"}, {"P,ABC,12.34,12.36,"}, {"P,ABC,12.34,"}, {"P,ABC,12.36,"}, {"P,ABC,12.36,12.34,"},
            {"P,ABC,500,"}, {"P,ABC,12.34,"}});
    expect("U,1|ABCa1240", {{}, {"Q,ABC,12.34,12.40,"}, {}, {"Q,ABC,12.40,"}, {"Q,ABC,12.40,12.34,"}, {}, {}});
    expect("U,1|ABCb1235j7", {{"Q,ABC,12.35,"}, {"Q,ABC,12.35,12.40,"}, {"Q,ABC,12.35,"}, {}, {"Q,ABC,12.40,12.35,"},
                              {"Q,ABC,700,"}, {"Q,ABC,12.35,"}});

    // Client 1 now selects what clients 0, 2 and 6 do; client 6 what client 3 does.
    h.Request(peers[1], "S,SELECT UPDATE FIELDS,Bid\n");
    h.Request(peers[6], "S,SELECT UPDATE FIELDS,Ask\n");
    h.Read(peers[1]);
    h.Read(peers[6]);
    expect("U,1|ABCb1236", {{"Q,ABC,12.36,"}, {"Q,ABC,12.36,"}, {"Q,ABC,12.36,"}, {}, {"Q,ABC,12.40,12.36,"}, {}, {}});
    expect("U,1|ABCa1241", {{}, {}, {}, {"Q,ABC,12.41,"}, {"Q,ABC,12.41,12.36,"}, {}, {"Q,ABC,12.41,"}});
}

// A client alone on its symbol's texts builds its lines straight into its
// queue; clients sharing the texts take the line the first one built. Both
// ways give the same bytes: the same vendor lines for a symbol watched by
// one client and for one watched by two, per version, for lines that
// touch no selected field, and for a client that watches its symbol twice
// (all lines and trades only).
TEST_F(QuoteClientMessages, ALoneClientGetsTheBytesOfClientsThatShareALine)
{
    struct Case {
        const char* name;
        std::string version;
        std::string select;
        std::string watch; // the watch requests, "ABC" standing for the symbol
    };
    const Case cases[] = {
        {"current", "6.2", "Bid,Ask,Bid Size,Most Recent Trade", "wABC\n"},
        {"current, every default field", "6.2",
         "Most Recent Trade,Most Recent Trade Size,Most Recent Trade Time,Most Recent Trade Market Center,"
         "Total Volume,Bid,Bid Size,Ask,Ask Size,Open,High,Low,Close,Message Contents,Most Recent Trade Conditions",
         "wABC\n"},
        {"current, watched twice", "6.2", "Bid,Most Recent Trade", "wABC\ntABC\n"},
        {"older version", "6.1", "Bid,Ask,Most Recent Trade", "wABC\n"},
    };
    const std::vector<std::string> vendor = {
        kFundamentals,
        "P,1|ABCf2,b1234a1236j5",
        "U,1|ABCa1240",
        "U,1|ABCg37,Cg44,1250g45,1",
        "U,1|ABCb99999j12345",
        "U,1|ABCb5a6",
        "P,1|ABCf2,b1234a1236j5",
    };
    const auto forSymbol = [](std::string text, const std::string& symbol) {
        for (size_t at; (at = text.find("ABC")) != std::string::npos;) {
            text.replace(at, 3, symbol);
        }
        return text;
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Symbols of their own per case, so every case starts with fresh texts.
        const std::string lone = "LN" + std::to_string(round);
        const std::string shared = "SH" + std::to_string(round++);
        Peer alone, first, second;
        const std::string select = "S,SELECT UPDATE FIELDS," + c.select + "\n";
        Open(alone, c.version, select + forSymbol(c.watch, lone));
        Open(first, c.version, select + forSymbol(c.watch, shared));
        Open(second, c.version, select + forSymbol(c.watch, shared));
        size_t lines = 0;
        bool quiet = false; // a vendor line that sent nothing
        for (const std::string& line : vendor) {
            h.Vendor(forSymbol(line, lone));
            h.Vendor(forSymbol(line, shared));
            const Lines got = h.Read(alone);
            for (Peer* peer : {&first, &second}) {
                Lines theirs = h.Read(*peer);
                for (std::string& text : theirs) {
                    const size_t at = text.find(shared);
                    if (at != std::string::npos) {
                        text.replace(at, shared.size(), lone);
                    }
                }
                EXPECT_EQ(got, theirs) << line;
            }
            lines += got.size();
            quiet = quiet || got.empty();
        }
        EXPECT_GE(lines, vendor.size() / 2);
        if (c.watch.size() > 5) {
            EXPECT_TRUE(quiet);
        }
    }
}

// Clients that share lines take them by reference to one copy of their
// bytes; lines of their own between them (here the answer to one client's
// request, and a symbol only one client watches) keep their place, and the
// shared copy is let go of once the round's flush has sent everything.
TEST_F(QuoteClientMessages, SharedLinesAndOwnLinesArriveInOrderAndTheSharedBytesAreLetGo)
{
    Peer peers[3];
    for (Peer& p : peers) {
        Open(p, "6.2", "S,SELECT UPDATE FIELDS,Bid,Ask\nwABC\n");
    }
    h.Request(peers[2], "wXYZ\n");
    h.Vendor(kFundamentals);
    h.Vendor(std::string(kFundamentals).replace(std::string(kFundamentals).find("ABC"), 3, "XYZ"));
    h.Vendor("P,1|ABCf2,b1200a1300");
    h.Vendor("P,1|XYZf2,b4100a4300");
    for (Peer& p : peers) {
        h.Read(p);
    }
    tw::CSharedSendBuffer& shared = h.manager.Fanout().SharedBytes();
    h.Vendor("U,1|ABCb1234a1236");
    h.Vendor("U,1|ABCb1235");
    EXPECT_GT(shared.CurrentBytes(), 0u);
    EXPECT_EQ(shared.Holders(), 3u);
    h.Vendor("U,1|XYZb4200");
    h.Request(peers[0], "S,ECHO\n");
    h.Vendor("U,1|ABCa1237");
    const Lines common = {"Q,ABC,12.34,12.36,", "Q,ABC,12.35,12.36,"};
    Lines first = common;
    first.push_back("S,ECHO,Got it");
    first.push_back("Q,ABC,12.35,12.37,");
    Lines second = common;
    second.push_back("Q,ABC,12.35,12.37,");
    Lines third = common;
    third.push_back("Q,XYZ,42.00,43.00,");
    third.push_back("Q,ABC,12.35,12.37,");
    EXPECT_EQ(h.Read(peers[0]), first);
    EXPECT_EQ(h.Read(peers[1]), second);
    EXPECT_EQ(h.Read(peers[2]), third);
    EXPECT_EQ(shared.Holders(), 0u);
    EXPECT_EQ(shared.CurrentBytes(), 0u);
}

// A fundamental line's columns are gathered in a buffer of the line's
// size and go out in pieces when longer: a company name of every length
// around the block size and the buffer's size gives the line of a short
// name with only that column changed.
TEST_F(QuoteClientMessages, FundamentalLinesOfAnyLengthCarryEveryColumn)
{
    Peer peer;
    Open(peer, "6.2", "wABC\n");
    const auto fundamentals = [this, &peer](const std::string& name) {
        h.Vendor("F,5|XXXXXXXXABC r07 {9" + name + "|)2}");
        const Lines lines = h.Read(peer);
        return lines.empty() ? std::string() : lines.front();
    };
    const std::string shortLine = fundamentals("Q");
    const size_t at = shortLine.find(",Q,");
    ASSERT_NE(at, std::string::npos) << shortLine;
    for (size_t length : {1u, 14u, 15u, 16u, 17u, 900u, 980u, 1000u, 1023u, 1024u, 1030u}) {
        SCOPED_TRACE(length);
        std::string name(length, 'N');
        name.back() = 'E';
        std::string expected = shortLine;
        expected.replace(at + 1, 1, name);
        EXPECT_EQ(fundamentals(name), expected);
    }
}

TEST_F(QuoteClientMessages, ANewRecordNeverShowsTheValuesOfAnEarlierOne)
{
    Peer peer;
    Open(peer, "6.2", "S,SELECT UPDATE FIELDS,Bid,Ask\nwABC\n");
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1234a1236");
    h.Read(peer);

    // The stream starts again: the record is made anew while the client
    // still watches the symbol.
    h.symbols.RemoveSymbol("ABC");
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b2000");
    const Lines lines = h.Read(peer);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "P,ABC,20.00,,");
}

// A record remembers where its watchers and texts were found; a watch that
// ends and starts again while the record stays (another client's trades-only
// watch keeps it) must be found anew, never through the gone entries.
TEST_F(QuoteClientMessages, AWatchThatEndsAndStartsAgainWhileTheRecordStaysIsFoundAnew)
{
    Peer a, b;
    Open(a, "6.2", "S,SELECT UPDATE FIELDS,Bid\nwABC\n");
    Open(b, "5.1", "S,SELECT UPDATE FIELDS,Bid\ntABC\n");
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1234");
    h.Read(a);
    h.Vendor("U,1|ABCb1250");
    EXPECT_EQ(h.Read(a), (Lines{"Q,ABC,12.50,"}));

    h.Request(a, "rABC\n");
    h.Read(a);
    ASSERT_NE(h.Record("ABC"), nullptr);
    EXPECT_EQ(h.manager.Fanout().Texts().Find("ABC", "6.2"), nullptr);
    h.Vendor("U,1|ABCb1300");
    EXPECT_EQ(h.Read(a), Lines{});

    // (This harness has no quote link, so the new watch gets no full record
    // and its fresh texts hold only what later lines change.)
    h.Request(a, "wABC\n");
    h.Read(a);
    h.Vendor("U,1|ABCb1400");
    const Lines again = h.Read(a);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].ends_with(",14.00,")) << again[0];
    h.Request(a, "rABC\n");
    h.Read(a);
    h.Vendor("U,1|ABCb1500");
    EXPECT_EQ(h.Read(a), Lines{});
}

// Correction lines go to the current version only; they are made once per
// vendor line for all clients of the version, and each vendor line's own
// corrections reach every one of them.
TEST_F(QuoteClientMessages, TradeCorrectionsInTheCurrentVersionOnly)
{
    Peer current, another, older;
    Open(current, "6.2", "wABC\n");
    Open(another, "6.2", "wABC\n");
    Open(older, "6.1", "wABC\n");
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1234");
    for (Peer* p : {&current, &another, &older}) {
        h.Read(*p);
    }

    h.Vendor("C,1|ABCf2,m7d99g37,Tg41,5g42,093015g43,20240415g44,1234g45,3g23,@F");
    const Lines first{"C,ABC,D,,,,,,,,,", "C,ABC,A,T,04/15/2024,09:30:15.000005,12.34,300,99,@F,7,"};
    EXPECT_EQ(h.Read(current), first);
    EXPECT_EQ(h.Read(another), first);

    h.Vendor("C,1|ABCf2,m8d100g37,Tg41,6g42,093016g43,20240415g44,1240g45,4g23,@F");
    const Lines second = h.Read(current);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], "C,ABC,A,T,04/15/2024,09:30:16.000006,12.40,400,100,@F,8,");
    EXPECT_EQ(h.Read(another), second);

    h.Vendor("X,1|ABCf3,t12345i2");
    const Lines removed = h.Read(current);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].starts_with("C,ABC,X,")) << removed[0];
    EXPECT_NE(removed[0].find(",12.35,200,"), std::string::npos) << removed[0];
    EXPECT_EQ(h.Read(another), removed);
    EXPECT_EQ(h.Read(older), Lines{});
}

TEST_F(QuoteClientMessages, ALongQueueLeavesBeforeTheNextFlushAndAFullSocketDrainsByItself)
{
    Peer peer;
    Open(peer, "6.2");
    tw::CQuoteClientCurrent* client = h.ClientOf(peer);
    ASSERT_NE(client, nullptr);

    // Short lines wait for the flush; a queue of the prompt size goes at once.
    client->SendLine("short");
    EXPECT_EQ(peer.Take(), Lines{});
    const std::string filler(tw::CClientOutput::kPromptBytes, 'x');
    client->SendLine(filler);
    EXPECT_EQ(peer.Take(), (Lines{"short", filler}));
    EXPECT_EQ(client->Output().Size(), 0u);

    // A peer that does not read: lines pile up once its socket is full ...
    int sent = 0;
    while (client->Output().Size() == 0 && sent < 400) {
        client->SendLine(std::to_string(sent++) + ":" + filler);
    }
    ASSERT_GT(client->Output().Size(), 0u) << "the socket never filled";
    for (int i = 0; i < 8; ++i) {
        client->SendLine(std::to_string(sent++) + ":" + filler);
    }
    // ... and reach it in order as it reads, with no flush by the manager.
    EXPECT_EQ(DrainNumbered(peer, sent, filler, 2000), sent);
    EXPECT_EQ(client->Output().Size(), 0u);
    EXPECT_FALSE(client->IsCutOff());
}

// The last line of a vendor read goes at once to the watchers that have
// nothing queued; every other watcher gets it exactly as the read's flush
// would give it: behind a line of its own that waits, behind bytes that
// fill its socket (and then by itself as the peer reads), and not at all,
// with no signal and the connection closed, when its peer has gone. Each
// counts the line once.
TEST_F(QuoteClientMessages, AReadsLastLineGoesAtOnceOnlyWhereNothingWaits)
{
    enum { kIdle, kIdleToo, kOwnLine, kFullSocket, kGone, kPeers };
    Peer peers[kPeers];
    for (Peer& p : peers) {
        Open(p, "6.2", "S,SELECT UPDATE FIELDS,Bid,Ask\nwABC\n");
    }
    h.Vendor(kFundamentals);
    h.Vendor("P,1|ABCf2,b1200a1300");
    for (Peer& p : peers) {
        h.Read(p);
    }
    int32_t countedBefore[kPeers];
    for (int i = 0; i < kPeers; ++i) {
        countedBefore[i] = h.ClientOf(peers[i])->GetStats().MessagesSent.Value;
    }

    h.ClientOf(peers[kOwnLine])->SendLine("own");
    // The socket filled behind the output's back: its queue is empty.
    const std::string filler(4096, 'x');
    size_t filled = 0;
    for (ssize_t n; (n = ::send(peers[kFullSocket].serverFd, filler.data(), filler.size(), MSG_DONTWAIT)) > 0;) {
        filled += static_cast<size_t>(n);
    }
    ASSERT_GT(filled, 0u);
    ::close(peers[kGone].fd);
    peers[kGone].fd = -1;

    h.manager.OnLastLineAhead(h.Record("ABC"));
    h.Vendor("U,1|ABCb1234a1236");
    const std::string line = "Q,ABC,12.34,12.36,";
    // Of two idle watchers at most one is the first, which builds the line
    // and queues it; the other has it before any flush.
    Lines early[2] = {peers[kIdle].Take(), peers[kIdleToo].Take()};
    EXPECT_TRUE(early[0] == Lines{line} || early[1] == Lines{line});
    for (int i = 0; i < kPeers; ++i) {
        if (i != kGone) {
            EXPECT_EQ(h.ClientOf(peers[i])->GetStats().MessagesSent.Value - countedBefore[i], i == kOwnLine ? 2 : 1)
                << "peer " << i;
        }
    }
    h.manager.OnLinesRead();

    for (int i : {kIdle, kIdleToo}) {
        Lines got = early[i];
        for (std::string& text : h.Read(peers[i])) {
            got.push_back(text);
        }
        EXPECT_EQ(got, Lines{line}) << "peer " << i;
    }
    EXPECT_EQ(h.Read(peers[kOwnLine]), (Lines{"own", line}));

    std::string stream;
    char chunk[65536];
    for (int round = 0; round < 2000 && stream.size() < filled + line.size() + 1; ++round) {
        for (ssize_t n; (n = ::recv(peers[kFullSocket].fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
            stream.append(chunk, static_cast<size_t>(n));
        }
        h.loop.PumpOnce(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(stream, std::string(filled / filler.size() * filler.size(), 'x') +
                          filler.substr(0, filled % filler.size()) + line + "\n");

    for (int round = 0; round < 2000 && h.manager.GetClientCount() == kPeers; ++round) {
        h.loop.PumpOnce(std::chrono::milliseconds(1));
        h.manager.FlushClients();
    }
    EXPECT_EQ(h.manager.GetClientCount(), static_cast<size_t>(kPeers - 1));
    EXPECT_EQ(h.ClientOf(peers[kGone]), nullptr);
}

TEST_F(QuoteClientMessages, AClientThatStopsReadingIsCutOffAlone)
{
    Peer stuck, reader;
    Open(stuck, "6.2", "wABC\n");
    Open(reader, "6.2", "wABC\n");
    tw::CQuoteClientCurrent* client = h.ClientOf(stuck);
    ASSERT_NE(client, nullptr);
    const std::string block(1024 * 1024, 'x');
    for (int i = 0; i < 40 && !client->IsCutOff(); ++i) {
        client->SendLine(block);
    }
    ASSERT_TRUE(client->IsCutOff());
    EXPECT_EQ(client->Output().Size(), 0u) << "the queue is dropped at once";

    h.manager.FlushClients();
    EXPECT_EQ(h.manager.GetClientCount(), 1u);
    EXPECT_EQ(h.ClientOf(stuck), nullptr);
    EXPECT_EQ(h.manager.Fanout().Texts().UserCount("ABC", "6.2"), 1u);
    // What its socket took before the cut-off is still there to read; then
    // the connection ends.
    char chunk[65536];
    ssize_t got = 0;
    for (int i = 0; i < 10000 && (got = ::recv(stuck.fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0; ++i) {
    }
    EXPECT_EQ(got, 0) << "the connection was closed";

    h.Vendor(kFundamentals);
    const Lines lines = h.Read(reader);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("F,ABC,"));
}

TEST_F(QuoteClientMessages, AProtocolSwitchKeepsTheQueuedLinesAheadOfTheNewConnectionsOwn)
{
    struct Case {
        const char* version;
        bool socketFull; // whether the old connection still holds unsent lines
    };
    const std::vector<Case> cases = {{"6.2", true}, {"6.1", true}, {"5.0", false}, {"6.2", false}};
    const std::string filler(tw::CClientOutput::kPromptBytes / 4, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + std::string(c.socketFull ? " full" : " open"));
        Peer peer;
        h.Connect(peer); // no protocol chosen yet
        tw::CQuoteClientCurrent* old = h.ClientOf(peer);
        ASSERT_NE(old, nullptr);
        int sent = 0;
        if (c.socketFull) {
            while (old->Output().Size() == 0 && sent < 1000) {
                old->SendLine(std::to_string(sent++) + ":" + filler);
            }
            ASSERT_GT(old->Output().Size(), 0u) << "the socket never filled";
        }
        for (int i = 0; i < 3; ++i) {
            old->SendLine(std::to_string(sent++) + ":" + filler);
        }
        const int beforeSwitch = sent;
        h.Request(peer, std::string("S,SET PROTOCOL,") + c.version + "\n");
        tw::CQuoteClientCurrent* now = h.ClientOf(peer);
        ASSERT_NE(now, nullptr);
        ASSERT_NE(now, old) << "the switch hands the connection to a new object";
        for (int i = 0; i < 3; ++i) {
            now->SendLine(std::to_string(sent++) + ":" + filler);
        }

        // Every numbered line arrives once and in order; the switch's answer
        // comes after the old object's lines and before the new one's.
        Lines others;
        int received = 0;
        int answerAt = -1;
        for (int round = 0; round < 4000 && received < sent; ++round) {
            for (const std::string& line : peer.Take()) {
                if (line.size() > filler.size() && line.ends_with(":" + filler)) {
                    ASSERT_EQ(line, std::to_string(received) + ":" + filler);
                    ++received;
                } else {
                    others.push_back(line);
                    answerAt = answerAt < 0 ? received : answerAt;
                }
            }
            h.loop.PumpOnce(1ms);
            h.manager.FlushClients();
        }
        EXPECT_EQ(received, sent);
        ASSERT_FALSE(others.empty());
        EXPECT_TRUE(others[0].starts_with(std::string("S,CURRENT PROTOCOL,") + c.version)) << others[0];
        EXPECT_EQ(answerAt, beforeSwitch);
        EXPECT_EQ(now->Output().Size(), 0u);
        EXPECT_FALSE(now->IsCutOff());
    }
}

TEST_F(QuoteClientMessages, LinesWaitingWhenAnObjectIsReplacedAndDeletedReachEveryPeerOnce)
{
    // Both have the fundamentals queued when one switches protocol: its old
    // object is deleted before any flush, and the new one sends the line.
    Peer switching, staying;
    h.Connect(switching); // no protocol chosen yet
    h.Request(switching, "wABC\n");
    h.Read(switching);
    Open(staying, "6.2", "wABC\n");
    tw::CQuoteClientCurrent* old = h.ClientOf(switching);
    ASSERT_NE(old, nullptr);
    h.Vendor(kFundamentals);
    ASSERT_GT(old->Output().Size(), 0u);
    h.Request(switching, "S,SET PROTOCOL,6.2\n");
    ASSERT_NE(h.ClientOf(switching), old);
    h.manager.PurgeClients();

    const Lines switched = h.Read(switching);
    // The line first, then the switch's answer (the protocol and its field names).
    ASSERT_EQ(switched.size(), 3u) << ::testing::PrintToString(switched);
    EXPECT_TRUE(switched[0].starts_with("F,ABC,")) << switched[0];
    EXPECT_TRUE(switched[1].starts_with("S,CURRENT PROTOCOL,6.2")) << switched[1];
    const Lines stayed = h.Read(staying);
    ASSERT_EQ(stayed.size(), 1u);
    EXPECT_TRUE(stayed[0].starts_with("F,ABC,")) << stayed[0];
    // Nothing more comes to either.
    EXPECT_EQ(h.Read(switching), Lines{});
    EXPECT_EQ(h.Read(staying), Lines{});
}

TEST_F(QuoteClientMessages, AQueueBelowAtAndBeyondItsKeptStorageDrainsInOrder)
{
    // Bytes queued while the socket is full, around the storage the queue
    // keeps once emptied (beyond it the storage is given back when it drains).
    const size_t reserved = tw::CClientOutput::kKeptBytes;
    const std::vector<size_t> amounts = {reserved / 2, reserved - 100, reserved + 100, 2 * reserved + 4096};
    for (size_t amount : amounts) {
        SCOPED_TRACE(amount);
        Peer peer;
        Open(peer, "6.2");
        tw::CQuoteClientCurrent* client = h.ClientOf(peer);
        ASSERT_NE(client, nullptr);
        const std::string filler(1000, 'q');
        int sent = 0;
        while (client->Output().Size() == 0 && sent < 100000) {
            client->SendLine(std::to_string(sent++) + ":" + filler);
        }
        ASSERT_GT(client->Output().Size(), 0u) << "the socket never filled";
        while (client->Output().Size() < amount) {
            client->SendLine(std::to_string(sent++) + ":" + filler);
        }
        EXPECT_EQ(DrainNumbered(peer, sent, filler, 20000), sent);
        EXPECT_EQ(client->Output().Size(), 0u);
        EXPECT_FALSE(client->IsCutOff());
    }
}
