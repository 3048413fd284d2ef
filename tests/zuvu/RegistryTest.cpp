// Bookmarks and filters through the registry stand-in (each test process has
// a registry of its own).
#include "common/KorvexRegBase.h"
#include "tests/support/RegReadInto.h"
#include "platform/Registry.h"
#include "tests/support/DefaultLogCapture.h"
#include "tests/support/KilledSaver.h"
#include "tests/zuvu/RecordingFrame.h"
#include "zuvu/engine/Filter.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

namespace twtest {

namespace {

using namespace tw;
using namespace tw::zuvu;

// Checks bookmarks and filters from two sides: the raw registry text after a save, and what the
// document or filter gives back after a load. Value and SetValue go to the registry directly, so a
// test can see the exact stored form or plant a damaged or older one, while Headline builds the
// items that are saved or matched. The fixture clears the news keys and the globals, then
// configures a document wired to a recording frame, whose lists show the requests, messages and
// alerts. Tests outside the fixture cover matching and watchlist files. Loading replaces what a
// test sees, so saves are followed by a load before keys are compared.
std::string Value(const std::string& path, const char* name, uint32_t* bytes = nullptr)
{
    CRegKey key;
    std::string text;
    if (!key.Open(HKEY_CURRENT_USER, path, KEY_READ)) {
        // The bracketed texts let one comparison tell a missing key from a missing value. On this
        // path the byte count is not written.
        return "<no key>";
    }
    if (bytes != nullptr) {
        // Counts the stored bytes, not the characters of the text, so the closing zero is
        // included: "up" counts 3.
        const RegRead<sRegData> stored = key.ReadValue(name);
        *bytes = stored ? static_cast<uint32_t>(stored->bytes.size()) : 0;
    }
    return tw::test::ReadInto(key.ReadString(name), text).Ok() ? text : "<no value>";
}

void SetValue(const std::string& path, const char* name, const std::string& text)
{
    CRegKey key;
    // A failed assertion leaves only this helper, and the calling test goes on with its next line.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), RegFault::None);
    ASSERT_EQ(key.SetStringValue(name, text), RegFault::None);
}

// The time stamp is fixed, so stored entries and alert titles can be compared as whole texts. Each
// symbol stands between its own colons, which gives the double colon between neighbours.
tagHeadlineItem Headline(const std::string& source, const std::string& id, const std::string& headline,
                       const std::string& symbols = ":IBM::MSFT:")
{
    tagHeadlineItem r;
    r.Source = source;
    r.StoryId = id;
    r.TimeStamp = "20240131235959";
    r.Symbols = symbols;
    r.Headline = headline;
    return r;
}

// Each test starts from an empty news key, also when run in one process.
void ClearNewsKeys()
{
    CRegKey korvex;
    if (korvex.Open(HKEY_CURRENT_USER, "Software\\Korvex\\KorvexTW").Ok()) {
        korvex.RecurseDeleteKey("Applications");
    }
}

// Gives each test a document that knows two sources: "SRC", and "P", which asks for a premium
// symbol before a story is saved.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearNewsKeys();
        // Reset before ParseConfiguration, which works with the globals; a later reset would take
        // away what it set.
        Globals() = {};
        doc.SetFrame(&frame);
        doc.ParseConfiguration(ConfigXml({"SRC", "P"}));
    }
    // "key=headline" of each bookmark of a folder, as the tree lists them.
    std::vector<std::string> KeysOf(const std::string& folder)
    {
        std::vector<tagHeadlineItem> rows;
        doc.GetBookmarkItems(folder, rows);
        std::vector<std::string> keys;
        for (const auto& r : rows) {
            keys.push_back(r.HeadlineKey + "=" + r.Headline);
        }
        return keys;
    }
    RecordingFrame frame;
    CZuvuDoc doc;
};

TEST_F(RegistryTest, BookmarksRoundTripByWholeFolderNames)
{
    // Headlines are keyed by source and a six-digit count from 0, so these three become SRC000000,
    // SRC000001 and SRC000002.
    doc.AddHeadline(Headline("SRC", "1", "Up, then down, then up"), kTagHeadlines);
    doc.AddHeadline(Headline("SRC", "2", "Second"), kTagHeadlines);
    doc.AddHeadline(Headline("SRC", "3", "Third"), kTagHeadlines);
    ASSERT_EQ(doc.SaveBookmark("SRC000000", "A"), 1);
    // Blanks around a key are ignored.
    ASSERT_EQ(doc.SaveBookmark(" SRC000001 ", "A"), 1);
    ASSERT_EQ(doc.SaveBookmark("SRC000002", "AB"), 1) << "a folder whose name begins another's";
    ASSERT_EQ(doc.SaveBookmark("SRC000002", ""), 1);
    // A comma separates the names in the folder list and a backslash separates registry keys, so
    // neither may be part of a folder name. The third refusal is for a key no headline has.
    EXPECT_EQ(doc.SaveBookmark("SRC000002", "A,B"), 0);
    EXPECT_EQ(doc.SaveBookmark("SRC000002", "A\\B"), 0);
    EXPECT_EQ(doc.SaveBookmark("SRC000009", "A"), 0);

    EXPECT_EQ(Value(kZuvuKey, "Bookmarks"), "A,AB");
    // An entry is id, source, stamp, symbols, an empty field and the headline, closed by \x05. The
    // headline stands last, so its commas need no escaping. The literal is split after \x05
    // because a hex escape would take the digit 2 that follows into itself.
    EXPECT_EQ(Value(std::string(kBookmarksKey) + "\\A", "Value"),
              "1,SRC,20240131235959,:IBM::MSFT:,,Up, then down, then up\x05"
              "2,SRC,20240131235959,:IBM::MSFT:,,Second\x05");

    ASSERT_EQ(doc.LoadBookmarks(), 1);
    std::vector<std::string> folders;
    EXPECT_EQ(doc.GetBookmarkFolders(folders), 2);
    // Loaded bookmarks get new keys from the folder name and a number from 1. The number runs on
    // across folders, so AB starts at 3, while the top level counts for itself.
    EXPECT_EQ(KeysOf("A"), (std::vector<std::string>{"A000001=Up, then down, then up", "A000002=Second"}));
    EXPECT_EQ(KeysOf("AB"), (std::vector<std::string>{"AB000003=Third"}));
    EXPECT_EQ(KeysOf("Bookmark"), (std::vector<std::string>{"Bookmarks000001=Third"}));
    EXPECT_TRUE(KeysOf("C").empty());

    tagHeadlineItem row;
    ASSERT_EQ(doc.GetBookmarkItem("A000001", row), 1);
    EXPECT_EQ(row.SourceName, "SRC name");
    // Forgets earlier requests, so the next check sees the story request alone.
    frame.sent.clear();
    EXPECT_TRUE(doc.RequestBookmarkStory("AB000003"));
    // The request carries the stored story id 3, and the bookmark key goes into the tag, from
    // which the answer can be matched.
    EXPECT_EQ(frame.Lines(), std::vector<std::string>{"NSY,3,t,,LStoryAB000003\r\n"});

    // Removing a bookmark removes every one of the same story in its folder only.
    ASSERT_EQ(doc.SaveBookmark("SRC000000", "A"), 1);
    ASSERT_EQ(doc.LoadBookmarks(), 1);
    ASSERT_EQ(doc.RemoveBookmark("A000001"), 1);
    EXPECT_EQ(Value(std::string(kBookmarksKey) + "\\A", "Value"), "2,SRC,20240131235959,:IBM::MSFT:,,Second\x05");
    // The row has gone from the loaded bookmarks too, without another load.
    EXPECT_EQ(doc.GetBookmarkItem("A000001", row), 0);

    // Folder list removal: middle, only, missing.
    ASSERT_EQ(doc.SaveBookmark("SRC000000", "C"), 1);
    ASSERT_EQ(doc.RemoveBookmarkFolder("AB"), 1);
    EXPECT_EQ(Value(kZuvuKey, "Bookmarks"), "A,C");
    EXPECT_EQ(Value(std::string(kBookmarksKey) + "\\AB", "Value"), "<no key>");
    EXPECT_EQ(doc.RemoveBookmarkFolder("B"), 0);
    EXPECT_EQ(Value(kZuvuKey, "Bookmarks"), "A,C");
}

// A folder listed without a readable entry (a save cut between the list and
// the entry, a failed write, a damaged value) costs that folder's bookmarks
// alone, with one log line; every other folder and the top level load.
TEST_F(RegistryTest, ABookmarkFolderCutInHalfLoadsEveryOtherBookmark)
{
    doc.AddHeadline(Headline("SRC", "1", "First"), kTagHeadlines);
    doc.AddHeadline(Headline("SRC", "2", "Second"), kTagHeadlines);
    doc.AddHeadline(Headline("SRC", "3", "Third"), kTagHeadlines);
    const std::string folderB = std::string(kBookmarksKey) + "\\B";
    // Each case pairs a name for the messages with a step that damages folder B only. The list of
    // folders is left alone, so B stays listed in all of them.
    const std::pair<const char*, std::function<void()>> cuts[] = {
        {"no key", [] {
             CRegKey bookmarks;
             ASSERT_EQ(bookmarks.Open(HKEY_CURRENT_USER, kBookmarksKey), RegFault::None);
             ASSERT_EQ(bookmarks.RecurseDeleteKey("B"), RegFault::None);
         }},
        {"no value", [&] {
             CRegKey b;
             ASSERT_EQ(b.Open(HKEY_CURRENT_USER, folderB), RegFault::None);
             ASSERT_EQ(b.DeleteValue("Value"), RegFault::None);
         }},
        {"not a text", [&] {
             CRegKey b;
             ASSERT_EQ(b.Open(HKEY_CURRENT_USER, folderB), RegFault::None);
             // A number where a text is expected: the value exists, so only its type can give the
             // damage away.
             ASSERT_EQ(b.SetDWORDValue("Value", 7), RegFault::None);
         }},
    };
    for (const auto& [what, cut] : cuts) {
        // The registry starts afresh for each case, but the document keeps its headlines, so the
        // same three headline keys can be saved again.
        ClearNewsKeys();
        ASSERT_EQ(doc.SaveBookmark("SRC000000", "A"), 1);
        ASSERT_EQ(doc.SaveBookmark("SRC000001", "B"), 1);
        ASSERT_EQ(doc.SaveBookmark("SRC000002", "C"), 1);
        ASSERT_EQ(doc.SaveBookmark("SRC000001", ""), 1);
        cut();
        // Opened after the saves and the damage, so only lines logged by the load are counted.
        DefaultLogCapture log;
        ASSERT_EQ(doc.LoadBookmarks(), 1) << what;
        std::vector<std::string> folders;
        doc.GetBookmarkFolders(folders);
        // The damaged folder is still shown by name, just with nothing in it.
        EXPECT_EQ(folders, (std::vector<std::string>{"A", "B", "C"})) << what;
        EXPECT_EQ(KeysOf("A"), std::vector<std::string>{"A000001=First"}) << what;
        EXPECT_TRUE(KeysOf("B").empty()) << what;
        // B uses up no number: A has 1 and C goes on with 2.
        EXPECT_EQ(KeysOf("C"), std::vector<std::string>{"C000002=Third"}) << what;
        EXPECT_EQ(KeysOf("Bookmark"), std::vector<std::string>{"Bookmarks000001=Second"}) << what;
        EXPECT_EQ(log.Count("\"B\" is listed but missing or damaged"), 1u) << what << ": " << log.Text();
    }
}

// Saving into new folders, killed at any moment: every folder listed has
// its entry, so the next load finds nothing missing.
TEST_F(RegistryTest, BookmarkSavesKilledAnywhereLeaveNoListedFolderWithoutItsEntry)
{
    // Seeded differently on each run, so the kills do not fall at the same moments every time. A
    // failure message therefore prints the round and the list found.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 25; ++round) {
        ClearNewsKeys();
        ASSERT_TRUE(twtest::RunAndKill(
            [](const std::function<void()>& ready) {
                const CZuvuHeadline headline("7", "SRC", "20240131235959", ":IBM:", "Kept", "");
                // The child saves into one new folder after another and never stops by itself, so
                // the kill lands somewhere in that work.
                for (int n = 0;; ++n) {
                    headline.SaveBookmark("F" + std::to_string(n), "", "");
                    // Readiness is told only after the saves of F0 and F1 have returned. That is
                    // why the parent may insist that the list begins with both, whatever moment
                    // the kill hits.
                    if (n == 1) {
                        ready();
                    }
                }
            },
            random, std::chrono::milliseconds(10)))
            << "round " << round;
        const std::string list = Value(kZuvuKey, "Bookmarks");
        ASSERT_EQ(list.rfind("F0,F1", 0), 0u) << list;
        size_t start = 0;
        while (start <= list.size()) {
            // The min turns "not found" into the length of the list, so the last name needs no
            // special case. For "F0,F1" the names start at 0 and 3; then start becomes 6, past the
            // length 5, and the loop ends.
            const size_t comma = std::min(list.find(',', start), list.size());
            const std::string folder = list.substr(start, comma - start);
            // Only listed folders are looked up. An entry written but not yet listed is allowed,
            // which is the state a kill leaves when the entry is saved before the list.
            ASSERT_EQ(Value(std::string(kBookmarksKey) + "\\" + folder, "Value"),
                      "7,SRC,20240131235959,:IBM:,,Kept\x05")
                << "round " << round << ": folder " << folder << " of " << list;
            start = comma + 1;
        }
        DefaultLogCapture log;
        ASSERT_EQ(doc.LoadBookmarks(), 1);
        EXPECT_EQ(log.Count("listed but missing"), 0u) << log.Text();
    }
}

// A listed filter whose values are missing is left out with one log line;
// the others load.
TEST_F(RegistryTest, AFilterListedWithoutItsValuesLoadsEveryOtherFilter)
{
    for (const char* name : {"One", "Two", "Three"}) {
        CFilter f;
        ASSERT_TRUE(f.SetName(name));
        f.AddSource("SRC");
        f.MessageBoxMode = kMessageNone;
        f.SoundMode = kSoundNone;
        ASSERT_TRUE(f.Save());
    }
    CRegKey filters;
    ASSERT_EQ(filters.Open(HKEY_CURRENT_USER, kFiltersKey), RegFault::None);
    // Removes the filter's own key while its name stays in the list, the filter counterpart of a
    // cut bookmark save.
    ASSERT_EQ(filters.RecurseDeleteKey("Two"), RegFault::None);
    DefaultLogCapture log;
    ASSERT_EQ(doc.LoadFilters(), 1);
    std::vector<tagFilterItem> list;
    ASSERT_EQ(doc.GetFilterList(list), 2);
    // The remaining filters keep the order in which they were saved.
    EXPECT_EQ(list[0].Name, "One");
    EXPECT_EQ(list[1].Name, "Three");
    EXPECT_EQ(log.Count("\"Two\" is listed but missing or damaged"), 1u) << log.Text();
}

// The symbol goes into the stored id as character codes, I 73, B 66 and M 77, in place of the
// zeros after the leading 99. The id keeps its 16 digits, and the symbol is also added to the
// headline in brackets.
TEST_F(RegistryTest, PremiumBookmarkKeepsThePremiumIdAndSymbol)
{
    doc.AddHeadline(Headline("P", "9900000000000000", "Premium"), kTagHeadlines);
    // No answer is queued, so the frame answers Cancel and nothing is saved.
    EXPECT_EQ(doc.SaveBookmark("P000000", ""), 0) << "cancelled symbol";
    frame.symbolAnswers = {{kIdOk, "ibm"}};
    ASSERT_EQ(doc.SaveBookmark("P000000", ""), 1);
    EXPECT_EQ(Value(kBookmarksKey, "Value"), "9973667700000000,P,20240131235959,:IBM::MSFT:,,Premium (IBM)\x05");
}

TEST_F(RegistryTest, FiltersSaveLoadDeleteByWholeNames)
{
    auto make = [](const std::string& name) {
        CFilter f;
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns a filter.
        EXPECT_TRUE(f.SetName(name));
        f.AddSource("SRC");
        f.AddWord("up");
        f.MessageBoxMode = kMessageDefault;
        f.SoundMode = kSoundNone;
        return f;
    };
    ASSERT_TRUE(make("Ab").Save());
    ASSERT_TRUE(make("Abc").Save());
    ASSERT_TRUE(make("Ab").Save()) << "saved again: listed once";
    EXPECT_EQ(Value(kZuvuKey, "Filters"), "Ab,Abc");
    uint32_t bytes = 0;
    EXPECT_EQ(Value(std::string(kFiltersKey) + "\\Ab", "Words", &bytes), "up");
    // The size is checked besides the text, since a longer stored value could still read back as
    // "up".
    EXPECT_EQ(bytes, 3u) << "the text and its zero, no filler";

    CFilter loaded;
    EXPECT_TRUE(loaded.Load("Ab"));
    EXPECT_TRUE(loaded.Load("Abc"));
    // "A" is only the beginning of a listed name, and "b,A" appears in the list text "Ab,Abc"
    // across the comma. A search for a piece of text would find both; only a comparison of whole
    // names refuses them.
    EXPECT_FALSE(loaded.Load("A"));
    EXPECT_FALSE(loaded.Load("b,A"));

    CFilter bad;
    // The refused characters are the ones the stored form uses itself: the comma of the lists, the
    // backslash of key paths and the \x05 mark. A name of blanks alone is refused as well.
    EXPECT_FALSE(bad.SetName("x,y"));
    EXPECT_FALSE(bad.SetName("x\\y"));
    EXPECT_FALSE(bad.SetName(std::string("x\x05y")));
    EXPECT_FALSE(bad.SetName("   "));

    ASSERT_TRUE(make("C").Save());
    ASSERT_EQ(doc.LoadFilters(), 1);
    std::vector<tagFilterItem> list;
    EXPECT_EQ(doc.GetFilterList(list), 3);
    EXPECT_EQ(doc.DeleteFilter("Abc"), 1);
    // "Abc" is taken out whole, and "Ab", whose name it begins with, stays. A second delete finds
    // nothing and returns 0.
    EXPECT_EQ(Value(kZuvuKey, "Filters"), "Ab,C");
    EXPECT_EQ(doc.DeleteFilter("Abc"), 0);

    // A stored "Words" with two commas in a row loads an empty word.
    SetValue(std::string(kFiltersKey) + "\\C", "Words", "a,,b");
    ASSERT_TRUE(loaded.Load("C"));
    EXPECT_EQ(loaded.Words, (std::vector<std::string>{"a", "", "b"}));
}

// Each row sets only the criteria it is about; an empty list of criteria does not restrict
// anything. A headline without symbols passes a symbol filter, but one with other symbols does
// not.
TEST(FilterMatches, Criteria)
{
    struct Case {
        const char* what;
        std::vector<std::string> sources, words, symbols;
        tagHeadlineItem item;
        bool match;
    };
    const std::vector<Case> cases = {
        {"symbol among several", {}, {}, {"IBM"}, Headline("S", "1", "x", ":IBM::MSFT:"), true},
        {"no symbols passes", {}, {}, {"IBM"}, Headline("S", "1", "x", ""), true},
        {"IBMX is not IBM", {}, {}, {"IBM"}, Headline("S", "1", "x", ":IBMX:"), false},
        {"words are case-sensitive", {}, {"fed"}, {}, Headline("S", "1", "Fed holds rates"), false},
        {"word found", {}, {"Fed"}, {}, Headline("S", "1", "Fed holds rates"), true},
        {"a leading blank stays", {}, {" Fed"}, {}, Headline("S", "1", "Fed holds rates"), false},
        {"source must equal", {"S"}, {}, {}, Headline("s", "1", "x"), false},
        {"no criteria match all", {}, {}, {}, Headline("S", "1", "x"), true},
    };
    for (const auto& c : cases) {
        CFilter f;
        // The lists are set directly instead of through the Add methods, so Matches gets each text
        // exactly as the row has it, leading blank included.
        f.Sources = c.sources;
        f.Words = c.words;
        f.Symbols = c.symbols;
        EXPECT_EQ(f.Matches(c.item), c.match) << c.what;
    }
}

// A watchlist file gives its symbols through the "Symbols=" line, where each entry is a symbol, a
// colon and a value, closed by a semicolon: "IBM:1;MSFT:1;" gives IBM and MSFT.
TEST(FilterWatchlists, SymbolsLineIsImported)
{
    const std::string folder = CWatchlistReg().GetFolder();
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // filter reads it.
    std::ofstream(folder + "Tech.wat") << "Name=Tech\r\nSymbols=IBM:1;MSFT:1;\r\nColumns=x\r\n";
    CFilter f;
    // Blanks around the name are ignored, which is why "Tech" is then refused as already listed.
    EXPECT_TRUE(f.AddWatchlist(" Tech "));
    EXPECT_EQ(f.WatchlistSymbols, (std::vector<std::string>{"IBM", "MSFT"}));
    EXPECT_FALSE(f.AddWatchlist("Tech")) << "listed once";

    RecordingFrame frame;
    // A watchlist without a file is still accepted by name; the user is told through one message
    // and no symbols are added.
    EXPECT_TRUE(f.AddWatchlist("Missing", &frame));
    EXPECT_EQ(frame.messages.size(), 1u);
    EXPECT_TRUE(f.AddWatchlist("../Tech", &frame)) << "a name outside the folder reads nothing";
    EXPECT_EQ(f.WatchlistSymbols.size(), 2u);
}

// Watchlists that repeat their symbols (a file of many megabytes, two
// lists naming the same symbols) keep each symbol once, and a headline is
// matched against them whole symbol by whole symbol.
TEST(FilterWatchlists, RepeatedSymbolsAreKeptOnce)
{
    const std::string folder = CWatchlistReg().GetFolder();
    {
        std::ofstream big(folder + "Big.wat");
        big << "Name=Big\r\nSymbols=";
        for (int i = 0; i < 400000; ++i) {
            // The remainder of i by 3 picks the symbol, so three names fill about 2.7 million
            // bytes. Only three symbols may be left of them.
            big << (i % 3 == 0 ? "IBM" : i % 3 == 1 ? "MSFT" : "KRNX") << ":1;";
        }
        big << "\r\n";
    }
    std::ofstream(folder + "Again.wat") << "Name=Again\r\nSymbols=KRNX:1;ORCL:1;IBM:1;\r\n";
    CFilter f;
    ASSERT_TRUE(f.AddWatchlist("Big"));
    ASSERT_TRUE(f.AddWatchlist("Again"));
    // Symbols stand in the order they were first met. The second file names KRNX and IBM again, so
    // it adds ORCL alone.
    EXPECT_EQ(f.WatchlistSymbols, (std::vector<std::string>{"IBM", "MSFT", "KRNX", "ORCL"}));
    // The copy is the one that is matched below, so whatever Matches relies on has to be copied
    // along with the symbols.
    const CFilter copy(f);
    EXPECT_EQ(copy.WatchlistSymbols, f.WatchlistSymbols);
    // A symbol counts only when it stands between two colons, so "IBM" and "ORCL:" do not match. A
    // single colon may serve two neighbours, as in ":AAPL:KRNX:", where KRNX is found.
    const std::vector<std::pair<std::string, bool>> fields = {
        {":ORCL:", true}, {":AAPL::MSFT:", true}, {":MSF:", false}, {":IBMX:", false},
        {"IBM", false},   {"ORCL:", false},       {":", false},     {":AAPL:KRNX:", true},
    };
    for (const auto& [field, match] : fields) {
        EXPECT_EQ(copy.Matches(Headline("S", "1", "x", field)), match) << field;
    }
    // Firing copies only what the actions need.
    EXPECT_TRUE(f.ActionsOnly().WatchlistSymbols.empty());
}

// Settings in an older form are planted under "Alerts" and "Filters". Turning them into filters
// needs the source codes, which only a configuration brings, so they must outlast a load that
// comes before it.
TEST_F(RegistryTest, OldFiltersWaitForSourceCodes)
{
    SetValue(std::string(kZuvuKey) + "\\Alerts", "Symbols", "IBM,MSFT,");
    SetValue(std::string(kZuvuKey) + "\\Alerts", "Watchlists", "");
    SetValue(std::string(kZuvuKey) + "\\Filters\\Old", "Symbols", "");
    // Here the words are separated by \x05, not by commas. The literal is split because "c" is a
    // hex digit and would be read as part of the escape.
    SetValue(std::string(kZuvuKey) + "\\Filters\\Old", "Text", std::string("rates\x05" "cut"));
    SetValue(std::string(kZuvuKey) + "\\Filters\\Old", "Watchlists", "");

    // A separate document is needed, as the fixture's own already has its configuration and would
    // not have to wait.
    CZuvuDoc fresh;
    ASSERT_EQ(fresh.LoadFilters(), 1);
    EXPECT_EQ(Value(std::string(kZuvuKey) + "\\Alerts", "Symbols"), "IBM,MSFT,") << "kept without source codes";

    fresh.ParseConfiguration(ConfigXml({"SRC"}));
    // The old keys are removed once their filters have been made, so a later configuration does
    // not find them again.
    EXPECT_EQ(Value(std::string(kZuvuKey) + "\\Alerts", "Symbols"), "<no key>");
    EXPECT_EQ(Value(std::string(kZuvuKey) + "\\Filters\\Old", "Text"), "<no key>");
    tagFilterItem item;
    ASSERT_EQ(fresh.GetFilter("Alerts From Previous Install", item), 1);
    // The comma after MSFT in the old text does not produce an empty third symbol.
    EXPECT_EQ(item.Symbols, (std::vector<std::string>{"IBM", "MSFT"}));
    // The old settings named no sources, so the new filter gets the configured code.
    EXPECT_EQ(item.Sources, std::vector<std::string>{"SRC"});
    EXPECT_EQ(item.MessageBoxMode, kMessageDefault);
    ASSERT_EQ(fresh.GetFilter("Old", item), 1);
    EXPECT_EQ(item.Words, (std::vector<std::string>{"rates", "cut"}));
}

// The filter is tried at three points: during the first load, after a load that must not fire, and
// in a second document whose load does fire.
TEST_F(RegistryTest, FiltersTestNewHeadlinesOnceTheFirstLoadEnds)
{
    CFilter f;
    f.SetName("Rates");
    f.AddSource("SRC");
    f.AddWord("rates");
    f.MessageBoxMode = kMessageDefault;
    f.SoundMode = kSoundNone;
    ASSERT_TRUE(f.Save());
    ASSERT_EQ(doc.LoadFilters(), 1);

    doc.AddHeadline(Headline("SRC", "1", "Old rates news"), kTagHeadlines);
    EXPECT_TRUE(frame.alerts.empty()) << "before the first load ends";
    doc.OnFirstLoadDone(false); // "FireFiltersOnLoad" false: nothing fires on load
    EXPECT_TRUE(frame.alerts.empty());
    doc.AddHeadline(Headline("SRC", "2", "New rates news"), kTagHeadlines);
    ASSERT_EQ(frame.alerts.size(), 1u);
    // The title is the filter's name and the stamp 20240131235959 written out as a date and time;
    // the text of the window is the headline.
    EXPECT_EQ(frame.alerts[0].first, "Rates - 2024-01-31 23:59:59");
    EXPECT_EQ(frame.alerts[0].second, "New rates news");
    // The same story id arrives again, as it can when headlines are requested twice, and must not
    // alert a second time.
    doc.AddHeadline(Headline("SRC", "2", "New rates news"), kTagHeadlines);
    EXPECT_EQ(frame.alerts.size(), 1u) << "a story fires a filter once";
    size_t filterHints = 0;
    for (const auto& h : frame.hints) {
        filterHints += h.FilterName == "Rates";
    }
    EXPECT_EQ(filterHints, 2u);

    // Firing on load: the newest caught headline, once.
    CZuvuDoc other;
    RecordingFrame otherFrame;
    other.SetFrame(&otherFrame);
    other.ParseConfiguration(ConfigXml({"SRC"}));
    // The second document reads the filter saved above from the shared registry, but has headlines
    // and a fired state of its own.
    other.LoadFilters();
    other.AddHeadline(Headline("SRC", "7", "RATES up"), kTagHeadlines);
    auto newer = Headline("SRC", "8", "rates down");
    // The later stamp makes this the newest headline; its text then identifies which one the
    // single alert was for.
    newer.TimeStamp = "20250101000000";
    other.AddHeadline(newer, kTagHeadlines);
    other.OnFirstLoadDone(true);
    ASSERT_EQ(otherFrame.alerts.size(), 1u);
    EXPECT_EQ(otherFrame.alerts[0].second, "rates down");
    // Firing during the load counts as well, so the same story stays quiet when it arrives
    // afterwards.
    other.AddHeadline(newer, kTagHeadlines);
    EXPECT_EQ(otherFrame.alerts.size(), 1u);
}

} // namespace

} // namespace twtest
