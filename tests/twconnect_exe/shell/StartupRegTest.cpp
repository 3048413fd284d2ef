/*
 * Checks the startup settings and the port lookup through the registry itself: values are planted
 * or inspected with a separate key handle, so what a getter returns and what it leaves in the
 * store are tested apart. A getter may write, because reading a missing or unusable value can
 * store the default. The order of reads and checks within a test therefore matters. The fixture
 * deletes the settings tree before and after each test, so no test sees values left by another.
 */
#include "twconnect_exe/shell/StartupReg.h"
#include "tests/support/RegReadInto.h"

#include "common/KorvexPorts.h"
#include "platform/Registry.h"
#include "common/PasswordProtection.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace tw;

namespace {

class StartupRegTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        CRegKey root;
        ASSERT_EQ(root.Open(HKEY_CURRENT_USER, ""), RegFault::None);
        // The result is not checked, so a tree that does not exist yet does not fail the test
        // here.
        root.RecurseDeleteKey("Software\\Korvex");
    }
    static CRegKey Startup()
    {
        CRegKey key;
        // Creates the key because Clear may just have removed it. EXPECT is used since ASSERT
        // cannot return from a function that has a result.
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, kStartupKeyPath), RegFault::None);
        return key;
    }
    // The stored text, "<type N>" for a value of another type, "<missing>".
    static std::string Stored(const char* name)
    {
        CRegKey key = Startup();
        // Reads past CStartupReg, so that looking at a value cannot store its default. The type
        // comes first because a text read alone would not tell a wrong type from a missing value.
        const RegRead<sRegData> stored = key.ReadValue(name);
        if (!stored) {
            return "<missing>";
        }
        if (stored->type != REG_SZ) {
            return "<type " + std::to_string(stored->type) + ">";
        }
        std::string text;
        tw::test::ReadInto(key.ReadString(name), text);
        return text;
    }
    static std::string Today()
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof(text), "%Y%m%d", &local);
        return text;
    }
    // Constructed before SetUp runs, so it exists before the tree is cleared.
    CStartupReg reg;
};

} // namespace

TEST_F(StartupRegTest, FreshProfileStoresEveryDefaultAsItIsRead)
{
    EXPECT_EQ(reg.GetLogin(), "");
    EXPECT_FALSE(reg.GetAutoConnect());
    EXPECT_FALSE(reg.GetSaveLoginPassword());
    EXPECT_EQ(reg.GetLoginPort(), 60020);
    EXPECT_EQ(reg.GetShutdownDelayStartup(), 30);
    EXPECT_EQ(reg.GetShutdownDelayLastClient(), 5);
    EXPECT_EQ(reg.GetReconnection(), 5);
    EXPECT_FALSE(reg.GetDataQueueMonitoring());
    EXPECT_EQ(reg.GetLightThreshold(), 999999);
    EXPECT_EQ(reg.GetHeavyThreshold(), 999999);
    EXPECT_FALSE(reg.GetSubmitAnonymousStats());
    EXPECT_TRUE(reg.GetPassword().empty());
    // The first read returns an empty text yet stores today's date with a count of 0, which the
    // last check of this test reads back.
    EXPECT_EQ(reg.GetRunCount(), "");

    // Must follow the getters above, as their reads put these texts there. The two "<missing>"
    // entries are settings whose default is returned but not stored.
    const std::pair<const char*, std::string> expected[] = {
        {"Login", ""},
        {"AutoConnect", "false"},
        {"SaveLoginPassword", "0"},
        {"LoginPort", "60020"},
        {"ShutdownDelayStartup", "30"},
        {"ShutdownDelayLastClient", "5"},
        {"Reconnection", "5"},
        {"DataQueueMonitoring", "false"},
        {"LightThreshold", "999999"},
        {"HeavyThreshold", "999999"},
        {"RunCount", Today() + " 0"},
        {"SubmitAnonymousStats", "<missing>"},
        {"Password", "<missing>"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(Stored(name), text) << name;
    }
    // The run count just written reads back as it is.
    EXPECT_EQ(reg.GetRunCount(), Today() + " 0");
}

TEST_F(StartupRegTest, UnusableValuesAreReplacedAndOddTextsKept)
{
    CRegKey key = Startup();
    // The comparison is case-sensitive: "TRUE" counts as false, but the text is left as it was.
    ASSERT_EQ(key.SetStringValue("AutoConnect", "TRUE"), RegFault::None);
    EXPECT_FALSE(reg.GetAutoConnect());
    EXPECT_EQ(Stored("AutoConnect"), "TRUE");

    // 65536 is 0x10000, whose low 16 bits are all zero, and it reads as false although the number
    // is not zero.
    ASSERT_EQ(key.SetStringValue("SaveLoginPassword", "65536"), RegFault::None);
    EXPECT_FALSE(reg.GetSaveLoginPassword());
    ASSERT_EQ(key.SetStringValue("SaveLoginPassword", "1"), RegFault::None);
    EXPECT_TRUE(reg.GetSaveLoginPassword());

    // The number would be usable, but its type is not text, so the default replaces it, now stored
    // as a string.
    ASSERT_EQ(key.SetDWORDValue("LoginPort", 60021), RegFault::None);
    EXPECT_EQ(reg.GetLoginPort(), 60020);
    EXPECT_EQ(Stored("LoginPort"), "60020");

    // 254 characters are the longest login accepted; one more and the stored value is emptied, not
    // cut short.
    ASSERT_EQ(key.SetStringValue("Login", std::string(254, 'a')), RegFault::None);
    EXPECT_EQ(reg.GetLogin(), std::string(254, 'a'));
    ASSERT_EQ(key.SetStringValue("Login", std::string(255, 'a')), RegFault::None);
    EXPECT_EQ(reg.GetLogin(), "");
    EXPECT_EQ(Stored("Login"), "");

    // Two bytes without a terminator are refused and give the default 5, not 12.
    ASSERT_EQ(key.SetValue("Reconnection", REG_SZ, "12", 2), RegFault::None); // no NUL
    EXPECT_EQ(reg.GetReconnection(), 5);
    ASSERT_EQ(key.SetStringValue("Reconnection", "-3"), RegFault::None);
    EXPECT_EQ(reg.GetReconnection(), -3);

    // A number other than 1 also counts as true.
    ASSERT_EQ(key.SetStringValue("SubmitAnonymousStats", "10"), RegFault::None);
    EXPECT_TRUE(reg.GetSubmitAnonymousStats());
    ASSERT_EQ(key.SetStringValue("SubmitAnonymousStats", "0"), RegFault::None);
    EXPECT_FALSE(reg.GetSubmitAnonymousStats());
}

TEST_F(StartupRegTest, SettersWriteTheirTexts)
{
    reg.SetLogin("trader7");
    reg.SetAutoConnect(true);
    reg.SetSaveLoginPassword(1);
    reg.SetDataQueueMonitoring(true);
    reg.SetLightThreshold(-20);
    reg.SetHeavyThreshold(4096);
    // Only the count is passed; the setter puts today's date before it.
    reg.SetRunCount(3);
    reg.SetSubmitAnonymousStats(true);
    EXPECT_EQ(Stored("Login"), "trader7");
    EXPECT_EQ(Stored("AutoConnect"), "true");
    EXPECT_EQ(Stored("SaveLoginPassword"), "1");
    EXPECT_EQ(Stored("DataQueueMonitoring"), "true");
    EXPECT_EQ(Stored("LightThreshold"), "-20");
    EXPECT_EQ(Stored("HeavyThreshold"), "4096");
    EXPECT_EQ(Stored("RunCount"), Today() + " 3");
    EXPECT_EQ(Stored("SubmitAnonymousStats"), "1");
    EXPECT_TRUE(reg.GetAutoConnect());
    EXPECT_TRUE(reg.GetSaveLoginPassword());
    EXPECT_TRUE(reg.GetDataQueueMonitoring());
    EXPECT_EQ(reg.GetLightThreshold(), -20);
    EXPECT_EQ(reg.GetRunCount(), Today() + " 3");
    // Turning this off removes the value, whereas AutoConnect below stores "false".
    reg.SetSubmitAnonymousStats(false);
    EXPECT_EQ(Stored("SubmitAnonymousStats"), "<missing>");
    reg.SetAutoConnect(false);
    EXPECT_EQ(Stored("AutoConnect"), "false");
}

TEST_F(StartupRegTest, PasswordIsKeptProtectedAndAClearTextOneIsConverted)
{
    CRegKey key = Startup();
    ASSERT_EQ(key.SetStringValue("Password", "s3cret pass"), RegFault::None);
    // This read does the conversion: it returns the protected block and replaces the clear text
    // with it, as binary (type 3).
    std::vector<uint8_t> block = reg.GetPassword();
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(Stored("Password"), "<type 3>");
    std::vector<uint8_t> stored;
    ASSERT_EQ(tw::test::ReadInto(key.ReadBinary("Password"), stored), RegFault::None);
    EXPECT_EQ(stored, block);
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find("s3cret"), std::string::npos);

    CSecureText text;
    ASSERT_TRUE(UnprotectPassword(reg.GetPassword(), text));
    EXPECT_EQ(std::string_view(text.c_str()), "s3cret pass");

    reg.SetPassword({});
    EXPECT_EQ(Stored("Password"), "<missing>");
    EXPECT_TRUE(reg.GetPassword().empty());
    // The block is already protected and must be stored unchanged; protecting it again would make
    // the next read differ.
    reg.SetPassword(block);
    EXPECT_EQ(reg.GetPassword(), block);
}

TEST_F(StartupRegTest, PortsByName)
{
    EXPECT_EQ(GetPortByName("Admin"), 9300);
    EXPECT_EQ(GetPortByName("Level1"), 5009);
    EXPECT_EQ(GetPortByName("Level2"), 9200);
    EXPECT_EQ(GetPortByName("Lookup"), 9100);
    EXPECT_EQ(GetPortByName("Derivative"), 9400);
    // Names are case-sensitive, and an unknown one gives 0.
    EXPECT_EQ(GetPortByName("admin"), 0);
    // The lookup above stored the default under the name with "Port" added.
    EXPECT_EQ(Stored("AdminPort"), "9300");
    CRegKey key = Startup();
    // A stored port wins over the default 9300, even after an earlier lookup of the same name.
    ASSERT_EQ(key.SetStringValue("AdminPort", "41234"), RegFault::None);
    EXPECT_EQ(GetPortByName("Admin"), 41234);
}
