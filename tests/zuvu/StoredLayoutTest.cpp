// The news program's filters, font and window as the store holds them: the
// key and value names, the value types and the texts that stored settings of
// earlier versions have and other programs read. Each table is both what a
// save must write, value for value and nothing more, and what a load must
// understand when it finds it.
#include "platform/Registry.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/FontConfig.h"
#include "zuvu/engine/MainFrame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace twtest::stored_layout {

namespace {

using namespace tw;
using namespace tw::zuvu;

// Compares saved settings with tables of expected registry values, in both directions. A table
// goes through ExpectStored after a save, and through Plant before a load, so the saving and the
// loading code are each tested against the table and not against each other. Text and Number build
// the table rows, and PathOf and BytesOf turn a row into a registry path and its raw bytes for
// both directions. The keys are cleared between the two halves of a test, otherwise a load could
// read what the save had just written. The window is tested for loading only.
constexpr const char* kApplications = "Software\\Korvex\\KorvexTW\\Applications";

// One registry value. The type decides which of text and number counts; the other stays at its
// default.
struct sStoredValue {
    std::string key; // below "Applications"
    std::string name;
    uint32_t type = REG_SZ;
    std::string text; // REG_SZ
    uint32_t number = 0; // REG_DWORD
};

sStoredValue Text(std::string key, std::string name, std::string text)
{
    return {std::move(key), std::move(name), REG_SZ, std::move(text), 0};
}

sStoredValue Number(std::string key, std::string name, uint32_t number)
{
    return {std::move(key), std::move(name), REG_DWORD, {}, number};
}

std::string PathOf(const sStoredValue& value)
{
    return std::string(kApplications) + "\\" + value.key;
}

// The bytes a value is stored as: a text with its zero, a number in four
// little-endian bytes.
std::vector<uint8_t> BytesOf(const sStoredValue& value)
{
    if (value.type == REG_SZ) {
        // Uses the raw bytes instead of the typed registry calls, so a missing closing zero or
        // surplus bytes are noticed.
        std::vector<uint8_t> bytes(value.text.begin(), value.text.end());
        bytes.push_back(0);
        return bytes;
    }
    // Shifting gives the same byte order on any machine: 0x0080FF becomes FF 80 00 00.
    return {static_cast<uint8_t>(value.number), static_cast<uint8_t>(value.number >> 8),
            static_cast<uint8_t>(value.number >> 16), static_cast<uint8_t>(value.number >> 24)};
}

// Removes everything below "Applications", so values left by an earlier test cannot show up as
// extra names. If the parent key does not exist there is nothing to do.
void ClearNewsKeys()
{
    CRegKey korvex;
    if (korvex.Open(HKEY_CURRENT_USER, "Software\\Korvex\\KorvexTW").Ok()) {
        korvex.RecurseDeleteKey("Applications");
    }
}

void Plant(const std::vector<sStoredValue>& values)
{
    for (const auto& v : values) {
        CRegKey key;
        // Rows that share a key create it again, which must succeed on an existing key and keep
        // the values already there.
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, PathOf(v)), RegFault::None) << v.key;
        const std::vector<uint8_t> bytes = BytesOf(v);
        // Written with the row's own type and bytes, without any of the news program's saving
        // code.
        ASSERT_EQ(key.SetValue(v.name, v.type, bytes.data(), static_cast<uint32_t>(bytes.size())), RegFault::None)
            << v.key << " " << v.name;
    }
}

// Every value of the table is stored as it says, and the keys it names hold
// no other value.
void ExpectStored(const std::vector<sStoredValue>& values)
{
    std::set<std::string> keys;
    for (const auto& v : values) {
        keys.insert(v.key);
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, PathOf(v), KEY_READ), RegFault::None) << v.key;
        const RegRead<sRegData> stored = key.ReadValue(v.name);
        ASSERT_TRUE(stored) << v.key << " " << v.name << ": " << RegResult(stored.Fault());
        EXPECT_EQ(stored->type, v.type) << v.key << " " << v.name;
        EXPECT_EQ(stored->bytes, BytesOf(v)) << v.key << " " << v.name;
    }
    // A second pass over the keys, since the first cannot notice a value the table lacks. Only
    // value names are compared: a subkey, such as TWFILTERS below "Zuvu", does not count.
    for (const auto& k : keys) {
        std::set<std::string> expected;
        for (const auto& v : values) {
            if (v.key == k) {
                expected.insert(v.name);
            }
        }
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, std::string(kApplications) + "\\" + k, KEY_READ), RegFault::None);
        std::set<std::string> names;
        // Values are listed by index until the first one that cannot be read. The set makes their
        // order irrelevant.
        for (uint32_t i = 0;; ++i) {
            RegRead<std::string> name = key.ValueName(i);
            if (!name) {
                break;
            }
            names.insert(*name);
        }
        EXPECT_EQ(names, expected) << k;
    }
}

// The sources are stored under "ZuvuTypes", and lists are joined with commas in the order they
// were added. An empty watchlist list still has to be written as an empty text. The numbers 2 and
// 3 are the custom message and the speech mode of RatesFilter.
const std::vector<sStoredValue> kStoredFilter = {
    Text("Zuvu", "Filters", "Rates"),
    Text("Zuvu\\TWFILTERS\\Rates", "ZuvuTypes", "SRC,P"),
    Text("Zuvu\\TWFILTERS\\Rates", "Words", "rate cut,Fed"),
    Text("Zuvu\\TWFILTERS\\Rates", "Symbols", "IBM,MSFT"),
    Text("Zuvu\\TWFILTERS\\Rates", "Watchlists", ""),
    Number("Zuvu\\TWFILTERS\\Rates", "ShowMessageBox", 2),
    Text("Zuvu\\TWFILTERS\\Rates", "MessageBoxText", "Rates moved"),
    Number("Zuvu\\TWFILTERS\\Rates", "PlaySound", 3),
    Text("Zuvu\\TWFILTERS\\Rates", "Multimedia File Location", "/sounds/bell.wav"),
    Text("Zuvu\\TWFILTERS\\Rates", "TTS Text", "Rates have moved"),
};

// The filter that kStoredFilter describes; a change to one needs the same change in the other.
CFilter RatesFilter()
{
    CFilter f;
    f.SetName("Rates");
    f.AddSource("SRC");
    f.AddSource("P");
    f.AddWord("rate cut");
    f.AddWord("Fed");
    f.AddSymbol("IBM");
    f.AddSymbol("MSFT");
    f.MessageBoxMode = kMessageCustom;
    f.MessageBoxText = "Rates moved";
    f.SoundMode = kSoundSpeech;
    // Set although the sound mode is speech, because a filter must keep the wave file even while
    // another mode is chosen.
    f.WaveFile = "/sounds/bell.wav";
    f.SpeechText = "Rates have moved";
    return f;
}

// The color is the one real number here. The other numeric fields are stored as decimal texts, the
// negative height with its sign, so a change of type fails even if the value reads the same.
const std::vector<sStoredValue> kStoredFont = {
    Number("Zuvu\\FontConfig", "Color", 0x0080FF),
    Text("Zuvu\\FontConfig", "Height", "-16"),
    Text("Zuvu\\FontConfig", "Width", "7"),
    Text("Zuvu\\FontConfig", "Escapement", "1"),
    Text("Zuvu\\FontConfig", "Orientation", "2"),
    Text("Zuvu\\FontConfig", "Weight", "700"),
    Text("Zuvu\\FontConfig", "Italic", "1"),
    Text("Zuvu\\FontConfig", "Underline", "1"),
    Text("Zuvu\\FontConfig", "StrikeOut", "1"),
    Text("Zuvu\\FontConfig", "CharSet", "238"),
    Text("Zuvu\\FontConfig", "OutPrecision", "4"),
    Text("Zuvu\\FontConfig", "ClipPrecision", "5"),
    Text("Zuvu\\FontConfig", "Quality", "6"),
    Text("Zuvu\\FontConfig", "PitchAndFamily", "34"),
    Text("Zuvu\\FontConfig", "Size", "120"),
    Text("Zuvu\\FontConfig", "FaceName", "DejaVu Sans"),
};

sZuvuFont StoredFont()
{
    sZuvuFont font;
    font.Color = 0x0080FF;
    font.Height = -16;
    font.Width = 7;
    font.Escapement = 1;
    font.Orientation = 2;
    font.Weight = 700;
    font.Italic = 1;
    font.Underline = 1;
    font.StrikeOut = 1;
    font.CharSet = 238;
    font.OutPrecision = 4;
    font.ClipPrecision = 5;
    font.Quality = 6;
    font.PitchAndFamily = 34;
    // Held in tenths and stored as it is under "Size": 120 stands for 12.
    font.SizeTenths = 120;
    font.FaceName = "DejaVu Sans";
    return font;
}

TEST(ZuvuStoredLayout, AFilterIsSavedAndLoadedInItsStoredForm)
{
    ClearNewsKeys();
    ASSERT_TRUE(RatesFilter().Save());
    ExpectStored(kStoredFilter);

    ClearNewsKeys();
    // From here on the registry holds only the planted rows, so Load is judged on the stored form
    // alone.
    Plant(kStoredFilter);
    CFilter loaded;
    ASSERT_TRUE(loaded.Load("Rates"));
    const CFilter expected = RatesFilter();
    EXPECT_EQ(loaded.Name, expected.Name);
    EXPECT_EQ(loaded.Sources, expected.Sources);
    EXPECT_EQ(loaded.Words, expected.Words);
    EXPECT_EQ(loaded.Symbols, expected.Symbols);
    EXPECT_TRUE(loaded.Watchlists.empty());
    EXPECT_EQ(loaded.MessageBoxMode, expected.MessageBoxMode);
    EXPECT_EQ(loaded.MessageBoxText, expected.MessageBoxText);
    EXPECT_EQ(loaded.SoundMode, expected.SoundMode);
    EXPECT_EQ(loaded.WaveFile, expected.WaveFile);
    EXPECT_EQ(loaded.SpeechText, expected.SpeechText);

    // Deleting it takes its key and its place in the list.
    ASSERT_TRUE(loaded.Delete());
    // With the last filter gone the list value stays, as an empty text of one zero byte.
    ExpectStored({Text("Zuvu", "Filters", "")});
    CRegKey gone;
    // Asks for NotFound and not just a failure, so a key that exists but cannot be opened does not
    // pass as deleted.
    EXPECT_EQ(gone.Open(HKEY_CURRENT_USER, std::string(kApplications) + "\\Zuvu\\TWFILTERS\\Rates", KEY_READ),
              RegFault::NotFound);
}

TEST(ZuvuStoredLayout, TheFontIsSavedAndLoadedInItsStoredForm)
{
    ClearNewsKeys();
    ASSERT_TRUE(SaveFontConfig(StoredFont()));
    ExpectStored(kStoredFont);

    ClearNewsKeys();
    Plant(kStoredFont);
    // The fonts are compared as a whole against the one that was saved in the first half.
    EXPECT_EQ(LoadFontConfig(), StoredFont());
}

TEST(ZuvuStoredLayout, TheWindowIsLoadedFromItsStoredForm)
{
    ClearNewsKeys();
    // The state is a number while the flag, position and size are texts, as the loader must accept
    // them. With these six values present the configuration has to report itself complete.
    Plant({
        Number("Zuvu\\WindowConfig", "State", 2),
        Text("Zuvu\\WindowConfig", "AlwaysOnTop", "1"),
        Text("Zuvu\\WindowConfig", "TopLeftX", "10"),
        Text("Zuvu\\WindowConfig", "TopLeftY", "20"),
        Text("Zuvu\\WindowConfig", "Height", "300"),
        Text("Zuvu\\WindowConfig", "Width", "400"),
    });
    const sZuvuWindowConfig config = CMainFrame::LoadWindowConfig();
    EXPECT_TRUE(config.Complete);
    EXPECT_TRUE(config.AlwaysOnTop);
    EXPECT_EQ(config.State, 2u);
    // The four measures all differ, so a loader that mixed up left with top, or height with width,
    // would be caught.
    EXPECT_EQ(config.Left, 10);
    EXPECT_EQ(config.Top, 20);
    EXPECT_EQ(config.Height, 300);
    EXPECT_EQ(config.Width, 400);
}

} // namespace

} // namespace twtest::stored_layout
