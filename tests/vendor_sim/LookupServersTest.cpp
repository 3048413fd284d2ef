// The simulator's lookup servers: their answers in-process, and the real
// twvendorsim process answering over loopback sockets.
#include "tests/vendor_sim/FeedTestClient.h"
#include "vendor_sim/MarketModel.h"
#include "vendor_sim/MarketSummaryServer.h"
#include "vendor_sim/LiveNews.h"
#include "vendor_sim/NewsServer.h"
#include "vendor_sim/OptionChainServer.h"
#include "vendor_sim/SimClock.h"
#include "vendor_sim/SimEventLoop.h"
#include "vendor_sim/SymbolLookupServer.h"

#include <gtest/gtest.h>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace tw::vsim {
namespace {

// Checks the lookup servers' answers for symbols, option chains, news and market summaries. The
// fixture builds one seeded universe, model and clock for 15 January 2024, and the in-process
// tests pass request text straight to a server's Answer, with no socket between. Lines splits text
// answers and drops the carriage return of each line, while Unblock unpacks the compressed blocks
// of the news server. The last test starts the real simulator instead and sends its requests
// through Exchange, which reads until the server closes the connection. News tests often take an
// id from a headline answer and use it to ask for the story.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The texts of a block answer; type of the last block in lastType.
std::string Unblock(const std::string& bytes, int& lastType)
{
    std::string text;
    size_t pos = 0;
    // A block needs at least its two length bytes. A single byte left at the end stops the loop
    // and then fails the final position check; an empty answer gives empty text and leaves
    // lastType as it was.
    while (pos + 2 <= bytes.size()) {
        // The length is little-endian, so bytes 0x34 0x12 mean 4660. It counts what follows these
        // two bytes: the type, a byte that must be 1, and n - 2 compressed bytes.
        size_t n = static_cast<unsigned char>(bytes[pos]) | (static_cast<unsigned char>(bytes[pos + 1]) << 8);
        EXPECT_LE(pos + 2 + n, bytes.size());
        lastType = static_cast<unsigned char>(bytes[pos + 2]);
        EXPECT_EQ(bytes[pos + 3], 1);
        std::string out(65535, '\0');
        // zlib reads this as the room available and writes back the unpacked length, so the append
        // below takes just the real text. A block that unpacks to more than 65535 bytes fails the
        // check.
        uLongf size = out.size();
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data() + pos + 4), n - 2),
                  Z_OK);
        text.append(out.data(), size);
        pos += 2 + n;
    }
    EXPECT_EQ(pos, bytes.size());
    return text;
}

class LookupServersTest : public ::testing::Test {
protected:
    // DaysFromDateNumber delivers its result through a reference, so a lambda wraps it to serve as
    // an initializer. The clock starts at 14:00:00 on that day.
    LookupServersTest()
        : day([] { int64_t d = 0; DaysFromDateNumber(20240115, d); return d; }()),
          universe(day, 7), model(7, universe), clock(day * kMicrosPerDay + 14 * 3600 * kMicrosPerSecond, 0)
    {
    }
    // Members are initialized in the order declared here: day must come before universe and clock,
    // which are computed from it, and universe before model, which is built on it.
    int64_t day;
    CSymbolUniverse universe;
    CMarketModel model;
    CSimClock clock;
    CSimEventLoop loop;
};

TEST_F(LookupServersTest, SymbolTablesAndSearches)
{
    CSymbolLookupServer server(loop, universe);
    auto markets = Lines(server.Answer("c,g,,"));
    ASSERT_EQ(markets.size(), CSymbolUniverse::MarketCenters().size());
    EXPECT_EQ(markets[0], "g,1,HBX,Harborview Exchange,EQUITY,USD");
    EXPECT_EQ(Lines(server.Answer("c,e,,")), markets);
    EXPECT_EQ(Lines(server.Answer("c,m,,"))[1], "m,B,MSM,Meridian Stock Market");
    for (const char* table : {"c,t,,", "c,c,,", "c,i,,", "c,n,,"}) {
        auto lines = Lines(server.Answer(table));
        ASSERT_FALSE(lines.empty()) << table;
        for (const auto& l : lines) {
            // The table letter is at index 2 of the request, so "c,t,,"  must be answered with
            // lines that begin "t,".
            EXPECT_EQ(l.substr(0, 2), std::string(1, table[2]) + ",") << l;
        }
    }

    // The request is in lower case and cut short, so this covers both case folding and matching on
    // part of a symbol.
    auto found = Lines(server.Answer("s,,,krn"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], "KRNX,2,1,Kernex Systems Inc");
    for (const auto& l : Lines(server.Answer("s,t,2,KRNX"))) {
        EXPECT_NE(l.find(",4,2,"), std::string::npos) << l; // options only
    }
    // The second field says what the third one filters. Here e restricts the search to exchanges 1
    // and 3, separated by a blank, and d looks for the text in names rather than symbols.
    EXPECT_EQ(Lines(server.Answer("d,e,1 3,harborline")), std::vector<std::string>{"HBRL,1,1,Harborline Logistics Corp"});
    for (const auto& l : Lines(server.Answer("i,,,7372"))) {
        EXPECT_EQ(l.substr(l.size() - 5), ",7372") << l;
    }
    // A quoted symbol is a request of its own and must return that one symbol, not the options
    // that share its first letters.
    EXPECT_EQ(Lines(server.Answer("\"KRNX\"")), std::vector<std::string>{"KRNX,2,1,Kernex Systems Inc"});
    // A search without a match and an unknown command look the same to the client: an empty
    // answer.
    EXPECT_EQ(server.Answer("s,,,NOSUCHSYMBOL"), "");
    EXPECT_EQ(server.Answer("x"), "");
}

TEST_F(LookupServersTest, OptionChainsFromTheUniverse)
{
    COptionChainServer server(loop, universe);
    // January calls only, nearest expiration month.
    auto line = server.Answer("o,user,6.2.4.2,KRNX,A,,,,2,1,c,");
    ASSERT_GE(line.size(), 4u);
    EXPECT_EQ(line.substr(0, 8), "KRNX2401");
    // KRNX contains no P, so a P anywhere in the answer would come from a put.
    EXPECT_EQ(line.find('P'), std::string::npos);
    EXPECT_NE(line.find(":,"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    auto both = server.Answer("o,user,6.2.4.2,KRNX,,,,,2,,,");
    EXPECT_NE(both.find("C"), std::string::npos);
    // Calls stand before the ":," separator and puts after it. The letters C and P do not occur in
    // KRNX, so their positions show which side they are on.
    EXPECT_GT(both.find(":,"), both.find("C"));
    EXPECT_GT(both.rfind("P"), both.find(":,"));
    // An unknown underlying gives the bare separator and line end, not an empty answer. The
    // malformed symbol further down is answered the same way.
    EXPECT_EQ(server.Answer("o,user,6.2.4.2,NOPE,,,,,2,,,"), ":,\r\n");
    // The month letters H and K combine with the year digit 4 to give two contracts. The fs
    // request below joins the same two into a single spread, ZWH4-ZWK4.
    EXPECT_EQ(server.Answer("f,user,6.2.4.2,ZW,HK,,,4,2,,,"), "ZWH4,ZWK4,\r\n");
    EXPECT_EQ(server.Answer("fs,user,6.2.4.2,ZW,HK,,,4,2,,,"), "ZWH4-ZWK4,\r\n");
    EXPECT_EQ(server.Answer("o,user,6.2.4.2,bad|sym,,,,,2,,,"), ":,\r\n");
    // In/out of the money: per expiration, 1 call strike below the price
    // and 2 at or above it; puts the other way round.
    const double price = universe.Find("KRNX")->basePrice;
    const std::string around = server.Answer("o,user,6.2.4.2,KRNX,,1,2,,2,1,pc,2");
    int below = 0, above = 0;
    std::set<int> expirations;
    // Each occurrence of the root starts one contract, whose symbol runs to the next comma.
    // Searching on from at + 1 keeps the loop from finding the same contract again.
    for (size_t at = around.find("KRNX"); at != std::string::npos; at = around.find("KRNX", at + 1)) {
        const sSimSymbol* option = universe.Find(around.substr(at, around.find(',', at) - at));
        ASSERT_NE(option, nullptr);
        expirations.insert(option->expiration);
        // Calls are in the money below the price and puts above it, so below really counts
        // contracts in the money and above counts the others. A strike equal to the price goes to
        // above for both rights.
        const bool inTheMoney = option->right == 'C' ? option->strike < price : option->strike > price;
        (inTheMoney ? below : above) += 1;
    }
    ASSERT_FALSE(expirations.empty()) << around;
    const int count = static_cast<int>(expirations.size());
    // With three expirations, for example, the answer must hold 6 contracts in the money and 12
    // others, calls and puts together.
    EXPECT_EQ(below, 2 * count) << around; // one call and one put each
    EXPECT_EQ(above, 4 * count) << around;

    // Adjusted contracts ("KRNX1...") only when the non-standard field does
    // not leave them out; their fundamentals say so.
    EXPECT_EQ(both.find("KRNX1"), std::string::npos);
    // The ninth field, which was 2 in the earlier request, is left empty here, and that lets the
    // adjusted contracts in. Standard contracts continue with the year, as in KRNX24, so KRNX1
    // cannot match one of them.
    const std::string all = server.Answer("o,user,6.2.4.2,KRNX,,,,,,,,");
    const size_t adjusted = all.find("KRNX1");
    ASSERT_NE(adjusted, std::string::npos) << all;
    const std::string symbol = all.substr(adjusted, all.find(',', adjusted) - adjusted);
    const sSimSymbol* option = universe.Find(symbol);
    ASSERT_NE(option, nullptr) << symbol;
    EXPECT_TRUE(option->nonStandard);
    EXPECT_NE(option->premiumMultiplier, 100);
}

TEST_F(LookupServersTest, NewsDocumentsInBlocks)
{
    CNewsServer server(loop, universe, clock);
    int type = 0;
    EXPECT_NE(Unblock(server.Answer("LOGIN-c|\n"), type).find("<major_type type=\"TWN\""), std::string::npos);
    // An ordinary answer ends in a block of type 0x15. The unknown command further down yields
    // 0x16, so a client can tell an error without reading the text.
    EXPECT_EQ(type, 0x15);

    std::string headlines = Unblock(server.Answer("LOGIN-t TWN,HBW|-s KRNX|-m 5|-d 20240112-20240115|\n"), type);
    EXPECT_NE(headlines.find("<symbols>:KRNX:</symbols>"), std::string::npos);
    // PRX is not among the types asked for, so it must not appear in the headlines.
    EXPECT_EQ(headlines.find("PRX"), std::string::npos);
    size_t first = headlines.find("<id>") + 4;
    std::string id = headlines.substr(first, headlines.find("</id>") - first);
    std::string story = Unblock(server.Answer("LOGIN-n " + id + "|\n"), type);
    EXPECT_NE(story.find("Kernex Systems Inc (KRNX)"), std::string::npos) << story;
    // A story is returned even for an id that was not taken from a headline list, and the
    // additional -x field does not disturb the request.
    EXPECT_NE(Unblock(server.Answer("LOGIN-n 20000001|-x a@b.c|\n"), type).find("<story_text>"), std::string::npos);

    // A symbol without stories is still listed, with a count of 0, so the client gets an entry for
    // both names it sent.
    std::string counts = Unblock(server.Answer("LOGIN-e KRNX,NOPE|-d 20240112|\n"), type);
    EXPECT_NE(counts.find("<symbol Name=\"KRNX\" StoryCount=\"3\"/>"), std::string::npos) << counts;
    EXPECT_NE(counts.find("<symbol Name=\"NOPE\" StoryCount=\"0\"/>"), std::string::npos);

    EXPECT_EQ(Unblock(server.Answer("garbage\n"), type), "Unknown command");
    EXPECT_EQ(type, 0x16);
    std::string big = Unblock(server.Answer("LOGIN-m 1000|-d 20240110-20240115|\n"), type);
    EXPECT_GT(big.size(), CNewsServer::kBlockText); // several blocks, joined
    EXPECT_NE(big.find("</headlines>"), std::string::npos);
}

// A live news line's story opens with its headline; an id the feed never
// sent still gets the plain answer.
TEST_F(LookupServersTest, NewsStoriesOfTheFeedsLiveHeadlines)
{
    CNewsServer server(loop, universe, clock);
    CLiveNews live;
    server.SetLiveNews(&live);
    live.Add("20000031", {"KRNX", "Kernex Systems Inc", "Kernex Systems Inc announces new product line"});
    int type = 0;
    const std::string story = Unblock(server.Answer("LOGIN-n 20000031|\n"), type);
    // The headline comes first, then a line break, then the line naming the company and its
    // symbol.
    EXPECT_NE(story.find("<story_text>Kernex Systems Inc announces new product line\nKernex Systems Inc (KRNX)"),
              std::string::npos)
        << story;
    EXPECT_EQ(story.find("No further text"), std::string::npos) << story;
    EXPECT_NE(Unblock(server.Answer("LOGIN-n 20000032|\n"), type).find("No further text"), std::string::npos);
    // Only the newest are kept.
    for (size_t i = 0; i < CLiveNews::kMaxKept; ++i) {
        live.Add(std::to_string(30000000 + i), {"KRNX", "Kernex Systems Inc", "later"});
    }
    EXPECT_EQ(live.Find("20000031"), nullptr);
    EXPECT_NE(live.Find("30000000"), nullptr);
}

TEST_F(LookupServersTest, NewsAllZuvuPremiumStoriesAndAddresses)
{
    CNewsServer server(loop, universe, clock);
    int type = 0;
    const std::string config = Unblock(server.Answer("LOGIN-c|\n"), type);
    ASSERT_EQ(config.find("<category"), config.find("<category name=\"All Zuvu\">")) << config;
    // Cutting at the first closing tag confines the checks below to the first category, so a code
    // listed in a later one cannot satisfy them.
    const std::string allZuvu = config.substr(0, config.find("</category>"));
    for (const char* code : {"\"TWN\"", "\"HBW\"", "\"PRX\"", "\"PRM\""}) {
        EXPECT_NE(allZuvu.find(std::string("<major_type type=") + code), std::string::npos) << code;
    }

    const std::string headlines = Unblock(server.Answer("LOGIN-t PRM|-m 5|-d 20240112|\n"), type);
    const size_t at = headlines.find("<id>99");
    ASSERT_NE(at, std::string::npos) << headlines;
    const std::string id = headlines.substr(at + 4, 16);
    // The id is 99, six digits for the symbol, then 00 and the date as 240112. The six digits are
    // zero in a headline that belongs to no symbol.
    EXPECT_EQ(id, "9900000000240112");
    EXPECT_NE(headlines.find("&amp; &lt;ratings&gt;"), std::string::npos) << headlines;

    std::string premium = id;
    // Overwrites the six symbol digits with 73, 66 and 77, the decimal character codes of the
    // three letters the story must then name.
    premium.replace(2, 6, "736677"); // IBM
    const std::string story = Unblock(server.Answer("LOGIN-n " + premium + "|\n"), type);
    EXPECT_NE(story.find("Premium research for IBM"), std::string::npos) << story;
    // The blank at the end of the searched text matters: it shows that the address stops there and
    // does not run into the next word.
    EXPECT_NE(story.find("http://research.example.com/IBM "), std::string::npos) << story;
    EXPECT_NE(story.find("www.example.com "), std::string::npos) << story;

    const std::string plain = Unblock(server.Answer("LOGIN-t TWN,HBW,PRX|-s KRNX|-m 1|-d 20240112|\n"), type);
    const size_t idAt = plain.find("<id>") + 4;
    const std::string text = Unblock(server.Answer("LOGIN-n " + plain.substr(idAt, plain.find("</id>") - idAt) + "|\n"), type);
    EXPECT_NE(text.find("Q&amp;A: guidance &lt;raised&gt; &amp; costs &gt; plan."), std::string::npos) << text;
    EXPECT_NE(text.find("http://news.example.com/KRNX/20240112. "), std::string::npos) << text;
    EXPECT_NE(text.find("www.example.com has"), std::string::npos) << text;
}

TEST_F(LookupServersTest, MarketSummaryMessages)
{
    CMarketSummaryServer server(loop, model, clock);
    std::string message = server.Answer("LOGIN,e,2,1,20240112");
    ASSERT_GT(message.size(), 8u);
    EXPECT_EQ(message[2], 21);
    EXPECT_EQ(message[3], 2);
    uint32_t length = 0;
    // The length is copied out because these bytes need not be aligned for a uint32_t. It counts
    // what follows the 8-byte header, so a message of 108 bytes carries 100.
    std::memcpy(&length, message.data() + 4, 4);
    EXPECT_EQ(length, message.size() - 8);
    std::string csv;
    std::string error;
    // File yields the table as plain CSV, without the message header, so its columns can be
    // checked directly.
    ASSERT_TRUE(server.File("LOGIN,e,2,1,20240112", clock.Now(), csv, error));
    auto lines = Lines(csv);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 11), "Symbol,Exch");
    for (const auto& l : lines) {
        // Comparing comma counts with the header row shows that no row has a missing column or a
        // stray comma inside a value.
        EXPECT_EQ(std::count(l.begin(), l.end(), ','), std::count(lines[0].begin(), lines[0].end(), ',')) << l;
    }
    EXPECT_TRUE(server.File("LOGIN,f,,6,", clock.Now(), csv, error));
    EXPECT_TRUE(server.File("LOGIN,5,1,", clock.Now(), csv, error));
    EXPECT_EQ(Lines(csv)[0], "Symbol,Exchange,Type,Time,Last,PreviousClose,Change");

    // A refusal uses the same 8-byte header with 18 in place of 21, and its reason follows as
    // readable text.
    std::string refused = server.Answer("LOGIN,e,,,2024x");
    EXPECT_EQ(refused[2], 18);
    EXPECT_EQ(refused.substr(8), "Invalid date.");
}

// Sends one request and collects the answer until the server closes the connection. A failed
// connect or send gives an empty string, so callers see a failed expectation rather than an error
// code.
std::string Exchange(int port, const std::string& request)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // Bounds each wait for data to 30 seconds, so a server that keeps the connection open
        // cannot hang the test. A timeout ends the loop like a close does, and what has arrived so
        // far is returned.
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
            answer.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

TEST(LookupServersProcess, EachServerAnswersOneRequestAndCloses)
{
    vsimtest::SimProcess sim;
    ASSERT_TRUE(sim.Start({"--speed", "0", "--date", "20240115", "--time", "12:00:00"}));
    // Requests in this test end in either CR LF or a bare LF, and both must be understood.
    EXPECT_NE(Exchange(sim.Port("SYMBOLLOOKUP"), "c,g,,\r\n").find("g,1,HBX,"), std::string::npos);
    EXPECT_NE(Exchange(sim.Port("OPTIONCHAINS"), "o,u,6.2.4.2,KRNX,,,,,2,,,\n").find(":,"), std::string::npos);
    int type = 0;
    EXPECT_NE(Unblock(Exchange(sim.Port("NEWS"), "SECRETLOGIN-c|\n"), type).find("<category"), std::string::npos);
    // The connection manager's own form: the login string ends with a "|" of its own.
    EXPECT_NE(Unblock(Exchange(sim.Port("NEWS"), "-L 4242,SECRETLOGIN|-c|\n"), type).find("<category"),
              std::string::npos);
    EXPECT_EQ(Exchange(sim.Port("MARKETSUMMARY"), "SECRETLOGIN,5,,1\r\n")[2], 21);

    auto commands = sim.Control("COMMANDS SYMBOLLOOKUP");
    ASSERT_FALSE(commands.empty());
    EXPECT_NE(commands[0].find("c,g,,"), std::string::npos);
    for (const char* server : {"NEWS", "MARKETSUMMARY"}) {
        // Earlier requests to these two servers carried SECRETLOGIN, so their command logs have
        // something to hide. The symbol lookup request above has no login and is expected in its
        // log as sent.
        for (const auto& line : sim.Control(std::string("COMMANDS ") + server)) {
            EXPECT_EQ(line.find("SECRETLOGIN"), std::string::npos) << line; // login strings are not logged
        }
    }
}

} // namespace
} // namespace tw::vsim
