// The program log: its name, its first line, and the clean-up of the logs
// of earlier processes.
#include "client_framework/ProgramLog.h"
#include "common/RegValue.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tw;
namespace fs = std::filesystem;

// A process id that surely runs no more: a child that has ended and been reaped.
pid_t GonePid()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

void Touch(const fs::path& path)
{
    std::ofstream(path) << "old\n";
}

TEST(ProgramLog, NamesAndPidsFromFileNames)
{
    CProgramLog log;
    log.SetName("TWWATCHLIST.EXE");
    EXPECT_EQ(log.ProgramName(), "TWWATCHLIST");
    log.SetName("TWTimeAndSales.exe");
    EXPECT_EQ(log.FileName(), "TWTimeAndSalesLog_" + std::to_string(::getpid()) + ".txt");
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"TWTimeAndSalesLog_123.txt", 123},
        {"twtimeandsalesLOG_77.TXT", 77},
        {"TWTimeAndSalesLog_.txt", 0},
        {"TWTimeAndSalesLog_12a.txt", 0},
        {"TWTimeAndSalesLog_12.log", 0},
        {"TWTimeAndSalesLog_4294967295.txt", 4294967295u},
        {"TWTimeAndSalesLog_4294967296.txt", 0},
        {"TWChartsLog_5.txt", 0},
        {"TWTimeAndSalesLog_123.2.txt", 123}, // rotated away
        {"TWTimeAndSalesLog_123..txt", 0},
        {"TWTimeAndSalesLog_123.x.txt", 0},
    };
    for (const auto& [name, pid] : cases) {
        EXPECT_EQ(log.PidFromFileName(name), pid) << name;
    }
}

TEST(ProgramLog, OpensInTheLogFolderAndDeletesOnlyStaleLogsOfItsProgram)
{
    const fs::path folder = fs::path(twtest::Home()) / "logs";
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\LogPath", folder.string());
    fs::create_directories(folder);
    const pid_t gone = GonePid();
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid()); // runs
    const std::vector<std::string> deleted = {"TWWatchlistLog_" + std::to_string(gone) + ".txt",
                                              "twwatchlistlog_" + std::to_string(gone) + ".TXT"};
    const std::vector<std::string> kept = {"TWWatchlistLog_" + parent + ".txt", "TWWatchlistLog_.txt",
                                           "TWWatchlistLog_1x.txt", "TWWatchlistLog_" + std::to_string(gone) + ".log",
                                           "TWChartsLog_" + std::to_string(gone) + ".txt",
                                           "TWWatchlistLog_99999999999.txt"};
    for (const auto& name : deleted) {
        Touch(folder / name);
    }
    for (const auto& name : kept) {
        Touch(folder / name);
    }
    Touch(folder / ("TWWatchlistLog_" + self + ".txt")); // this process: emptied, not deleted

    CProgramLog log;
    log.SetName("TWWatchlist.exe");
    log.Open();
    ASSERT_TRUE(log.IsOpen());
    log.LogInfo("StatusBar: {}", "Ready");
    for (const auto& name : deleted) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    const std::string text = twtest::ReadFile((folder / ("TWWatchlistLog_" + self + ".txt")).string());
    const size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    // date time.ms <TAB> pid <TAB> thread <TAB> message
    const std::string line = text.substr(0, first);
    EXPECT_NE(line.find("\t" + self + "\t"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("\t=== TWWatchlist Log Opened (PID: " + self + ") ===")) << line;
    EXPECT_NE(text.find("\tStatusBar: Ready\n"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
}

TEST(ProgramLog, PreservedLogsAndNoName)
{
    const fs::path folder = fs::path(twtest::Home()) / "logs";
    WriteRegistryString("Software\\Korvex\\Tidewell\\Startup\\LogPath", folder.string());
    WriteRegistryDword("Software\\Korvex\\Tidewell\\Startup\\PreserveDisplayAppLogs", 1);
    fs::create_directories(folder);
    const std::string stale = "TWWatchlistLog_" + std::to_string(GonePid()) + ".txt";
    Touch(folder / stale);
    CProgramLog log;
    log.SetName("TWWatchlist.exe");
    log.Open();
    EXPECT_TRUE(fs::exists(folder / stale));

    CProgramLog unnamed;
    unnamed.Open();
    EXPECT_FALSE(unnamed.IsOpen());
    unnamed.LogInfo("{}", "nothing happens");
}

// A flood of lines fills at most the log's files: past its size the file
// rotates like twconnect's, and the oldest goes.
TEST(ProgramLog, AFloodOfLinesRotatesWithinTheSizeCap)
{
    const fs::path folder = fs::path(twtest::Home()) / "capped";
    fs::create_directories(folder);
    CProgramLog log;
    log.SetName("TWCharts.exe");
    log.SetFolder(folder.string());
    log.SetSizeLimits(64 * 1024, 2);
    log.Open();
    ASSERT_TRUE(log.IsOpen());
    const std::string line(100, 'x');
    for (int i = 0; i < 10000; ++i) { // about 1.3 MB of lines
        log.Write(line);
    }
    uintmax_t total = 0;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        total += entry.file_size();
        ++files;
        EXPECT_EQ(log.PidFromFileName(entry.path().filename().string()), static_cast<uint32_t>(::getpid()))
            << entry.path();
    }
    EXPECT_EQ(files, 3); // the file and the two rotated away
    EXPECT_LE(total, 3u * 64 * 1024);
}

// A display program's log is private too: a log folder that is a link,
// another user's or open to everyone's writes, or a link at the log's own
// name, gets no log (and none of its files is cleaned up); one line says why.
TEST(ProgramLog, PlantedLogFoldersAreRefusedWithOneLine)
{
    CProgramLog probe;
    probe.SetName("TWWatchlist");
    // A stale log of an ended process, which a usable folder would lose.
    const std::string stale = "TWWatchlistLog_" + std::to_string(GonePid()) + ".txt";
    const std::string base = twtest::Home() + "/planted";
    for (const twtest::sPlantedLogFolder& planted : twtest::PlantLogFolders(base, probe.FileName())) {
        SCOPED_TRACE(planted.name);
        std::ofstream(planted.watched + "/" + stale) << "old\n";
        ::chmod((planted.watched + "/" + stale).c_str(), 0600);
        const std::string before = twtest::Snapshot(planted.watched);
        twtest::DefaultLogLines lines;
        {
            CProgramLog log;
            log.SetName("TWWatchlist");
            log.SetFolder(planted.logFolder);
            log.Open();
            log.Write("account demo watches KRNX");
            EXPECT_EQ(log.FilePath(), "");
        }
        EXPECT_EQ(twtest::Snapshot(planted.watched), before);
        EXPECT_EQ(lines.With(planted.refused).size(), 1u);
    }
}

} // namespace
