// Settings changed through the Admin port while another process holds the
// registry database locked for a moment: twconnect waits for the lock,
// every setting lands, the answers come, and the Level1 clients are served
// again once the lock is gone.
#include "tests/twconnect_exe/shell/ProgramRig.h"

#include "platform/Registry.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <sqlite3.h>
#include <sys/syscall.h>

#include <cstdlib>

namespace {

using namespace faulttest;

// True while the process's main thread sleeps in the kernel, as the
// database's busy handler does between its tries for a lock (the main loop
// otherwise waits for its events, never in a sleep).
bool MainThreadSleeps(pid_t pid)
{
    const std::string call = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
    const long number = std::strtol(call.c_str(), nullptr, 10);
    return !call.empty() && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

class RegistryLock : public ProgramRig {};

TEST_F(RegistryLock, SettingsWrittenWhileTheDatabaseIsLockedAreKept)
{
    StartSim({"--rate", "20"});
    StartTwconnect();
    ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    tw::CStartupReg().SetAutoConnect(false);
    tw::CStartupReg().SetSaveLoginPassword(0);

    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    LineClient quotes;
    ASSERT_TRUE(quotes.Connect(level1Port));
    ASSERT_TRUE(quotes.Send("wKRNX\n"));
    std::string line;
    ASSERT_TRUE(quotes.WaitForLine("F,KRNX,", line, 10s));

    // This test process stands for the other program holding the lock.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tw::RegistryDatabasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(admin.Send("S,SET AUTOCONNECT,ON\r\nS,SET SAVE LOGIN INFO,ON\r\n"));
    // The lock goes once twconnect waits for it.
    EXPECT_TRUE(twtest::WaitUntil([&] { return MainThreadSleeps(twconnect.Pid()); }, 20s, 5ms));
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_TRUE(admin.WaitForLine("S,AUTOCONNECT ON", line, 10s)) << Log();
    EXPECT_TRUE(admin.WaitForLine("S,LOGIN INFO SAVED", line, 10s)) << Log();
    EXPECT_TRUE(tw::CStartupReg().GetAutoConnect());
    EXPECT_TRUE(tw::CStartupReg().GetSaveLoginPassword());

    // The quote stream goes on after the lock.
    ASSERT_TRUE(quotes.Send("S,ECHO\n"));
    EXPECT_TRUE(quotes.WaitForLine("S,ECHO,Got it", line, 10s));
    EXPECT_TRUE(twconnect.Running());
}

} // namespace
