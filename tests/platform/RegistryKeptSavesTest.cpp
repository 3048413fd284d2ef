// Saves the store cannot take at once: another program stopped (as by Ctrl-Z
// or a debugger) with its own save open, or a full disk. The saving program
// does not wait for it; it keeps the save whole, reads it back meanwhile,
// says once that it waits and once that it was written, and writes it when
// the store takes it.
#include "platform/Registry.h"
#include "tests/support/RegReadInto.h"
#include "tests/platform/RegistryProcessRig.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace tw;
using namespace regtest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSheetKey = "Software\\KeptSaves\\Sheet";
constexpr uint32_t kValues = 12;

// What the store's fault handler heard, in order.
class Told {
public:
    Told()
    {
        SetRegistryFaultHandler([this](RegistryFault fault, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_told.emplace_back(fault, text);
            m_changed.notify_all();
        });
    }
    ~Told() { SetRegistryFaultHandler({}); }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    // Waits (at most a long while) until fault was told; its text.
    std::string WaitFor(RegistryFault fault)
    {
        std::unique_lock lock(m_mutex);
        std::string text;
        m_changed.wait_for(lock, 30s, [&] {
            for (const auto& [told, said] : m_told) {
                if (told == fault) {
                    text = said;
                    return true;
                }
            }
            return false;
        });
        return text;
    }
    std::vector<RegistryFault> Faults()
    {
        std::lock_guard lock(m_mutex);
        std::vector<RegistryFault> faults;
        for (const auto& told : m_told) {
            faults.push_back(told.first);
        }
        return faults;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<RegistryFault, std::string>> m_told;
};

// The sheet's values as one save, the way a dialog's OK writes them.
void SaveSheet(uint32_t base)
{
    CRegSave save;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSheetKey), RegFault::None);
    for (uint32_t i = 0; i < kValues; ++i) {
        ASSERT_EQ(key.SetDWORDValue("Column" + std::to_string(i), base + i), RegFault::None);
    }
}

// How many of the sheet's values read as written by SaveSheet(base).
int SheetValuesRead(uint32_t base)
{
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, kSheetKey, KEY_READ)) {
        return 0;
    }
    int read = 0;
    for (uint32_t i = 0; i < kValues; ++i) {
        uint32_t value = 0;
        read += tw::test::ReadInto(key.ReadDword("Column" + std::to_string(i)), value).Ok() && value == base + i ? 1 : 0;
    }
    return read;
}

// The same, read by a process that had no part in the saves.
int SheetValuesReadElsewhere(uint32_t base)
{
    return WaitChild(Spawn([base] { return SheetValuesRead(base); }, true));
}

// A program whose save (of value) is open, the store's write lock held,
// until it is told 'c'; it then commits.
int HoldingProgram(Channel& channel, const std::string& value = "Held")
{
    CRegTransaction transaction;
    CRegKey key(&transaction);
    if (!transaction.Begin() || !key.Create(HKEY_CURRENT_USER, "Software\\KeptSaves\\Holder") ||
        !key.SetStringValue(value, "yes")) {
        return 1;
    }
    channel.ToParent('h');
    if (channel.FromParent() != 'c') {
        return 2;
    }
    return transaction.Commit().Ok() ? 0 : 3;
}

TEST(RegistryKeptSaves, ASaveBesideAProgramStoppedInItsOwnReturnsAtOnceAndIsWrittenAfter)
{
    struct sCase {
        const char* name;
        // The stopped program is continued (and commits) or killed.
        bool continued;
    };
    for (const sCase c : {sCase{"continued", true}, sCase{"killed", false}}) {
        SCOPED_TRACE(c.name);
        const uint32_t base = c.continued ? 100 : 200;
        Channel channel;
        const std::string held = std::string("Held") + c.name;
        const pid_t holder = Spawn([&] { return HoldingProgram(channel, held); }, true);
        ASSERT_EQ(channel.FromChild(), 'h');
        ASSERT_EQ(::kill(holder, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
        ASSERT_TRUE(WIFSTOPPED(status));

        Told told;
        // The window thread: its OK writes the sheet and reads it back.
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        int readBack = 0;
        std::thread window([&] {
            SaveSheet(base);
            readBack = SheetValuesRead(base);
            std::lock_guard lock(mutex);
            returned = true;
            changed.notify_all();
        });
        {
            // The save returns while the other program is still stopped;
            // the old store waited 15 s per value here and lost them all.
            std::unique_lock lock(mutex);
            const bool beforeContinued = changed.wait_for(lock, 20s, [&] { return returned; });
            EXPECT_TRUE(beforeContinued) << "the save waited for the stopped program";
        }
        window.join();
        EXPECT_EQ(readBack, static_cast<int>(kValues)) << "this program reads its save back";
        EXPECT_TRUE(RegistrySavesKept());
        const std::string waiting = told.WaitFor(RegistryFault::SavesKept);
        EXPECT_NE(waiting.find("kept and saved as soon as"), std::string::npos) << waiting;

        if (c.continued) {
            ASSERT_EQ(::kill(holder, SIGCONT), 0);
            ASSERT_TRUE(channel.ToChild('c'));
            EXPECT_EQ(WaitChild(holder), 0);
        } else {
            ASSERT_EQ(::kill(holder, SIGKILL), 0);
            EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
        }
        ASSERT_TRUE(WaitForRegistrySaves(30s));
        EXPECT_FALSE(told.WaitFor(RegistryFault::SavesWritten).empty());
        EXPECT_EQ(told.Faults(), (std::vector{RegistryFault::SavesKept, RegistryFault::SavesWritten}));
        EXPECT_EQ(SheetValuesReadElsewhere(base), static_cast<int>(kValues));
        // The holder's own save went through, or went with it.
        const int holderSaved = WaitChild(Spawn(
            [&] {
                CRegKey key;
                std::string text;
                return key.Open(HKEY_CURRENT_USER, "Software\\KeptSaves\\Holder", KEY_READ).Ok() &&
                               tw::test::ReadInto(key.ReadString(held), text).Ok()
                           ? 1
                           : 0;
            },
            true));
        EXPECT_EQ(holderSaved, c.continued ? 1 : 0);
    }
}

// Saves made while others wait go after them, in order, each whole: the
// last value written is the one the store keeps, and keys created, values
// deleted and keys deleted meanwhile read back as this program made them.
TEST(RegistryKeptSaves, SavesKeptMeanwhileAreReadBackAndWrittenInOrder)
{
    Channel channel;
    const pid_t holder = Spawn([&] { return HoldingProgram(channel); }, true);
    ASSERT_EQ(channel.FromChild(), 'h');
    ASSERT_EQ(::kill(holder, SIGSTOP), 0);
    Told told;
    std::thread([] {
        SaveSheet(10);
        SaveSheet(20);
        {
            CRegSave save;
            CRegKey sheet;
            ASSERT_EQ(sheet.Open(HKEY_CURRENT_USER, kSheetKey), RegFault::None);
            EXPECT_EQ(sheet.DeleteValue("Column0"), RegFault::None);
            EXPECT_EQ(sheet.DeleteValue("Column0"), RegFault::NotFound);
            CRegKey panes;
            ASSERT_EQ(panes.Create(sheet, "Panes\\First"), RegFault::None);
            EXPECT_EQ(panes.SetStringValue("Title", "Depth"), RegFault::None);
            ASSERT_EQ(panes.Create(sheet, "Panes\\Second"), RegFault::None);
            EXPECT_EQ(sheet.DeleteSubKey("Panes"), RegFault::AccessDenied);
            EXPECT_EQ(sheet.RecurseDeleteKey("Panes\\Second"), RegFault::None);
        }
        CRegKey sheet;
        ASSERT_EQ(sheet.Open(HKEY_CURRENT_USER, kSheetKey, KEY_READ), RegFault::None);
        std::vector<std::string> values;
        std::string name;
        for (uint32_t i = 0; tw::test::ReadInto(sheet.ValueName(i), name).Ok(); ++i) {
            values.push_back(name);
        }
        EXPECT_EQ(values.size(), kValues - 1);
        EXPECT_EQ(values.front(), "Column1");
        CRegKey panes;
        ASSERT_EQ(panes.Open(sheet, "Panes", KEY_READ), RegFault::None);
        std::vector<std::string> subkeys;
        for (uint32_t i = 0; tw::test::ReadInto(panes.SubkeyName(i), name).Ok(); ++i) {
            subkeys.push_back(name);
        }
        EXPECT_EQ(subkeys, std::vector<std::string>{"First"});
        std::string title;
        CRegKey first;
        ASSERT_EQ(first.Open(panes, "First", KEY_READ), RegFault::None);
        EXPECT_EQ(tw::test::ReadInto(first.ReadString("Title"), title), RegFault::None);
        EXPECT_EQ(title, "Depth");
    }).join();
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    WaitChild(holder);
    ASSERT_TRUE(WaitForRegistrySaves(30s));

    const int code = WaitChild(Spawn(
        [] {
            CRegKey sheet;
            uint32_t value = 0;
            std::string title;
            CRegKey first;
            CRegKey second;
            const bool ok = sheet.Open(HKEY_CURRENT_USER, kSheetKey, KEY_READ).Ok() &&
                            tw::test::ReadInto(sheet.ReadDword("Column0"), value) == RegFault::NotFound &&
                            tw::test::ReadInto(sheet.ReadDword("Column11"), value).Ok() && value == 31 &&
                            first.Open(sheet, "Panes\\First", KEY_READ).Ok() &&
                            tw::test::ReadInto(first.ReadString("Title"), title).Ok() && title == "Depth" &&
                            second.Open(sheet, "Panes\\Second", KEY_READ) == RegFault::NotFound;
            return ok ? 0 : 1;
        },
        true));
    EXPECT_EQ(code, 0);
}

// A program ending while its save is still kept says it is lost (its end
// does not wait for the other program for ever).
TEST(RegistryKeptSaves, AnEndBeforeTheSaveIsWrittenSaysItIsLost)
{
    Channel channel;
    const pid_t holder = Spawn([&] { return HoldingProgram(channel); }, true);
    ASSERT_EQ(channel.FromChild(), 'h');
    ASSERT_EQ(::kill(holder, SIGSTOP), 0);
    Told told;
    std::thread([] { SaveSheet(1); }).join();
    EXPECT_FALSE(FinishRegistrySaves(0ms));
    const std::string lost = told.WaitFor(RegistryFault::SavesLost);
    EXPECT_NE(lost.find("12 settings could not be saved"), std::string::npos) << lost;
    EXPECT_FALSE(RegistrySavesKept());
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    WaitChild(holder);
    ASSERT_TRUE(WaitForRegistrySaves(30s));
}

// A home on a full disk: a save whose writes or commit fail is kept whole
// and said, not dropped in silence with its commit of nothing reported as
// done; when space comes back it is written.
TEST(RegistryKeptSaves, ASaveOnAFullDiskIsToldKeptAndWrittenWhenSpaceReturns)
{
    const std::string home = twtest::Home() + "/small";
    std::string why;
    if (!twtest::MountSmallDisk(home, 1 << 20, why)) {
        GTEST_SKIP() << why;
    }
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    Told told;
    std::thread([] { SaveSheet(1); }).join();
    ASSERT_TRUE(twtest::FillDisk(home));

    std::thread([] {
        CRegSave save;
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSheetKey), RegFault::None);
        EXPECT_EQ(key.SetStringValue("Layout", std::string(128 * 1024, 'x')), RegFault::None);
        EXPECT_EQ(key.SetDWORDValue("Column0", 7), RegFault::None);
    }).join();
    const std::string waiting = told.WaitFor(RegistryFault::SavesKept);
    EXPECT_EQ(waiting.rfind("settings could not be saved in " + home + "/registry.db", 0), 0u) << waiting;
    EXPECT_NE(waiting.find("full"), std::string::npos) << waiting;
    std::thread([] {
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSheetKey, KEY_READ), RegFault::None);
        uint32_t value = 0;
        EXPECT_EQ(tw::test::ReadInto(key.ReadDword("Column0"), value), RegFault::None);
        EXPECT_EQ(value, 7u);
    }).join();

    for (const auto& entry : std::filesystem::directory_iterator(home)) {
        if (entry.path().filename().string().rfind("filler.", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
    ASSERT_TRUE(WaitForRegistrySaves(30s));
    EXPECT_FALSE(told.WaitFor(RegistryFault::SavesWritten).empty());
    const int code = WaitChild(Spawn(
        [] {
            CRegKey key;
            uint32_t value = 0;
            std::string layout;
            return key.Open(HKEY_CURRENT_USER, kSheetKey, KEY_READ).Ok() &&
                           tw::test::ReadInto(key.ReadDword("Column0"), value).Ok() && value == 7 &&
                           tw::test::ReadInto(key.ReadString("Layout"), layout).Ok() && layout.size() == 128 * 1024
                       ? 0
                       : 1;
        },
        true));
    EXPECT_EQ(code, 0);
}

// A save answers for the whole: written, given up (nothing of it made, the
// saves it joined included), or kept when the disk is full.
TEST(RegistryKeptSaves, ASaveAnswersWithTheStoresStatus)
{
    struct sCase {
        const char* name;
        bool outerGivesUp;
        bool innerGivesUp;
        // The outer save goes on after the inner one, whatever it answered,
        // and writes the sheet again.
        bool outerGoesOn;
        RegFault answer;
        int valuesSaved;
    };
    const sCase cases[] = {
        {"written", false, false, false, RegFault::None, static_cast<int>(kValues)},
        {"given up", true, false, false, RegFault::Abandoned, 0},
        {"an inner save given up", false, true, false, RegFault::Abandoned, 0},
        {"an inner save given up, the outer going on", false, true, true, RegFault::Abandoned, 0},
    };
    uint32_t base = 1000;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        RegResult answer;
        std::thread([&] {
            answer = WriteSettings([&] {
                SaveSheet(base);
                const RegResult inner = WriteSettings([&] { return !c.innerGivesUp; });
                if (c.outerGoesOn) {
                    SaveSheet(base);
                    return !c.outerGivesUp;
                }
                return inner.Ok() && !c.outerGivesUp;
            });
        }).join();
        EXPECT_EQ(answer.Fault(), c.answer);
        EXPECT_EQ(SheetValuesReadElsewhere(base), c.valuesSaved);
    }

    const std::string home = twtest::Home() + "/small";
    std::string why;
    if (!twtest::MountSmallDisk(home, 1 << 20, why)) {
        GTEST_SKIP() << why;
    }
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    std::thread([] { SaveSheet(1); }).join();
    ASSERT_TRUE(twtest::FillDisk(home));
    RegResult answer = RegFault::CantWrite;
    std::thread([&] {
        answer = WriteSettings([] {
            CRegKey key;
            return key.Create(HKEY_CURRENT_USER, kSheetKey).Ok() &&
                   key.SetStringValue("Layout", std::string(128 * 1024, 'x')).Ok();
        });
    }).join();
    EXPECT_EQ(answer, RegResult{}) << "kept, to be written later";
    EXPECT_TRUE(RegistrySavesKept());
    EXPECT_FALSE(FinishRegistrySaves(std::chrono::milliseconds(0)));
}

} // namespace
