// Workspaces as the connection manager handles them: enumeration, create
// (with the save broadcast), launch of the saved programs from the install
// folder only, and delete.
#include "common/WorkspaceRegistry.h"

#include "platform/RegisteredMessage.h"

#include <gtest/gtest.h>
#include "tests/support/Process.h"
#include "tests/support/StrayProcesses.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tw::CWorkspaceRegistry;

using twtest::Home;

using twtest::ReadFile;

// Saves one program of a workspace as a registry value: the name holds the program and a number,
// the data its arguments. A failed ASSERT returns from this helper only, and the calling test goes
// on.
void SaveWindow(const std::string& workspace, const std::string& valueName, const std::string& commandLine)
{
    tw::CRegKey key;
    ASSERT_EQ(key.Create(tw::HKEY_CURRENT_USER, std::string(CWorkspaceRegistry::kKeyPath) + "\\" + workspace),
              tw::RegFault::None);
    ASSERT_EQ(key.SetStringValue(valueName, commandLine), tw::RegFault::None);
}

// Gives each test an install folder of stub programs and a launcher bound to it. The registries in
// the tests get a bare pointer to the launcher, which works because they are locals and end before
// the fixture does.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Home() + "/install";
        std::filesystem::create_directories(folder);
        // Each start appends one line: its arguments separated by "|".
        const std::string stub =
            "#!/bin/sh\nline=\"\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\necho \"$line\" >> \"$0.ran\"\n";
        // twvendorsim gets a working stub too, so when it does not run, the cause is the list of
        // allowed names and not a missing file.
        for (const char* program : {"TWCharts", "TWWatchlist", "twvendorsim"}) {
            std::ofstream(folder + "/" + program) << stub;
            ::chmod((folder + "/" + program).c_str(), 0755);
        }
        launcher = std::make_unique<tw::CProgramLauncher>(CWorkspaceRegistry::ProgramNames(), folder);
    }

    // Waits until the program's record has the number of lines.
    std::string Ran(const std::string& program, size_t lines)
    {
        const std::string path = folder + "/" + program + ".ran";
        // 250 rounds of 20 ms give the programs about five seconds. On a timeout the text so far
        // is returned, so the caller's comparison fails and shows it.
        for (int i = 0; i < 250; ++i) {
            std::string text = ReadFile(path);
            // Line ends are counted because the shell creates the record file before the line is
            // in it.
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
                return text;
            }
            std::this_thread::sleep_for(20ms);
        }
        return ReadFile(path);
    }

    std::string folder;
    std::unique_ptr<tw::CProgramLauncher> launcher;
};

TEST_F(WorkspaceTest, LaunchStartsEverySavedSuiteProgramFromTheInstallFolder)
{
    // Seven values are saved and three may start. The program is what stands before the last
    // slash, less any .exe, and it must be a plain name from the launcher's list.
    SaveWindow("Morning", "TWCharts.exe/1", "-symbol IBM -type 1 -interval 60");
    SaveWindow("Morning", "TWCharts.exe/2", "-symbol \"BRK A\" -top 10 -left 20");
    // The shell characters must reach the program as one unchanged argument, which shows that no
    // shell reads the command line on the way.
    SaveWindow("Morning", "TWWatchlist/1", "-symbol $(id);x");
    SaveWindow("Morning", "twvendorsim/1", "--level1-port 1");   // ours, but no display program
    SaveWindow("Morning", "../install/TWCharts/1", "-symbol X"); // a folder part
    SaveWindow("Morning", "sub/TWCharts.exe/1", "-symbol Y");    // cut at the last "/": a folder part
    SaveWindow("Morning", "NoSlash", "-symbol Z");

    CWorkspaceRegistry registry(launcher.get());
    EXPECT_EQ(registry.LaunchWorkspace(0), 3);
    // Both chart programs run at once: their lines may come in either order.
    std::vector<std::string> charts;
    std::istringstream ran(Ran("TWCharts", 2));
    for (std::string line; std::getline(ran, line);) {
        charts.push_back(line);
    }
    // Sorting puts the BRK A line before the IBM line, whichever program wrote first.
    std::sort(charts.begin(), charts.end());
    EXPECT_EQ(charts, (std::vector<std::string>{"|-symbol|BRK A|-top|10|-left|20", "|-symbol|IBM|-type|1|-interval|60"}));
    EXPECT_EQ(Ran("TWWatchlist", 1), "|-symbol|$(id);x\n");
    // Once every started program has ended, nothing more was started.
    ASSERT_TRUE(twtest::WaitForProcessesOfHomeToEnd(twtest::Home(), 10s));
    EXPECT_FALSE(std::filesystem::exists(folder + "/twvendorsim.ran"));
    EXPECT_EQ(ReadFile(folder + "/TWCharts.ran").size(), Ran("TWCharts", 2).size());
    EXPECT_EQ(ReadFile(folder + "/TWWatchlist.ran"), "|-symbol|$(id);x\n");

    // Morning is the only workspace, so 0 is the only valid index; others start nothing and return
    // 0.
    EXPECT_EQ(registry.LaunchWorkspace(1), 0); // no such workspace
    EXPECT_EQ(registry.LaunchWorkspace(-1), 0);
}

TEST_F(WorkspaceTest, CreateBroadcastsTheSaveOnceAndRefusesAnExistingName)
{
    tw::CEventLoop loop;
    tw::CMessageBroadcastReceiver receiver;
    // The receiver must listen before the first create, or the broadcast for Beta could be missed.
    ASSERT_TRUE(receiver.Start(loop));
    std::vector<tw::sThreadMessage> received;
    loop.SetMessageHandler([&](const tw::sThreadMessage& m) { received.push_back(m); });
    std::vector<std::string> notices;

    SaveWindow("Alpha", "TWCharts.exe/1", "-symbol A");
    CWorkspaceRegistry registry(launcher.get());
    registry.SetNotice([&](const std::string& text, const std::string& caption) {
        notices.push_back(text);
        EXPECT_EQ(caption, "Tidewell Workspace Create Error");
    });
    // Three names are refused but two notices are expected, the first of them about Alpha, so the
    // empty name must fail silently.
    EXPECT_FALSE(registry.CreateWorkspace(""));
    EXPECT_TRUE(registry.CreateWorkspace("Beta"));
    EXPECT_FALSE(registry.CreateWorkspace("Alpha"));
    EXPECT_FALSE(registry.CreateWorkspace("A\\B"));
    // Messages reach the handler while the loop runs. The full 200 ms also leave time for an
    // unwanted second broadcast, which the size check would catch.
    loop.RunFor(200ms);

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, tw::RegisterWindowMessage(CWorkspaceRegistry::kSaveMessageName));
    EXPECT_EQ(received[0].wParam, 1u); // "Beta" follows "Alpha"
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "A workspace with the name Alpha already exists.");
    EXPECT_EQ(registry.GetNames(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(WorkspaceTest, EnumerationAndDelete)
{
    // The names are in alphabetical order, so the indexes below are One 0, Three 1 and Two 2.
    for (const char* name : {"One", "Three", "Two"}) {
        SaveWindow(name, "TWCharts.exe/1", "-symbol A");
    }
    CWorkspaceRegistry registry(launcher.get());
    EXPECT_EQ(registry.GetNameAt(1), "Three");
    EXPECT_EQ(registry.GetNameAt(3), "");
    EXPECT_EQ(registry.GetNameAt(-1), "");
    EXPECT_EQ(registry.IndexOf("Two"), 2);
    EXPECT_EQ(registry.IndexOf("two"), -1); // exact case
    EXPECT_TRUE(registry.Exists("Three"));
    EXPECT_FALSE(registry.Exists(""));

    // Deleting by index moves the later names down: Two goes from 2 to 1. An index taken before a
    // delete must be looked up again.
    EXPECT_TRUE(registry.DeleteWorkspace(1));
    EXPECT_FALSE(registry.Exists("Three"));
    EXPECT_EQ(registry.GetNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(registry.IndexOf("Two"), 1);
    EXPECT_FALSE(registry.DeleteWorkspace(5));
}

TEST(WorkspaceRegistry, CommandLinesAndValueNames)
{
    using V = std::vector<std::string>;
    // Spaces and tabs both separate arguments, and those at either end add no empty ones.
    EXPECT_EQ(CWorkspaceRegistry::SplitCommandLine("  -symbol IBM\t-max "), (V{"-symbol", "IBM", "-max"}));
    // Quotes keep spaces inside an argument, an empty pair makes an empty argument, and quotes
    // within a word join it, so x"y z" becomes xy z.
    EXPECT_EQ(CWorkspaceRegistry::SplitCommandLine("-symbol \"A B\" \"\" x\"y z\""), (V{"-symbol", "A B", "", "xy z"}));
    // Inside quotes, a doubled quote stands for one literal quote.
    EXPECT_EQ(CWorkspaceRegistry::SplitCommandLine("\"say \"\"hi\"\"\""), (V{"say \"hi\""}));
    EXPECT_EQ(CWorkspaceRegistry::SplitCommandLine(""), V{});

    // The name is cut at its last slash, then a trailing .exe is dropped in either case.
    EXPECT_EQ(CWorkspaceRegistry::ProgramOfValueName("TWCharts.exe/2"), "TWCharts");
    EXPECT_EQ(CWorkspaceRegistry::ProgramOfValueName("TWCharts.EXE/2"), "TWCharts");
    EXPECT_EQ(CWorkspaceRegistry::ProgramOfValueName("a/b/3"), "a/b");
    // Without a slash there is no program, which is why the launch test's NoSlash value starts
    // nothing.
    EXPECT_EQ(CWorkspaceRegistry::ProgramOfValueName("TWCharts"), "");
    // A name that consists of .exe alone is kept, so the result is not empty.
    EXPECT_EQ(CWorkspaceRegistry::ProgramOfValueName(".exe/1"), ".exe");
}

} // namespace
