// What the end-to-end test, the statistics page and the logging page read
// and write, fed as texts: the greeting's server list and account line,
// history replies, received bytes cut into units, the bounded lists, the
// statistics rows, the log masks and commands.
#include "diagnostics/engine/ClientStats.h"
#include "diagnostics/engine/DiagnosticsConstants.h"
#include "diagnostics/engine/LoggingSettings.h"
#include "diagnostics/engine/TestReplies.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tw::diagnostics {
namespace {

// Feeds literal texts to the parsing and formatting functions and compares complete results, so no
// server or window is involved. Server list, account, history and statistics texts go in as
// twconnect would send them, and rows or display text come out. The splitter test keeps one object
// over several Add calls, because what is left of one receive must join the next. The log mask
// tests run both ways, from a stored mask to boxes and from boxes to a command with its mask.
TEST(ServerList, KeepsServersWithHostAndPortNamedByKind)
{
    // Two entries drop out: the second has neither host nor port, the third has a host but port 0.
    // The last still reads as 60050 with a carriage return behind it. Hosts keep the space that
    // parts them from the port.
    const std::vector<ServerInfo> servers = ParseServerList("S,IP,1.2.3.4 5009,0.0.0.0 0,5.6.7.8 0,9.9.9.9 60050\r");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].host, "1.2.3.4 ");
    EXPECT_EQ(servers[0].port, 5009);
    EXPECT_EQ(servers[1].host, "9.9.9.9 ");
    EXPECT_EQ(servers[1].port, 60050);
    // Positions 1 and 4 of the line: server kinds 1 and 4.
    EXPECT_EQ(ServerRoleName(servers[0].kind), "Server Kind 1");
    EXPECT_EQ(ServerRoleName(servers[1].kind), "Old L2 Server");
}

TEST(ServerList, KindsFollowTheGreetingsOrderWithoutKindEleven)
{
    // Kind 11 has no name of its own and falls back to the numbered form, as kinds 1 and 2 do.
    const struct {
        int kind;
        const char* name;
    } cases[] = {{1, "Server Kind 1"},     {2, "Server Kind 2"},       {3, "Option Chain Lookups"},
                 {5, "Symbol Lookup"},     {9, "History Server"},      {10, "Scans Server"},
                 {12, "Old Depth Server"}, {13, "Zuvu Server"},        {11, "Server Kind 11"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ServerRoleName(c.kind), c.name) << c.kind;
    }
    std::string line = "S,IP,";
    for (int i = 0; i < 12; ++i) {
        line += "127.0.0.1 " + std::to_string(1000 + i) + ",";
    }
    // With no zero ports nothing is dropped, so index 9 is the tenth entry and kind 10. The
    // eleventh entry skips a number and becomes kind 12, the twelfth kind 13.
    const std::vector<ServerInfo> servers = ParseServerList(line);
    ASSERT_EQ(servers.size(), 12u);
    EXPECT_EQ(servers[9].kind, 10);
    EXPECT_EQ(servers[10].kind, 12);
    EXPECT_EQ(servers[11].kind, 13);
}

TEST(AccountInfo, ListsTheServicesSortedFromTwconnectsLine)
{
    // twconnect's line: fields 0 to 11, each followed by ",".
    const std::string line =
        "S,CUST,real_time,127.0.0.1,5009,TOKEN9,6.2.4.2,demo,NYSE NASDAQ AMEX MRKTSCANS,x,500,4242,\r\n";
    // Counting from 0, the type is field 2, host and port are 3 and 4, the services 8, the symbol
    // limit 10 and the flags 11. Fields 5 to 7 and 9 do not appear in the text. The services
    // arrive unsorted, parted by spaces.
    EXPECT_EQ(FormatAccountInfo(line), "ServiceType: real_time\r\n"
                                       "Quote Server: 127.0.0.1:5009\r\n"
                                       "Max Symbols: 500\r\n"
                                       "Enabled Services and Exchanges:\r\n"
                                       "\tAMEX\r\n\tMRKTSCANS\r\n\tNASDAQ\r\n\tNYSE\r\n"
                                       "Account Flags: 4242\r\n");
}

TEST(AccountInfo, ShortLinesAreParseErrors)
{
    // The first line has eleven fields that end in a comma, one short of the twelve needed; the
    // line end behind them does not count as the twelfth. The last one also lacks the comma after
    // its final field.
    for (const char* line : {"S,CUST,a,b,c,d,e,f,g,h,i,\r\n", "S,CUST,\r\n", "S,CUST,a,b,c,d,e,f,g,h,i"}) {
        EXPECT_EQ(FormatAccountInfo(line), kAccountParseError) << line;
    }
}

TEST(HistoryReply, RowsNewestFirstKeepingEmptyFields)
{
    // The bare "HTX," at the end is what remains of the end mark's line once the splitter has cut
    // the mark off. It must not become a row.
    const std::string reply = "HTX,LH,2026-12-15 10:00:01.000000,100.5,10,1000,100.4,100.6,1,O,11,,\r\n"
                              "HTX,LH,2026-12-15 10:00:02.000000,100.6,20,1020,,100.7,2,C,12,F,\r\n"
                              "HTX,";
    const std::vector<HistoryRow> rows = ParseHistoryReply(reply);
    ASSERT_EQ(rows.size(), 2u);
    // Ten columns follow "HTX,LH,". An empty field keeps its place: the missing 100.4 of the later
    // line stays an empty fifth column instead of pulling 100.7 forward.
    const HistoryRow newest = {"2026-12-15 10:00:02.000000", "100.6", "20", "1020", "", "100.7", "2", "C", "12", "F"};
    const HistoryRow oldest = {"2026-12-15 10:00:01.000000", "100.5", "10", "1000", "100.4", "100.6", "1", "O", "11", ""};
    EXPECT_EQ(rows[0], newest);
    EXPECT_EQ(rows[1], oldest);
    // A reply running newest first shows the same.
    const size_t second = reply.find("HTX,LH,2026-12-15 10:00:02");
    // The last "HTX," is the bare tail, so both pieces are whole lines and the swapped reply ends
    // without a tail. Equal rows then show that the order comes from the times, not from the order
    // of arrival.
    const std::string reversed = reply.substr(second, reply.rfind("HTX,") - second) + reply.substr(0, second);
    EXPECT_EQ(ParseHistoryReply(reversed), rows);
}

TEST(HistoryReply, AShortLineFillsOnlyItsOwnColumns)
{
    // The short line is the older one, so it lands in rows[1]. Its missing columns must be empty
    // and not hold values of the neighbouring line, and its last field counts although no comma
    // closes it.
    const std::vector<HistoryRow> rows = ParseHistoryReply("HTX,LH,2026-12-15 10:00:01,100.5\r\n"
                                                           "HTX,LH,2026-12-15 10:00:02,100.6,20,1020,1,2,3,C,12,F,\r\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "2026-12-15 10:00:01");
    EXPECT_EQ(rows[1][1], "100.5");
    EXPECT_EQ(rows[1][2], "");
    EXPECT_EQ(rows[0][9], "F");
}

TEST(HistoryReply, ErrorsShowTheirTextOrUnknown)
{
    // An error reply gives one row with the text in the first column. An empty text and a missing
    // text field both fall back to the fixed wording.
    const struct {
        const char* reply;
        const char* shown;
    } cases[] = {{"HTX,E,!NO_DATA!,\r\n", "!NO_DATA!"},
                 {"HTX,E,\r\n", "UNKNOWN HISTORY ERROR"},
                 {"HTX,E\r\n", "UNKNOWN HISTORY ERROR"}};
    for (const auto& c : cases) {
        const std::vector<HistoryRow> rows = ParseHistoryReply(c.reply);
        ASSERT_EQ(rows.size(), 1u) << c.reply;
        EXPECT_EQ(rows[0][0], c.shown);
    }
}

TEST(UnitSplitter, LookupRepliesSplitOverReceivesComeOnceWhole)
{
    // A unit ends where "!ENDMSG!," begins, here even with the mark itself split as "!END" and
    // "MSG!,". The mark is removed but the "HTX," before it stays. The line end after the mark
    // opens the next unit, hence the leading "\r\n" of the second unit and the "\r\n" still
    // pending.
    CUnitSplitter lookup(true);
    EXPECT_TRUE(lookup.Add("HTX,LH,a,1,\r\nHTX,LH,b").empty());
    EXPECT_TRUE(lookup.Add(",2,\r\nHTX,!END").empty());
    EXPECT_EQ(lookup.Add("MSG!,\r\nHTX,E,!NO_DATA!,\r\nHTX,!ENDMSG!,\r\n"),
              (std::vector<std::string>{"HTX,LH,a,1,\r\nHTX,LH,b,2,\r\nHTX,", "\r\nHTX,E,!NO_DATA!,\r\nHTX,"}));
    EXPECT_EQ(lookup.Pending(), "\r\n");
}

TEST(UnitSplitter, LinesWaitForTheirLineFeedAndKeepTheirCarriageReturn)
{
    // The line feed is the cut and is removed. A carriage return before it stays with the line, so
    // "T,2026\n" comes out without one.
    CUnitSplitter level1(false);
    EXPECT_TRUE(level1.Add("Q,MSFT,1").empty());
    EXPECT_EQ(level1.Add("00.5,\r\nT,2026\n"), (std::vector<std::string>{"Q,MSFT,100.5,\r", "T,2026"}));
    EXPECT_TRUE(level1.Pending().empty());
}

TEST(UnitSplitter, AnUnendingUnitIsDroppedAtTheLimit)
{
    // 100 bytes without an end mark exceed the limit of 64, so they are thrown away and the flag
    // is set. The next unit holds just "HTX,", which shows that no x was kept, and the flag goes
    // back to false.
    CUnitSplitter lookup(true, 64);
    bool overflowed = false;
    EXPECT_TRUE(lookup.Add(std::string(100, 'x'), &overflowed).empty());
    EXPECT_TRUE(overflowed);
    EXPECT_EQ(lookup.Add("HTX,!ENDMSG!,", &overflowed), (std::vector<std::string>{"HTX,"}));
    EXPECT_FALSE(overflowed);
}

TEST(BoundedLists, QuotesKeepTheFirstTwoOnTopAndDepthShowsNewestFirst)
{
    std::deque<std::string> quotes;
    std::deque<std::string> depth;
    // Sizes are checked after each add, so the bound holds throughout and not merely at the end.
    // New quotes go in at index 2: after 0, 1, 2, 3 the list reads 0, 1, 3, 2.
    for (int i = 0; i < 200; ++i) {
        AddQuoteLine(quotes, std::to_string(i));
        AddDepthLine(depth, std::to_string(i));
        ASSERT_LE(quotes.size(), kListLimit + 1);
        ASSERT_LE(depth.size(), kListLimit + 1);
    }
    EXPECT_EQ(quotes[0], "0");
    EXPECT_EQ(quotes[1], "1");
    EXPECT_EQ(quotes[2], "199");
    EXPECT_EQ(quotes[3], "198");
    EXPECT_EQ(depth.front(), "199");
    EXPECT_EQ(depth.size(), kListLimit + 1);
}

TEST(QuoteLines, AreTheLevel1UpdateKinds)
{
    for (const char* line : {"Q,MSFT,", "F,MSFT,", "P,MSFT,", "N,X,", "nZZZZ"}) {
        EXPECT_TRUE(IsQuoteLine(line)) << line;
    }
    // The letter alone does not make a quote line: a lone "Q" is refused, and so is the comma form
    // with another letter, as in "R,".
    for (const char* line : {"T,20261215", "S,SERVER CONNECTED", "E,!SYNTAX_ERROR!", "Q", "R,MSFT,"}) {
        EXPECT_FALSE(IsQuoteLine(line)) << line;
    }
}

// The connect time field of a client connected seconds before now.
std::string ConnectedBefore(std::time_t now, int seconds)
{
    const std::time_t then = now - seconds;
    std::tm local{};
    // Local time, because the statistics code must read the field in the same zone. Otherwise the
    // age would be off by the zone's distance from UTC and the rates below would be wrong.
    localtime_r(&then, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &local);
    return text;
}

TEST(ClientStats, RowsOfTheChosenTypeLastLineFirst)
{
    // One moment serves both the connect times and the calculation, so the ages are exactly 120
    // and 0 seconds however slowly the test runs.
    const std::time_t now = std::time(nullptr);
    const std::string twoMinutes = ConnectedBefore(now, 120);
    // Client 8 is of another type and client 10 lacks fields, so neither may show among the Level1
    // rows.
    const std::string batch = "S,CLIENTSTATS,1,7,_TWIF_SBL1," + twoMinutes + ",12,3,4,120,0,\n"
                              "S,CLIENTSTATS,3,8,Lookup Client," + twoMinutes + ",0,0,1,2,0,\n"
                              "S,CLIENTSTATS,1,9,My_TWIF_Chart," + ConnectedBefore(now, 0) + ",5,0,1,7,1,\n"
                              "S,CLIENTSTATS,1,10,Short," + twoMinutes + ",1,\n";
    const std::vector<ClientStatsRow> rows = BuildClientStatsRows(batch, kClientLevel1, now);
    ASSERT_EQ(rows.size(), 2u);
    // Connected 0 seconds ago, so there is no time to divide by and the rate is a dash. "_TWIF_"
    // is removed at the start of a name, as in SBL1 below, but stays inside one.
    EXPECT_EQ(rows[0], (ClientStatsRow{"9", "My_TWIF_Chart", "7", "-", "1", "1", "5", "0", "No"}));
    // 120 KB in 120 s.
    EXPECT_EQ(rows[1], (ClientStatsRow{"7", "SBL1", "120", "1.00", "0", "4", "12", "3", "Yes"}));
    const std::vector<ClientStatsRow> lookups = BuildClientStatsRows(batch, kClientLookup, now);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0][1], "Lookup Client");
}

TEST(ClientStats, RateOfUnreadableTimesIsADash)
{
    const std::time_t now = std::time(nullptr);
    // Empty, without the space between date and time, month 13, and letters in place of digits.
    for (const char* time : {"", "2026121503:04:05", "20261315 030405", "abcdefgh ijklmn"}) {
        EXPECT_EQ(SendRateText(time, "10", now), "-") << time;
    }
    // One second is the smallest age tried that gives a rate: 10 KB in 1 s.
    EXPECT_EQ(SendRateText(ConnectedBefore(now, 1), "10", now), "10.00");
}

TEST(LoggingMasks, BoxesFromStoredMasks)
{
    // Writes each checked category with a space behind it, in table order, with "All " in front
    // when All Logging is set. The expected texts therefore end in a space.
    const auto checked = [](const sLogBoxes& boxes) {
        std::string names;
        for (size_t i = 0; i < kLogCategoryCount; ++i) {
            if (boxes.checks[i]) {
                names += std::string(kLogCategories[i].category) + " ";
            }
        }
        return (boxes.allLogging ? std::string("All ") : std::string()) + names;
    };
    // 0xE00A is 0xA002 plus 0x4008. The 0xA002 part has no boxes, as the next check shows; the
    // rest gives the two names. 0xFFFF sets All Logging alone, without the single boxes, and a bit
    // above the lower sixteen sets nothing.
    EXPECT_EQ(checked(BoxesFromMask(0xE00A)), "L1Request Debug ");
    EXPECT_EQ(checked(BoxesFromMask(0xA002)), "");
    EXPECT_EQ(checked(BoxesFromMask(0)), "");
    EXPECT_EQ(checked(BoxesFromMask(0xA046)), "L1Data L2Data ");
    EXPECT_EQ(checked(BoxesFromMask(0xFFFF)), "All ");
    EXPECT_EQ(checked(BoxesFromMask(0x10000)), "");
}

TEST(LoggingMasks, CommandsAndMasksFromBoxes)
{
    LogChecks checks{};
    checks[1] = true;  // Level 1 Requests
    checks[11] = true; // Debug
    // Admin, Connectivity and Information are sent whatever the boxes say and make up 0xA002. The
    // two boxes add 0x4008, which gives 0xE00A.
    sLogCommand c = BuildLogCommand(false, false, checks);
    EXPECT_EQ(c.command, "S,SET LOG LEVELS,Admin,Connectivity,Information,L1Request,Debug\r\n");
    EXPECT_EQ(c.mask, 0xE00Au);
    c = BuildLogCommand(false, false, LogChecks{});
    EXPECT_EQ(c.command, "S,SET LOG LEVELS,Admin,Connectivity,Information\r\n");
    EXPECT_EQ(c.mask, 0xA002u);
    // Off wins over checked boxes: the categories are left out and the mask is 0.
    c = BuildLogCommand(false, true, checks);
    EXPECT_EQ(c.command, "S,SET LOG LEVELS,Off\r\n");
    EXPECT_EQ(c.mask, 0u);
    // All Logging stores the mask 1 and not a sum of category bits, while the command still names
    // the categories one by one.
    c = BuildLogCommand(true, false, LogChecks{});
    EXPECT_EQ(c.mask, 1u);
    EXPECT_NE(c.command.find("L1Data,L1Error,L1Request,L1System,L2Data"), std::string::npos);
    // Every mask from the boxes reads back as the same boxes.
    LogChecks all{};
    // Since 0xFFFF reads back with no single box checked, the mask of all boxes together has to be
    // a different value for this to hold.
    all.fill(true);
    EXPECT_EQ(BoxesFromMask(BuildLogCommand(false, false, all).mask).checks, all);
}

} // namespace
} // namespace tw::diagnostics
