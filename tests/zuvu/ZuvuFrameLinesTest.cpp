// The news window's lines on twconnect's ports, with loopback peers in
// twconnect's place: the handshakes, the news stream and configuration
// requests sent once each connection is up, the headline requests and the
// count of their end lines, the command line's search.
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Startup.h"
#include "tests/zuvu/ZuvuWindowFixture.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

namespace {

using namespace tw;
using namespace tw::zuvu;
using namespace std::chrono_literals;

// Eleven sources: more than one headline request holds.
std::string ConfigLine()
{
    std::string xml = "<news_config><category name=\"All Zuvu\">";
    for (int i = 1; i <= 11; ++i) {
        xml += fmt::format("<major_type type=\"S{:02}\" name=\"Source {}\" auth_code=\"1\" icon_id=\"4\"/>", i, i);
    }
    xml += "</category></news_config>";
    return "LConfig,LN," + xml;
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:%Y%m%d}", local);
}

class ZuvuFrameLines : public ::testing::Test, public twtest::ZuvuWindowFixture {
protected:
    ZuvuFrameLines()
    {
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }

    // Reads what peer has sent until it holds text; all of it stays in seen.
    bool ReadUntil(twtest::LoopbackPeer& peer, std::string& seen, const std::string& text)
    {
        return PumpUntil([&] {
            seen += peer.ReadAvailable();
            return seen.find(text) != std::string::npos;
        });
    }

    // Admin up, the feed connected, Level1 greeted: the window's requests
    // reach Level1 and Lookup.
    void Connect()
    {
        ASSERT_TRUE(admin.Accept());
        std::string adminText;
        ASSERT_TRUE(ReadUntil(admin, adminText, "S,SET CLIENT NAME,DUVazu\n")) << adminText;
        admin.WriteLines({"S,STATS,10.0.0.1,5009,500,0,2,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,Connected,6.2.4.2,demo,"
                          "1.5,2.5,3.5,4.5,5.5,6.5,"});
        ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetSocket(kLookupConnection) != nullptr; }));
        ASSERT_TRUE(level1.Accept());
        // The greeting comes before Lookup is taken: its request must wait
        // for that connection, not be lost on it.
        level1.WriteLines({"S,IP,127.0.0.1,5009", "S,CUST,real_time,127.0.0.1,5009"});
        ASSERT_TRUE(ReadUntil(level1, level1Text, "S,NEWSON\r\n")) << level1Text;
        ASSERT_TRUE(lookup.Accept());
        ASSERT_TRUE(ReadUntil(lookup, lookupText, "NCG,x,LConfig\r\n")) << lookupText;
    }

    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
    std::string level1Text;
    std::string lookupText;
};

TEST_F(ZuvuFrameLines, HandshakesRequestsAndOneDoneForTwoRepliesOutOfOrder)
{
    Open();
    Connect();
    EXPECT_EQ(level1Text, "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,DUVazu\nS,NEWSON\r\n");
    EXPECT_EQ(lookupText, "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,DUVazu\nNCG,x,LConfig\r\n");

    lookup.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,"});
    lookupText.clear();
    const std::string second = fmt::format("NHL,S11,,t,100,{},LHeadlines\r\n", Today());
    ASSERT_TRUE(ReadUntil(lookup, lookupText, second)) << lookupText;
    EXPECT_EQ(lookupText, fmt::format("NHL,S01:S02:S03:S04:S05:S06:S07:S08:S09:S10,,t,100,{},LHeadlines\r\n", Today()) +
                              second);
    EXPECT_EQ(TreeRoots(), (std::vector<std::string>{"All Zuvu", "Filters/Alerts", "Bookmarks", "Search"}));

    // The second request answers first; a headline with commas keeps them.
    lookup.WriteLines({"LHeadlines,LN,N,S11,501,:IBM::MSFT:,20240131235959,Late, but, complete", "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return frame->OutstandingRequests() == 1; }));
    EXPECT_NE(Status(), CMainFrame::kDoneText);
    lookup.WriteLines({"LHeadlines,LN,N,S01,500,,20240130120000,Earlier", "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; })) << Status();
    CZuvuListView& list = *Ui().List();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), "(S11) Late, but, complete");
    EXPECT_EQ(list.GetItemText(0, 1), "23:59:59 2024-01-31");
    EXPECT_EQ(list.GetItemText(0, 2), "IBM, MSFT");
    EXPECT_EQ(list.GetItemText(1, 2), "");

    // A live news line on Level1 comes first in the list.
    level1.WriteLines({"N,S02,777,:ZQX:,20240201080000,Fresh news"});
    ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 3; }));
    EXPECT_EQ(list.GetItemText(0, 0), "(S02) Fresh news");

    // An end line nobody counted leaves the count at zero; a search's end
    // never says the load is done.
    frame->SetStatusText("");
    lookup.WriteLines({"LHeadlinesSearch,!ENDMSG!,", "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; }));
    EXPECT_EQ(frame->OutstandingRequests(), 0u);
    frame->SetStatusText("");
    lookup.WriteLines({"LHeadlinesSearch,!ENDMSG!,"});
    Pump(200ms);
    EXPECT_EQ(Status(), "");

}

// Each progress text goes once the work it tells of has ended: its reply's
// end line came (done or failed), or the Lookup connection went away.
TEST_F(ZuvuFrameLines, ProgressTextsGoWhenTheirWorkEnds)
{
    Open();
    Connect();
    lookup.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return frame->OutstandingRequests() == 2; }));
    lookup.WriteLines({"LHeadlines,LN,N,S01,500,,20240130120000,Earlier", "LHeadlines,!ENDMSG!,",
                       "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; })) << Status();

    // A configuration again (twconnect greeted again, as after an outage):
    // the headlines since the newest one kept are asked for, and their
    // ends bring the done text again.
    lookup.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return frame->OutstandingRequests() == 2; }));
    EXPECT_TRUE(frame->Document().CatchingUp());
    lookup.WriteLines({"LHeadlines,!ENDMSG!,", "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; })) << Status();
    EXPECT_FALSE(frame->Document().CatchingUp());
    frame->SetStatusText("");

    CZuvuDoc& doc = frame->Document();
    struct sCase {
        const char* what;
        std::function<void()> start;
        std::string shown;
        std::vector<std::string> reply;
    };
    const std::string story = "Requesting story 500 from source S01.";
    const std::string mail = "Requesting story 500 from source S01 to be emailed to desk@example.com.";
    const std::string search = "Retrieving headlines for symbol(s) IBM";
    const std::vector<sCase> cases = {
        {"a story", [&] { doc.OpenStory("S01000000"); }, story,
         {"LStoryS01000000,LN,The story.", "LStoryS01000000,!ENDMSG!,"}},
        {"a story refused", [&] { doc.OpenStory("S01000000"); }, story,
         {"LStoryS01000000,E,Invalid headline ID.,", "LStoryS01000000,!ENDMSG!,"}},
        {"an e-mail", [&] { doc.EmailStory("S01000000", "desk@example.com"); }, mail, {"LEmail,!ENDMSG!,"}},
        {"an e-mail refused", [&] { doc.EmailStory("S01000000", "desk@example.com"); }, mail,
         {"LEmail,E,Invalid output type.,", "LEmail,!ENDMSG!,"}},
        {"a search", [&] { doc.RequestSearch("IBM", "", true); }, search,
         {"LHeadlinesSearch,LN,N,S03,9,:IBM:,20240105100000,Found it", "LHeadlinesSearch,!ENDMSG!,"}},
        {"a search that found nothing", [&] { doc.RequestSearch("IBM", "", true); }, search,
         {"LHeadlinesSearch,E,!NO_DATA!,", "LHeadlinesSearch,!ENDMSG!,"}},
    };
    for (const sCase& c : cases) {
        c.start();
        EXPECT_EQ(Status(), c.shown) << c.what;
        lookup.WriteLines(c.reply);
        EXPECT_TRUE(PumpUntil([&] { return Status().empty(); })) << c.what << ": " << Status();
    }

    // A story asked for, then twconnect closes the Lookup connection.
    doc.OpenStory("S01000000");
    EXPECT_EQ(Status(), story);
    lookup.CloseConnection();
    EXPECT_TRUE(PumpUntil([&] { return Status() == kFeedDownText; })) << Status();
    Shot("zuvu_lookup_lost.png");
}

TEST_F(ZuvuFrameLines, CommandLineSymbolsSearchAfterTheConfiguration)
{
    Open({"-symbol", "ibm,msft"});
    EXPECT_EQ(window->GetTitle(), "Tidewell Zuvu - IBM,MSFT");
    EXPECT_EQ(frame->GetWorkspaceCommandLine(), "-symbol IBM,MSFT");
    Connect();
    lookup.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,"});
    lookupText.clear();
    const std::string search =
        "NHL,S01:S02:S03:S04:S05:S06:S07:S08:S09:S10:S11,IBM:MSFT,t,,,LHeadlinesSearch\r\n";
    ASSERT_TRUE(ReadUntil(lookup, lookupText, search)) << lookupText;
    EXPECT_EQ(lookupText.find("LHeadlines\r\n"), std::string::npos) << lookupText;
    lookup.WriteLines({"LHeadlinesSearch,LN,N,S03,9,:IBM:,20240105100000,Found it", "LHeadlinesSearch,!ENDMSG!,"});
    CZuvuListView& list = *Ui().List();
    ASSERT_TRUE(PumpUntil([&] { return list.ListName() == "Search" && list.GetItemCount() == 1; }));
    EXPECT_EQ(list.GetItemText(0, 0), "(S03) Found it");
    EXPECT_EQ(list.RowKey(0), "Search000000");
}

TEST_F(ZuvuFrameLines, NameOnTheCommandLineTitlesTheWindowAndDocument)
{
    Open({"-NAME", "Desk2"});
    EXPECT_EQ(window->GetTitle(), "Tidewell Zuvu - Desk2");
    EXPECT_EQ(frame->Document().GetTitle(), "Tidewell Zuvu - Desk2");
}

TEST_F(ZuvuFrameLines, ReceivedTextNeverSplitsARequestAndLookupLinesComeOnlyFromLookup)
{
    Open();
    Connect();
    // A configuration and headlines on the Admin connection are not the
    // Lookup connection's answers: nothing is requested for them. The next
    // statistics line proves they were read.
    admin.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,", "LHeadlines,LN,N,S01,9,,20240130120000,From admin",
                      "S,STATS,10.0.0.1,5009,500,7,2,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,Connected,6.2.4.2,demo,"
                      "1.5,2.5,3.5,4.5,5.5,6.5,"});
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().symbolsWatched == 7; }));

    // Codes that would end the request line early or start another are
    // dropped from the configuration; the others are asked for.
    const std::vector<std::string> hostile = {
        "TWN&#13;&#10;S,SET LOG LEVELS,Off&#13;&#10;NSY,1,e,victim@example.com,LEmail", "AB,CD", "AB:CD", "CR&#13;"};
    std::string xml = "<news_config><category name=\"All Zuvu\">";
    for (const std::string& code : hostile) {
        xml += fmt::format("<major_type type=\"{}\" name=\"Bad\" auth_code=\"1\" icon_id=\"4\"/>", code);
    }
    xml += "<major_type type=\"GOOD\" name=\"Good\" auth_code=\"1\" icon_id=\"4\">"
           "<minor_type type=\"LF&#10;NSY,2,e,x@example.com,LEmail\" name=\"Bad minor\" auth_code=\"1\" icon_id=\"4\"/>"
           "</major_type></category></news_config>";
    lookupText.clear();
    lookup.WriteLines({"LConfig,LN," + xml, "LConfig,!ENDMSG!,"});
    const std::string request = fmt::format("NHL,GOOD,,t,100,{},LHeadlines\r\n", Today());
    ASSERT_TRUE(ReadUntil(lookup, lookupText, request)) << lookupText;
    EXPECT_EQ(lookupText, request);
    EXPECT_EQ(frame->Document().Sources().GetSourceCodes(), (std::vector<std::string>{"GOOD"}));

    // A story id holding a carriage return would cut the story request:
    // that headline is dropped, the next one kept.
    lookup.WriteLines({"LHeadlines,LN,N,GOOD,12\rNSY,3,e,x@example.com,LEmail,,20240130120000,Cut",
                       "LHeadlines,LN,N,GOOD,13,,20240130120001,Whole", "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; })) << Status();
    CZuvuListView& list = *Ui().List();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "(GOOD) Whole");
}

TEST_F(ZuvuFrameLines, AStoryIsKeptUpToItsLimitAndTheRestDropped)
{
    Open();
    Connect();
    lookup.WriteLines({ConfigLine(), "LConfig,!ENDMSG!,"});
    ASSERT_TRUE(ReadUntil(lookup, lookupText, "LHeadlines\r\n")) << lookupText;
    lookup.WriteLines({"LHeadlines,LN,N,S01,500,,20240130120000,Long story", "LHeadlines,!ENDMSG!,",
                       "LHeadlines,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kDoneText; })) << Status();
    // 3 MB of story lines, then the end: the story kept is the first 1 MiB.
    const std::string text(1000, 'x');
    for (int batch = 0; batch < 30; ++batch) {
        std::vector<std::string> lines(100, "LStoryS01000000,LN," + text);
        lookup.WriteLines(lines);
        Pump(1ms);
    }
    lookup.WriteLines({"LStoryS01000000,!ENDMSG!,"});
    ASSERT_TRUE(PumpUntil([&] { return !frame->Document().GetStoryText().empty(); }));
    EXPECT_LE(frame->Document().GetStoryText().size(), 1024u * 1024u);
    EXPECT_GT(frame->Document().GetStoryText().size(), 1000u * 1000u);
}

} // namespace
