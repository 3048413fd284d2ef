// The client statistics record: queue episodes, the "S,CLIENTSTATS" line
// per client type and the XML report.
#include <gtest/gtest.h>

#include "common/ClientStats.h"

namespace {

// A queue episode lasts from the first non-zero size to the next zero. While it is open,
// EpisodeMaxKB holds its running maximum, and on closing the results move to three parallel
// vectors.
TEST(ClientStats, QueueEpisodesOpenRiseAndClose)
{
    tw::CClientStats stats;
    stats.UpdateQueue(0); // nothing queued, no episode
    EXPECT_TRUE(stats.EpisodeMaxima.empty());

    // The current size keeps fractions while the maximum is in whole KB: 1536 / 1024 is 1.5, which
    // is recorded as 1.
    stats.UpdateQueue(1536);
    EXPECT_DOUBLE_EQ(stats.CurrentQueueKB, 1.5);
    EXPECT_EQ(stats.EpisodeMaxKB, 1);
    stats.UpdateQueue(10 * 1024);
    stats.UpdateQueue(2048); // falling does not lower the maximum
    EXPECT_EQ(stats.EpisodeMaxKB, 10);
    stats.UpdateQueue(0);
    EXPECT_EQ(stats.CurrentQueueKB, 0);
    // Closing must add exactly one entry to each vector, since the report needs them equally long,
    // and must clear the running maximum so that the next episode does not inherit 10.
    ASSERT_EQ(stats.EpisodeMaxima.size(), 1u);
    EXPECT_EQ(stats.EpisodeMaxima[0], 10);
    EXPECT_EQ(stats.EpisodeDurations.size(), 1u);
    EXPECT_EQ(stats.EpisodeStarts.size(), 1u);
    EXPECT_EQ(stats.EpisodeMaxKB, 0);
}

TEST(ClientStats, AdminLinePerClientType)
{
    tw::CClientStats stats;
    stats.ClientName = "Charts";
    stats.ClientId = 4;
    stats.BytesReceived.Value = 2048;
    stats.BytesSent.Value = 512;
    // The expected time is taken from the record's own connect time, so the comparison does not
    // depend on when the test runs.
    const std::string time = stats.ClientConnectTime.Format("%Y%m%d %H%M%S");

    // For a lookup client both watch columns stay empty. The byte counters are shown in KB with
    // two decimals: 2048 becomes 2.00 and 512 becomes 0.50.
    stats.ClientType = tw::CLIENT_TYPE_LOOKUP;
    EXPECT_EQ(stats.FormatAdminLine(), "S,CLIENTSTATS,3,4,Charts," + time + ",,,2.00,0.50,0.00,\n");
    stats.ClientType = tw::CLIENT_TYPE_LEVEL2;
    stats.WatchedSymbolCount = 7;
    EXPECT_EQ(stats.FormatAdminLine(), "S,CLIENTSTATS,2,4,Charts," + time + ",7,,2.00,0.50,0.00,\n");
    stats.ClientType = tw::CLIENT_TYPE_LEVEL1;
    // A level 1 line fills both watch columns, the watched symbols (7) and then the regional
    // watches (2), where the level 2 line above fills only the first.
    stats.RegionalWatchCount = 2;
    EXPECT_EQ(stats.FormatAdminLine(), "S,CLIENTSTATS,1,4,Charts," + time + ",7,2,2.00,0.50,0.00,\n");
    // A type without a line layout gives an empty text, not a partly filled line.
    stats.ClientType = 9;
    EXPECT_EQ(stats.FormatAdminLine(), "");
}

TEST(ClientStats, XmlReportSummarisesEpisodes)
{
    tw::CClientStats stats;
    stats.ClientName = "W";
    stats.ClientType = 1;
    // Without episodes the QUEUES element is still written, but with nothing inside it.
    EXPECT_EQ(stats.FormatXml(), "<CLIENT><CLIENTNAME>W</CLIENTNAME><TYPE>1</TYPE><QUEUES></QUEUES></CLIENT>");

    const tw::COleDateTime first(1700000000);
    const tw::COleDateTime second(1700000100);
    // The maximum of 30 occurs twice and the earlier episode wins, so the report shows its start
    // and its duration of 5. Averages drop the fraction: 70 / 3 gives 23 and 8 / 3 gives 2.
    stats.EpisodeMaxima = {30, 10, 30};
    stats.EpisodeDurations = {5, 2, 1};
    stats.EpisodeStarts = {first, second, second};
    EXPECT_EQ(stats.FormatXml(), "<CLIENT><CLIENTNAME>W</CLIENTNAME><TYPE>1</TYPE><QUEUES><TOTALQUEUES>3</TOTALQUEUES>"
                                 "<MAXQKB>30</MAXQKB><MAXQSTART>" +
                                     first.Format("%Y%m%d %H%M%S") +
                                     "</MAXQSTART><MAXQDURATION>5</MAXQDURATION><AVGQKB>23</AVGQKB>"
                                     "<AVGQDUR>2</AVGQDUR></QUEUES></CLIENT>");

    // Three maxima against two durations can no longer be paired, so the report carries an error
    // mark.
    stats.EpisodeDurations.pop_back();
    EXPECT_NE(stats.FormatXml().find("<QUEUE ERROR>Incomplete queue data</QUEUE ERROR></QUEUES>"), std::string::npos);
}

TEST(ClientStats, EqualityIgnoresTheId)
{
    tw::CClientStats a;
    a.ClientName = "X";
    a.ClientType = 1;
    tw::CClientStats b = a;
    b.ClientId = 99;
    EXPECT_TRUE(a == b);
    b.ProtocolText = "6.2";
    EXPECT_FALSE(a == b);
}

TEST(ClientStats, EpisodeDurationsFollowTheClock)
{
    const auto at = [](std::time_t s) { return tw::COleDateTime(1700000000 + s); };
    tw::CClientStats stats;
    stats.UpdateQueue(10 * 1024, at(0));
    stats.UpdateQueue(0, at(2));
    // 30 * 1024 + 100 bytes count as 30 KB. With the first episode the averages are (10 + 30) / 2
    // = 20 KB and (2 + 5) / 2 = 3 seconds.
    stats.UpdateQueue(30 * 1024 + 100, at(10));
    stats.UpdateQueue(0, at(15));
    stats.ClientType = tw::CLIENT_TYPE_LEVEL1;
    EXPECT_EQ(stats.FormatXml(), "<CLIENT><CLIENTNAME></CLIENTNAME><TYPE>1</TYPE><QUEUES><TOTALQUEUES>2</TOTALQUEUES>"
                                 "<MAXQKB>30</MAXQKB><MAXQSTART>" +
                                     at(10).Format("%Y%m%d %H%M%S") +
                                     "</MAXQSTART><MAXQDURATION>5</MAXQDURATION><AVGQKB>20</AVGQKB>"
                                     "<AVGQDUR>3</AVGQDUR></QUEUES></CLIENT>");
}

TEST(ClientStats, ClientNameCannotBreakTheLineOrTheReport)
{
    tw::CClientStats stats;
    // The admin line separates columns by commas and ends at a line break, so both characters
    // become spaces there. The XML keeps them and escapes the markup characters instead.
    stats.ClientName = "A,B\r<C&D>";
    stats.ClientType = tw::CLIENT_TYPE_ADMIN;
    const std::string line = stats.FormatAdminLine();
    EXPECT_EQ(line.rfind("S,CLIENTSTATS,0,0,A B <C&D>,", 0), 0u) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_NE(stats.FormatXml().find("<CLIENTNAME>A,B\r&lt;C&amp;D&gt;</CLIENTNAME>"), std::string::npos);
    // Counters past 2 GiB are shown unsigned.
    stats.BytesSent.Value = -1024;
    // Read as an unsigned 32-bit number, -1024 is 4294966272, and divided by 1024 that is
    // 4194303.00.
    EXPECT_NE(stats.FormatAdminLine().find(",4194303.00,"), std::string::npos);
}

} // namespace

TEST(ClientStats, ManyEpisodesKeepABoundedRecordAndAFullReport)
{
    const auto at = [](std::time_t s) { return tw::COleDateTime(1700000000 + s); };
    tw::CClientStats stats;
    stats.ClientType = tw::CLIENT_TYPE_LEVEL1;
    // Well over the limit on kept episodes, so entries have to be dropped more than once or in
    // bulk.
    const int total = 3 * static_cast<int>(tw::CClientStats::kMaxEpisodes) + 7;
    for (int i = 0; i < total; ++i) {
        // Episode 10 is the largest (50 KB, 4 s); a later one of the same
        // size does not replace it. Every other one is 2 KB for 2 s.
        const bool big = i == 10 || i == total - 3;
        stats.UpdateQueue(big ? 50 * 1024 : 2 * 1024, at(10 * i));
        stats.UpdateQueue(0, at(10 * i + (big ? 4 : 2)));
    }
    // The vectors stay bounded although the report below still counts all episodes, so its totals
    // cannot come from the vectors alone.
    EXPECT_LE(stats.EpisodeMaxima.size(), tw::CClientStats::kMaxEpisodes);
    EXPECT_EQ(stats.EpisodeMaxima.size(), stats.EpisodeStarts.size());
    // Two episodes are big: 2 * 50 = 100 KB and 2 * 4 = 8 seconds. The other total - 2 add 2 KB
    // and 2 seconds each. Episode 10 starts at 10 * 10, hence at(100) below.
    const int64_t sumKB = 2 * (total - 2) + 100;
    const int64_t sumSeconds = 2 * (total - 2) + 8;
    EXPECT_EQ(stats.FormatXml(),
              "<CLIENT><CLIENTNAME></CLIENTNAME><TYPE>1</TYPE><QUEUES><TOTALQUEUES>" + std::to_string(total) +
                  "</TOTALQUEUES><MAXQKB>50</MAXQKB><MAXQSTART>" + at(100).Format("%Y%m%d %H%M%S") +
                  "</MAXQSTART><MAXQDURATION>4</MAXQDURATION><AVGQKB>" + std::to_string(sumKB / total) +
                  "</AVGQKB><AVGQDUR>" + std::to_string(sumSeconds / total) + "</AVGQDUR></QUEUES></CLIENT>");
}
