// A settings store found damaged when a program first opens it: it is moved
// aside with its WAL files, byte for byte, a new store takes its place, the
// log says so and the move is told once. A damaged store that another
// program still has open stays where it is until that program ends. Folder
// and file are private to the user, and narrowed where they are not.
#include "platform/Registry.h"
#include "tests/support/RegReadInto.h"
#include "tests/platform/RegistryProcessRig.h"
#include "tests/support/DefaultLogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace tw;
using namespace regtest;
using twtest::DefaultLogCapture;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDamageKey = "Software\\RegistryDamage";
constexpr int kFillValues = 200;

// Settings kept in a folder of their own below the test's home: the store
// follows TIDEWELL_HOME, and each folder's store is checked once per process.
class StoreFolder {
public:
    explicit StoreFolder(const std::string& name) : m_home(std::getenv("TIDEWELL_HOME"))
    {
        m_folder = m_home + "/" + name;
        ::setenv("TIDEWELL_HOME", m_folder.c_str(), 1);
    }
    ~StoreFolder() { ::setenv("TIDEWELL_HOME", m_home.c_str(), 1); }
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    const std::string& Path() const { return m_folder; }
    std::string Store() const { return m_folder + "/registry.db"; }
    // The stores moved aside (their paths), without their WAL files.
    std::vector<std::string> Damaged() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("registry.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
                paths.push_back(entry.path().string());
            }
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

private:
    std::string m_home;
    std::string m_folder;
};

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Overwrite(const std::string& path, size_t offset, size_t count)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    for (size_t i = 0; i < count; ++i) {
        file.put(static_cast<char>(0xA5 ^ (i * 31)));
    }
}

// Fills the store with enough settings to span many pages; 0 when all were
// written.
int FillStore()
{
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kDamageKey)) {
        return 1;
    }
    const std::vector<uint8_t> block(200, 0x5A);
    for (int i = 0; i < kFillValues; ++i) {
        if (!key.SetBinaryValue("Value" + std::to_string(i), block.data(), static_cast<uint32_t>(block.size()))) {
            return 2;
        }
    }
    return 0;
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct sDamageCase {
    const char* name;
    // After the settings were written, a program changed one and ended
    // without closing its connection, leaving its WAL behind.
    bool crashed;
    // Damages the store file.
    void (*damage)(const std::string& store);
};

const sDamageCase kDamageCases[] = {
    // The header still names every page; the file ends after two of them.
    {"Truncated", false, [](const std::string& store) { fs::resize_file(store, 8192); }},
    {"NotADatabase", false, [](const std::string& store) { Overwrite(store, 0, 100); }},
    {"PageOverwritten", false, [](const std::string& store) { Overwrite(store, 5 * 4096, 4096); }},
    {"TruncatedWithItsWal", true, [](const std::string& store) { fs::resize_file(store, 8192); }},
};

TEST(RegistryDamage, ADamagedStoreIsMovedAsideWholeAndANewOneMadeAndTold)
{
    for (const sDamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        StoreFolder folder(c.name);
        // The settings are written by another program: this process opens
        // the folder's store first when it is already damaged.
        ASSERT_EQ(WaitChild(Spawn(FillStore, true)), 0);
        if (c.crashed) {
            ASSERT_EQ(WaitChild(Spawn([] {
                          CRegKey key;
                          return key.Open(HKEY_CURRENT_USER, kDamageKey).Ok() &&
                                         key.SetStringValue("Value1", "changed").Ok()
                                     ? 0
                                     : 1;
                      })),
                      0);
        }
        // A program that ended leaves its WAL empty (the files stay, so
        // that reading never needs new disk space); one that crashed, not.
        std::error_code ec;
        ASSERT_EQ(fs::file_size(folder.Store() + "-wal", ec) > 0 && !ec, c.crashed);
        c.damage(folder.Store());
        const std::string damaged = FileBytes(folder.Store());
        const std::string damagedWal = c.crashed ? FileBytes(folder.Store() + "-wal") : std::string();

        DefaultLogCapture log;
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kDamageKey), RegFault::None);
        EXPECT_EQ(key.SetStringValue("After", "works"), RegFault::None);
        std::string text;
        EXPECT_EQ(tw::test::ReadInto(key.ReadString("After"), text), RegFault::None);
        EXPECT_EQ(text, "works");
        EXPECT_EQ(key.ReadValue("Value1").Fault(), RegFault::NotFound);
        EXPECT_EQ(Mode(folder.Store()), 0600u);

        // Moved, never deleted: the same bytes under the new name, the WAL
        // beside it under the name SQLite gives it.
        const std::vector<std::string> aside = folder.Damaged();
        ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(aside);
        const std::string movedTo = aside[0];
        EXPECT_EQ(FileBytes(movedTo), damaged);
        EXPECT_EQ(FileBytes(movedTo + "-wal"), damagedWal);
        if (c.crashed) {
            EXPECT_NE(FileBytes(folder.Store() + "-wal"), damagedWal);
        }
        EXPECT_EQ(log.Count("was damaged"), 1u) << log.Text();
        EXPECT_EQ(log.Count(movedTo), 1u) << log.Text();

        // Told once, to one caller.
        EXPECT_EQ(TakeRegistryResetNotices(), std::vector<std::string>{movedTo});
        EXPECT_TRUE(TakeRegistryResetNotices().empty());
        // The store is sound from now on: the next program finds it so.
        EXPECT_EQ(WaitChild(Spawn([] {
                      CRegKey again;
                      std::string value;
                      return again.Open(HKEY_CURRENT_USER, kDamageKey, KEY_READ).Ok() &&
                                     tw::test::ReadInto(again.ReadString("After"), value).Ok() && value == "works"
                                 ? 0
                                 : 1;
                  }, true)),
                  0);
        EXPECT_EQ(folder.Damaged().size(), aside.size());
        EXPECT_TRUE(TakeRegistryResetNotices().empty());
    }
}

TEST(RegistryDamage, ADamagedStoreStillOpenElsewhereStaysUntilThatProgramEnds)
{
    StoreFolder folder("InUse");
    ASSERT_EQ(WaitChild(Spawn(FillStore, true)), 0);
    // Another program has the store open (its connection keeps its lock)
    // when the store is damaged.
    Channel channel;
    const pid_t other = Spawn(
        [&] {
            CRegKey key;
            const RegFault read = key.Open(HKEY_CURRENT_USER, kDamageKey, KEY_READ).Ok()
                                      ? key.ReadValue("Value1").Fault()
                                      : RegFault::CantOpen;
            channel.ToParent(read == RegFault::None ? 'r' : 'x');
            return channel.FromParent() == 'q' ? 0 : 1;
        },
        true);
    ASSERT_EQ(channel.FromChild(), 'r');
    Overwrite(folder.Store(), 5 * 4096, 4096);
    const std::string damaged = FileBytes(folder.Store());

    // The next program finds it damaged but cannot move it: it stays, and
    // that program's log says why.
    ASSERT_EQ(WaitChild(Spawn([] {
                  DefaultLogCapture log;
                  CRegKey key;
                  key.Open(HKEY_CURRENT_USER, kDamageKey, KEY_READ);
                  return log.Count("is damaged") == 1 && log.Count("still open in another program") == 1 ? 0 : 1;
              }, true)),
              0);
    EXPECT_TRUE(folder.Damaged().empty());
    EXPECT_EQ(FileBytes(folder.Store()), damaged);
    EXPECT_TRUE(TakeRegistryResetNotices().empty());

    // Once the other program has ended, the next one moves it aside.
    ASSERT_TRUE(channel.ToChild('q'));
    ASSERT_EQ(WaitChild(other), 0);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kDamageKey), RegFault::None);
    ASSERT_EQ(folder.Damaged().size(), 1u);
    EXPECT_EQ(FileBytes(folder.Damaged()[0]), damaged);
    EXPECT_EQ(TakeRegistryResetNotices().size(), 1u);
}

TEST(RegistryDamage, FolderAndFilesOthersCouldReachAreMadePrivateAndLogged)
{
    StoreFolder folder("Open");
    ASSERT_EQ(WaitChild(Spawn(FillStore, false)), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(::chmod((folder.Store() + suffix).c_str(), 0644), 0) << suffix;
    }
    DefaultLogCapture log;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kDamageKey), RegFault::None);
    EXPECT_EQ(key.SetStringValue("Private", "yes"), RegFault::None);
    EXPECT_EQ(Mode(folder.Path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(Mode(folder.Store() + suffix), 0600u) << suffix;
        EXPECT_EQ(log.Count(folder.Store() + suffix + " (mode 0644)"), 1u) << suffix << log.Text();
    }
    EXPECT_EQ(log.Count(folder.Path() + " (mode 0755)"), 1u) << log.Text();
    // Nothing of it was damaged.
    EXPECT_TRUE(folder.Damaged().empty());
    EXPECT_TRUE(TakeRegistryResetNotices().empty());
}

TEST(RegistryDamage, ANewStoreIsPrivateWhateverTheUmask)
{
    StoreFolder folder("Umask");
    const mode_t saved = ::umask(0);
    CRegKey key;
    const RegResult created = key.Create(HKEY_CURRENT_USER, kDamageKey);
    const RegResult written = key.SetStringValue("Value", "x");
    ::umask(saved);
    ASSERT_EQ(created, RegFault::None);
    ASSERT_EQ(written, RegFault::None);
    EXPECT_EQ(Mode(folder.Path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(Mode(folder.Store() + suffix), 0600u) << suffix;
    }
}

} // namespace
