/*
 * Checks the registry value helpers, and the port, log path and watchlist settings built on them,
 * against keys under HKEY_CURRENT_USER. The fixture deletes the Software\Korvex branch before and
 * after each of its tests, so a value exists only if the test or the code under test wrote it.
 * Tests write through one route and read through another, often as raw bytes, so what is stored
 * and what is returned are checked separately. The folder tests also need TIDEWELL_HOME to be set
 * and leave directories beneath it.
 */
#include "common/KorvexPorts.h"
#include "common/KorvexRegBase.h"
#include "common/RegValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace tw;

namespace {

// Held as std::string so that tests can append "\\Name" to form a full value path.
const std::string kStartup(kStartupKeyPath);

// Every test starts from a registry without the suite's keys.
class RegistryHelpers : public ::testing::Test {
protected:
    void SetUp() override { ClearSuiteKeys(); }
    void TearDown() override { ClearSuiteKeys(); }
    // The result of the delete goes unchecked, because a test that wrote nothing leaves no branch
    // to delete.
    static void ClearSuiteKeys()
    {
        CRegKey root;
        ASSERT_EQ(root.Open(HKEY_CURRENT_USER, ""), RegFault::None);
        root.RecurseDeleteKey("Software\\Korvex");
    }
    // Opens instead of creating, so asking the question cannot itself bring the key into being.
    static bool StartupKeyExists()
    {
        CRegKey key;
        return key.Open(HKEY_CURRENT_USER, kStartup, KEY_READ).Ok();
    }
    // Create opens the key or makes it, so after this call the key exists. A check that nothing
    // was created has to come before it. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    static CRegKey Startup()
    {
        CRegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, kStartup), RegFault::None);
        return key;
    }
    // Gives the bytes exactly as stored, including a terminating NUL, so "9100" comes back as five
    // bytes. A missing value is told apart from an empty one by the "<missing>" marker. It goes
    // through Startup(), so it creates the key if there is none.
    static std::string StoredText(const std::string& name, uint32_t* type = nullptr)
    {
        CRegKey key = Startup();
        const RegRead<sRegData> stored = key.ReadValue(name);
        if (!stored) {
            return "<missing>";
        }
        if (type != nullptr) {
            *type = stored->type;
        }
        return std::string(stored->bytes.begin(), stored->bytes.end());
    }
};

} // namespace

TEST(RegistryValuePath, SplitsKeyAndValueName)
{
    // Separators around the key are dropped, even when doubled. A path that ends in a backslash
    // has an empty value name, and a path without one is all value name with an empty key.
    struct Case {
        const char* path;
        const char* key;
        const char* value;
    } cases[] = {
        {"Software\\Korvex\\Tidewell\\Startup\\LogPath", "Software\\Korvex\\Tidewell\\Startup", "LogPath"},
        {"\\Software\\Korvex\\Tidewell\\Startup\\\\LogPath", "Software\\Korvex\\Tidewell\\Startup", "LogPath"},
        {"Software\\Korvex\\", "Software\\Korvex", ""},
        {"LogLevel", "", "LogLevel"},
    };
    for (const Case& c : cases) {
        std::string key, value;
        SplitRegistryValuePath(c.path, key, value);
        EXPECT_EQ(key, c.key) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST_F(RegistryHelpers, DwordValueDefaultsUntilWrittenAndCreatesNothingBefore)
{
    // Neither the constructor nor Get may write the default back; only Set creates the key.
    CRegDwordValue level(kStartup + "\\LogLevel", 0xA002);
    EXPECT_EQ(level.Get(), 0xA002u);
    EXPECT_FALSE(level.WasRead());
    EXPECT_FALSE(StartupKeyExists());

    EXPECT_EQ(level.Set(0x2002), RegFault::None);
    EXPECT_TRUE(StartupKeyExists());
    EXPECT_EQ(ReadRegistryDword(kStartup + "\\LogLevel", 0), 0x2002u);

    // Any 4-byte value reads, whatever its type; other sizes give the default.
    CRegKey key = Startup();
    // The four bytes are little-endian, giving 1. The text "12" is stored as three bytes with its
    // NUL, so the size does not fit and the default 9 is returned.
    ASSERT_EQ(key.SetBinaryValue("LogLevel", "\x01\x00\x00\x00", 4), RegFault::None);
    EXPECT_EQ(ReadRegistryDword(kStartup + "\\LogLevel", 9), 1u);
    ASSERT_EQ(key.SetStringValue("LogLevel", "12"), RegFault::None);
    EXPECT_EQ(ReadRegistryDword(kStartup + "\\LogLevel", 9), 9u);

    // Without always-access a value is read once and cached.
    ASSERT_EQ(WriteRegistryDword(kStartup + "\\Cached", 5), RegFault::None);
    // Get still gives 5 after 6 has been stored, so the read takes place in the constructor and
    // not at the first Get.
    CRegDwordValue cached(kStartup + "\\Cached", 0);
    ASSERT_EQ(WriteRegistryDword(kStartup + "\\Cached", 6), RegFault::None);
    EXPECT_EQ(cached.Get(), 5u);
    CRegDwordValue always;
    always.SetPath(kStartup + "\\Cached", 0);
    EXPECT_EQ(always.Get(), 6u);
}

TEST_F(RegistryHelpers, StringValueReadsUpToTheFirstNulWhateverTheType)
{
    EXPECT_EQ(ReadRegistryString(kStartup + "\\LogPath", "fallback"), "fallback");
    ASSERT_EQ(WriteRegistryString(kStartup + "\\LogPath", "/var/log/tw"), RegFault::None);
    uint32_t type = 0;
    // Eleven characters plus the NUL make twelve stored bytes.
    EXPECT_EQ(StoredText("LogPath", &type), std::string("/var/log/tw\0", 12));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(ReadRegistryString(kStartup + "\\LogPath", "fallback"), "/var/log/tw");

    CRegKey key = Startup();
    // Binary data is accepted as text: five bytes with a NUL in the middle give "ab", and three
    // bytes without any NUL give all three.
    ASSERT_EQ(key.SetBinaryValue("Raw", "ab\0cd", 5), RegFault::None);
    EXPECT_EQ(ReadRegistryString(kStartup + "\\Raw", ""), "ab");
    ASSERT_EQ(key.SetBinaryValue("NoNul", "xyz", 3), RegFault::None);
    EXPECT_EQ(ReadRegistryString(kStartup + "\\NoNul", ""), "xyz");

    CRegStringValue value;
    value.SetPath(kStartup + "\\LogPath", "d");
    EXPECT_EQ(value.Get(), "/var/log/tw");
    EXPECT_TRUE(value.WasRead());
}

TEST_F(RegistryHelpers, PortsAreDefaultedAndWrittenBackWhenMissingOrUnusable)
{
    CKorvexPorts ports;
    // No Startup key at all: created with the default.
    EXPECT_EQ(ports.GetPort("LookupPort", "9100", 9100), 9100);
    EXPECT_EQ(StoredText("LookupPort"), std::string("9100\0", 5));

    CRegKey key = Startup();
    // The number is cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464, and trailing letters
    // are ignored. Empty text is a usable 0. Text without its NUL, text of 255 bytes and a DWORD
    // are unusable: they give 5009, which is also written back.
    struct Case {
        const char* name;
        std::string stored; // bytes as stored, REG_SZ unless dword
        bool dword;
        uint16_t expected;
        // Equal to the stored bytes where the value was usable, otherwise the default text with
        // its NUL.
        std::string afterwards;
    } cases[] = {
        {"Level1Port", std::string("5010\0", 5), false, 5010, std::string("5010\0", 5)},
        {"Level1Port", std::string("70000\0", 6), false, 4464, std::string("70000\0", 6)},
        {"Level1Port", std::string("9100abc\0", 8), false, 9100, std::string("9100abc\0", 8)},
        {"Level1Port", std::string("\0", 1), false, 0, std::string("\0", 1)},
        {"Level1Port", std::string(), false, 0, std::string()},
        {"Level1Port", std::string("77"), false, 5009, std::string("5009\0", 5)},
        {"Level1Port", std::string(254, '1') + '\0', false, 5009, std::string("5009\0", 5)},
        {"Level1Port", std::string(), true, 5009, std::string("5009\0", 5)},
    };
    // Every pass overwrites the same value, including its type, so no row depends on the one
    // before.
    for (const Case& c : cases) {
        if (c.dword) {
            ASSERT_EQ(key.SetDWORDValue(c.name, 1234), RegFault::None);
        } else {
            ASSERT_EQ(key.SetValue(c.name, REG_SZ, c.stored.data(), static_cast<uint32_t>(c.stored.size())),
                      RegFault::None);
        }
        EXPECT_EQ(ports.GetLevel1Port(), c.expected) << c.stored;
        EXPECT_EQ(StoredText(c.name), c.afterwards) << c.stored;
    }

    // None of these values has been stored yet, so each getter falls back to its own default.
    EXPECT_EQ(ports.GetLevel2Port(), 9200);
    EXPECT_EQ(ports.GetAdminPort(), 9300);
    EXPECT_EQ(ports.GetDerivativePort(), 9400);
    EXPECT_EQ(StoredText("DerivativePort"), std::string("9400\0", 5));
    // Without a default text there is nothing to write back: the number is returned and the value
    // stays missing.
    EXPECT_EQ(ports.GetPort("Nothing", nullptr, 7), 7);
    EXPECT_EQ(StoredText("Nothing"), "<missing>");
}

TEST_F(RegistryHelpers, LogPathIsDefaultedWrittenBackAndCreated)
{
    CLoggingReg logging;
    std::string home = std::getenv("TIDEWELL_HOME");
    EXPECT_EQ(logging.DefaultFolder(), home + "/Korvex");

    EXPECT_EQ(logging.GetLogPath(), home + "/Korvex");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Korvex"));
    EXPECT_EQ(ReadRegistryString(CLoggingReg::kLogPathValue, ""), home + "/Korvex");

    // An empty stored path counts as missing and gives the default folder again.
    ASSERT_EQ(WriteRegistryString(CLoggingReg::kLogPathValue, ""), RegFault::None);
    EXPECT_EQ(logging.GetLogPath(), home + "/Korvex");

    // Three levels are missing here, so the whole chain has to be made, not just the last folder.
    std::string deep = home + "/logs/a/b";
    ASSERT_EQ(WriteRegistryString(CLoggingReg::kLogPathValue, deep), RegFault::None);
    EXPECT_EQ(logging.GetLogPath(), deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));

    // A folder that cannot be made is still returned and kept.
    std::string blocked = home + "/file-not-folder";
    { std::FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // The parent is a plain file, so no directory can be made below it.
    ASSERT_EQ(WriteRegistryString(CLoggingReg::kLogPathValue, blocked + "/sub"), RegFault::None);
    EXPECT_EQ(logging.GetLogPath(), blocked + "/sub");
    EXPECT_FALSE(CreateDirectoryTree(blocked + "/sub"));
    // A folder that is there counts, even one that others may write to.
    const std::string shared = home + "/shared";
    // The mode is set by chmod afterwards, because the umask would take bits away from one given
    // at creation.
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ::chmod(shared.c_str(), 0777);
    EXPECT_TRUE(CreateDirectoryTree(shared));
    EXPECT_EQ(ReadRegistryString(CLoggingReg::kLogPathValue, ""), blocked + "/sub");
}

TEST_F(RegistryHelpers, WatchlistFolderIsTrimmedAndEndsInSlash)
{
    CWatchlistReg watchlists;
    std::string home = std::getenv("TIDEWELL_HOME");
    EXPECT_EQ(watchlists.GetFolder(), home + "/Korvex/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Korvex"));

    // The trimmed path with its slash is also stored back, as the second check shows.
    ASSERT_EQ(WriteRegistryString(CWatchlistReg::kFolderValue, "  /data/lists \t"), RegFault::None);
    EXPECT_EQ(watchlists.GetFolder(), "/data/lists/");
    EXPECT_EQ(ReadRegistryString(CWatchlistReg::kFolderValue, ""), "/data/lists/");

    // Blanks alone trim to nothing, which is treated like a missing value.
    ASSERT_EQ(WriteRegistryString(CWatchlistReg::kFolderValue, "   "), RegFault::None);
    EXPECT_EQ(watchlists.GetFolder(), home + "/Korvex/");
}
