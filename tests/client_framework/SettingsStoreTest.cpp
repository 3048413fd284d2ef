// The typed settings store over the registry stand-in: registration reads
// the profile, repairs what it can (with its message), writes defaults back,
// merges column lists and keeps the user's list under a backup name; a
// settings table registers through it.
#include "client_framework/ConfigWriter.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/SettingsTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace tw;

class MessageSink : public CTWLConfigureLogMux {
public:
    void Log(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() : writer("Watchlist", "ApplicationSettings")
    {
        store.SetWriter(&writer);
        store.SetLogger(&sink);
    }

    std::string Stored(const std::string& key) { return writer.GetString(key, "<none>"); }

    CConfigWriter writer;
    MessageSink sink;
    SettingsStore store;
};

TEST_F(SettingsTest, ValuesLiveUnderTheProgramsProfileAsTexts)
{
    EXPECT_EQ(writer.KeyPath(), "Software\\Korvex\\Tidewell\\DisplayApps\\Watchlist\\ApplicationSettings");
    EXPECT_EQ(store.RegisterString("CurrentSymbol", "IBM"), "IBM");
    EXPECT_EQ(Stored("CurrentSymbol"), "IBM");
    writer.WriteString("Rows", "12");
    EXPECT_EQ(store.RegisterInt("Rows", 5), 12);
    // Registering twice or after sealing is refused; the first stays.
    EXPECT_EQ(store.RegisterString("CurrentSymbol", "MSFT"), "Config Error");
    store.Seal();
    EXPECT_EQ(store.RegisterInt("Late", 3), -1);
    EXPECT_FALSE(store.RegisterBool("Late", true));
    EXPECT_TRUE(std::isnan(store.RegisterDouble("Late", 1.0)));
    EXPECT_EQ(store.RegisterColor("Late", 5), SettingsStore::kColorError);
    EXPECT_EQ(store.GetString("Late"), "Config Error");
    EXPECT_EQ(store.GetInt("Late"), -1);
    EXPECT_FALSE(store.SetString("Late", "x"));
    EXPECT_EQ(Stored("Late"), "<none>");
    // Writes go straight to the profile.
    EXPECT_TRUE(store.SetInt("Rows", -40));
    EXPECT_EQ(Stored("Rows"), "-40");
    // An empty stored value is replaced by the default.
    SettingsStore other;
    other.SetWriter(&writer);
    writer.WriteString("Empty", "");
    EXPECT_EQ(other.RegisterString("Empty", "dflt"), "dflt");
    EXPECT_EQ(Stored("Empty"), "dflt");
}

TEST_F(SettingsTest, StoredTextsAreCheckedByType)
{
    struct sCase {
        const char* stored;
        int32_t type;
        const char* expected;
        const char* message; // start of the message, empty: none
    };
    const std::vector<sCase> cases = {
        {"true", kSettingInt, "1", "Settings: The value \"true\" for \"K\" was stored in an older format"},
        {"false", kSettingInt, "0", "Settings: The value \"false\" for \"K\" was stored"},
        {"-17", kSettingInt, "-17", ""},
        {"-", kSettingInt, "7", "Settings: The value \"-\" for \"K\" is not a valid number"},
        {"+5", kSettingInt, "7", "Settings: The value \"+5\" for \"K\" is not a valid number"},
        {"12a", kSettingInt, "7", "Settings: The value \"12a\" for \"K\" is not a valid number"},
        {"1", kSettingBool, "true", "Settings: The value \"1\" for \"K\" was stored in an older format"},
        {"0", kSettingBool, "false", "Settings: The value \"0\" for \"K\" was stored"},
        {"yes", kSettingBool, "7", "Settings: The value \"yes\" for \"K\" is not valid and"},
        {"2.5e3", kSettingDouble, "2.5e3", ""},
        {"2.5x", kSettingDouble, "7", "Settings: The value \"2.5x\" for \"K\" is not a valid number"},
        {"0xFFFFFF", kSettingColor, "0xFFFFFF", ""},
        {"0x1000000", kSettingColor, "7", "Settings: The color value \"0x1000000\" for \"K\" is not valid"},
        {"16777216", kSettingColor, "7", "Settings: The color value"},
        {"0100000000", kSettingColor, "7", "Settings: The color value"},
        {"255 ", kSettingColor, "7", "Settings: The color value"},
        {"anything, at all", kSettingList, "anything, at all", ""},
    };
    for (const auto& c : cases) {
        SettingsStore fresh;
        fresh.SetWriter(&writer);
        fresh.SetLogger(&sink);
        sink.messages.clear();
        writer.WriteString("K", c.stored);
        fresh.RegisterString("K", "7");
        fresh.SetType("K", c.type);
        EXPECT_EQ(fresh.GetString("K"), c.expected) << c.stored;
        // A repaired value is written back.
        EXPECT_EQ(Stored("K"), c.expected) << c.stored;
        if (c.message[0] == '\0') {
            EXPECT_TRUE(sink.messages.empty()) << c.stored;
        } else {
            ASSERT_EQ(sink.messages.size(), 1u) << c.stored;
            EXPECT_EQ(sink.messages[0].rfind(c.message, 0), 0u) << sink.messages[0];
        }
    }
    // Typed reads of an integer setting holding "true" in the profile.
    writer.WriteString("Count", "true");
    sink.messages.clear();
    EXPECT_EQ(store.RegisterInt("Count", 4), 1);
    EXPECT_EQ(Stored("Count"), "1");
    EXPECT_EQ(sink.messages.size(), 1u);
    // SetBool on an integer setting stores the number, with message A.
    sink.messages.clear();
    store.SetBool("Count", false);
    EXPECT_EQ(store.GetString("Count"), "0");
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("older format"), std::string::npos);
    // Lenient reads.
    store.RegisterString("Lenient", "  42abc");
    EXPECT_EQ(store.GetInt("Lenient"), 42);
    store.RegisterString("Hex", "0x10");
    EXPECT_EQ(store.GetColor("Hex"), 16u);
    store.RegisterString("List", "A,,B,");
    EXPECT_EQ(store.GetList("List"), (std::vector<std::string>{"A", "", "B"}));
}

TEST_F(SettingsTest, ColumnListsKeepTheUsersOrderAndABackup)
{
    writer.WriteString("Columns", "C,X,A");
    EXPECT_EQ(store.RegisterColumnList("Columns", "A,B,C"), "C,A,B");
    EXPECT_EQ(Stored("Columns"), "C,A,B");
    EXPECT_EQ(Stored("BACKUP0-Columns"), "C,X,A");

    // A backup holding another list is passed over.
    SettingsStore next;
    next.SetWriter(&writer);
    writer.WriteString("Columns", "B,Y");
    EXPECT_EQ(next.RegisterColumnList("Columns", "A,B,C"), "B,A,C");
    EXPECT_EQ(Stored("BACKUP0-Columns"), "C,X,A");
    EXPECT_EQ(Stored("BACKUP1-Columns"), "B,Y");

    // The default list itself needs no backup.
    SettingsStore plain;
    plain.SetWriter(&writer);
    EXPECT_EQ(plain.RegisterColumnList("Fresh", "A,B"), "A,B");
    EXPECT_EQ(Stored("BACKUP0-Fresh"), "<none>");
}

// Widths go with the column at their place: a stored list is kept as it is
// (a width the default list does not hold is no unknown column), and only
// entries that are no number or are missing are taken from the default.
TEST_F(SettingsTest, WidthListsKeepEveryStoredWidthAtItsPlace)
{
    const struct {
        const char* stored;
        const char* expected;
        bool logged;
    } cases[] = {
        {"200,63,41", "200,63,41", false},        // 200 and 41 are not default widths
        {"133,63,59", "133,63,59", false},        // the default itself
        {"90,63,59,77", "90,63,59,77", false},    // longer: kept (the column list may be longer too)
        {"90", "90,63,59", true},                 // short: completed from the default
        {"90,wide,-1", "90,63,-1", true},         // no number: the default's width at its place
        {"", "133,63,59", false},                 // empty: read as no value
        {"1234567890123,5,5", "133,5,5", true},   // too many digits to be a width
    };
    for (const auto& c : cases) {
        SettingsStore fresh;
        fresh.SetWriter(&writer);
        fresh.SetLogger(&sink);
        sink.messages.clear();
        writer.WriteString("Widths", c.stored);
        EXPECT_EQ(fresh.RegisterWidthList("Widths", "133,63,59"), c.expected) << c.stored;
        EXPECT_EQ(Stored("Widths"), c.expected) << c.stored;
        EXPECT_EQ(Stored("BACKUP0-Widths"), "<none>") << c.stored;
        EXPECT_EQ(!sink.messages.empty(), c.logged) << c.stored;
    }
}

TEST(SettingsWithoutWriter, DefaultsOnlyAndNothingPersisted)
{
    SettingsStore store;
    EXPECT_EQ(store.RegisterInt("N", 3), 3);
    EXPECT_TRUE(store.SetInt("N", 9));
    EXPECT_EQ(store.GetInt("N"), 9);
    EXPECT_EQ(CConfigWriter("Watchlist", "ApplicationSettings").GetString("N", "<none>"), "<none>");
}

} // namespace

namespace {

TEST_F(SettingsTest, ResetToDefaultWritesTheDefaultAsItStands)
{
    writer.WriteString("Tier 0 BGColor", "255");
    EXPECT_EQ(store.RegisterColor("Tier 0 BGColor", 65535), 255u);
    EXPECT_TRUE(store.ResetToDefault("Tier 0 BGColor"));
    EXPECT_EQ(store.GetColor("Tier 0 BGColor"), 65535u);
    EXPECT_EQ(Stored("Tier 0 BGColor"), "65535");
    // An unregistered key changes nothing, in the store or the profile.
    EXPECT_FALSE(store.ResetToDefault("Tier 20 BGColor"));
    EXPECT_EQ(Stored("Tier 20 BGColor"), "<none>");
}

TEST_F(SettingsTest, SettingsNotKeptStartFromTheirDefaultAndAreNeverWritten)
{
    writer.WriteString("Scans Server", "elsewhere");
    writer.WriteString("Scans Port", "99");
    EXPECT_EQ(store.RegisterString("Scans Server", "scans", false), "scans");
    EXPECT_EQ(store.RegisterInt("Scans Port", 7000, false), 7000);
    EXPECT_TRUE(store.SetInt("Scans Port", 7001));
    EXPECT_EQ(store.GetInt("Scans Port"), 7001);
    EXPECT_EQ(Stored("Scans Port"), "99");
    EXPECT_EQ(Stored("Scans Server"), "elsewhere");
    // Kept: the framework's behaviour.
    EXPECT_EQ(store.RegisterInt("Kept Rows", 5, true), 5);
    EXPECT_EQ(Stored("Kept Rows"), "5");
}

TEST_F(SettingsTest, IntegerReadsStayInTheirRegisteredRange)
{
    // Values found in the profile before the program starts.
    const std::pair<const char*, int> cases[] = {
        {"214748365", SettingsStore::kMaxFontPoints}, {"99999999999999", SettingsStore::kMaxFontPoints},
        {"-5", SettingsStore::kMinFontPoints},        {"0", SettingsStore::kMinFontPoints},
        {"12", 12},                                    {"abc", 10},
    };
    for (const auto& [text, expected] : cases) {
        SettingsStore fresh;
        fresh.SetWriter(&writer);
        writer.WriteString("FontSize", text);
        EXPECT_EQ(fresh.RegisterInt("FontSize", 10, SettingsStore::kMinFontPoints, SettingsStore::kMaxFontPoints),
                  expected)
            << text;
        EXPECT_EQ(fresh.GetInt("FontSize"), expected) << text;
        // A write outside the range reads back as its end too.
        fresh.SetInt("FontSize", 100000);
        EXPECT_EQ(fresh.GetInt("FontSize"), SettingsStore::kMaxFontPoints) << text;
    }
}

} // namespace

// A settings table registers its members in declaration order through the
// store's own typed calls: the profile holds what registering by hand wrote,
// a stored value wins over the default, and numbered settings outside their
// family read as unregistered keys do.
TEST_F(SettingsTest, EveryChangeMovesTheChangeCountAndReadsDoNot)
{
    // Code that keeps settings it read for each feed line reads them again
    // when the count moved: every way a read can come out different moves it.
    store.RegisterInt("Decimals", 2);
    store.RegisterString("Price", "Last");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"registration", [&] { store.RegisterBool("Shading", true); }},
        {"write", [&] { store.SetInt("Decimals", 1); }},
        {"same value written again", [&] { store.SetInt("Decimals", 1); }},
        {"text write", [&] { store.SetString("Price", "Bid"); }},
        {"reset to default", [&] { store.ResetToDefault("Price"); }},
        {"type set", [&] { store.SetType("Price", kSettingText); }},
        {"ranged registration", [&] { store.RegisterInt("Rows", 5, 1, 10); }},
        {"reset", [&] { store.Reset(); }},
    };
    for (const Step& step : steps) {
        const uint64_t before = store.GetChangeCount();
        step.change();
        EXPECT_GT(store.GetChangeCount(), before) << step.what;
    }
    store.RegisterInt("Decimals", 2);
    const uint64_t before = store.GetChangeCount();
    EXPECT_EQ(store.GetInt("Decimals"), 1); // as the profile kept it
    EXPECT_EQ(store.GetString("Missing"), SettingsStore::kConfigError);
    EXPECT_FALSE(store.SetInt("Missing", 1)); // refused: nothing changed
    EXPECT_EQ(store.GetChangeCount(), before);
}

TEST_F(SettingsTest, ATableRegistersItsMembersAsTheStoreDoes)
{
    struct sTable : CSettingsTable {
        using CSettingsTable::CSettingsTable;
        CTextSetting symbol{*this, "CurrentSymbol", ""};
        CIntSetting kind{*this, "RequestType", 0, {0, 9}};
        CBoolSetting flag{*this, "LabelAtBeginning", true};
        CDoubleSetting size{*this, "FontSize", 8};
        CColorSetting colour{*this, "Grid Color", 0xC0C0C0};
        CColumnListSetting columns{*this, "Columns", "A,B,C"};
        CDoubleFamily tops{*this, 0, 2, [](int k) { return "Top of chart " + std::to_string(k); },
                           [](int k) { return k == 0 ? 0.0 : -1.0; }};
    };
    writer.WriteString("RequestType", "12");
    writer.WriteString("Columns", "C,A");
    sTable table(&store);
    std::vector<std::string> snapped;
    table.Register([&](const std::string& key, uint32_t colour) {
        snapped.push_back(key);
        store.RegisterColor(key, colour);
    });
    EXPECT_EQ(snapped, std::vector<std::string>{"Grid Color"});
    const std::pair<const char*, const char*> stored[] = {
        {"CurrentSymbol", ""},         {"RequestType", "12"},  {"LabelAtBeginning", "true"},
        {"FontSize", "8.000000"},      {"Grid Color", "12632256"}, {"Columns", "C,A,B"},
        {"Top of chart 0", "0.000000"}, {"Top of chart 2", "-1.000000"},
    };
    for (const auto& entry : stored) {
        EXPECT_EQ(Stored(entry.first), entry.second) << entry.first;
    }
    // A stored value outside the range stays stored and reads as the range's end.
    EXPECT_EQ(Stored("RequestType"), "12");
    EXPECT_EQ(table.kind.Get(), 9);
    EXPECT_EQ(table.kind.Clamped(), 9);
    EXPECT_TRUE(table.tops.Set(1, 0.5));
    EXPECT_EQ(Stored("Top of chart 1"), "0.500000");
    EXPECT_FALSE(table.tops.Set(3, 0.5));
    EXPECT_TRUE(std::isnan(table.tops.Get(3)));
    EXPECT_EQ(Stored("Top of chart 3"), "<none>");
}
