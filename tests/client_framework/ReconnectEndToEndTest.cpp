// The display programs losing twconnect, as built, against the real
// twconnect and twvendorsim: twconnect killed (-9) or ended by its Exit
// command while programs run. Each program must say so, start twconnect
// again itself (which logs in with the saved login), and be live again for
// the symbols it showed, without a box and without a restart of its own.
// What a program shows and does is read from its log, which it flushes at
// every line; the twconnects running are read from /proc.
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"

#include "common/TextUtil.h"
#include "platform/ProgramLauncher.h"
#include "platform/ui/UiMessageBox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <algorithm>
#include <map>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct sProgram {
    const char* binary;
    std::vector<std::string> args;
    // The log line that shows it live again, and what that line must hold:
    // the first update on the new Level1 connection (a quote of the symbol
    // it shows, or a news headline). The scans program, with no scan
    // running, shows no update: its connections made again are its end.
    const char* liveLine;
    const char* liveHolds;
    // Where the first update may be a headline (a program that takes news
    // beside its symbol's quotes): the line it logs once a quote or summary
    // of its symbol has come, which shows it live for the symbol too.
    const char* symbolLive = nullptr;
};

constexpr const char* kLive = "Live data again: ";

const std::vector<sProgram>& Programs()
{
    static const std::vector<sProgram> programs = {
        // The watchlist takes headlines too, and takes its stale mark away
        // on a quote or summary line only.
        {"TWWatchlist", {"-symbol", "KRNX"}, kLive, "KRNX", "Values shown live again"},
        {"TWTimeAndSales", {"-symbol", "KRNX"}, kLive, "KRNX"},
        {"TWCharts", {"-symbol", "KRNX"}, kLive, "KRNX"},
        {"TWOptionChains", {"-symbol", "KRNX"}, kLive, "KRNX"},
        {"TWMarketDepth", {"-symbol", "KRNX"}, kLive, "KRNX"},
        {"DUVazu", {}, kLive, ": N,"},
        {"TWScans", {}, "Reconnected to Tidewell", ""},
        {"TWSnapQuote", {"-symbol", "KRNX"}, kLive, "KRNX"},
    };
    return programs;
}

// One running display program and what its log said since a mark.
struct sRunning {
    const sProgram* program = nullptr;
    std::unique_ptr<twtest::TestProcess> process;
    size_t mark = 0; // log bytes before the event under test
    pid_t pid = 0;   // kept: the process forgets its pid once it has ended

    std::string LogPath() const
    {
        return twtest::Home() + "/logs/" + program->binary + "Log_" + std::to_string(pid) + ".txt";
    }
    std::string Log() const { return twtest::ReadFile(LogPath()); }
    std::string LogSinceMark() const
    {
        const std::string log = Log();
        return log.size() > mark ? log.substr(mark) : std::string();
    }
    void Mark() { mark = Log().size(); }
    // The text of the first line after the mark that holds text.
    std::string LineWith(const std::string& text) const
    {
        const std::string log = LogSinceMark();
        const size_t at = log.find(text);
        if (at == std::string::npos) {
            return {};
        }
        const size_t end = log.find('\n', at);
        return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // The end of what the program wrote to its standard output and error
    // (a sanitizer's report, when it ended by one).
    std::string OutputEnd() const
    {
        const int status = process->Wait(std::chrono::milliseconds(0));
        const std::string how = status == -1          ? "still running"
                                : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                      : "exit status " + std::to_string(WEXITSTATUS(status));
        const std::string out = process->Output();
        return "(" + how + ")\n" + out.substr(out.size() > 8000 ? out.size() - 8000 : 0);
    }
    // Whether the log since the mark shows the program live again.
    bool LiveAgain() const
    {
        const std::string again = LineWith(program->liveLine);
        if (again.empty()) {
            return false;
        }
        return again.find(program->liveHolds) != std::string::npos ||
               (program->symbolLive != nullptr && !LineWith(program->symbolLive).empty());
    }
};

class ReconnectEndToEnd : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        boxes = Home() + "/boxes.txt";
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", boxes.c_str(), 1);
        // A headline every second, so that a news program has something new.
        ASSERT_NO_FATAL_FAILURE(StartSim({"--news-interval", "1"}));
        // The login is saved and auto-connect chosen, so that a twconnect
        // a program starts logs in by itself (also after an Exit, which
        // keeps a saved login only).
        SetStartup("SaveLoginPassword", "1");
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort, {"-savelogininfo"}));
        ASSERT_TRUE(twtest::WaitForPort(lookupPort, 30s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
    void TearDown() override
    {
        for (sRunning& running : programs) {
            running.process->Stop();
        }
        twtest::StopStrayTwconnects(twconnect.Pid());
        ::unsetenv("TIDEWELL_MESSAGEBOX_RECORD");
    }

    void Start(const sProgram& program)
    {
        sRunning running;
        running.program = &program;
        running.process = std::make_unique<twtest::TestProcess>();
        ASSERT_TRUE(running.process->Start(program.binary, program.args)) << program.binary;
        running.pid = running.process->Pid();
        programs.push_back(std::move(running));
    }

    // Waits until every program has its Level1 connection on twconnect,
    // with a symbol watched where it shows one.
    void WaitForClients()
    {
        twtest::LineClient admin;
        ASSERT_TRUE(admin.Connect(adminPort));
        ASSERT_TRUE(admin.Send("S,CLIENTSTATS ON\n"));
        std::map<std::string, bool> ready;
        const auto deadline = Clock::now() + 45s;
        std::string line;
        while (ready.size() < programs.size() && Clock::now() < deadline) {
            if (!admin.WaitForLine("S,CLIENTSTATS,1,", line, 2s)) {
                continue;
            }
            std::vector<std::string> f;
            tw::SplitString(',', line, f, true);
            for (const sRunning& running : programs) {
                const bool symbols = !running.program->args.empty();
                if (f.size() > 6 && f[4] == running.program->binary && (!symbols || std::atoi(f[6].c_str()) > 0)) {
                    ready[running.program->binary] = true;
                }
            }
        }
        ASSERT_EQ(ready.size(), programs.size()) << "not every program reached twconnect";
    }

    std::vector<pid_t> Twconnects() const { return twtest::ProcessesOfHome(Home(), 0, "twconnect"); }

    // Ends twconnect (kill -9, or Exit when hard is false) and follows every
    // program back to live data; prints the seconds each step took.
    void LoseTwconnectAndComeBack(bool hard)
    {
        for (sRunning& running : programs) {
            running.Mark();
        }
        const pid_t old = twconnect.Pid();
        // Each program started a twconnect of its own when it started; it
        // hands its product over and ends. One still starting when the
        // test's is killed would become the instance itself, started in
        // the foreground: the restart followed here is the programs' own.
        ASSERT_TRUE(WaitUntil([&] { return Twconnects().size() == 1; }, 30s, 50ms)) << Twconnects().size();
        const auto lost = Clock::now();
        // SIGTERM is how twconnect's Exit command ends it.
        ASSERT_EQ(::kill(old, hard ? SIGKILL : SIGTERM), 0);
        // Gone (and collected) before any new one is looked for.
        ASSERT_GE(twconnect.Wait(10s), 0);
        if (!hard) {
            // The user starts it again by hand as soon as it is gone, while
            // the programs start theirs.
            ASSERT_TRUE(byHand.Start("twconnect", {}));
        }
        const auto seconds = [&](Clock::time_point at) { return std::chrono::duration<double>(at - lost).count(); };
        std::map<std::string, double> down;
        std::map<std::string, double> live;
        double back = -1;
        pid_t restarted = 0;
        const bool all = WaitUntil(
            [&] {
                const auto now = Clock::now();
                for (const sRunning& running : programs) {
                    const std::string name = running.program->binary;
                    const std::string log = running.LogSinceMark();
                    if (!down.count(name) && log.find("StatusBar: Disconnected from Tidewell") != std::string::npos) {
                        down[name] = seconds(now);
                    }
                    if (!live.count(name) && running.LiveAgain()) {
                        live[name] = seconds(now);
                    }
                }
                if (back < 0) {
                    // The new instance's log (it starts a new file) says
                    // when it listens; its lines carry its pid.
                    const std::string log = twtest::ReadFile(Home() + "/logs/TWConnectLog.txt");
                    const size_t at = log.find("\tSTATUS\tListening on Admin port");
                    const size_t start = at == std::string::npos ? at : log.rfind('\n', at);
                    const size_t tab = at == std::string::npos ? at : log.find('\t', start + 1);
                    const pid_t pid = at == std::string::npos ? 0 : std::atoi(log.c_str() + tab + 1);
                    if (pid != 0 && pid != old) {
                        back = seconds(now);
                        restarted = pid;
                    }
                }
                return live.size() == programs.size() && down.size() == programs.size() && back >= 0;
            },
            45s, 50ms);
        std::cout << (hard ? "kill -9" : "Exit") << ": twconnect back after " << back << " s (pid " << restarted
                  << ")\n";
        for (const sRunning& running : programs) {
            const std::string name = running.program->binary;
            std::cout << "  " << name << ": disconnected shown " << (down.count(name) ? down[name] : -1)
                      << " s, live again " << (live.count(name) ? live[name] : -1) << " s\n";
        }
        for (const sRunning& running : programs) {
            const std::string name = running.program->binary;
            EXPECT_TRUE(down.count(name)) << name << " never said it was disconnected:\n" << running.LogSinceMark();
            EXPECT_TRUE(live.count(name)) << name << " never had live data again:\n" << running.LogSinceMark();
            EXPECT_TRUE(running.process->Running()) << name << " ended; its output:\n" << running.OutputEnd();
        }
        ASSERT_TRUE(all);
        // One twconnect runs, started by a program: the others handed over.
        ASSERT_TRUE(WaitUntil([&] { return Twconnects().size() == 1; }, 15s, 50ms)) << Twconnects().size();
        EXPECT_NE(Twconnects().front(), old);
        if (hard) {
            // Started again by a program: in the background, its window out
            // of the user's way. The environment it was started with shows it.
            const std::string environment =
                twtest::ReadFile("/proc/" + std::to_string(Twconnects().front()) + "/environ");
            EXPECT_NE(environment.find(std::string(tw::kStartInBackgroundVariable) + "=1"), std::string::npos);
        }
        EXPECT_TRUE(tw::ReadMessageBoxRecord(boxes).empty()) << "a box was shown:\n" << twtest::ReadFile(boxes);
    }

    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                          std::chrono::milliseconds step)
    {
        return twtest::WaitUntil(done, timeout, step);
    }

    std::string boxes;
    std::vector<sRunning> programs;
    twtest::TestProcess byHand;
};

// Each program alone: twconnect killed, the program brings it back.
class ReconnectEndToEndEach : public ReconnectEndToEnd, public ::testing::WithParamInterface<size_t> {};

TEST_P(ReconnectEndToEndEach, KilledTwconnectIsStartedAgainAndTheProgramIsLiveAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start(Programs()[GetParam()]));
    ASSERT_NO_FATAL_FAILURE(WaitForClients());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectAndComeBack(true));
}

INSTANTIATE_TEST_SUITE_P(Programs, ReconnectEndToEndEach, ::testing::Range<size_t>(0, 8),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Programs()[info.param].binary);
                         });

// twconnect ended by its Exit command and started again by hand at once:
// the program joins whichever twconnect stays.
TEST_F(ReconnectEndToEnd, TwconnectEndedAndStartedAgainByHand)
{
    ASSERT_NO_FATAL_FAILURE(Start(Programs()[0]));
    ASSERT_NO_FATAL_FAILURE(WaitForClients());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectAndComeBack(false));
}

// Eight sanitizer-built programs and the twconnects they start at once: a
// stress suite, run one at a time.
class ReconnectEndToEndStress : public ReconnectEndToEnd {};

TEST_F(ReconnectEndToEndStress, AllEightProgramsStartOneTwconnectAndAreLiveAgain)
{
    for (const sProgram& program : Programs()) {
        ASSERT_NO_FATAL_FAILURE(Start(program));
    }
    ASSERT_NO_FATAL_FAILURE(WaitForClients());
    ASSERT_NO_FATAL_FAILURE(LoseTwconnectAndComeBack(true));
}

// A long outage: every twconnect of the user killed every 0.3 s for 20 s
// (each one a program starts dies at once), then left alone. All eight
// programs are served again within 10 s of twconnect being startable, and
// two twconnects never live side by side for more than a second.
TEST_F(ReconnectEndToEndStress, AllEightAreServedWithinTenSecondsAfterALongOutage)
{
    for (const sProgram& program : Programs()) {
        ASSERT_NO_FATAL_FAILURE(Start(program));
    }
    ASSERT_NO_FATAL_FAILURE(WaitForClients());
    for (sRunning& running : programs) {
        running.Mark();
    }
    // The longest time two or more twconnects were alive together.
    double crowdSeconds = 0;
    std::optional<Clock::time_point> crowdSince;
    size_t mostAtOnce = 0;
    const auto countTwconnects = [&] {
        const size_t alive = Twconnects().size();
        mostAtOnce = std::max(mostAtOnce, alive);
        const auto now = Clock::now();
        if (alive >= 2) {
            crowdSince = crowdSince.value_or(now);
            crowdSeconds = std::max(crowdSeconds, std::chrono::duration<double>(now - *crowdSince).count());
        } else {
            crowdSince.reset();
        }
    };
    ASSERT_EQ(::kill(twconnect.Pid(), SIGKILL), 0);
    ASSERT_GE(twconnect.Wait(10s), 0);
    const auto outageEnd = Clock::now() + 20s;
    while (Clock::now() < outageEnd) {
        countTwconnects();
        for (const pid_t pid : Twconnects()) {
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(300ms);
    }
    const auto startable = Clock::now();
    for (sRunning& running : programs) {
        running.Mark(); // only what comes after the outage counts as live again
    }
    std::map<std::string, double> live;
    const bool all = WaitUntil(
        [&] {
            countTwconnects();
            for (const sRunning& running : programs) {
                const std::string name = running.program->binary;
                if (!live.count(name) && running.LiveAgain()) {
                    live[name] = std::chrono::duration<double>(Clock::now() - startable).count();
                }
            }
            return live.size() == programs.size();
        },
        20s, 50ms);
    std::cout << "after a 20 s outage (killed every 0.3 s), at most " << mostAtOnce
              << " twconnects alive at once afterwards (longest together " << crowdSeconds << " s)\n";
    for (const sRunning& running : programs) {
        const std::string name = running.program->binary;
        std::cout << "  " << name << ": live again " << (live.count(name) ? live[name] : -1) << " s\n";
        EXPECT_TRUE(live.count(name)) << name << " never had live data again:\n" << running.LogSinceMark();
        EXPECT_LE(live.count(name) ? live[name] : 99.0, 10.0) << name;
        EXPECT_TRUE(running.process->Running()) << name << " ended; its output:\n" << running.OutputEnd();
    }
    if (!all) {
        // What the twconnects alive were doing: their state, and the end of
        // the log of the newest.
        for (const pid_t pid : Twconnects()) {
            std::cout << "twconnect " << pid << ": " << twtest::ReadFile("/proc/" + std::to_string(pid) + "/stat")
                      << "\n";
        }
        const std::string log = Log();
        std::cout << "twconnect's log, its end:\n" << log.substr(log.size() > 6000 ? log.size() - 6000 : 0) << "\n";
    }
    EXPECT_TRUE(all);
    // Settled: one twconnect, and no moment with two for more than a second.
    EXPECT_TRUE(WaitUntil(
        [&] {
            countTwconnects();
            return Twconnects().size() == 1;
        },
        5s, 50ms))
        << Twconnects().size();
    EXPECT_LE(crowdSeconds, 1.0);
    EXPECT_TRUE(tw::ReadMessageBoxRecord(boxes).empty()) << "a box was shown:\n" << twtest::ReadFile(boxes);
}

} // namespace
