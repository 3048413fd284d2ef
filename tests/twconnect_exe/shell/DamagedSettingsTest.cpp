// twconnect started with its login on the command line while the settings
// store is damaged: the store is replaced at the first setting read, so the
// password from standard input is saved and the autoconnect taken; the start
// goes on to log in instead of waiting in an empty login window.
#include "twconnect_exe/shell/TwconnectApp.h"

#include "common/PasswordProtection.h"
#include "platform/NamedEvent.h"
#include "platform/Registry.h"
#include "twconnect_exe/shell/LoginClient.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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

} // namespace
