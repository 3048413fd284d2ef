// The symbol, option chain, news and market summary lookups end to end: a
// local client on the Lookup port (the listener in-process), the services
// connecting to the real twvendorsim's lookup servers over loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "common/LogCategories.h"
#include "tests/twconnect_exe/lookup/LookupSimSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/lookup/SymbolReferenceCache.h"

namespace {

using twtest::LookupPortHarness;
using twtest::LookupSim;
using twtest::RawClient;

// ReadUntil stops at the first place a marker occurs. kEnd also matches the tail of a tagged
// marker such as "7,!ENDMSG!,", while kOldEnd needs a line end before the marker and no comma
// after it, so neither matches the other's ending.
constexpr const char* kEnd = "!ENDMSG!,\r\n";
constexpr const char* kOldEnd = "\r\n!ENDMSG!\r\n";

// One simulator and one listener serve the whole suite, while each test gets its own client
// connection. Earlier tests can leave traces in the shared state, so tests clear the symbol cache
// where it matters and compare command counts before and after a step instead of expecting fixed
// totals.
class LookupServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string file = std::string(std::getenv("TIDEWELL_HOME")) + "/lookup-symbols.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the simulator is started on it.
        std::ofstream(file) << "IBM,EQUITY,IBM Test Equity,150.00\n";
        s_sim = new LookupSim;
        ASSERT_TRUE(s_sim->Start(file));
        auto info = std::make_shared<tw::CLookupServerTable>();
        // The ports are asked of the running simulator, so the table is filled after Start and
        // before the listener gets it.
        info->SetServer(tw::kServerSymbolLookup, "127.0.0.1", static_cast<uint16_t>(s_sim->Port("SYMBOLLOOKUP")));
        info->SetServer(tw::kServerOptionChains, "127.0.0.1", static_cast<uint16_t>(s_sim->Port("OPTIONCHAINS")));
        info->SetServer(tw::kServerNews, "127.0.0.1", static_cast<uint16_t>(s_sim->Port("NEWS")), "NEWSLOGIN");
        info->SetServer(tw::kServerMarketSummary, "127.0.0.1",
                        static_cast<uint16_t>(s_sim->Port("MARKETSUMMARY")), "MSLOGIN");
        // This login comes back as the second field of the option chain commands, "o,tester,...".
        info->SetUserLogin("tester");
        s_port = new LookupPortHarness(info);
    }
    static void TearDownTestSuite()
    {
        // The listener goes first: its destructor stops the connections and ends its thread while
        // the simulator they talk to still exists.
        delete s_port;
        delete s_sim;
    }

    // A client on the Lookup port with the given protocol (none: "4.9").
    void Open(const char* protocol = nullptr)
    {
        ASSERT_TRUE(client.Connect(s_port->Port()));
        if (protocol != nullptr) {
            ASSERT_TRUE(client.Send(std::string("S,SET PROTOCOL,") + protocol + "\r\n"));
            // The confirmation has to be read here, or it would stand in front of the first reply
            // and break the checks that expect a text at position 0.
            ASSERT_EQ(client.ReadUntil("\r\n"), std::string("S,CURRENT PROTOCOL,") + protocol + "\r\n");
        }
    }
    std::string Ask(const std::string& request, const std::string& end)
    {
        EXPECT_TRUE(client.Send(request + "\r\n"));
        // On a timeout ReadUntil returns what has arrived, so a missing end marker shows as a
        // failed comparison and not as a hang.
        return client.ReadUntil(end, std::chrono::seconds(30));
    }
    // Compares whole commands, wherever they stand in the server's list, so a match does not tell
    // when the command was sent.
    static bool Saw(const std::string& server, const std::string& command)
    {
        for (const auto& c : s_sim->Commands(server)) {
            if (c == command) {
                return true;
            }
        }
        return false;
    }
    // Taken before and after a request, an unchanged count shows that the request was answered
    // without asking the vendor server.
    static size_t CommandCount(const std::string& server) { return s_sim->Commands(server).size(); }

    static LookupSim* s_sim;
    static LookupPortHarness* s_port;
    RawClient client;
};

// Null until SetUpTestSuite fills them. Deleting null does nothing, so TearDownTestSuite also
// copes with a setup that stopped early.
LookupSim* LookupServicesTest::s_sim = nullptr;
LookupPortHarness* LookupServicesTest::s_port = nullptr;

TEST_F(LookupServicesTest, ListedMarketsFromTheServerThenFromTheCache)
{
    // The cache is one instance for the process. Without clearing it, an earlier test could have
    // filled it and the first SLM would not have to ask the server.
    tw::SymbolReferenceCache::Instance().ClearForTesting();
    Open("6.2");
    std::string reply = Ask("SLM", kEnd);
    // rfind with position 0 can match only at the start, so this is a "starts with" check that
    // leaves the rest of the list open.
    EXPECT_EQ(reply.rfind("LS,1,HBX,Harborview Exchange,EQUITY,USD,\r\nLS,2,MSM,", 0), 0u) << reply;
    // 13 is the length of the expected tail: 2 for the line end, 8 for "!ENDMSG!", 1 for the comma
    // and 2 for the last line end.
    EXPECT_EQ(reply.substr(reply.size() - 13), "\r\n!ENDMSG!,\r\n");
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "c,g,,"));

    const size_t asked = CommandCount("SYMBOLLOOKUP");
    reply = Ask("SLM,7", "7,!ENDMSG!,\r\n");
    EXPECT_EQ(reply.rfind("7,LS,1,HBX,Harborview Exchange,EQUITY,USD,\r\n7,LS,2,", 0), 0u) << reply;
    EXPECT_EQ(CommandCount("SYMBOLLOOKUP"), asked); // answered from the cache

    // Trade conditions: a condition without description takes its name.
    reply = Ask("STC", kEnd);
    // The two STC answers differ on purpose: the first passes on the empty description, and only
    // the repeated request shows the name in its place.
    EXPECT_NE(reply.find("LS,200,CORRECTED,,\r\n"), std::string::npos) << reply;
    reply = Ask("STC", kEnd);
    EXPECT_NE(reply.find("LS,200,CORRECTED,CORRECTED,\r\n"), std::string::npos) << reply;
}

TEST_F(LookupServicesTest, OldProtocolTablesAndSearches)
{
    tw::SymbolReferenceCache::Instance().ClearForTesting();
    Open();
    // Without a protocol set, lines carry no "LS" and the vendor command is "c,e,," instead of
    // "c,g,,". The first answer has five fields per market, the repeated one only number, name and
    // description.
    std::string reply = Ask("SLM", kEnd);
    EXPECT_EQ(reply.rfind("1,HBX,Harborview Exchange,EQUITY,USD,\r\n", 0), 0u) << reply;
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "c,e,,"));
    reply = Ask("SLM", kEnd);
    EXPECT_EQ(reply.rfind("1,HBX,Harborview Exchange,\r\n2,MSM,", 0), 0u) << reply;
    reply = Ask("SMC", kEnd);
    EXPECT_EQ(reply.rfind("A,HBX,Harborview Exchange,\r\n", 0), 0u) << reply;

    // SSO: the symbol search, then the description search in the same reply.
    reply = Ask("SSO,KRNX", kOldEnd);
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "s,t,2,KRNX"));
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "d,t,2,KRNX"));
    // Strikes follow the market's price of KRNX, so only their form is fixed.
    EXPECT_TRUE(std::regex_search(reply, std::regex("KRNX240119C(\\d+) KRNX 20240119 Call \\1\n"))) << reply;
    // "!ENDMSG!" and its line end take 10 characters. As find gives the first occurrence, this
    // also proves that no marker stands between the results of the two searches.
    EXPECT_EQ(reply.find("!ENDMSG!"), reply.size() - 10);

    EXPECT_EQ(Ask("SES,NOSUCHNAME", "!NONE!\r\n\r\n!ENDMSG!\r\n"), "!ERROR! !NONE!\r\n\r\n!ENDMSG!\r\n");
    // "!SYNTAX_ERROR!" has no line end: the next reply shows where it ends.
    ASSERT_TRUE(client.Send("SES,A,B\r\n"));
    // A table request with an id is not a symbol request in these protocols.
    EXPECT_EQ(Ask("SLM,7", "\r\n"), "!SYNTAX_ERROR!E,!SYNTAX_ERROR!,\r\n");
}

TEST_F(LookupServicesTest, SymbolSearchesAndRefusedFields)
{
    Open("6.2");
    // The last request field is the tag that starts each reply line. The name comes from the
    // symbol file written in SetUpTestSuite, so this also shows that the simulator loaded it.
    EXPECT_EQ(Ask("SBF,s,IBM,,,LSearch", "LSearch,!ENDMSG!,\r\n"),
              "LSearch,LS,IBM,1,1,IBM Test Equity,\r\nLSearch,!ENDMSG!,\r\n");
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "s,,,IBM"));
    // A search without a match is still a complete, tagged reply, unlike the refusals below, which
    // leave out the tag X.
    EXPECT_EQ(Ask("SBF,s,ZZZNONE,,,X", "X,!ENDMSG!,\r\n"), "X,E,!NO_DATA!,,\r\nX,!ENDMSG!,\r\n");
    std::string reply = Ask("SBS,7372,Q", "Q,!ENDMSG!,\r\n");
    EXPECT_EQ(reply.rfind("Q,LS,KRNX,2,1,Kernex Systems Inc,7372,\r\n", 0), 0u) << reply;
    EXPECT_TRUE(Saw("SYMBOLLOOKUP", "i,,,7372"));

    // Fields that could add lines or options to the vendor line are refused
    // (a CR or LF ends the request itself).
    const size_t asked = CommandCount("SYMBOLLOOKUP");
    EXPECT_EQ(Ask(std::string("SBF,s,IB\x0b\x01c,g,,,,X"), kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Ask("SBF,s,I|BM,,,X", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    // Too few fields get the same refusal as forbidden characters.
    EXPECT_EQ(Ask("SBF,s", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(CommandCount("SYMBOLLOOKUP"), asked);
}

TEST_F(LookupServicesTest, OptionChains)
{
    Open("6.2");
    std::string reply = Ask("CEO,KRNX,c,A,1,0,0,0,LookupChains,0", "LookupChains,!ENDMSG!,\r\n");
    EXPECT_EQ(reply.rfind("LookupChains,LC,KRNX240119C", 0), 0u) << reply;
    EXPECT_NE(reply.find(",:,\r\nLookupChains,!ENDMSG!,\r\n"), std::string::npos) << reply;
    // The user login, symbol and month letter A of the request are all visible in the vendor
    // command; the reply's 240119 is a January expiry to match.
    EXPECT_TRUE(Saw("OPTIONCHAINS", "o,tester,6.2.4.2,KRNX,A,,,,2,1,c,"));
    EXPECT_EQ(Ask("CEO,NOPE,c,A,1,0,0,0,N,0", "N,!ENDMSG!,\r\n"), "N,E,!NO_DATA!,,\r\nN,!ENDMSG!,\r\n");

    // Counted after the NOPE request, so only the two refusals below are measured. A lower-case
    // symbol is refused, whereas the unknown upper-case one gets a no-data answer.
    const size_t asked = CommandCount("OPTIONCHAINS");
    EXPECT_EQ(Ask("CEO,krnx,c,A,1,0,0,0,N,0", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Ask("CFU,ZW,H\x01K,4,2,N", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(CommandCount("OPTIONCHAINS"), asked);

    // Each month letter is joined with the year digit: H and K with 4 give ZWH4 and ZWK4.
    EXPECT_EQ(Ask("CFU,ZW,HK,4,2,F", "F,!ENDMSG!,\r\n"), "F,LC,ZWH4,ZWK4,\r\nF,!ENDMSG!,\r\n");
}

TEST_F(LookupServicesTest, OptionChainsOldCodes)
{
    Open();
    std::string reply = Ask("OEC,KRNX,,1", kOldEnd);
    EXPECT_EQ(reply.rfind("KRNX240119C", 0), 0u) << reply;
    // Neither KRNX nor the end marker contains a P, so any P in the reply would come from a put's
    // symbol.
    EXPECT_EQ(reply.find('P'), std::string::npos);
    // The years field is the last digit of the current year.
    const auto commands = s_sim->Commands("OPTIONCHAINS");
    ASSERT_FALSE(commands.empty());
    // The years field changes with the real date, so the newest command is checked by its start
    // and end, leaving that field out. The empty month field of the request has become the twelve
    // letters A to L.
    const std::string& sent = commands.back();
    EXPECT_EQ(sent.rfind("o,tester,6.2.4.2,KRNX,ABCDEFGHIJKL,,,", 0), 0u) << sent;
    EXPECT_TRUE(sent.ends_with(",,1,c,")) << sent;
    // Refused with "!SYNTAX_ERROR!" alone (no line end): the reply to an
    // unknown request follows it directly.
    ASSERT_TRUE(client.Send("OEC,KR\x02NX\r\n"));
    EXPECT_EQ(Ask("QQQ", "\r\n"), "!SYNTAX_ERROR!E,!SYNTAX_ERROR!,\r\n");
}

TEST_F(LookupServicesTest, NewsConfigurationHeadlinesStoriesAndCounts)
{
    Open("6.2");
    std::string reply = Ask("NCG,x,LConfig", "LConfig,!ENDMSG!,\r\n");
    EXPECT_EQ(reply.rfind("LConfig,LN,<news_config>\r\nLConfig,LN,<category name=\"All Zuvu\">\r\n", 0), 0u) << reply;
    EXPECT_TRUE(Saw("NEWS", "****-c|"));
    reply = Ask("NCG,t", kEnd);
    EXPECT_EQ(reply.rfind("LN,CATEGORY,All Zuvu\r\nLN,MAJOR,TWN,Tidewell Newswire,1,1\r\nLN,MINOR,TWN.E,", 0), 0u)
        << reply;

    reply = Ask("NHL,TWN:HBW,KRNX,t,2,20240112,H", "H,!ENDMSG!,\r\n");
    // Colon lists become comma lists, and each filled field becomes an option closed by "|":
    // "TWN:HBW" turns into "-t TWN,HBW|".
    EXPECT_TRUE(Saw("NEWS", "****-t TWN,HBW|-s KRNX|-m 2|-d 20240112|"));
    ASSERT_EQ(reply.rfind("H,LN,N,", 0), 0u) << reply;
    // The id starts after 11 characters and runs to the next comma. Both requested sources have
    // three letters, so the offset holds for either. Taking the id from the reply lets the story
    // request use a headline the simulator really has.
    const size_t idAt = std::string("H,LN,N,TWN,").size();
    const std::string id = reply.substr(idAt, reply.find(',', idAt) - idAt);
    reply = Ask("NSY," + id + ",t,,S", "S,!ENDMSG!,\r\n");
    EXPECT_NE(reply.find("S,LN,<BEGIN>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Kernex Systems Inc (KRNX)"), std::string::npos) << reply;
    EXPECT_EQ(Ask("NSC,KRNX:IBM,t,,20240112,C", "C,!ENDMSG!,\r\n"),
              "C,LN,Story Counts:KRNX,3:IBM,3\r\nC,!ENDMSG!,\r\n");
    EXPECT_TRUE(Saw("NEWS", "****-e KRNX,IBM|-d 20240112|"));

    // Fields are not let into the command as options of their own.
    const size_t asked = CommandCount("NEWS");
    // A "|" would close one option and let the text after it count as another. Unlike the symbol
    // refusals, these errors keep the request's tag.
    EXPECT_EQ(Ask("NHL,TWN|-x evil@example,,t,,,H", "H,!ENDMSG!,\r\n"),
              "H,E,Invalid number of parameters.,\r\nH,!ENDMSG!,\r\n");
    EXPECT_EQ(Ask("NSY,12|-x a@b,x,,S", "S,!ENDMSG!,\r\n"), "S,E,Invalid headline ID.,\r\nS,!ENDMSG!,\r\n");
    // Only the error line is read and compared; anything after it stays in the client's buffer.
    EXPECT_EQ(Ask("NSC,,x,,,C", "\r\n"), "C,E,Invalid symbol.\r\n");
    EXPECT_EQ(CommandCount("NEWS"), asked);
}

TEST_F(LookupServicesTest, NewsOldForms)
{
    Open();
    std::string reply = Ask("NC", kOldEnd);
    EXPECT_EQ(reply.rfind("<news_config>\n<category name=\"All Zuvu\">\n", 0), 0u) << reply;
    EXPECT_TRUE(reply.ends_with("</news_config>\r\n\r\n!ENDMSG!\r\n")) << reply;
    reply = Ask("NET:KRNX,IBM::TWN", kOldEnd);
    EXPECT_EQ(reply.rfind("Story Counts:KRNX,", 0), 0u) << reply;
    ASSERT_TRUE(client.Send("NMT:1\r\n")); // "!SYNTAX_ERROR!", no line end
    // 6.1-style requests with an id: the new end marker, no tag.
    reply = Ask("NCG,t,C", "C,!ENDMSG!,\r\n");
    // The refusal of NMT has no line end, so it is found glued to the front of this reply.
    EXPECT_EQ(reply.rfind("!SYNTAX_ERROR!C,CATEGORY,All Zuvu\r\n", 0), 0u) << reply;
}

TEST_F(LookupServicesTest, MarketSummaries)
{
    Open("6.2");
    std::string reply = Ask("EDS,1,2,20240112,M", "M,!ENDMSG!,\r\n");
    EXPECT_EQ(reply.rfind("M,LM,Symbol,Exchange,Type,Date,Open,High,Low,Close,Volume,Trades,Name\r\nM,LM,KRNX,2,1,20240112,",
                          0),
              0u)
        << reply.substr(0, 200);
    // Type and exchange change places on the way: the request's "1,2" is sent as "2,1", which is
    // also the order of the Exchange and Type columns in the reply.
    EXPECT_TRUE(Saw("MARKETSUMMARY", "****,e,2,1,20240112"));
    reply = Ask("5MS,1,2", kEnd);
    EXPECT_EQ(reply.rfind("LM,Symbol,Exchange,Type,Time,Last,PreviousClose,Change\r\n", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(Ask("EDS,1,2,2024x,M", "M,!ENDMSG!,\r\n"), "M,E,13,Invalid date.\r\nM,!ENDMSG!,\r\n");

    // Counted after the bad date request, so it covers just the two malformed requests that
    // follow.
    const size_t asked = CommandCount("MARKETSUMMARY");
    EXPECT_EQ(Ask("5MS,1\x0b\x01,2", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(Ask("5MS,1", kEnd), "E,!SYNTAX_ERROR!,\r\n!ENDMSG!,\r\n");
    EXPECT_EQ(CommandCount("MARKETSUMMARY"), asked);
}

TEST_F(LookupServicesTest, MarketSummaryOnlyFromProtocolSixOne)
{
    Open("6.1");
    std::string reply = Ask("FDS,6,,20240112,F", "F,!ENDMSG!,\r\n");
    // Protocol 6.1 puts the tag straight before the data, without the "LM" that 6.2 adds.
    EXPECT_EQ(reply.rfind("F,Symbol,Exchange,Type,Date,PE,", 0), 0u) << reply.substr(0, 200);
    // A second connection is used while the first stays on 6.1, so the protocol belongs to the
    // connection. On 6.0 the request gets the answer of an unknown one.
    RawClient old;
    ASSERT_TRUE(old.Connect(s_port->Port()));
    ASSERT_TRUE(old.Send("S,SET PROTOCOL,6.0\r\n"));
    old.ReadUntil("\r\n");
    ASSERT_TRUE(old.Send("EDS,1,2,20240112\r\n"));
    EXPECT_EQ(old.ReadUntil("\r\n"), "E,!SYNTAX_ERROR!,\r\n");
}

} // namespace
