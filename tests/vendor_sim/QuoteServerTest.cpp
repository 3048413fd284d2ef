// End-to-end tests of twvendorsim's level 1 and level 2 quote servers,
// driven over loopback sockets with a client that decodes the frames itself.
#include "tests/vendor_sim/FeedTestClient.h"
#include "vendor_sim/SymbolUniverse.h"
#include "vendor_sim/SimTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vsimtest;

namespace {

const std::string kLogin = "LACC1,,TESTTOKEN,TW6.2.4.2,\n\n";
const std::vector<std::string> kFixedClock = {"--date", "20240415", "--time", "10:00:00"};

// The KRNX call of the nearest expiration at the middle strike, which is
// the one nearest the price in the market of `seed` on the fixed clock's day
// (strikes follow the seed's prices).
std::string NearKrnxCall(uint64_t seed)
{
    const tw::vsim::CSymbolUniverse universe(tw::vsim::DaysFromCivil(2024, 4, 15), seed);
    std::map<std::pair<int, double>, std::string> calls; // by expiration, strike
    for (const auto& s : universe.Symbols()) {
        if (s.root == "KRNX" && s.right == 'C' && !s.nonStandard) {
            calls[{s.expiration, s.strike}] = s.symbol;
        }
    }
    if (calls.empty()) {
        return {};
    }
    const int nearest = calls.begin()->first.first;
    std::vector<std::string> near;
    for (const auto& [key, symbol] : calls) {
        if (key.first == nearest) {
            near.push_back(symbol);
        }
    }
    return near[near.size() / 2];
}

std::vector<std::string> Args(std::vector<std::string> extra)
{
    std::vector<std::string> all = kFixedClock;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// Connects and goes through the level 1 opening up to the binary switch.
void OpenLevel1(SimProcess& sim, FeedTestClient& c, const std::string& opening = "N\naALL\neLZ4\nson\n",
                std::vector<std::string>* text = nullptr)
{
    ASSERT_TRUE(c.Connect(sim.Port("LEVEL1")));
    ASSERT_TRUE(c.Send(kLogin + opening));
    std::vector<std::string> lines;
    ASSERT_TRUE(c.ReadUntilSwitch(lines));
    if (text) {
        *text = lines;
    }
}

void OpenLevel2(SimProcess& sim, FeedTestClient& c)
{
    ASSERT_TRUE(c.Connect(sim.Port("LEVEL2")));
    ASSERT_TRUE(c.Send(kLogin + "cL2\nN\neLZ4\nson\n"));
    std::vector<std::string> lines;
    ASSERT_TRUE(c.ReadUntilSwitch(lines));
}

// Reads frames for a while, returning every line; checks each frame's
// compression type and that the sequence lines count up by one.
std::vector<std::string> ReadFor(FeedTestClient& c, std::chrono::milliseconds span, int expectType = -1,
                                 uint64_t* lastSeq = nullptr)
{
    std::vector<std::string> lines;
    auto end = std::chrono::steady_clock::now() + span;
    sFrame f;
    while (std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (!c.ReadFrame(f, left)) {
            break;
        }
        EXPECT_FALSE(c.decodeError);
        if (expectType >= 0) {
            EXPECT_EQ(f.type, expectType);
        }
        EXPECT_FALSE(f.lines.empty());
        if (!f.lines.empty() && lastSeq != nullptr) {
            EXPECT_EQ(f.lines[0], "S," + std::to_string(*lastSeq + 1) + ",") << "frame must start with the next sequence";
            *lastSeq += 1;
        }
        lines.insert(lines.end(), f.lines.begin(), f.lines.end());
    }
    return lines;
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : lines) {
        if (l.rfind(prefix, 0) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(VendorSimLevel1, TextPhaseTokenServerAndSwitch)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--token", "SRVTOKEN"})));
    FeedTestClient c;
    std::vector<std::string> text;
    OpenLevel1(sim, c, "N\naALL\neLZ4\nson\n", &text);
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text[0], "S,TOKEN,SRVTOKEN");
    EXPECT_EQ(text[1], "S,SERVER,MBO,127.0.0.1:" + std::to_string(sim.Port("LEVEL2")));
    EXPECT_EQ(text[2], "S,SERVER,CHS,127.0.0.1:" + std::to_string(sim.Port("HISTORY")));
    EXPECT_EQ(text[3].rfind("S,1,", 0), 0u);
    EXPECT_EQ(text[4].rfind("S,2,", 0), 0u);

    // The first frame follows the single LF at once and goes on numbering.
    sFrame f;
    ASSERT_TRUE(c.ReadFrame(f));
    EXPECT_EQ(f.type, 3);
    ASSERT_GE(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0], "S,3,");
    EXPECT_EQ(f.lines[1], "T,20240415 10:00:00");

    // A clean stop (and, under the sanitizers, no leak report).
    int status = sim.Process().Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sim.Output();
}

TEST(VendorSimLevel1, TimestampLinesEverySecondAndSequenceRises)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    uint64_t seq = 2;
    auto lines = ReadFor(c, std::chrono::milliseconds(2300), 3, &seq);
    auto stamps = WithPrefix(lines, "T,");
    ASSERT_GE(stamps.size(), 3u);
    std::regex form(R"(T,20240415 10:00:0\d)");
    for (const auto& t : stamps) {
        EXPECT_TRUE(std::regex_match(t, form)) << t;
    }
    EXPECT_LT(stamps.front(), stamps.back());
}

struct sCompressionCase {
    const char* name;
    std::vector<std::string> args;
    std::string opening;
    int type;
};

class VendorSimCompression : public ::testing::TestWithParam<sCompressionCase> {};

TEST_P(VendorSimCompression, FramesDecodeToWellFormedLines)
{
    const auto& p = GetParam();
    SimProcess sim;
    auto args = Args({"--rate", "60"});
    args.insert(args.end(), p.args.begin(), p.args.end());
    ASSERT_TRUE(sim.Start(args));
    FeedTestClient c;
    OpenLevel1(sim, c, p.opening);
    ASSERT_TRUE(c.Send("wKRNX\nwHBRL\n"));
    uint64_t seq = 2;
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WithPrefix(lines, "U,").size() < 20 && std::chrono::steady_clock::now() < deadline) {
        auto more = ReadFor(c, std::chrono::milliseconds(200), p.type, &seq);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    auto updates = WithPrefix(lines, "U,");
    ASSERT_GE(updates.size(), 20u);
    // Letter, hexadecimal exchange code, symbol, then lower-case tags that
    // start with the precision.
    std::regex update(R"(U,[0-9A-F]+\|(KRNX|HBRL)f2([a-z][0-9,+\-A-Z]*)+)");
    for (const auto& u : updates) {
        EXPECT_TRUE(std::regex_match(u, update)) << u;
    }
    for (const auto& l : lines) {
        ASSERT_GE(l.size(), 2u);
        EXPECT_NE(std::string("SUFPTNXIC").find(l[0]), std::string::npos) << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VendorSimCompression,
                         ::testing::Values(sCompressionCase{"Lz4Asked", {}, "N\naALL\neLZ4\nson\n", 3},
                                           sCompressionCase{"ZlibByDefault", {}, "N\naALL\nson\n", 1},
                                           sCompressionCase{"ForcedNone", {"--compression", "none"}, "eLZ4\nson\n", 0},
                                           sCompressionCase{"ForcedZlib", {"--compression", "zlib"}, "eLZ4\nson\n", 1},
                                           sCompressionCase{"ForcedLz4", {"--compression", "lz4"}, "son\n", 3}),
                         [](const ::testing::TestParamInfo<sCompressionCase>& info) { return info.param.name; });

TEST(VendorSimLevel1, WatchAnswersFundamentalsSummaryAndNotFound)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    ASSERT_TRUE(c.Send("wKRNX\nwNOPE\ngHBRL\nwTWCOMP.X\n"));
    std::vector<std::string> seen;
    std::string line;
    ASSERT_TRUE(c.WaitForLine("P,7|TWCOMP.X", line, &seen));

    auto f = WithPrefix(seen, "F,");
    ASSERT_EQ(f.size(), 3u);
    // 'F', decimal exchange, "|", eight characters, the symbol, " r", two
    // hexadecimal digits, ",{", items, "}".
    EXPECT_TRUE(std::regex_match(f[0], std::regex(R"(F,2\|20240415KRNX r02,\{\)2\|.*\|9Kernex Systems Inc\|.*\})")))
        << f[0];
    auto p = WithPrefix(seen, "P,");
    ASSERT_EQ(p.size(), 3u);
    // The summary comes after the fundamentals of its symbol.
    auto pos = [&](const std::string& prefix) {
        return std::find_if(seen.begin(), seen.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               seen.begin();
    };
    EXPECT_LT(pos("F,2|20240415KRNX"), pos("P,2|KRNX"));
    EXPECT_TRUE(Contains(seen, "n,NOPE"));
    // A regional watch carries every center's quote; the index has no quote.
    EXPECT_NE(p[1].find("q"), std::string::npos);
    EXPECT_EQ(p[0].find("q"), std::string::npos);
    EXPECT_EQ(line.find("b"), std::string::npos);
    EXPECT_NE(line.find("g37,C"), std::string::npos);
}

TEST(VendorSimLevel1, SymbolLimitRejectsExtraWatch)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0", "--symbol-limit", "2"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    ASSERT_TRUE(c.Send("wKRNX\nwHBRL\nwVTRA\n"));
    std::string line;
    ASSERT_TRUE(c.WaitForLine("S,SYMBOL LIMIT REACHED,", line));
    EXPECT_EQ(line, "S,SYMBOL LIMIT REACHED,VTRA");
    // Room again after an unwatch.
    ASSERT_TRUE(c.Send("rKRNX\nwVTRA\n"));
    ASSERT_TRUE(c.WaitForLine("P,", line));
    EXPECT_EQ(line.rfind("P,2|VTRA", 0), 0u);
}

TEST(VendorSimLevel1, ControlLineOnRequestThenClose)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    sFrame f;
    ASSERT_TRUE(c.ReadFrame(f));
    auto reply = sim.Control("K LEVEL1 multi");
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], "OK sent=1");
    std::string line;
    ASSERT_TRUE(c.WaitForLine("K,", line));
    EXPECT_EQ(line, "K,multi");
    EXPECT_TRUE(c.WaitClosed());
}

TEST(VendorSimLevel1, CommandLogListsCommandsWithMaskedToken)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    ASSERT_TRUE(c.Send("wIBM\nrIBM\n"));
    std::vector<std::string> log;
    for (int i = 0; i < 100 && !Contains(log, "1 rIBM"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = sim.Control("COMMANDS LEVEL1");
    }
    EXPECT_TRUE(Contains(log, "1 LACC1,,****,TW6.2.4.2,"));
    for (const char* cmd : {"1 N", "1 aALL", "1 eLZ4", "1 son", "1 wIBM", "1 rIBM"}) {
        EXPECT_TRUE(Contains(log, cmd)) << cmd;
    }
    for (const auto& l : log) {
        EXPECT_EQ(l.find("TESTTOKEN"), std::string::npos);
    }
}

TEST(VendorSimLevel1, SameSeedSameMarketOtherSeedOtherMarket)
{
    auto run = [](const std::string& seed) {
        SimProcess sim;
        EXPECT_TRUE(sim.Start(Args({"--seed", seed, "--speed", "0", "--rate", "20"})));
        FeedTestClient c;
        OpenLevel1(sim, c);
        const std::string option = NearKrnxCall(std::stoull(seed));
        EXPECT_TRUE(c.Send("wKRNX\nwGLDM\nw" + option + "\n"));
        std::vector<std::string> seen;
        std::string line;
        EXPECT_TRUE(c.WaitForLine("P,4|" + option, line, &seen));
        // One market minute passes on the frozen clock. Every event up to
        // the new time goes out in the tick that also sends the first 'T'
        // line of that time, so two such lines bracket all of them.
        EXPECT_EQ(sim.Control("ADVANCE 60")[0], "OK");
        std::vector<std::string> later;
        int stamps = 0;
        while (stamps < 2 && c.WaitForLine("T,20240415 10:01:00", line, &later, std::chrono::seconds(10))) {
            ++stamps;
        }
        EXPECT_EQ(stamps, 2);
        std::vector<std::string> data;
        for (const auto& l : seen) {
            if (l[0] == 'F' || l[0] == 'P') {
                data.push_back(l);
            }
        }
        for (const auto& l : later) {
            if (l[0] == 'U' || l[0] == 'X' || l[0] == 'I' || l[0] == 'C') {
                data.push_back(l);
            }
        }
        return data;
    };
    auto a = run("42");
    auto b = run("42");
    auto other = run("43");
    ASSERT_GT(a.size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

TEST(VendorSimLevel1, LoadModeSendsExactCountAndReports)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--load", "500", "--news-interval", "0"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    ASSERT_TRUE(c.Send("wKRNX\nwHBRL\nwTWCOMP.X\n"));
    size_t data = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && sim.Output().find("LOAD DONE") == std::string::npos) {
        for (const auto& l : ReadFor(c, std::chrono::milliseconds(100))) {
            data += std::string("UXIC").find(l[0]) != std::string::npos ? 1 : 0;
        }
    }
    for (const auto& l : ReadFor(c, std::chrono::milliseconds(100))) {
        data += std::string("UXIC").find(l[0]) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(data, 500u);
    EXPECT_NE(sim.Output().find("LOAD DONE LEVEL1 lines=500 "), std::string::npos) << sim.Output();
}

TEST(VendorSimLevel1, RawLineAndMidFrameDrop)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    EXPECT_EQ(sim.Control("RAW LEVEL1 -U,1|HBRLb100")[0], "OK sent=1");
    std::string line;
    ASSERT_TRUE(c.WaitForLine("-", line));
    EXPECT_EQ(line, "-U,1|HBRLb100");

    EXPECT_EQ(sim.Control("DROP LEVEL1 MIDFRAME")[0], "OK sent=1");
    EXPECT_TRUE(c.WaitClosed());
    sFrame f;
    EXPECT_GT(c.Buffered(), 0u);
    EXPECT_FALSE(c.ReadFrame(f, std::chrono::milliseconds(100))); // the frame never completes
}

TEST(VendorSimLevel1, NewsOnlyWhileSwitchedOn)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0", "--news-interval", "0.2"})));
    FeedTestClient c;
    OpenLevel1(sim, c); // the opening says "N": no news
    ASSERT_TRUE(c.Send("wHBRL\n"));
    auto quiet = ReadFor(c, std::chrono::milliseconds(700));
    EXPECT_TRUE(WithPrefix(quiet, "N,").empty());
    ASSERT_TRUE(c.Send("n\n"));
    std::string line;
    ASSERT_TRUE(c.WaitForLine("N,", line));
    // Source, story id, symbols between colons, YYYYMMDDHHMMSS, headline.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(N,TWN,\d+,:HBRL:,20240415100000,.*Harborline Logistics Corp.*)")))
        << line;
    EXPECT_EQ(sim.Control("NEWS LEVEL1")[0], "OK sent=1");
}

TEST(VendorSimLevel1, NewsNamesCompaniesByTheirEquitySymbols)
{
    // Watched: an option, an index and an equity. Stories are about the
    // option's company (its underlying) and the equity, never the option or
    // the index.
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0", "--news-interval", "0.05"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    const std::string option = NearKrnxCall(1);
    ASSERT_FALSE(option.empty());
    ASSERT_TRUE(c.Send("w" + option + "\nwTWCOMP.X\nwHBRL\nn\n"));
    std::set<std::string> symbols;
    for (int stories = 0; stories < 12; ++stories) {
        std::string line;
        ASSERT_TRUE(c.WaitForLine("N,", line));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(N,TWN,\d+,:([^:]*):,\d{14},(.*))"))) << line;
        symbols.insert(m[1]);
        const std::string company = m[1] == "KRNX" ? "Kernex Systems Inc" : "Harborline Logistics Corp";
        EXPECT_NE(m[2].str().find(company), std::string::npos) << line;
        EXPECT_EQ(line.find(" Call "), std::string::npos) << line;
    }
    EXPECT_EQ(symbols, (std::set<std::string>{"KRNX", "HBRL"}));
}

TEST(VendorSimLevel1, LoginWithWrongTokenIsRefused)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--token", "RIGHT", "--require-login"})));
    {
        FeedTestClient bad;
        ASSERT_TRUE(bad.Connect(sim.Port("LEVEL1")));
        ASSERT_TRUE(bad.Send("LACC1,,WRONG,TW6.2.4.2,\n\nson\n"));
        std::vector<std::string> text;
        EXPECT_FALSE(bad.ReadUntilSwitch(text, std::chrono::seconds(3)));
        EXPECT_TRUE(Contains(text, "K,notauthorized"));
    }
    {
        // Refused with a long watch list in the same packet: the refusal
        // still goes out, and the unread commands are no over-long line.
        FeedTestClient bad;
        ASSERT_TRUE(bad.Connect(sim.Port("LEVEL1")));
        std::string commands = "LACC1,,WRONG,TW6.2.4.2,\n";
        for (int i = 0; i < 2000; ++i) {
            commands += "wSYM" + std::to_string(i) + "\n";
        }
        ASSERT_TRUE(bad.Send(commands));
        std::vector<std::string> text;
        EXPECT_FALSE(bad.ReadUntilSwitch(text, std::chrono::seconds(3)));
        EXPECT_TRUE(Contains(text, "K,notauthorized"));
        EXPECT_EQ(sim.Output().find("longer than"), std::string::npos) << sim.Output();
    }
    FeedTestClient good;
    ASSERT_TRUE(good.Connect(sim.Port("LEVEL1")));
    ASSERT_TRUE(good.Send("LACC1,,RIGHT,TW6.2.4.2,\n\nson\n"));
    std::vector<std::string> text;
    EXPECT_TRUE(good.ReadUntilSwitch(text));
}

TEST(VendorSimLevel1, DisconnectCommandAndSilentMarket)
{
    // With a rate of 0 nothing trades: the stream carries only its own lines.
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--rate", "0", "--news-interval", "0"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    ASSERT_TRUE(c.Send("wKRNX\n"));
    auto lines = ReadFor(c, std::chrono::milliseconds(1200));
    EXPECT_EQ(WithPrefix(lines, "P,2|KRNX").size(), 1u);
    EXPECT_TRUE(WithPrefix(lines, "U,").empty());
    ASSERT_TRUE(c.Send("x\n"));
    EXPECT_TRUE(c.WaitClosed());
}

TEST(VendorSimLevel1, OverlongCommandClosesOnlyThatConnection)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({})));
    FeedTestClient c;
    ASSERT_TRUE(c.Connect(sim.Port("LEVEL1")));
    ASSERT_TRUE(c.Send("w" + std::string(20000, 'A')));
    EXPECT_TRUE(c.WaitClosed());
    FeedTestClient next;
    OpenLevel1(sim, next);
}

// The processor time a process has used so far (all its threads), from
// /proc/PID/stat; zero when it cannot be read.
static std::chrono::nanoseconds ProcessCpuTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (comm) state ..." : the fields after the last ')' are plain.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 (state) to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    fields >> utime >> stime;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return std::chrono::nanoseconds((utime + stime) * 1'000'000'000ULL / static_cast<unsigned long long>(ticks));
}

// Watches the gaps between timestamp lines at a high trade rate: a stress
// suite, run one at a time.
TEST(VendorSimLevel1Stress, SettingUpBusyWatchesAtAHighRateDoesNotSilenceTheLink)
{
    // At this rate a watch takes long to set up; twelve of them in one
    // packet must not hold up the timestamp lines or another connection.
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--rate", "200", "--news-interval", "0"})));
    FeedTestClient c;
    OpenLevel1(sim, c);
    FeedTestClient other;
    OpenLevel1(sim, other);
    std::string watches;
    for (const char* symbol : {"KRNX", "VTRA", "ATLS", "GRNT", "ONYX", "AMBR", "NWND", "MRDN", "SLVX", "CRSN", "EMBR",
                               "CBLT"}) {
        watches += std::string("w") + symbol + "\n";
    }
    ASSERT_TRUE(c.Send(watches));

    // The other connection's timestamp lines, with the simulator's processor
    // time when each came: a server that sets the watches up in one go
    // spends seconds of its own time between two timestamp lines, while a
    // busy machine that starves it only stretches the wall-clock gaps. The
    // watching connection is read all along, summaries counted, so that it
    // never falls behind far enough for the server to give up on it.
    using Clock = std::chrono::steady_clock;
    struct sStamp {
        Clock::time_point wall;
        std::chrono::nanoseconds cpu;
    };
    std::vector<sStamp> stamps{{Clock::now(), ProcessCpuTime(sim.Pid())}};
    size_t summaries = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    sFrame f;
    while (Clock::now() < end) {
        if (other.ReadFrame(f, std::chrono::milliseconds(50))) {
            for (const auto& line : f.lines) {
                if (line.rfind("T,", 0) == 0) {
                    stamps.push_back({Clock::now(), ProcessCpuTime(sim.Pid())});
                }
            }
        }
        for (int i = 0; i < 16 && c.ReadFrame(f, std::chrono::milliseconds(1)); ++i) {
            summaries += WithPrefix(f.lines, "P,").size();
        }
    }
    stamps.push_back({Clock::now(), ProcessCpuTime(sim.Pid())});
    EXPECT_GE(stamps.size(), 4u) << "hardly any timestamp lines in 5 s";
    for (size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_LT(stamps[i].cpu - stamps[i - 1].cpu, std::chrono::milliseconds(2500))
            << "the simulator worked " << std::chrono::duration<double>(stamps[i].cpu - stamps[i - 1].cpu).count()
            << " s without a timestamp line (wall gap "
            << std::chrono::duration<double>(stamps[i].wall - stamps[i - 1].wall).count() << " s)";
    }
    // And every watch was set up: a summary line for each symbol.
    const auto setUpBy = Clock::now() + std::chrono::seconds(30);
    while (summaries < 12 && Clock::now() < setUpBy && c.ReadFrame(f, std::chrono::seconds(10))) {
        summaries += WithPrefix(f.lines, "P,").size();
    }
    EXPECT_EQ(summaries, 12u);
}

TEST(VendorSimLevel2, BooksInEachFormNotFoundAndMarketMakerNames)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0"})));
    FeedTestClient c;
    OpenLevel2(sim, c);
    ASSERT_TRUE(c.Send("wHBRL\nwGLDM\nwKRNX\nwTWCOMP.X\nwNOPE\nmHBRM\nmZZZZ\n"));
    std::vector<std::string> seen;
    std::string line;
    ASSERT_TRUE(c.WaitForLine("M,ZZZZ", line, &seen));
    EXPECT_EQ(line, "M,ZZZZ,");
    EXPECT_TRUE(Contains(seen, "M,HBRM,Harborline Markets LLC"));
    EXPECT_TRUE(Contains(seen, "q,TWCOMP.X"));
    EXPECT_TRUE(Contains(seen, "q,NOPE"));

    // Order book: order summaries, then the book-complete marker.
    auto orders = WithPrefix(seen, "6,1|HBRL");
    ASSERT_GE(orders.size(), 7u);
    EXPECT_EQ(orders.back(), "6,1|HBRLg50,0");
    std::regex order(R"(6,1\|HBRLg37,[AB]f2g48,\d+g44,\d+g45,[+\-]?\d+g41,\d{6}g42,\d{6}g21,\d{8}g52,\d+)");
    for (size_t i = 0; i + 1 < orders.size(); ++i) {
        EXPECT_TRUE(std::regex_match(orders[i], order)) << orders[i];
    }
    // Price-level book: an empty order summary first, then the levels.
    auto levelStart = std::find(seen.begin(), seen.end(), "6,1|GLDMg50,0");
    auto levelEnd = std::find(seen.begin(), seen.end(), "7,1|GLDMg50,0");
    ASSERT_NE(levelStart, seen.end());
    ASSERT_NE(levelEnd, seen.end());
    EXPECT_GT(levelEnd - levelStart, 5);
    std::regex level(R"(7,1\|GLDMg37,[AB]f2g44,\d+g51,[+\-]?\d+g49,\d+g41,\d{6}g42,\d{6}g21,\d{8})");
    for (auto it = levelStart + 1; it != levelEnd; ++it) {
        EXPECT_TRUE(std::regex_match(*it, level)) << *it;
    }
    // Market-maker book.
    auto makers = WithPrefix(seen, "Z,2|KRNX");
    ASSERT_GE(makers.size(), 6u);
    std::regex maker(R"(Z,2\|KRNXf2m[A-Z]{4}q\d+p\d+r\d+x\d+g41,\d{6}g20,\d{6}g19,\d{6}g21,\d{8})");
    for (const auto& m : makers) {
        EXPECT_TRUE(std::regex_match(m, maker)) << m;
    }
}

TEST(VendorSimLevel2, BookChangesFollowTheClock)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0", "--rate", "30"})));
    FeedTestClient c;
    OpenLevel2(sim, c);
    ASSERT_TRUE(c.Send("wHBRL\nwKRNX\n"));
    std::string line;
    ASSERT_TRUE(c.WaitForLine("Z,", line));
    sim.Control("ADVANCE 30");
    auto lines = ReadFor(c, std::chrono::milliseconds(600));
    size_t changes = 0;
    for (const auto& l : lines) {
        if (std::string("2345").find(l[0]) != std::string::npos && l[1] == ',') {
            ++changes;
        }
    }
    EXPECT_GT(changes, 10u);
    EXPECT_TRUE(sim.Control("COMMANDS LEVEL2").size() > 3);
}

TEST(VendorSimLevel1, TradeAndNewsOnCommand)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args({"--speed", "0", "--news-interval", "3600"})));
    FeedTestClient c;
    OpenLevel1(sim, c, "aALL\neLZ4\nson\n");
    ASSERT_TRUE(c.Send("wHBRL\n"));
    std::string line;
    ASSERT_TRUE(c.WaitForLine("P,", line));
    EXPECT_EQ(sim.Control("TRADE LEVEL1 HBRL 10.01 300")[0], "OK sent=1");
    ASSERT_TRUE(c.WaitForLine("U,", line));
    // The usual update line, its trade block at the scaled price 1001.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(U,[0-9A-F]+\|HBRLf2m1g37,C.*g44,1001g.*)"))) << line;
    EXPECT_EQ(sim.Control("TRADE LEVEL1 NOPE 10")[0], "OK sent=0"); // nobody watches it
    for (const char* bad : {"TRADE LEVEL1 HBRL abc", "TRADE LEVEL1 HBRL -1", "TRADE LEVEL1 HBRL 10 0",
                            "TRADE LEVEL1 HBRL 10 -5", "TRADE LEVEL1 HBRL", "NEWS LEVEL1 A,B"}) {
        EXPECT_EQ(sim.Control(bad)[0].substr(0, 4), "ERR ") << bad;
    }
    EXPECT_EQ(sim.Control("NEWS LEVEL1 ZQX")[0], "OK sent=1");
    ASSERT_TRUE(c.WaitForLine("N,", line));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(N,TWN,\d+,:ZQX:,20240415100000,.*ZQX.*)"))) << line;
}
