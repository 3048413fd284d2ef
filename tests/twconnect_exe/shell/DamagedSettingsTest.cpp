// twconnect started with its login on the command line while the settings
// store is damaged: the store is replaced at the first setting read, so the
// password from standard input is saved and the autoconnect taken; the start
// goes on to log in instead of waiting in an empty login window. The start
// that replaced the store says so once, with where the damaged copy is; a
// store replaced by another program is left for that one to tell.
#include "twconnect_exe/shell/TwconnectApp.h"

#include "common/PasswordProtection.h"
#include "platform/NamedEvent.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/LoginClient.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tw;

// A store that is no database, left before anything of the program runs.
struct DamagedStoreBeforeTheStart {
    DamagedStoreBeforeTheStart()
    {
        std::ofstream store(std::string(std::getenv("TIDEWELL_HOME")) + "/registry.db", std::ios::binary);
        for (int i = 0; i < 8192; ++i) {
            store.put(static_cast<char>(i * 37));
        }
    }
};

class DamagedSettingsStart : private DamagedStoreBeforeTheStart, public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(event.Create("TidewellAuthEvent"));
        ASSERT_TRUE(login.Start());
        app.SetLoginThread(&login.Thread(), [this](uint32_t m, uintptr_t w) { login.Post(m, w); });
    }

    CNamedEvent event;
    CLoginClient login;
    CTwconnectApp app;
};

TEST_F(DamagedSettingsStart, LoginFromTheCommandLineIsKeptAndAutoconnectTaken)
{
    const std::string commandLine = "-login demo -password-stdin -autoconnect -product TIDEWELL_WATCHLIST -version 1.0";
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    std::fputs("Start Pass-1\n", in);
    std::rewind(in);
    // The order of the program's start.
    app.ReadPasswordFromStdin(commandLine, in);
    std::fclose(in);
    app.LoadSavedCredentials();
    app.ProcessCommandLine(commandLine);

    EXPECT_TRUE(app.HasValidCredentials());
    CStartupReg reg;
    EXPECT_TRUE(reg.GetAutoConnect());
    EXPECT_EQ(reg.GetLogin(), "demo");
    CSecureText password;
    ASSERT_TRUE(UnprotectPassword(reg.GetPassword(), password));
    EXPECT_EQ(password.view(), "Start Pass-1");
    // The damaged store was kept aside and is waiting to be told of.
    EXPECT_EQ(TakeRegistryResetNotices().size(), 1u);
}

// The stores moved aside in the home folder.
std::vector<std::string> DamagedCopies()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::getenv("TIDEWELL_HOME"))) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            paths.push_back(entry.path().string());
        }
    }
    return paths;
}

// A damaged store as above, which another program (a process of its own)
// opened and replaced before this start.
struct ReplacedByAnotherProgram : DamagedStoreBeforeTheStart {
    ReplacedByAnotherProgram()
    {
        std::fflush(nullptr);
        const pid_t other = ::fork();
        if (other == 0) {
            int code = 1;
            std::thread([&] { code = CStartupReg().GetLogin().empty() ? 0 : 1; }).join();
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
    }
};

class DamagedSettingsReplacedElsewhere : private ReplacedByAnotherProgram, public ::testing::Test {
protected:
    CTwconnectApp app;
};

// What the start tells (the boxes), and the damaged copies in the home.
std::vector<std::string> ToldOfTheReset(CTwconnectApp& app, std::vector<std::string>& copies, int& toldAgain)
{
    std::vector<std::string> boxes;
    SetMessageBoxPresenter([&](std::string_view text, unsigned) {
        boxes.emplace_back(text);
        return IDOK;
    });
    app.LoadSavedCredentials();
    copies = DamagedCopies();
    app.TellSettingsReset();
    toldAgain = app.TellSettingsReset() ? 1 : 0;
    SetMessageBoxPresenter({});
    return boxes;
}

TEST_F(DamagedSettingsStart, TheStartThatReplacedTheStoreSaysSoOnceWithWhereTheCopyIs)
{
    std::vector<std::string> copies;
    int toldAgain = 0;
    const std::vector<std::string> boxes = ToldOfTheReset(app, copies, toldAgain);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Your settings were reset"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\n" + copies[0]), std::string::npos) << boxes[0];
    EXPECT_EQ(toldAgain, 0);
    // Nobody else tells it again.
    EXPECT_TRUE(TakeRegistryResetNotices().empty());
}

TEST_F(DamagedSettingsReplacedElsewhere, AStoreReplacedByAnotherProgramIsLeftForThatOneToTell)
{
    std::vector<std::string> copies;
    int toldAgain = 0;
    EXPECT_TRUE(ToldOfTheReset(app, copies, toldAgain).empty());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TakeRegistryResetNotices(), copies);
}

} // namespace
