// The symbol, option chain, news and market summary services against vendor
// answers the simulator never gives: cut, damaged, oversized or unexpected.
// Each service is driven directly on a stand-in connection thread.
#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/twconnect_exe/lookup/LookupSimSupport.h"
#include "tests/twconnect_exe/lookup/LookupTestSupport.h"
#include "twconnect_exe/lookup/MarketSummaryLookupClient.h"
#include "twconnect_exe/lookup/OptionChainsClient.h"
#include "twconnect_exe/lookup/SymbolLookupClient.h"
#include "twconnect_exe/lookup/ZuvuLookupClient.h"

namespace {

using twtest::CaptureThreadMux;
using twtest::OneShotServer;

std::string Deflate(const std::string& text)
{
    // Upper bound for the packed size; compress() replaces it with the real one, and the string is
    // cut to that.
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    packed.resize(size);
    return packed;
}

std::string NewsBlock(const std::string& text, char type = 0x15)
{
    const std::string packed = Deflate(text);
    // The length covers the type byte and the 1 after it as well as the packed text, but not
    // itself: 12 packed bytes give 14, sent as 0E 00.
    const size_t n = packed.size() + 2;
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), type, 1} + packed;
}

std::string SummaryMessage(char type, char compression, const std::string& payload, uint32_t length)
{
    // Eight-byte header: two zero bytes, type, compression, then the length in little-endian
    // order. The length is a separate argument so that a case can announce more bytes than the
    // payload holds.
    std::string m(8, '\0');
    m[2] = type;
    m[3] = compression;
    for (int i = 0; i < 4; ++i) {
        m[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return m + payload;
}

std::string FileMessage(const std::string& text)
{
    const std::string packed = Deflate(text);
    // Here the announced length is the true packed size, so the message is well formed and only
    // its text can cause an error.
    return SummaryMessage(21, 2, packed, static_cast<uint32_t>(packed.size()));
}

// Runs one request through a service on the calling thread and returns what the client would have
// been sent. The server is created first because its port goes into the thread's server table,
// which is filled before the service is built. ProcessRequest is expected to return true even for
// a damaged answer: the fault shows in the reply, not in the result.
template <typename Service>
std::string Exchange(const std::string& request, const std::string& answer, int kind, bool reset = false,
                std::string* received = nullptr)
{
    OneShotServer server(answer, reset);
    CaptureThreadMux thread;
    thread.Info().SetServer(kind, "127.0.0.1", server.Port(), "LOGIN");
    thread.Info().SetUserLogin("tester");
    Service service(&thread, tw::CSocketStats{});
    EXPECT_TRUE(service.ProcessRequest(request));
    if (received != nullptr) {
        *received = server.Request();
    }
    return thread.Sent();
}

TEST(LookupServiceFaults, CutTableAnswerEndsWithAnErrorAndLeavesTheCacheEmpty)
{
    auto& cache = tw::SymbolReferenceCache::Instance();
    // The cache is a shared instance, so a table left by an earlier test would make the check for
    // an unfilled one meaningless.
    cache.ClearForTesting();
    const std::string cut = Exchange<tw::CSymbolLookupClientCurrent>("SST", "t,1,EQUITY,Equity\r\n",
                                                                tw::kServerSymbolLookup, true);
    // The row that arrived before the reset is still passed on, followed by the error. rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(cut.rfind("LS,1,EQUITY,Equity,\r\nE,Unable to receive from server.  Socket Error: 10054,\r\n", 0), 0u)
        << cut;
    EXPECT_TRUE(cut.ends_with("!ENDMSG!,\r\n"));
    EXPECT_FALSE(cache.IsFilled(tw::SymbolReferenceCache::kSecurityTypes));

    // The same bytes with an ordinary close do fill the cache, which shows that the reset, and not
    // the content, kept it empty above.
    Exchange<tw::CSymbolLookupClientCurrent>("SST", "t,1,EQUITY,Equity\r\n", tw::kServerSymbolLookup);
    EXPECT_TRUE(cache.IsFilled(tw::SymbolReferenceCache::kSecurityTypes));
}

TEST(LookupServiceFaults, UnreachableServersGetTheConnectErrorReply)
{
    // Each case wraps its service in a function because the service types differ. The expected
    // texts also pin the error form of each class: the 6.0 option chain reply has no comma fields
    // and adds a blank line.
    struct sCase {
        std::function<std::string(CaptureThreadMux&)> run;
        const char* reply;
    } cases[] = {
        {[](CaptureThreadMux& t) {
             tw::CSymbolLookupClientCurrent s(&t, {});
             s.ProcessRequest("SBF,s,A,,,R");
             return t.Sent();
         },
         "R,E,Could not connect to SymbolLookup socket.,\r\nR,!ENDMSG!,\r\n"},
        {[](CaptureThreadMux& t) {
             tw::COptionChainsClient60 s(&t, {});
             s.ProcessRequest("OEA,KRNX");
             return t.Sent();
         },
         "!ERROR! Could not connect to OptionChain socket.\r\n\r\n!ENDMSG!\r\n"},
        {[](CaptureThreadMux& t) {
             tw::CZuvuLookupClientCurrent s(&t, {});
             s.ProcessRequest("NCG");
             return t.Sent();
         },
         "E,Could not connect to Zuvu socket.,\r\n!ENDMSG!,\r\n"},
        {[](CaptureThreadMux& t) {
             tw::CMarketSummaryLookupClientCurrent s(&t, {});
             s.ProcessRequest("5MS,1,2");
             return t.Sent();
         },
         "E,Could not connect to MarketSummary socket.,\r\n!ENDMSG!,\r\n"},
    };
    const int closedPort = twtest::FreePort();
    for (const auto& c : cases) {
        CaptureThreadMux thread;
        // All the kinds listed point at the same port with no listener, so one setup serves every
        // case.
        for (int kind : {3, 5, 11, 13}) {
            thread.Info().SetServer(kind, "127.0.0.1", static_cast<uint16_t>(closedPort));
        }
        EXPECT_EQ(c.run(thread), c.reply);
    }
}

TEST(LookupServiceFaults, OptionChainAnswersEachLineWithItsOwnEnd)
{
    std::string sent;
    // The lines "0" and ":," produce no output. Each later line becomes a reply line followed
    // directly by its own end line, so two lines give two end lines.
    EXPECT_EQ(Exchange<tw::COptionChainsClientCurrent>("CFU,ZW,HK,4,2,F", "0\r\n:,\r\nA,B,\r\nC,D,\r\n",
                                                  tw::kServerOptionChains, false, &sent),
              "F,LC,A,B,\r\nF,!ENDMSG!,\r\nF,LC,C,D,\r\nF,!ENDMSG!,\r\n");
    EXPECT_EQ(sent, "f,tester,6.2.4.2,ZW,HK,,,4,2,2,,\n");
    // With nothing after those first two lines the client gets the no-data error and a single end
    // line. The request has no id, so the reply has no prefix.
    EXPECT_EQ(Exchange<tw::COptionChainsClient61>("CFU,ZW,HK,4,2", "0\r\n:,\r\n", tw::kServerOptionChains),
              "E,!NO_DATA!,,\r\n!ENDMSG!,\r\n");
}

TEST(LookupServiceFaults, NewsBlockErrorsGiveOneErrorReply)
{
    std::string sent;
    // Three blocks arrive and the middle one is an ordinary block, yet the client sees one error
    // and one end line, with none of the text "<b/>".
    EXPECT_EQ(Exchange<tw::CZuvuLookupClientCurrent>("NCG,x,C", NewsBlock("<a/>", 0x16) + NewsBlock("<b/>") +
                                                               NewsBlock("x", 0x17),
                                                tw::kServerNews, false, &sent),
              "C,E,Unknown Server Error,\r\nC,!ENDMSG!,\r\n");
    EXPECT_EQ(sent, "LOGIN-c|\n");
    // A length beyond what arrived: the answer ends cut, as an error.
    EXPECT_EQ(Exchange<tw::CZuvuLookupClientCurrent>("NCG", std::string("\xff\x00\x15\x01zz", 6), tw::kServerNews),
              "E,Incomplete answer from server.,\r\n!ENDMSG!,\r\n");
    // The block itself unpacks correctly; it is the text inside that is broken markup. Only the
    // start of the reply is compared, which leaves the error code open.
    EXPECT_EQ(Exchange<tw::CZuvuLookupClientCurrent>("NSC,A,t", NewsBlock("<broken"), tw::kServerNews)
                  .rfind("E,Error processing news story counts from server.  Error Code:", 0),
              0u);
}

TEST(LookupServiceFaults, MarketSummaryMessages)
{
    // The numbers in the replies come from the header. "11/18" is 8 header bytes plus 3 received
    // against 8 plus the 10 announced. For type 18 the length field is shown as the error number,
    // so "Short" with 4000 gives 4000 and is not treated as cut. In the first case the heading A,B
    // sets two fields per line; the quoted "4,5" counts as one, while "6" falls short. The -3 is
    // zlib's data error.
    struct sCase {
        std::string answer;
        const char* reply;
    } cases[] = {
        {FileMessage("A,B\n1,2\n3,\"4,5\"\n6\n"),
         "M,LM,A,B\r\nM,LM,1,2\r\nM,LM,3,\"4,5\"\r\nM,E,0,Bad line in file.  Expected 2 fields.  Received 1.  First "
         "field contains: 6.\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(18, 0, "Not today.\r\n", 12), "M,E,12,Not today.\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(18, 0, "Short", 4000), "M,E,4000,Short\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(21, 3, "x", 1), "M,E,Unsupported Compression Type detected.,\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(21, 2, "abc", 10), "M,E,Incomplete file from server. 11/18,\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(21, 2, "", 0xFFFFFFF0u), "M,E,Answer from server too long.,\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(7, 0, "", 0), "M,E,Unknown message type from server. 7,\r\nM,!ENDMSG!,\r\n"},
        {std::string("\0\0\x15", 3), "M,E,Incomplete message from server. 3,\r\nM,!ENDMSG!,\r\n"},
        {SummaryMessage(21, 2, "not zlib at all", 15), "M,E,-3,Invalid or incomplete deflate data\r\nM,!ENDMSG!,\r\n"},
    };
    for (const auto& c : cases) {
        std::string sent;
        EXPECT_EQ(Exchange<tw::CMarketSummaryLookupClientCurrent>("EDS,a,b,c,M", c.answer, tw::kServerMarketSummary,
                                                             false, &sent),
                  c.reply);
        // The vendor request is the same whatever the answer. The first two arguments change
        // places, a,b,c going out as b,a,c, and the id M stays out of it.
        EXPECT_EQ(sent, "LOGIN,e,b,a,c\r\n");
    }
    // The 6.1 class sends file lines without the LM field, and a file holding only its heading
    // line still gets that line and the end line.
    EXPECT_EQ(Exchange<tw::CMarketSummaryLookupClient61>("5MS,a,b", FileMessage("A,B\n"),
                                                    tw::kServerMarketSummary),
              "A,B\r\n!ENDMSG!,\r\n");
}

} // namespace
