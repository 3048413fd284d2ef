#include "twconnect_exe/shell/LogSetup.h"
#include "tests/support/RegReadInto.h"

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "platform/Registry.h"
#include "tests/support/PlantedFiles.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string StartupValue(const char* name)
{
    return std::string(kStartupKeyPath) + "\\" + name;
}

// Each test opens the log afresh in a folder of its own, named in "LogPath".
class LogSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        CRegKey root;
        ASSERT_EQ(root.Open(HKEY_CURRENT_USER, ""), RegFault::None);
        root.RecurseDeleteKey("Software\\Korvex");
        folder_ = fs::path(std::getenv("TIDEWELL_HOME")) / "logs" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        ASSERT_EQ(WriteRegistryString(StartupValue("LogPath"), folder_.string()), RegFault::None);
    }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        spdlog::drop_all();
        LogCategoryMask.reset();
    }
    static void Flush()
    {
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    }
    std::string LogText(const char* name = "TWConnectLog.txt") const
    {
        Flush();
        std::ifstream in(folder_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool HasLogLevelValue()
    {
        CRegKey key;
        uint32_t value = 0;
        return key.Open(HKEY_CURRENT_USER, kStartupKeyPath, KEY_READ).Ok() &&
               tw::test::ReadInto(key.ReadDword("LogLevel"), value).Ok();
    }
    fs::path folder_;
};

} // namespace

TEST_F(LogSetupTest, WritesTheOpeningLinesInTheFilePattern)
{
    CLogMux app;
    OpenLog(app);
    ASSERT_TRUE(app.m_fileLogger);
    EXPECT_EQ(app.m_levelsText, "Connectivity,Information,Admin");
    EXPECT_EQ(LogCategoryMask.to_ulong(), 0xA002);
    EXPECT_FALSE(HasLogLevelValue()); // the default is not written back
    EXPECT_EQ(ReadRegistryString(StartupValue("LogPath"), ""), folder_.string());

    // A facade made afterwards finds the category loggers; client text is
    // written as it is, never taken as a format.
    CLogMux client;
    client.SetId(7);
    client.Log(LOG_ADMIN, LOG_FROM_CLIENT, "{}", "S,SET CLIENT NAME,{}%s{0}");
    client.Log(LOG_L1DATA, LOG_TO_CLIENT, "{}", "not enabled");
    // A second opening on the same facade changes nothing.
    OpenLog(app);

    std::string text = LogText();
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t\d+\t([A-Za-z0-9]+)\t(\d+)\t([A-Z ]+)\t([^\r\n]*)\r\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        messages.push_back((*it)[1].str() + "|" + (*it)[2].str() + "|" + (*it)[3].str() + "|" + (*it)[4].str());
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Information|0|STATUS|=== TWConnect Log Opened === Max Size 1024MB, Retention 10 files",
                            "Information|0|STATUS|Log Levels: Connectivity,Information,Admin",
                            "Admin|7|FROM CLIENT|S,SET CLIENT NAME,{}%s{0}",
                        }))
        << text;
}

TEST_F(LogSetupTest, LogLevelChoosesTheCategoriesAndForcesInformation)
{
    struct Case {
        int64_t stored; // -1: value missing
        const char* levels;
        uint16_t mask;
        int64_t afterwards; // -1: still missing
    } cases[] = {
        {-1, "Connectivity,Information,Admin", 0xA002, -1},
        {0xA002, "Connectivity,Information,Admin", 0xA002, 0xA002},
        {2, "Admin,Information", 0x2002, 0x2002},
        {0x8004, "Connectivity,L1Data,Information", 0xA004, 0xA004},
        {1, "All", 0xFFFE, 1},
        {0x4003, "All", 0xFFFE, 0x4003},
        {0, "", 0, 0},
        {0x10000, "", 0, 0x10000},
        {0xFFFFFFFF, "", 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Reset();
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kStartupKeyPath), RegFault::None);
        key.DeleteValue("LogLevel");
        if (c.stored >= 0) {
            ASSERT_EQ(key.SetDWORDValue("LogLevel", static_cast<uint32_t>(c.stored)), RegFault::None);
        }
        CLogMux app;
        OpenLog(app);
        EXPECT_EQ(app.m_levelsText, c.levels) << c.stored;
        EXPECT_EQ(LogCategoryMask.to_ulong(), c.mask) << c.stored;
        uint32_t value = 0;
        if (c.afterwards < 0) {
            EXPECT_NE(tw::test::ReadInto(key.ReadDword("LogLevel"), value), RegFault::None);
        } else {
            EXPECT_EQ(tw::test::ReadInto(key.ReadDword("LogLevel"), value), RegFault::None);
            EXPECT_EQ(value, static_cast<uint32_t>(c.afterwards)) << c.stored;
        }
        // Logging switched off: not even the opening lines are written.
        if (c.mask == 0) {
            EXPECT_EQ(LogText(), "") << c.stored;
        } else {
            EXPECT_NE(LogText().find("Log Levels: " + std::string(c.levels) + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(LogSetupTest, FolderSizeRetentionAndRotationOnOpen)
{
    ASSERT_EQ(WriteRegistryDword(StartupValue("LogMaxFileSizePerFile"), 1048575), RegFault::None);
    ASSERT_EQ(WriteRegistryDword(StartupValue("LogNumberOfFiles"), 3), RegFault::None);
    {
        CLogMux app;
        OpenLog(app);
    }
    EXPECT_NE(LogText().find("Max Size 0MB, Retention 3 files"), std::string::npos);

    // Every opening starts a new file; the previous one moves to index 1.
    Reset();
    {
        CLogMux app;
        OpenLog(app);
        app.LogInformation("second run");
    }
    EXPECT_NE(LogText().find("second run"), std::string::npos);
    EXPECT_NE(LogText("TWConnectLog.1.txt").find("Log Levels"), std::string::npos);
    EXPECT_EQ(LogText("TWConnectLog.1.txt").find("second run"), std::string::npos);

    // An empty "LogPath" falls back to the default folder and is written back.
    Reset();
    ASSERT_EQ(WriteRegistryString(StartupValue("LogPath"), ""), RegFault::None);
    std::string fallback = std::string(std::getenv("TIDEWELL_HOME")) + "/Korvex";
    {
        CLogMux app;
        OpenLog(app);
    }
    EXPECT_EQ(ReadRegistryString(StartupValue("LogPath"), ""), fallback);
    EXPECT_TRUE(fs::exists(fs::path(fallback) / "TWConnectLog.txt"));

    // A zero size limit (which the sink cannot use) keeps the default.
    Reset();
    ASSERT_EQ(WriteRegistryString(StartupValue("LogPath"), folder_.string() + "/"), RegFault::None);
    ASSERT_EQ(WriteRegistryDword(StartupValue("LogMaxFileSizePerFile"), 0), RegFault::None);
    {
        CLogMux app;
        OpenLog(app);
    }
    EXPECT_NE(LogText().find("Max Size 1024MB, Retention 3 files"), std::string::npos);
}

// The log is readable by its user only, also under a permissive umask and
// when an older run left a file open to everyone. When the tests run as root
// another user tries to read it.
TEST_F(LogSetupTest, LogFilesAreForTheirUserOnly)
{
    // A folder every user may enter (the test's home is not), so that only
    // the file's own mode stands between another user and the log.
    std::string open = (fs::temp_directory_path() / "twlog.XXXXXX").string();
    ASSERT_NE(::mkdtemp(open.data()), nullptr);
    ::chmod(open.c_str(), 0755);
    folder_ = open;
    ASSERT_EQ(WriteRegistryString(StartupValue("LogPath"), folder_.string()), RegFault::None);
    struct RemoveFolder {
        fs::path path;
        ~RemoveFolder() { fs::remove_all(path); }
    } removeFolder{folder_};

    const mode_t before = ::umask(0);
    std::ofstream(folder_ / "TWConnectLog.txt") << "older run\r\n";
    fs::permissions(folder_ / "TWConnectLog.txt", fs::perms::all);
    {
        CLogMux app;
        OpenLog(app);
        app.LogInformation("private line");
    }
    ::umask(before);
    Flush();
    for (const char* name : {"TWConnectLog.txt", "TWConnectLog.1.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    if (::geteuid() != 0) {
        return;
    }
    const std::string path = (folder_ / "TWConnectLog.txt").string();
    const std::string control = (folder_ / "open.txt").string();
    std::ofstream(control) << "anyone\n";
    ::chmod(control.c_str(), 0644);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        if (::open(control.c_str(), O_RDONLY) < 0) {
            ::_exit(4); // the folder itself is closed: the check would prove nothing
        }
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user could open the log";
}

TEST_F(LogSetupTest, DependencyVersionsGoToTheDebugCategory)
{
    ASSERT_EQ(WriteRegistryDword(StartupValue("LogLevel"), 0x6000), RegFault::None);
    CLogMux app;
    OpenLog(app);
    LogDependencyVersions(app);
    std::string text = LogText();
    for (const char* library : {"fmt", "zlib", "lz4", "OpenSSL", "spdlog"}) {
        EXPECT_NE(text.find(std::string("\tDebug\t0\tSTATUS\tDependency version: ") + library + " "),
                  std::string::npos)
            << library;
    }
}

// A log folder that is a link, another user's or open to everyone's writes,
// or a link at the log's own name: no log is written, nothing there changes,
// and one line says why.
TEST_F(LogSetupTest, PlantedLogFoldersAreRefusedWithOneLine)
{
    const std::string base = (fs::path(std::getenv("TIDEWELL_HOME")) / "planted").string();
    for (const twtest::sPlantedLogFolder& planted : twtest::PlantLogFolders(base, "TWConnectLog.txt")) {
        SCOPED_TRACE(planted.name);
        Reset();
        ASSERT_EQ(WriteRegistryString(StartupValue("LogPath"), planted.logFolder), RegFault::None);
        const std::string before = twtest::Snapshot(planted.watched);
        twtest::DefaultLogLines lines;
        {
            CLogMux app;
            OpenLog(app);
            app.LogInformation("account demo watches KRNX");
            Flush();
        }
        EXPECT_EQ(twtest::Snapshot(planted.watched), before);
        EXPECT_EQ(lines.With(planted.refused).size(), 1u);
    }
}
