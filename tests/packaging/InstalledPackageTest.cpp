// The programs of an unpacked package (TW_BIN_DIR names its lib/tidewell/bin)
// run as installed: the installed twvendorsim is the vendor, the installed
// twconnect serves live quotes, and the watchlist started through its
// launcher in bin/ finds twconnect in its own folder and shows live quotes
// of its symbols. Run by PackageTest.sh, which unpacks the package first.
#include "common/TextUtil.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What a process runs, links resolved.
std::string ExecutableOf(pid_t pid)
{
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

class InstalledSuite : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        char folder[PATH_MAX] = {};
        ASSERT_NE(::realpath(twtest::BinDir().c_str(), folder), nullptr) << "TW_BIN_DIR: " << twtest::BinDir();
        installed = folder;
        ASSERT_TRUE(installed.ends_with("/usr/lib/tidewell/bin")) << installed;
        ProgramHarness::SetUp();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TIDEWELL_MESSAGEBOX_RECORD", (Home() + "/boxes.txt").c_str(), 1);
        StartSim({"--rate", "20"});
    }
    void TearDown() override { twtest::StopStrayTwconnects(twconnect.Pid()); }

    // Starts a program through its launcher in <root>/usr/bin, as a menu
    // entry's Exec line does (TestProcess starts what it finds in BinDir).
    bool StartLauncher(twtest::TestProcess& process, const std::string& launcher, const std::vector<std::string>& args)
    {
        const std::string programs = twtest::BinDir();
        ::setenv("TW_BIN_DIR", (installed + "/../../../bin").c_str(), 1);
        const bool started = process.Start(launcher, args);
        ::setenv("TW_BIN_DIR", programs.c_str(), 1);
        return started;
    }

    // True once a Level1 client of twconnect watching symbol has had
    // several of its updates: quotes are live.
    bool ReceivesLiveQuotes(const std::string& symbol)
    {
        twtest::LineClient level1;
        if (!level1.Connect(level1Port) || !level1.Send("S,SET PROTOCOL,6.2\r\nw" + symbol + "\r\n")) {
            return false;
        }
        std::vector<std::string> seen;
        return twtest::ReadLinesUntil(
            level1, seen, [&](const std::vector<std::string>& l) { return twtest::CountStarting(l, "Q," + symbol + ",") >= 5; },
            30s);
    }

    std::string installed;
};

TEST_F(InstalledSuite, TwconnectAndTheWatchlistServeLiveQuotes)
{
    StartTwconnect(level1Port);
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    EXPECT_EQ(ExecutableOf(sim.Pid()), installed + "/twvendorsim");
    EXPECT_EQ(ExecutableOf(twconnect.Pid()), installed + "/twconnect");

    ASSERT_TRUE(ReceivesLiveQuotes("KRNX")) << Log();

    // The watchlist on three symbols, started through its launcher.
    twtest::LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    admin.Send("S,CLIENTSTATS ON\n");
    const std::string wat = Home() + "/Installed.wat";
    std::ofstream(wat) << "Columns=Symbol:800;Last:900;Volume:1000;Bid:900;Ask:900;\r\nSymbols=KRNX:1,;VTRA:2,;ATLS:3,;\r\n";
    twtest::TestProcess watchlist;
    ASSERT_TRUE(StartLauncher(watchlist, "tidewell-watchlist", {wat}));
    EXPECT_TRUE(Wait([&] { return ExecutableOf(watchlist.Pid()) == installed + "/TWWatchlist"; }, 10s));

    // The twconnect it started from its own folder handed its product over.
    EXPECT_TRUE(Wait([&] { return Log().find("Received product version from 3rd party application") != std::string::npos; },
                     30s))
        << Log();
    // Its Level1 connection watches the three symbols, and what twconnect
    // sends it keeps growing: live quotes reach it.
    double firstSent = -1;
    bool live = false;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!live && std::chrono::steady_clock::now() < deadline && admin.WaitForLine("S,CLIENTSTATS,", line, 5s)) {
        std::vector<std::string> f;
        tw::SplitString(',', line, f, true);
        if (f.size() < 10 || f[2] != "1" || f[4] != "TWWatchlist" || std::atoi(f[6].c_str()) < 3) {
            continue;
        }
        const double sent = std::atof(f[9].c_str());
        if (firstSent < 0) {
            firstSent = sent;
        } else {
            live = sent > firstSent;
        }
    }
    EXPECT_TRUE(live) << "last statistics line: " << line << "\n" << watchlist.Output();
    EXPECT_TRUE(watchlist.Running()) << watchlist.Output();
    EXPECT_EQ(twtest::ReadFile(Home() + "/boxes.txt"), "");
    // The package's entry carries its quick tasks: the program adds no
    // entry (no second menu item) of its own.
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(Home() + "/applications", error)) {
        ADD_FAILURE() << "an entry of its own: " << file.path();
    }

    // twconnect ends cleanly on SIGTERM, as the service stops it.
    watchlist.Stop(10s);
    const int status = twconnect.Stop(15s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();
}

// The user service's start: the login saved once as the README says, then
// twconnect with the unit's own arguments and no display logs in with it by
// itself, serves live quotes and ends cleanly on SIGTERM (systemctl stop),
// keeping the saved login for the next start.
TEST_F(InstalledSuite, ServiceStartLogsInWithTheSavedLogin)
{
    const std::string unit = twtest::ReadFile(installed + "/../../systemd/user/tidewell-twconnect.service");
    const size_t at = unit.find("\nExecStart=");
    ASSERT_NE(at, std::string::npos) << unit;
    std::vector<std::string> words;
    tw::SplitString(' ', unit.substr(at + 11, unit.find('\n', at + 1) - at - 11), words, false);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], "/usr/lib/tidewell/bin/twconnect");
    const std::vector<std::string> serviceArgs(words.begin() + 1, words.end());
    EXPECT_NE(std::find(serviceArgs.begin(), serviceArgs.end(), "-autoconnect"), serviceArgs.end()) << unit;

    // Saving the login: twconnect -login NAME -password-stdin -savelogininfo, then Exit.
    ASSERT_TRUE(twconnect.Start("twconnect", {"-login", "demo", "-password-stdin", "-savelogininfo"},
                                std::string(kPassword) + "\n"));
    ASSERT_TRUE(twtest::WaitForPort(adminPort, 30s)) << twconnect.Output();
    int status = twconnect.Stop(15s);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();

    // As the service runs it, twice: the saved login outlives a clean stop.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    for (int start = 1; start <= 2; ++start) {
        ASSERT_TRUE(twconnect.Start("twconnect", serviceArgs)) << "start " << start;
        ASSERT_TRUE(WaitForLevel1Stream()) << "start " << start << "\n" << Log();
        EXPECT_TRUE(ReceivesLiveQuotes("VTRA")) << "start " << start << "\n" << Log();
        status = twconnect.Stop(15s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start " << start << ": " << status;
    }
}

} // namespace
