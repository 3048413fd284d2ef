#include "platform/Registry.h"
#include "tests/platform/RegistryProcessRig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tw;
using regtest::Spawn;
using regtest::WaitChild;

namespace {

// Every test works below its own key so tests never see each other's data.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = std::string("Software\\RegistryTest\\") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        CRegKey root;
        if (root.Open(HKEY_CURRENT_USER, "") == ERROR_SUCCESS) {
            root.RecurseDeleteKey(base_);
        }
    }
    CRegKey CreateKey(const std::string& sub = "")
    {
        CRegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, base_ + (sub.empty() ? "" : "\\" + sub)), ERROR_SUCCESS);
        return key;
    }
    // A value of base_\sub as another thread (another connection) sees it:
    // its text, or the error code in angle brackets.
    std::string ReadFromOtherThread(const std::string& sub, const std::string& value) const
    {
        std::string text;
        long rc = ERROR_SUCCESS;
        std::thread([&] {
            CRegKey key;
            rc = key.Open(HKEY_CURRENT_USER, base_ + "\\" + sub, KEY_READ);
            if (rc == ERROR_SUCCESS) {
                rc = key.QueryStringValue(value, text);
            }
        }).join();
        return rc == ERROR_SUCCESS ? text : "<" + std::to_string(rc) + ">";
    }
    std::string base_;
};

} // namespace

TEST_F(RegistryTest, ValuesRoundTripByType)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Text", "hello world"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Empty", ""), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("", "default value"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Number", 0xA002), ERROR_SUCCESS);
    const uint8_t bytes[] = {0, 1, 2, 0xff, 0};
    ASSERT_EQ(key.SetBinaryValue("Blob", bytes, sizeof(bytes)), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue("NoBytes", nullptr, 0), ERROR_SUCCESS);

    // Read back through a fresh handle, with names in another case.
    CRegKey again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, base_, KEY_READ), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(again.QueryStringValue("TEXT", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(again.QueryStringValue("empty", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "");
    EXPECT_EQ(again.QueryStringValue("", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "default value");
    uint32_t number = 0;
    EXPECT_EQ(again.QueryDWORDValue("number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0xA002u);
    std::vector<uint8_t> blob;
    EXPECT_EQ(again.QueryBinaryValue("blob", blob), ERROR_SUCCESS);
    EXPECT_EQ(blob, std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
    EXPECT_EQ(again.QueryBinaryValue("NoBytes", blob), ERROR_SUCCESS);
    EXPECT_TRUE(blob.empty());

    // Strings are stored with their NUL, as sized reads expect.
    uint32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(again.QueryValue("Text", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);

    // Overwriting changes type and data in place.
    ASSERT_EQ(key.SetDWORDValue("Text", 7), ERROR_SUCCESS);
    EXPECT_EQ(again.QueryDWORDValue("Text", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
}

TEST_F(RegistryTest, QueryErrorsFollowTheWin32Codes)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Port", "9100"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Level", 2), ERROR_SUCCESS);
    const char raw[] = {'a', 'b'};
    ASSERT_EQ(key.SetValue("Unterminated", REG_SZ, raw, sizeof(raw)), ERROR_SUCCESS);

    char buffer[8];
    uint32_t chars = sizeof(buffer);
    EXPECT_EQ(key.QueryStringValue("Port", buffer, &chars), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "9100");
    EXPECT_EQ(chars, 5u);
    chars = 3;
    EXPECT_EQ(key.QueryStringValue("Port", buffer, &chars), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    chars = sizeof(buffer);
    EXPECT_EQ(key.QueryStringValue("Unterminated", buffer, &chars), ERROR_INVALID_DATA);
    std::string text;
    EXPECT_EQ(key.QueryStringValue("Level", text), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryStringValue("Missing", text), ERROR_FILE_NOT_FOUND);
    uint32_t number = 0;
    EXPECT_EQ(key.QueryDWORDValue("Port", number), ERROR_INVALID_DATA);
    std::vector<uint8_t> blob;
    EXPECT_EQ(key.QueryBinaryValue("Port", blob), ERROR_INVALID_DATA);

    CRegKey missing;
    EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, base_ + "\\Nowhere"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.QueryStringValue("Port", text), ERROR_INVALID_HANDLE);

    CRegKey readOnly;
    ASSERT_EQ(readOnly.Open(HKEY_CURRENT_USER, base_, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(readOnly.SetStringValue("Port", "1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.DeleteValue("Port"), ERROR_ACCESS_DENIED);
    CRegKey writeOnly;
    ASSERT_EQ(writeOnly.Open(HKEY_CURRENT_USER, base_, KEY_WRITE), ERROR_SUCCESS);
    EXPECT_EQ(writeOnly.QueryStringValue("Port", text), ERROR_ACCESS_DENIED);

    EXPECT_EQ(key.SetStringValue(std::string(kRegMaxValueBytes, 'x'), ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetStringValue("Big", std::string(kRegMaxValueBytes, 'x')), ERROR_INVALID_PARAMETER);
    CRegKey deep;
    EXPECT_EQ(deep.Create(HKEY_CURRENT_USER, base_ + "\\" + std::string(256, 'k')), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, KeyPathsAreCaseInsensitiveAndKeepTheirCase)
{
    uint32_t disposition = 0;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, base_ + "\\Korvex\\Startup", KEY_READ | KEY_WRITE, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    CRegKey same;
    ASSERT_EQ(same.Create(HKEY_CURRENT_USER, "\\" + base_ + "\\\\KORVEX\\startup\\", KEY_READ | KEY_WRITE,
                          &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(static_cast<HKEY>(key), static_cast<HKEY>(same));

    // Opening relative to an open key.
    CRegKey parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, base_), ERROR_SUCCESS);
    CRegKey child;
    ASSERT_EQ(child.Open(parent, "korvex\\STARTUP"), ERROR_SUCCESS);
    EXPECT_EQ(static_cast<HKEY>(child), static_cast<HKEY>(key));
    std::string name;
    ASSERT_EQ(parent.EnumKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Korvex");

    // The two roots are separate trees.
    CRegKey machine;
    EXPECT_EQ(machine.Open(HKEY_LOCAL_MACHINE, base_), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(machine.Create(HKEY_LOCAL_MACHINE, base_), ERROR_SUCCESS);
    EXPECT_NE(static_cast<HKEY>(machine), static_cast<HKEY>(parent));
    EXPECT_EQ(machine.RecurseDeleteKey(""), ERROR_INVALID_PARAMETER);
    CRegKey machineRoot;
    ASSERT_EQ(machineRoot.Open(HKEY_LOCAL_MACHINE, ""), ERROR_SUCCESS);
    EXPECT_EQ(machineRoot.RecurseDeleteKey(base_), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInCreationOrder)
{
    CRegKey key = CreateKey();
    for (const char* sub : {"charlie", "Alpha", "bravo"}) {
        CRegKey child;
        ASSERT_EQ(child.Create(key, sub), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.SetStringValue("Zulu", "1"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Yankee", 2), ERROR_SUCCESS);
    ASSERT_EQ(key.SetBinaryValue("Xray", "3", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("zulu", "again"), ERROR_SUCCESS); // same value, same place

    std::vector<std::string> keys;
    std::string name;
    long rc = ERROR_SUCCESS;
    for (uint32_t i = 0; (rc = key.EnumKey(i, name)) == ERROR_SUCCESS; ++i) {
        keys.push_back(name);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "bravo", "charlie"}));

    std::vector<std::pair<std::string, uint32_t>> values;
    uint32_t type = 0;
    for (uint32_t i = 0; (rc = key.EnumValue(i, name, &type)) == ERROR_SUCCESS; ++i) {
        values.emplace_back(name, type);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, uint32_t>>{
                          {"Zulu", REG_SZ}, {"Yankee", REG_DWORD}, {"Xray", REG_BINARY}}));
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Gone", "x"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("GONE"), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(key.QueryStringValue("Gone", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue("Gone"), ERROR_FILE_NOT_FOUND);

    CRegKey leaf = CreateKey("Tree\\Branch\\Leaf");
    ASSERT_EQ(leaf.SetStringValue("v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteSubKey("Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.DeleteSubKey("Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.RecurseDeleteKey("tree"), ERROR_SUCCESS);

    CRegKey probe;
    EXPECT_EQ(probe.Open(key, "Tree"), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key stays deleted, also when the path comes back.
    EXPECT_EQ(leaf.QueryStringValue("v", text), ERROR_KEY_DELETED);
    EXPECT_EQ(leaf.SetStringValue("v", "2"), ERROR_KEY_DELETED);
    CRegKey reborn = CreateKey("Tree\\Branch\\Leaf");
    EXPECT_NE(static_cast<HKEY>(reborn), static_cast<HKEY>(leaf));
    EXPECT_EQ(reborn.QueryStringValue("v", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(leaf.SetStringValue("v", "3"), ERROR_KEY_DELETED);
    EXPECT_EQ(reborn.QueryStringValue("v", text), ERROR_FILE_NOT_FOUND);

    CRegKey branch;
    ASSERT_EQ(branch.Open(key, "Tree\\Branch"), ERROR_SUCCESS);
    EXPECT_EQ(branch.DeleteSubKey("Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(probe.Open(branch, "Leaf"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TransactionCommitsOrRollsBackAsOne)
{
    CreateKey();
    auto readFromOtherThread = [&](const std::string& value) { return ReadFromOtherThread("Grouped", value); };

    {
        CRegTransaction tx;
        ASSERT_EQ(tx.Begin(), ERROR_SUCCESS);
        CRegKey key(&tx);
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, base_ + "\\Grouped"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("A", "1"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("B", "2"), ERROR_SUCCESS);
        // Nobody else sees the writes before the commit.
        EXPECT_EQ(readFromOtherThread("A"), "<2>");
        ASSERT_EQ(tx.Commit(), ERROR_SUCCESS);
        EXPECT_EQ(key.SetStringValue("C", "3"), ERROR_TRANSACTION_NOT_ACTIVE);
    }
    EXPECT_EQ(readFromOtherThread("A"), "1");
    EXPECT_EQ(readFromOtherThread("B"), "2");

    {
        CRegTransaction tx;
        ASSERT_EQ(tx.Begin(), ERROR_SUCCESS);
        CRegKey key(&tx);
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Grouped"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("A", "changed"), ERROR_SUCCESS);
        ASSERT_EQ(key.DeleteValue("B"), ERROR_SUCCESS);
        ASSERT_EQ(tx.Rollback(), ERROR_SUCCESS);
    }
    {
        CRegTransaction tx; // left without commit: rolled back when it ends
        ASSERT_EQ(tx.Begin(), ERROR_SUCCESS);
        CRegKey key(&tx);
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Grouped"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("A", "lost"), ERROR_SUCCESS);
    }
    EXPECT_EQ(readFromOtherThread("A"), "1");
    EXPECT_EQ(readFromOtherThread("B"), "2");
}

// A save groups every write of its thread (keys made without a transaction,
// inner saves joined) until the outermost ends; a pause commits what is
// pending and lets the saves inside it stand alone, unless one hands its
// writes over to the save around the pause.
TEST_F(RegistryTest, SaveGroupsTheThreadsWritesUntilTheOutermostEnds)
{
    CreateKey("Saved");
    auto write = [&](const char* name) {
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Saved"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(name, name), ERROR_SUCCESS);
    };
    auto seen = [&](const char* name) { return ReadFromOtherThread("Saved", name) == name; };
    {
        CRegSave save;
        write("A");
        {
            CRegSave inner;
            write("B");
        }
        EXPECT_FALSE(seen("A"));
        EXPECT_FALSE(seen("B")) << "an inner save joins the outer one";
        {
            CRegSave::Pause pause;
            EXPECT_TRUE(seen("A")) << "a pause commits what is pending";
            EXPECT_TRUE(seen("B"));
            write("Alone");
            EXPECT_TRUE(seen("Alone")) << "a write in a pause is not the save's";
            {
                CRegSave own;
                write("Own");
            }
            EXPECT_TRUE(seen("Own"));
            {
                CRegSave ok;
                write("HandedOver");
                ok.HandOver();
            }
            EXPECT_FALSE(seen("HandedOver")) << "handed over to the save around the pause";
        }
        write("After");
        EXPECT_FALSE(seen("HandedOver"));
        EXPECT_FALSE(seen("After"));
    }
    EXPECT_TRUE(seen("HandedOver"));
    EXPECT_TRUE(seen("After"));
    {
        // Nobody to hand over to: committed as usual.
        CRegSave::Pause pause;
        CRegSave ok;
        write("NoOneAround");
        ok.HandOver();
    }
    EXPECT_TRUE(seen("NoOneAround"));
    {
        CRegSave save;
        write("Dropped");
        save.Rollback();
        write("Kept");
    }
    EXPECT_FALSE(seen("Dropped"));
    EXPECT_TRUE(seen("Kept"));
}

// A save killed at any moment leaves all of its values or none of them.
TEST_F(RegistryTest, SaveKilledAnywhereLeavesAllOrNothing)
{
    constexpr int kValues = 40;
    CreateKey("Killed");
    const std::string path = base_ + "\\Killed";
    for (int round = 0; round < 20; ++round) {
        regtest::Channel channel;
        const pid_t child = Spawn([&] {
            for (uint32_t generation = 1;; ++generation) {
                {
                    CRegSave save;
                    CRegKey key;
                    if (key.Open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) {
                        return 1;
                    }
                    for (int i = 0; i < kValues; ++i) {
                        key.SetDWORDValue("V" + std::to_string(i), generation);
                    }
                }
                if (generation == 2) {
                    channel.ToParent('r');
                }
            }
        });
        ASSERT_EQ(channel.FromChild(), 'r');
        std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
        ::kill(child, SIGKILL);
        ASSERT_EQ(WaitChild(child), 128 + SIGKILL);
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path, KEY_READ), ERROR_SUCCESS);
        uint32_t first = 0;
        ASSERT_EQ(key.QueryDWORDValue("V0", first), ERROR_SUCCESS);
        for (int i = 1; i < kValues; ++i) {
            uint32_t value = 0;
            ASSERT_EQ(key.QueryDWORDValue("V" + std::to_string(i), value), ERROR_SUCCESS);
            ASSERT_EQ(value, first) << "round " << round << ": value " << i << " of another save";
        }
    }
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing)
{
    constexpr int kWrites = 150;
    CreateKey();
    std::string path = base_ + "\\Shared\\Deep\\Key";
    auto writer = [&](char tag) {
        return [=]() -> int {
            for (int i = 0; i < kWrites; ++i) {
                // Each write creates or opens the key afresh, as the settings
                // getters do; every third also bumps a shared counter in a
                // transaction (read-modify-write must not lose updates).
                CRegKey key;
                if (key.Create(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) {
                    return 1;
                }
                if (key.SetStringValue(std::string(1, tag) + std::to_string(i), std::to_string(i)) != ERROR_SUCCESS) {
                    return 2;
                }
                if (i % 3 == 0) {
                    CRegTransaction tx;
                    if (tx.Begin() != ERROR_SUCCESS) {
                        return 3;
                    }
                    CRegKey counter(&tx);
                    uint32_t n = 0;
                    if (counter.Open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) {
                        return 4;
                    }
                    counter.QueryDWORDValue("Counter", n);
                    if (counter.SetDWORDValue("Counter", n + 1) != ERROR_SUCCESS || tx.Commit() != ERROR_SUCCESS) {
                        return 5;
                    }
                }
            }
            return 0;
        };
    };
    pid_t a = Spawn(writer('a'));
    pid_t b = Spawn(writer('b'));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(WaitChild(a), 0);
    EXPECT_EQ(WaitChild(b), 0);

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path, KEY_READ), ERROR_SUCCESS);
    for (char tag : {'a', 'b'}) {
        for (int i = 0; i < kWrites; ++i) {
            std::string text;
            ASSERT_EQ(key.QueryStringValue(std::string(1, tag) + std::to_string(i), text), ERROR_SUCCESS);
            EXPECT_EQ(text, std::to_string(i));
        }
    }
    uint32_t counter = 0;
    ASSERT_EQ(key.QueryDWORDValue("Counter", counter), ERROR_SUCCESS);
    EXPECT_EQ(counter, 2u * ((kWrites + 2) / 3));
    // Only one key was created along the path.
    CRegKey shared;
    ASSERT_EQ(shared.Open(HKEY_CURRENT_USER, base_), ERROR_SUCCESS);
    std::string name;
    EXPECT_EQ(shared.EnumKey(1, name), ERROR_NO_MORE_ITEMS);
}

// A write beside another process holding the store's lock does not wait
// for it: it is kept, read back at once, and written when the lock goes.
TEST_F(RegistryTest, WriteBesideAnotherProcessHoldingTheLockIsKeptAndLosesNothing)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Before", "1"), ERROR_SUCCESS);
    std::string dbPath = RegistryDatabasePath();

    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t holder = Spawn([&]() -> int {
        ::close(ready[0]);
        ::close(go[1]);
        sqlite3* db = nullptr;
        if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return 1;
        }
        char c = 'x';
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) {
            return 2;
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    });
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    // The holder goes on only once these returned.
    EXPECT_EQ(key.SetStringValue("During", "2"), ERROR_SUCCESS);
    CRegKey created;
    EXPECT_EQ(created.Create(key, "Made\\While\\Locked"), ERROR_SUCCESS);
    EXPECT_EQ(created.SetDWORDValue("Inside", 3), ERROR_SUCCESS);
    EXPECT_TRUE(RegistrySavesKept());
    std::string text;
    EXPECT_EQ(key.QueryStringValue("During", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "2");
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    ::close(go[1]);
    EXPECT_EQ(WaitChild(holder), 0);
    ASSERT_TRUE(WaitForRegistrySaves(std::chrono::seconds(30)));

    // Read from the store now.
    EXPECT_EQ(key.QueryStringValue("During", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(key.QueryStringValue("Before", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1");
    CRegKey reopened;
    uint32_t inside = 0;
    ASSERT_EQ(reopened.Open(key, "Made\\While\\Locked", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reopened.QueryDWORDValue("Inside", inside), ERROR_SUCCESS);
    EXPECT_EQ(inside, 3u);
    EXPECT_EQ(created.QueryDWORDValue("Inside", inside), ERROR_SUCCESS);
}

TEST(RegistryStore, LivesPrivatelyInTheHomeFolder)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\RegistryStore"), ERROR_SUCCESS);
    EXPECT_EQ(RegistryFolder(), std::string(std::getenv("TIDEWELL_HOME")));
    struct stat st {};
    ASSERT_EQ(::stat(RegistryDatabasePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
