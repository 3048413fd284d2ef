/*
 * Checks the settings store through its public classes: keys and typed values, paths, enumeration,
 * deletion, transactions and grouped saves, then forked processes that are killed, write side by
 * side or hold the database lock. The fixture gives a test its own key below HKEY_CURRENT_USER and
 * removes that tree afterwards. What is already committed is observed from a second thread, since
 * the writing thread can read back its own pending writes. The process tests fork through the rig
 * and use pipes to fix the order of steps, so that a lock is held or a save has finished before
 * the test goes on. The last test needs no store: it drives the size-then-read loop with a
 * scripted query.
 */
#include "platform/Registry.h"
#include "platform/RegStore.h"
#include "tests/support/RegReadInto.h"
#include "tests/platform/RegistryProcessRig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace tw;
using regtest::Spawn;
using regtest::WaitChild;

namespace {

// Every test works below its own key so tests never see each other's data.
class RegistryTest : public ::testing::Test {
protected:
    // The key is named after the running test, for example
    // Software\RegistryTest\ValuesRoundTripByType, so two tests of this fixture cannot share one.
    // CreateKey and ReadFromOtherThread build on base_, so it must be set before either is used.
    void SetUp() override
    {
        base_ = std::string("Software\\RegistryTest\\") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // Deletes from the root handle because RecurseDeleteKey takes the path of a key below its own
    // and refuses an empty one. The results are not checked, so a test that already removed its
    // key does not fail here. Only HKEY_CURRENT_USER is cleared: a test that writes below
    // HKEY_LOCAL_MACHINE has to remove its keys itself.
    void TearDown() override
    {
        CRegKey root;
        if (root.Open(HKEY_CURRENT_USER, "").Ok()) {
            root.RecurseDeleteKey(base_);
        }
    }
    // With no argument this is base_ itself, otherwise base_\sub with the keys in between. EXPECT
    // is used since ASSERT cannot return from a function with a result; after a failure the caller
    // still gets the key object.
    CRegKey CreateKey(const std::string& sub = "")
    {
        CRegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, base_ + (sub.empty() ? "" : "\\" + sub)), RegFault::None);
        return key;
    }
    // A value of base_\sub as another thread (another connection) sees it:
    // its text, or the error code in angle brackets.
    std::string ReadFromOtherThread(const std::string& sub, const std::string& value) const
    {
        // The thread fills both locals by reference, and the join comes before they are read, so
        // they need no lock.
        std::string text;
        RegResult rc;
        std::thread([&] {
            CRegKey key;
            rc = key.Open(HKEY_CURRENT_USER, base_ + "\\" + sub, KEY_READ);
            if (rc == RegFault::None) {
                rc = tw::test::ReadInto(key.ReadString(value), text);
            }
        }).join();
        // A missing key or value comes back as "<2>", which no test here writes as text, so a
        // failed read cannot be taken for a stored value.
        return rc == RegFault::None ? text : "<" + std::to_string(rc.Number()) + ">";
    }
    // Holds no backslash at either end, so whoever appends a subkey adds the separator.
    std::string base_;
};

} // namespace

TEST_F(RegistryTest, ValuesRoundTripByType)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Text", "hello world"), RegFault::None);
    ASSERT_EQ(key.SetStringValue("Empty", ""), RegFault::None);
    // An empty name is a value of its own, kept apart from the value named "Empty" that holds an
    // empty string.
    ASSERT_EQ(key.SetStringValue("", "default value"), RegFault::None);
    ASSERT_EQ(key.SetDWORDValue("Number", 0xA002), RegFault::None);
    // Zeros at the start, and again at the end, would be lost if the bytes were handled as a C
    // string anywhere on the way.
    const uint8_t bytes[] = {0, 1, 2, 0xff, 0};
    ASSERT_EQ(key.SetBinaryValue("Blob", bytes, sizeof(bytes)), RegFault::None);
    ASSERT_EQ(key.SetBinaryValue("NoBytes", nullptr, 0), RegFault::None);

    // Read back through a fresh handle, with names in another case.
    CRegKey again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, base_, KEY_READ), RegFault::None);
    std::string text;
    EXPECT_EQ(tw::test::ReadInto(again.ReadString("TEXT"), text), RegFault::None);
    EXPECT_EQ(text, "hello world");
    // text still holds "hello world" from the read before, so finding it empty shows that the read
    // replaced it.
    EXPECT_EQ(tw::test::ReadInto(again.ReadString("empty"), text), RegFault::None);
    EXPECT_EQ(text, "");
    EXPECT_EQ(tw::test::ReadInto(again.ReadString(""), text), RegFault::None);
    EXPECT_EQ(text, "default value");
    uint32_t number = 0;
    EXPECT_EQ(tw::test::ReadInto(again.ReadDword("number"), number), RegFault::None);
    EXPECT_EQ(number, 0xA002u);
    std::vector<uint8_t> blob;
    EXPECT_EQ(tw::test::ReadInto(again.ReadBinary("blob"), blob), RegFault::None);
    EXPECT_EQ(blob, std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
    // Likewise blob still holds five bytes here, so a read that left it alone would fail the check
    // below.
    EXPECT_EQ(tw::test::ReadInto(again.ReadBinary("NoBytes"), blob), RegFault::None);
    EXPECT_TRUE(blob.empty());

    // Strings are stored with their NUL, as sized reads expect.
    sRegData stored;
    EXPECT_EQ(tw::test::ReadInto(again.ReadValue("Text"), stored), RegFault::None);
    EXPECT_EQ(stored.type, REG_SZ);
    // "hello world" has 11 characters, and the NUL makes 12 bytes.
    EXPECT_EQ(stored.bytes.size(), 12u);

    // Overwriting changes type and data in place.
    ASSERT_EQ(key.SetDWORDValue("Text", 7), RegFault::None);
    // Written through key but read through again, which was opened earlier: a handle must see
    // changes made through another one, here even a change from REG_SZ to REG_DWORD.
    EXPECT_EQ(tw::test::ReadInto(again.ReadDword("Text"), number), RegFault::None);
    EXPECT_EQ(number, 7u);
}

// Walks through the distinct faults a caller may branch on: too little room, wrong type, missing
// value, closed key, missing access right and oversized argument.
TEST_F(RegistryTest, ReadsNameTheirFault)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Port", "9100"), RegFault::None);
    ASSERT_EQ(key.SetDWORDValue("Level", 2), RegFault::None);
    const char raw[] = {'a', 'b'};
    // SetValue stores the two bytes as given, whereas SetStringValue adds the NUL. This is how a
    // REG_SZ without its terminator gets into the store.
    ASSERT_EQ(key.SetValue("Unterminated", REG_SZ, raw, sizeof(raw)), RegFault::None);

    // A read bounded to a number of characters, its NUL counted.
    std::string text;
    // "9100" takes 5 characters with its NUL, so bounds of 8 and 5 are enough and 4 ends in
    // MoreData.
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Port", 8), text), RegFault::None);
    EXPECT_EQ(text, "9100");
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Port", 5), text), RegFault::None);
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Port", 4), text), RegFault::MoreData);
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Unterminated", 8), text), RegFault::BadData);
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Level"), text), RegFault::BadData);
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Missing"), text), RegFault::NotFound);
    uint32_t number = 0;
    EXPECT_EQ(tw::test::ReadInto(key.ReadDword("Port"), number), RegFault::BadData);
    std::vector<uint8_t> blob;
    EXPECT_EQ(tw::test::ReadInto(key.ReadBinary("Port"), blob), RegFault::BadData);

    // A failed Open leaves the object closed, and a later read reports BadKey instead of repeating
    // the NotFound of the open.
    CRegKey missing;
    EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, base_ + "\\Nowhere"), RegFault::NotFound);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(tw::test::ReadInto(missing.ReadString("Port"), text), RegFault::BadKey);

    // Access is fixed by the mask given to Open: KEY_READ refuses both writing and deleting, and
    // KEY_WRITE alone refuses reading, though the same value is open to the other handle.
    CRegKey readOnly;
    ASSERT_EQ(readOnly.Open(HKEY_CURRENT_USER, base_, KEY_READ), RegFault::None);
    EXPECT_EQ(readOnly.SetStringValue("Port", "1"), RegFault::AccessDenied);
    EXPECT_EQ(readOnly.DeleteValue("Port"), RegFault::AccessDenied);
    CRegKey writeOnly;
    ASSERT_EQ(writeOnly.Open(HKEY_CURRENT_USER, base_, KEY_WRITE), RegFault::None);
    EXPECT_EQ(tw::test::ReadInto(writeOnly.ReadString("Port"), text), RegFault::AccessDenied);

    EXPECT_EQ(key.SetStringValue(std::string(kRegMaxValueBytes, 'x'), ""), RegFault::BadArgument);
    // The text alone is kRegMaxValueBytes long, and its NUL brings it to one byte more.
    EXPECT_EQ(key.SetStringValue("Big", std::string(kRegMaxValueBytes, 'x')), RegFault::BadArgument);
    CRegKey deep;
    // The limit tried here is on a single name within the path: one component of 256 characters is
    // refused.
    EXPECT_EQ(deep.Create(HKEY_CURRENT_USER, base_ + "\\" + std::string(256, 'k')), RegFault::BadArgument);
}

TEST_F(RegistryTest, KeyPathsAreCaseInsensitiveAndKeepTheirCase)
{
    bool created = false;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, base_ + "\\Korvex\\Startup", KEY_READ | KEY_WRITE, &created),
              RegFault::None);
    EXPECT_TRUE(created);
    CRegKey same;
    // The same path with a leading, a doubled and a trailing backslash and other letter case must
    // lead to the existing key. created is still true from the first call, so it has to be set to
    // false, not merely left alone.
    ASSERT_EQ(same.Create(HKEY_CURRENT_USER, "\\" + base_ + "\\\\KORVEX\\startup\\", KEY_READ | KEY_WRITE,
                          &created),
              RegFault::None);
    EXPECT_FALSE(created);
    // Equal HKEY values mean the same key, even for objects opened separately; the tests below
    // rely on this to tell keys apart.
    EXPECT_EQ(static_cast<HKEY>(key), static_cast<HKEY>(same));

    // Opening relative to an open key.
    CRegKey parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, base_), RegFault::None);
    CRegKey child;
    ASSERT_EQ(child.Open(parent, "korvex\\STARTUP"), RegFault::None);
    EXPECT_EQ(static_cast<HKEY>(child), static_cast<HKEY>(key));
    std::string name;
    // The later Create spelled it KORVEX, but the name keeps the spelling of the call that made
    // the key.
    ASSERT_EQ(tw::test::ReadInto(parent.SubkeyName(0), name), RegFault::None);
    EXPECT_EQ(name, "Korvex");

    // The two roots are separate trees.
    CRegKey machine;
    // base_ exists under HKEY_CURRENT_USER at this point, so NotFound shows that the roots do not
    // share it.
    EXPECT_EQ(machine.Open(HKEY_LOCAL_MACHINE, base_), RegFault::NotFound);
    ASSERT_EQ(machine.Create(HKEY_LOCAL_MACHINE, base_), RegFault::None);
    EXPECT_NE(static_cast<HKEY>(machine), static_cast<HKEY>(parent));
    // A key cannot delete itself through an empty path, so the cleanup goes through the root. It
    // has to happen here, as TearDown clears only the other tree.
    EXPECT_EQ(machine.RecurseDeleteKey(""), RegFault::BadArgument);
    CRegKey machineRoot;
    ASSERT_EQ(machineRoot.Open(HKEY_LOCAL_MACHINE, ""), RegFault::None);
    EXPECT_EQ(machineRoot.RecurseDeleteKey(base_), RegFault::None);
}

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInCreationOrder)
{
    CRegKey key = CreateKey();
    // Created out of alphabetical order, so a listing in creation order would fail the check.
    for (const char* sub : {"charlie", "Alpha", "bravo"}) {
        CRegKey child;
        ASSERT_EQ(child.Create(key, sub), RegFault::None);
    }
    // These names run backwards through the alphabet, so a listing by name would come out
    // reversed. Writing "zulu" again later must neither add a fourth value, nor move the first
    // one, nor change its spelling.
    ASSERT_EQ(key.SetStringValue("Zulu", "1"), RegFault::None);
    ASSERT_EQ(key.SetDWORDValue("Yankee", 2), RegFault::None);
    ASSERT_EQ(key.SetBinaryValue("Xray", "3", 1), RegFault::None);
    ASSERT_EQ(key.SetStringValue("zulu", "again"), RegFault::None); // same value, same place

    std::vector<std::string> keys;
    std::string name;
    RegResult rc;
    // Indexes count up from 0 until a call fails. rc outlives the loop so that the test can tell
    // the regular end, NoMoreItems, from any other fault that would cut the list short.
    for (uint32_t i = 0; (rc = tw::test::ReadInto(key.SubkeyName(i), name)) == RegFault::None; ++i) {
        keys.push_back(name);
    }
    EXPECT_EQ(rc, RegFault::NoMoreItems);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "bravo", "charlie"}));

    std::vector<std::pair<std::string, uint32_t>> values;
    uint32_t type = 0;
    for (uint32_t i = 0; (rc = tw::test::ReadInto(key.ValueName(i, &type), name)) == RegFault::None; ++i) {
        values.emplace_back(name, type);
    }
    EXPECT_EQ(rc, RegFault::NoMoreItems);
    EXPECT_EQ(values, (std::vector<std::pair<std::string, uint32_t>>{
                          {"Zulu", REG_SZ}, {"Yankee", REG_DWORD}, {"Xray", REG_BINARY}}));
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Gone", "x"), RegFault::None);
    EXPECT_EQ(key.DeleteValue("GONE"), RegFault::None);
    std::string text;
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Gone"), text), RegFault::NotFound);
    EXPECT_EQ(key.DeleteValue("Gone"), RegFault::NotFound);

    // One call makes Tree, Branch and Leaf. Tree then has a subkey, so DeleteSubKey refuses it and
    // only RecurseDeleteKey removes it. leaf stays open across the deletion for the checks on
    // stale handles.
    CRegKey leaf = CreateKey("Tree\\Branch\\Leaf");
    ASSERT_EQ(leaf.SetStringValue("v", "1"), RegFault::None);
    EXPECT_EQ(key.DeleteSubKey("Tree"), RegFault::AccessDenied);
    EXPECT_EQ(key.DeleteSubKey("Missing"), RegFault::NotFound);
    EXPECT_EQ(key.RecurseDeleteKey("tree"), RegFault::None);

    CRegKey probe;
    EXPECT_EQ(probe.Open(key, "Tree"), RegFault::NotFound);
    // A handle to a deleted key stays deleted, also when the path comes back.
    EXPECT_EQ(tw::test::ReadInto(leaf.ReadString("v"), text), RegFault::KeyDeleted);
    EXPECT_EQ(leaf.SetStringValue("v", "2"), RegFault::KeyDeleted);
    CRegKey reborn = CreateKey("Tree\\Branch\\Leaf");
    EXPECT_NE(static_cast<HKEY>(reborn), static_cast<HKEY>(leaf));
    EXPECT_EQ(tw::test::ReadInto(reborn.ReadString("v"), text), RegFault::NotFound);
    // The write through the old handle must fail and must not land in the new key at the same
    // path, which the read through reborn confirms.
    EXPECT_EQ(leaf.SetStringValue("v", "3"), RegFault::KeyDeleted);
    EXPECT_EQ(tw::test::ReadInto(reborn.ReadString("v"), text), RegFault::NotFound);

    CRegKey branch;
    ASSERT_EQ(branch.Open(key, "Tree\\Branch"), RegFault::None);
    // Leaf has no subkeys, so here the plain delete is enough.
    EXPECT_EQ(branch.DeleteSubKey("Leaf"), RegFault::None);
    EXPECT_EQ(probe.Open(branch, "Leaf"), RegFault::NotFound);
}

TEST_F(RegistryTest, TransactionCommitsOrRollsBackAsOne)
{
    // Makes the parent key outside any transaction, so only Grouped and its values depend on the
    // commit below.
    CreateKey();
    // Until the commit the other thread finds no Grouped key at all: its Open fails and the helper
    // gives "<2>", the number for not found.
    auto readFromOtherThread = [&](const std::string& value) { return ReadFromOtherThread("Grouped", value); };

    {
        CRegTransaction tx;
        ASSERT_EQ(tx.Begin(), RegFault::None);
        // The key works inside tx only because it was given its address. Being declared after tx,
        // it is destroyed first and never holds a pointer to a transaction that is gone.
        CRegKey key(&tx);
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, base_ + "\\Grouped"), RegFault::None);
        ASSERT_EQ(key.SetStringValue("A", "1"), RegFault::None);
        ASSERT_EQ(key.SetStringValue("B", "2"), RegFault::None);
        // Nobody else sees the writes before the commit.
        EXPECT_EQ(readFromOtherThread("A"), "<2>");
        ASSERT_EQ(tx.Commit(), RegFault::None);
        // The key stays bound to the finished transaction: a write is refused instead of quietly
        // going to the store on its own.
        EXPECT_EQ(key.SetStringValue("C", "3"), RegFault::NoTransaction);
    }
    EXPECT_EQ(readFromOtherThread("A"), "1");
    EXPECT_EQ(readFromOtherThread("B"), "2");

    {
        CRegTransaction tx;
        ASSERT_EQ(tx.Begin(), RegFault::None);
        CRegKey key(&tx);
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Grouped"), RegFault::None);
        ASSERT_EQ(key.SetStringValue("A", "changed"), RegFault::None);
        ASSERT_EQ(key.DeleteValue("B"), RegFault::None);
        // Must undo an overwrite and a deletion together. The reads after the next block check
        // both ways of rolling back: A is "1" again and B is back.
        ASSERT_EQ(tx.Rollback(), RegFault::None);
    }
    {
        CRegTransaction tx; // left without commit: rolled back when it ends
        ASSERT_EQ(tx.Begin(), RegFault::None);
        CRegKey key(&tx);
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Grouped"), RegFault::None);
        ASSERT_EQ(key.SetStringValue("A", "lost"), RegFault::None);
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
    // The key is committed before any save starts, so what the other thread fails to see later is
    // the value, not the key.
    CreateKey("Saved");
    // Opens a new key on each call and passes no save to it: the grouping comes from the thread
    // alone. Each value holds its own name, which lets seen compare without a table of expected
    // texts.
    auto write = [&](const char* name) {
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, base_ + "\\Saved"), RegFault::None);
        ASSERT_EQ(key.SetStringValue(name, name), RegFault::None);
    };
    auto seen = [&](const char* name) { return ReadFromOtherThread("Saved", name) == name; };
    {
        CRegSave save;
        write("A");
        {
            // The inner save has already ended when A and B are checked, so its end must not
            // commit while the outer one is open.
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
                // Inside the pause this save is the outermost one, so its writes are committed at
                // its closing brace.
                CRegSave own;
                write("Own");
            }
            EXPECT_TRUE(seen("Own"));
            {
                CRegSave ok;
                write("HandedOver");
                // Changes what the end of ok does: instead of committing, its writes join the
                // paused save and become visible only when that one ends.
                ok.HandOver();
            }
            EXPECT_FALSE(seen("HandedOver")) << "handed over to the save around the pause";
        }
        // The pause is over, so this write belongs to the outer save again and waits with
        // HandedOver for its end.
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
        // Drops what was written so far but does not end the save: "Kept" is written afterwards
        // and is committed at the closing brace.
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
        // Each pass writes one generation number to all 40 values in a single save, so a save cut
        // in half would show up as two different numbers. The loop has no end of its own; the
        // child runs until it is killed, unless the key cannot be opened.
        const pid_t child = Spawn([&] {
            for (uint32_t generation = 1;; ++generation) {
                {
                    CRegSave save;
                    CRegKey key;
                    if (!key.Open(HKEY_CURRENT_USER, path)) {
                        return 1;
                    }
                    for (int i = 0; i < kValues; ++i) {
                        key.SetDWORDValue("V" + std::to_string(i), generation);
                    }
                }
                // The check stands after the block that ends the save, so at least two generations
                // are finished when the parent hears from the child. Without that wait an early
                // kill could leave no V0 to read.
                if (generation == 2) {
                    channel.ToParent('r');
                }
            }
        });
        ASSERT_EQ(channel.FromChild(), 'r');
        // Shifts the kill from 0 in round 0 to 9.5 ms in round 19, so that it meets the running
        // saves at different points.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
        ::kill(child, SIGKILL);
        // 128 + 9 = 137 shows that the child died of the signal and did not return 1 after a
        // failed Open. The wait also makes sure it is gone before the values are read.
        ASSERT_EQ(WaitChild(child), 128 + SIGKILL);
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path, KEY_READ), RegFault::None);
        uint32_t first = 0;
        ASSERT_EQ(tw::test::ReadInto(key.ReadDword("V0"), first), RegFault::None);
        for (int i = 1; i < kValues; ++i) {
            uint32_t value = 0;
            ASSERT_EQ(tw::test::ReadInto(key.ReadDword("V" + std::to_string(i)), value), RegFault::None);
            ASSERT_EQ(value, first) << "round " << round << ": value " << i << " of another save";
        }
    }
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing)
{
    constexpr int kWrites = 150;
    CreateKey();
    std::string path = base_ + "\\Shared\\Deep\\Key";
    // Returns the body for one process. It captures by value because tag is a parameter that ends
    // with this call. The codes 1 to 5 become the exit code and name the step that failed.
    auto writer = [&](char tag) {
        return [=]() -> int {
            for (int i = 0; i < kWrites; ++i) {
                // Each write creates or opens the key afresh, as the settings
                // getters do; every third also bumps a shared counter in a
                // transaction (read-modify-write must not lose updates).
                CRegKey key;
                if (!key.Create(HKEY_CURRENT_USER, path)) {
                    return 1;
                }
                // The tag keeps the names apart, a0 to a149 and b0 to b149, so a lost write of
                // either process shows as a missing value.
                if (!key.SetStringValue(std::string(1, tag) + std::to_string(i), std::to_string(i))) {
                    return 2;
                }
                if (i % 3 == 0) {
                    CRegTransaction tx;
                    // The transaction has to begin before the counter is read. If both processes
                    // could read 7 first, both would write 8 and one increment would be lost.
                    if (!tx.Begin()) {
                        return 3;
                    }
                    CRegKey counter(&tx);
                    uint32_t n = 0;
                    if (!counter.Open(HKEY_CURRENT_USER, path)) {
                        return 4;
                    }
                    // The very first increment finds no Counter, which is why n starts at 0 and 1
                    // is written then.
                    tw::test::ReadInto(counter.ReadDword("Counter"), n);
                    if (!counter.SetDWORDValue("Counter", n + 1) || !tx.Commit()) {
                        return 5;
                    }
                }
            }
            return 0;
        };
    };
    // Both are started before either is waited for, so that their writes can overlap.
    pid_t a = Spawn(writer('a'));
    pid_t b = Spawn(writer('b'));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(WaitChild(a), 0);
    EXPECT_EQ(WaitChild(b), 0);

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path, KEY_READ), RegFault::None);
    for (char tag : {'a', 'b'}) {
        for (int i = 0; i < kWrites; ++i) {
            std::string text;
            ASSERT_EQ(tw::test::ReadInto(key.ReadString(std::string(1, tag) + std::to_string(i)), text), RegFault::None);
            EXPECT_EQ(text, std::to_string(i));
        }
    }
    uint32_t counter = 0;
    ASSERT_EQ(tw::test::ReadInto(key.ReadDword("Counter"), counter), RegFault::None);
    // i % 3 == 0 holds for 0, 3, ... 147, which is 50 times in each process; (150 + 2) / 3 is 50
    // in integer division, and two processes make 100.
    EXPECT_EQ(counter, 2u * ((kWrites + 2) / 3));
    // Only one key was created along the path.
    CRegKey shared;
    // Both processes create the path at the same time. Index 0 is Shared, so a second entry would
    // mean that the race made the key twice.
    ASSERT_EQ(shared.Open(HKEY_CURRENT_USER, base_), RegFault::None);
    std::string name;
    EXPECT_EQ(tw::test::ReadInto(shared.SubkeyName(1), name), RegFault::NoMoreItems);
}

// A write beside another process holding the store's lock does not wait
// for it: it is kept, read back at once, and written when the lock goes.
TEST_F(RegistryTest, WriteBesideAnotherProcessHoldingTheLockIsKeptAndLosesNothing)
{
    CRegKey key = CreateKey();
    ASSERT_EQ(key.SetStringValue("Before", "1"), RegFault::None);
    std::string dbPath = RegistryDatabasePath();

    // ready tells the test that the lock is held, and go tells the holder to let it go.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    // The holder uses SQLite directly, so its lock is that of a foreign connection and does not
    // pass through the registry code under test.
    pid_t holder = Spawn([&]() -> int {
        ::close(ready[0]);
        ::close(go[1]);
        sqlite3* db = nullptr;
        if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return 1;
        }
        char c = 'x';
        // The byte is sent only after BEGIN EXCLUSIVE has succeeded; the read then blocks and
        // keeps the lock for as long as the test wants.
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
    // The test has closed its own write end of ready, so if the holder fails and exits, this read
    // returns 0 and the test stops instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    // The holder goes on only once these returned.
    EXPECT_EQ(key.SetStringValue("During", "2"), RegFault::None);
    CRegKey created;
    // Harder than the value before it: the new keys cannot be in the store yet, and the next write
    // already goes into one of them.
    EXPECT_EQ(created.Create(key, "Made\\While\\Locked"), RegFault::None);
    EXPECT_EQ(created.SetDWORDValue("Inside", 3), RegFault::None);
    EXPECT_TRUE(RegistrySavesKept());
    std::string text;
    // The holder still has the lock, so "2" cannot have come from the store; the read must take
    // the kept write into account.
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("During"), text), RegFault::None);
    EXPECT_EQ(text, "2");
    ASSERT_EQ(::write(go[1], &c, 1), 1);
    ::close(go[1]);
    EXPECT_EQ(WaitChild(holder), 0);
    // The holder's exit frees the lock, but the kept writes follow in their own time. Without this
    // wait the reads below might still be answered from what is kept.
    ASSERT_TRUE(WaitForRegistrySaves(std::chrono::seconds(30)));

    // Read from the store now.
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("During"), text), RegFault::None);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Before"), text), RegFault::None);
    EXPECT_EQ(text, "1");
    CRegKey reopened;
    uint32_t inside = 0;
    ASSERT_EQ(reopened.Open(key, "Made\\While\\Locked", KEY_READ), RegFault::None);
    EXPECT_EQ(tw::test::ReadInto(reopened.ReadDword("Inside"), inside), RegFault::None);
    EXPECT_EQ(inside, 3u);
    // created was opened while its key existed only as a kept write; the handle must go on working
    // once the key is in the store.
    EXPECT_EQ(tw::test::ReadInto(created.ReadDword("Inside"), inside), RegFault::None);
}

TEST(RegistryStore, LivesPrivatelyInTheHomeFolder)
{
    CRegKey key;
    // Makes sure the database file exists before stat looks at it.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\RegistryStore"), RegFault::None);
    // TIDEWELL_HOME must be set for this test, as a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(RegistryFolder(), std::string(std::getenv("TIDEWELL_HOME")));
    struct stat st {};
    ASSERT_EQ(::stat(RegistryDatabasePath().c_str(), &st), 0);
    // The mask strips the file type and leaves the permission bits, which must be exactly read and
    // write for the owner: 0640 would fail as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A value read while another program writes it: its size is asked first,
// then it is read into that room, and read again while it grew meanwhile.
// A value that was empty at the first question and written before the read
// comes back whole, never as zeros of its new size.
TEST(RegistryGrowingRead, AValueThatGrewBetweenItsSizeAndItsReadIsReadWhole)
{
    struct Case {
        // versions must hold at least one entry, since the query takes size() - 1 as its last
        // index. read is compared only when result is ERROR_SUCCESS.
        const char* name;
        std::vector<std::string> versions; // the value at each call, the last one staying
        long result;
        std::string read;
    };
    // The last case has to give up. If the room always matches the size last reported, calls 2 to
    // 5 each find the value one byte too long, and a sixth would succeed because "abcde" stays. So
    // ERROR_MORE_DATA means that the retries ended before that.
    const Case cases[] = {
        {"written after an empty size", {"", "abcde"}, tw::ERROR_SUCCESS, "abcde"},
        {"grew between the reads", {"abc", "abcdefgh"}, tw::ERROR_SUCCESS, "abcdefgh"},
        {"unchanged and empty", {""}, tw::ERROR_SUCCESS, ""},
        {"growing at every read", {"a", "ab", "abc", "abcd", "abcde"}, tw::ERROR_MORE_DATA, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t call = 0;
        // A value call: with no buffer it gives the size; with one too small
        // for the value, the size and ERROR_MORE_DATA.
        auto query = [&](void* data, uint32_t* bytes) -> long {
            // Moves on one version per call and then stays on the last: with {"abc", "abcdefgh"}
            // call 0 gives "abc", and call 1 and later give "abcdefgh".
            const std::string& now = c.versions[std::min(call++, c.versions.size() - 1)];
            const auto size = static_cast<uint32_t>(now.size());
            // This is the trap for the first case. An empty vector may have a null data(), so a
            // read into no room would look like a question for the size: success and 5 bytes
            // reported, but nothing copied.
            if (data == nullptr) {
                *bytes = size;
                return tw::ERROR_SUCCESS;
            }
            if (*bytes < size) {
                *bytes = size;
                return tw::ERROR_MORE_DATA;
            }
            std::memcpy(data, now.data(), size);
            *bytes = size;
            return tw::ERROR_SUCCESS;
        };
        std::vector<uint8_t> bytes;
        EXPECT_EQ(tw::detail::ReadGrowing(query, bytes), c.result);
        if (c.result == tw::ERROR_SUCCESS) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.read);
        }
    }
}
