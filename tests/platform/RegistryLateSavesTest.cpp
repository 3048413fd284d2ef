// Saves kept by several programs while the home could not be written (a
// read-only file system, a full disk) and written once it can: whichever
// program's writer comes first, the store ends with the values of the
// latest OK, a kept save never replaces a value another program saved after
// it (that program's user is told instead), and many kept saves of the same
// settings are kept as one.
//
// Each program is a process of its own (a fork of the test, which itself
// never opens the store until the end), driven through a pipe; a program is
// stopped (SIGSTOP) to choose whose writer goes first. The home is a tmpfs
// of the test's own mount namespace (root only).
#include "platform/Registry.h"
#include "tests/platform/RegistryProcessRig.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Process.h"
#include "tests/support/RegReadInto.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tw;
using namespace regtest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kChainKey = "Software\\LateSaves\\OptionChains";
constexpr int kColumns = 6;

// Column c of generation g.
uint32_t ColumnValue(int generation, int column)
{
    return static_cast<uint32_t>(generation * 100 + column);
}

// One save of a settings sheet: its generation, a layout and its first
// columns.
void SaveGeneration(int generation, int columns)
{
    CRegSave save;
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kChainKey)) {
        return;
    }
    key.SetDWORDValue("Generation", static_cast<uint32_t>(generation));
    // Large enough to need room the store does not have on a full disk.
    key.SetStringValue("Layout", std::string(200 * 1024, static_cast<char>('a' + generation % 26)));
    for (int c = 0; c < columns; ++c) {
        key.SetDWORDValue("Column" + std::to_string(c), ColumnValue(generation, c));
    }
}

// A program of the user. Commands from the test, one byte each:
//   's', g, n  save generation g of the first n columns (one OK); answers
//              'k' when the save was kept, 'd' when it was written at once
//   'w'        waits for its kept saves to be written: 'w', or 'x' if not
//   'l'        ends now, giving up what is kept: the number of settings
//              told lost (0 when nothing was)
//   'q'        ends: 'r' when it was told that a kept save was left out for
//              a newer one, else 'n'
int Program(Channel& channel)
{
    std::atomic<bool> replaced{false};
    std::string lost;
    SetRegistryFaultHandler([&](RegistryFault fault, const std::string& text) {
        if (fault == RegistryFault::SavesReplaced) {
            replaced = true;
        } else if (fault == RegistryFault::SavesLost) {
            lost = text;
        }
    });
    channel.ToParent('h');
    for (;;) {
        switch (channel.FromParent()) {
        case 's': {
            const int generation = channel.FromParent();
            const int columns = channel.FromParent();
            SaveGeneration(generation, columns);
            channel.ToParent(RegistrySavesKept() ? 'k' : 'd');
            break;
        }
        case 'w':
            channel.ToParent(WaitForRegistrySaves(30s) ? 'w' : 'x');
            break;
        case 'l':
            FinishRegistrySaves(0ms);
            channel.ToParent(static_cast<char>(std::atoi(lost.c_str())));
            SetRegistryFaultHandler({});
            return 0;
        case 'q':
            FinishRegistrySaves(30s);
            channel.ToParent(replaced ? 'r' : 'n');
            SetRegistryFaultHandler({});
            return 0;
        default:
            SetRegistryFaultHandler({});
            return 1;
        }
    }
}

// True when a program holds the store's write lock.
bool StoreLocked()
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(RegistryDatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return (rc & 0xff) == SQLITE_BUSY;
}

// A running program and its pipe.
struct sProgram {
    std::unique_ptr<Channel> channel = std::make_unique<Channel>();
    pid_t pid = -1;

    bool Start()
    {
        Channel& c = *channel;
        pid = Spawn([&c] { return Program(c); }, true);
        return channel->FromChild() == 'h';
    }
    // 'k' or 'd'.
    char Save(int generation, int columns)
    {
        channel->ToChild('s');
        channel->ToChild(static_cast<char>(generation));
        channel->ToChild(static_cast<char>(columns));
        return channel->FromChild();
    }
    bool Written()
    {
        channel->ToChild('w');
        return channel->FromChild() == 'w';
    }
    // 'r' or 'n'; the process is gone after.
    char Quit()
    {
        channel->ToChild('q');
        const char told = channel->FromChild();
        WaitChild(pid);
        pid = -1;
        return told;
    }
    int QuitLosing()
    {
        channel->ToChild('l');
        const int lost = channel->FromChild();
        WaitChild(pid);
        pid = -1;
        return lost;
    }
    // Stops the program, at a moment its writer does not hold the store's
    // write lock (stopped inside a try, it would hold back every other).
    void Stop()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            int status = 0;
            ::kill(pid, SIGSTOP);
            ::waitpid(pid, &status, WUNTRACED);
            if (WaitChild(Spawn([] { return StoreLocked() ? 1 : 0; })) == 0) {
                return;
            }
            Continue();
            std::this_thread::sleep_for(10ms);
        }
    }
    void Continue() { ::kill(pid, SIGCONT); }
    ~sProgram()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChild(pid);
        }
    }
};

// The sheet as the store holds it: value name -> number.
std::map<std::string, uint32_t> StoredSheet()
{
    std::map<std::string, uint32_t> sheet;
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, kChainKey, KEY_READ)) {
        return sheet;
    }
    for (const std::string name : {"Generation", "Column0", "Column1", "Column2", "Column3", "Column4", "Column5"}) {
        uint32_t value = 0;
        if (tw::test::ReadInto(key.ReadDword(name), value).Ok()) {
            sheet[name] = value;
        }
    }
    return sheet;
}

// The sheet after the saves (generation, columns) in the order of their
// OKs: each value as the latest OK that set it.
std::map<std::string, uint32_t> Expected(const std::vector<std::pair<int, int>>& oks)
{
    std::map<std::string, uint32_t> sheet;
    for (const auto& [generation, columns] : oks) {
        sheet["Generation"] = static_cast<uint32_t>(generation);
        for (int c = 0; c < columns; ++c) {
            sheet["Column" + std::to_string(c)] = ColumnValue(generation, c);
        }
    }
    return sheet;
}

enum class Medium { ReadOnly, FullDisk };

class RegistryLateSaves : public ::testing::TestWithParam<Medium> {
protected:
    void SetUp() override
    {
        home = twtest::Home() + "/small";
        std::string why;
        if (!twtest::MountSmallDisk(home, 16 << 20, why)) {
            GTEST_SKIP() << why;
        }
        ::setenv("TIDEWELL_HOME", home.c_str(), 1);
        // The store is made, with a first generation, by a program that
        // has ended: a read-only remount waits for no writer.
        sProgram first;
        ASSERT_TRUE(first.Start());
        ASSERT_EQ(first.Save(1, kColumns), 'd');
        ASSERT_EQ(first.Quit(), 'n');
    }
    void TearDown() override { ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, nullptr); }

    // The home can no longer be written / can be again.
    bool Block()
    {
        if (GetParam() == Medium::FullDisk) {
            return twtest::FillDisk(home);
        }
        return twtest::WaitUntil(
            [&] { return ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }, 10s);
    }
    bool Free()
    {
        if (GetParam() == Medium::FullDisk) {
            for (const auto& entry : std::filesystem::directory_iterator(home)) {
                if (entry.path().filename().string().starts_with("filler.")) {
                    std::filesystem::remove(entry.path());
                }
            }
            return true;
        }
        return ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, nullptr) == 0;
    }

    std::string home;
};

// Two programs keep saves in turn, the second saving fewer columns; once
// the home can be written, the older program's writer goes first or last.
// The store ends as the latest OK left each value, whatever the order; the
// older program is told its save was left out only when the newer one was
// written before it.
TEST_P(RegistryLateSaves, TwoProgramsKeptSavesEndWithTheLatestOk)
{
    struct sCase {
        const char* name;
        bool olderWritesFirst;
    };
    for (const sCase c : {sCase{"older first", true}, sCase{"newer first", false}}) {
        SCOPED_TRACE(c.name);
        sProgram older;
        sProgram newer;
        ASSERT_TRUE(older.Start());
        ASSERT_TRUE(newer.Start());
        ASSERT_TRUE(Block());
        // Several OKs each, in turn: a kept save that could not be merged
        // would leave an older generation behind the newer.
        std::vector<std::pair<int, int>> oks;
        for (int round = 0; round < 3; ++round) {
            const int base = (c.olderWritesFirst ? 10 : 40) + round * 2;
            ASSERT_EQ(older.Save(base, kColumns), 'k');
            oks.emplace_back(base, kColumns);
            ASSERT_EQ(newer.Save(base + 1, 3), 'k');
            oks.emplace_back(base + 1, 3);
        }
        sProgram& first = c.olderWritesFirst ? older : newer;
        sProgram& second = c.olderWritesFirst ? newer : older;
        second.Stop();
        ASSERT_TRUE(Free());
        EXPECT_TRUE(first.Written());
        second.Continue();
        EXPECT_TRUE(second.Written());
        const char olderTold = older.Quit();
        const char newerTold = newer.Quit();
        EXPECT_EQ(newerTold, 'n') << "the program of the latest OK lost nothing";
        EXPECT_EQ(olderTold, c.olderWritesFirst ? 'n' : 'r');
        EXPECT_EQ(WaitChild(Spawn(
                      [&] { return StoredSheet() == Expected(oks) ? 0 : 1; }, true)),
                  0);
    }
}

// A program keeps a save; once the home can be written, a third program
// saves the same settings at once while the first is stopped; then the
// first one's writer runs. The third program's values stay, and the first
// program's user is told that the kept save was left out.
TEST_P(RegistryLateSaves, AKeptSaveNeverReplacesALaterOneOfAnotherProgram)
{
    sProgram kept;
    sProgram other;
    ASSERT_TRUE(kept.Start());
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(Block());
    ASSERT_EQ(kept.Save(2, kColumns), 'k');
    ASSERT_EQ(other.Save(3, 2), 'k');
    kept.Stop();
    ASSERT_TRUE(Free());
    EXPECT_TRUE(other.Written());
    sProgram later;
    ASSERT_TRUE(later.Start());
    EXPECT_EQ(later.Save(5, 4), 'd');
    EXPECT_EQ(later.Quit(), 'n');
    kept.Continue();
    EXPECT_TRUE(kept.Written());
    EXPECT_EQ(kept.Quit(), 'r');
    EXPECT_EQ(other.Quit(), 'n');
    // Column 4 and 5 were saved last by the kept save: its only news there.
    const auto expected = Expected({{2, kColumns}, {3, 2}, {5, 4}});
    EXPECT_EQ(WaitChild(Spawn([&] { return StoredSheet() == expected ? 0 : 1; }, true)), 0);
}

// Many OKs of the same settings while the home cannot be written are kept
// as one save: a program that ends before the home is free loses the
// settings it saved, each once, not once for every OK.
TEST_P(RegistryLateSaves, ManyKeptSavesOfTheSameSettingsAreOne)
{
    sProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(Block());
    for (int generation = 2; generation < 60; ++generation) {
        ASSERT_EQ(program.Save(generation, kColumns), 'k');
    }
    EXPECT_EQ(program.QuitLosing(), kColumns + 2);
    ASSERT_TRUE(Free());
}

INSTANTIATE_TEST_SUITE_P(Home, RegistryLateSaves, ::testing::Values(Medium::ReadOnly, Medium::FullDisk),
                         [](const auto& info) { return info.param == Medium::ReadOnly ? "ReadOnly" : "FullDisk"; });

} // namespace
