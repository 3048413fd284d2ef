// The news document fed as the frame feeds it: configuration text, parsed
// headline records and story text; what it sends is read off a recording
// frame.
#include "tests/zuvu/RecordingFrame.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ctime>

namespace twtest {

// Builds a configuration with one category, "All Zuvu", from entries such as "B:B1:B2": the first
// code is the major type, the others its minors, each named after its code. Codes go into the XML
// unescaped, so they must hold no markup characters.
std::string ConfigXml(const std::vector<std::string>& majors)
{
    std::string xml = "<news_config><category name=\"All Zuvu\">";
    for (const auto& m : majors) {
        std::vector<std::string> parts;
        size_t start = 0;
        // The increment searches from the start set at the end of the body. For "B:B1", c is 1 and
        // gives "B", start becomes 2, then c is npos and the rest, "B1", is taken. The body runs
        // at least once, so parts[0] exists even for an empty entry.
        for (size_t c = m.find(':'); ; c = m.find(':', start)) {
            parts.push_back(m.substr(start, c - start));
            if (c == std::string::npos) {
                break;
            }
            start = c + 1;
        }
        xml += "<major_type type=\"" + parts[0] + "\" name=\"" + parts[0] + " name\">";
        for (size_t i = 1; i < parts.size(); ++i) {
            xml += "<minor_type type=\"" + parts[i] + "\" name=\"" + parts[i] + " name\"/>";
        }
        xml += "</major_type>";
    }
    return xml + "</category></news_config>";
}

namespace {

using namespace tw::zuvu;

tagHeadlineItem Record(const std::string& source, const std::string& id, const std::string& stamp,
                       const std::string& symbols = ":IBM:", const std::string& text = "Headline")
{
    tagHeadlineItem r;
    r.Source = source;
    r.StoryId = id;
    r.TimeStamp = stamp;
    r.Symbols = symbols;
    r.Headline = text;
    return r;
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Globals outlive a test, and parsing a configuration writes AllZuvuName there, so each
        // test starts from cleared ones.
        Globals() = {};
        doc.SetFrame(&frame);
    }
    // Declared before doc, so it is destroyed after it and the pointer given to SetFrame holds for
    // the document's whole life.
    RecordingFrame frame;
    CZuvuDoc doc;
};

TEST_F(DocumentTest, ConfigurationTreeCodesAndNames)
{
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::string> codes;
        std::vector<std::string> categories;
    };
    // Element names are matched by case, so Category is ignored, and a major type counts only
    // inside a named category. Malformed text adds nothing at all, not even the category read
    // before the break.
    const std::vector<Case> cases = {
        {"major before its minors, in order",
         "<c><category name=\"All Zuvu\"><major_type type=\"A\" name=\"An\"/><major_type type=\"B\" name=\"Bn\">"
         "<minor_type type=\"B1\"/><minor_type type=\"B2\"/><minor_type type=\"B3\"/></major_type></category></c>",
         {"A", "B", "B1", "B2", "B3"}, {"All Zuvu"}},
        {"a category without name is skipped whole",
         "<c><category><major_type type=\"X\"/></category><category name=\"K\"><major_type type=\"Y\"/></category></c>",
         {"Y"}, {"K"}},
        {"misplaced elements are ignored",
         "<c><major_type type=\"R\"/><category name=\"K\"><minor_type type=\"M\"/><major_type type=\"Y\"/></category>"
         "<Category name=\"L\"/></c>",
         {"Y"}, {"K"}},
        {"malformed text adds nothing", "<c><category name=\"K\">", {}, {}},
        {"an empty root adds nothing", "<c/>", {}, {}},
    };
    for (const auto& c : cases) {
        CZuvuDoc d;
        d.ParseConfiguration(c.xml);
        std::vector<std::string> names;
        d.Sources().GetCategoryNames(names);
        EXPECT_EQ(d.Sources().GetSourceCodes(), c.codes) << c.what;
        EXPECT_EQ(names, c.categories) << c.what;
    }

    doc.ParseConfiguration(
        "<c><category name=\"All Zuvu\"><major_type type=\"B\" name=\"Bn\" auth_code=\"7\" icon_id=\"99\">"
        "<minor_type type=\"B1\" name=\"B one\"/><minor_type type=\"B2\" name=\"B two\" icon_id=\"1\"/>"
        "</major_type><major_type type=\"C\" name=\"Cn\"/></category></c>");
    EXPECT_EQ(Globals().AllZuvuName, "All Zuvu");
    tagMajorItem major;
    ASSERT_TRUE(doc.Sources().GetMajorItem("All Zuvu", "Bn", major));
    // The icon ids 99 and 1 both come back as "5", while a minor type without one keeps an empty
    // IconId.
    EXPECT_EQ(major.IconId, "5");
    EXPECT_EQ(major.AuthCode, "7");
    std::vector<tagMinorItem> minors;
    EXPECT_EQ(doc.Sources().GetMinorItems("All Zuvu", "Bn", minors), 2);
    EXPECT_EQ(minors[0].IconId, "");
    EXPECT_EQ(minors[1].IconId, "5");
    EXPECT_FALSE(doc.Sources().GetMajorItem("all zuvu", "Bn", major)) << "names are case-sensitive";
    EXPECT_FALSE(doc.Sources().HasMinorTypes("All Zuvu", "Cn"));
    EXPECT_TRUE(doc.Sources().HasMinorTypes("All Zuvu", "Bn"));
    EXPECT_EQ(doc.Sources().SourceName("B2"), "B two");

    // A second configuration replaces the first.
    doc.ParseConfiguration(ConfigXml({"Z"}));
    EXPECT_EQ(doc.Sources().GetSourceCodes(), std::vector<std::string>{"Z"});
    std::vector<std::string> names;
    EXPECT_EQ(doc.Sources().GetCategoryNames(names), 1);
}

TEST_F(DocumentTest, HeadlineRequestsNameEachCodeOnceTenABatch)
{
    std::vector<std::string> majors;
    for (int i = 0; i < 23; ++i) {
        majors.push_back("S" + std::to_string(i));
    }
    // Every code also stands in a second category: it is still asked for once.
    std::string xml = ConfigXml(majors);
    xml.insert(xml.rfind("</news_config>"), "<category name=\"Again\"><major_type type=\"S5\"/></category>");
    doc.ParseConfiguration(xml);
    // The list of codes holds S5 twice, hence 24, while the request lines below name it once.
    ASSERT_EQ(doc.Sources().GetSourceCodes().size(), 24u);

    // With no headline kept in between, the second call sends nothing. The 23 different codes go
    // out in lines of 10, 10 and 3.
    doc.RequestHeadlines();
    doc.RequestHeadlines();
    // The request carries the local day, so the expected text is built with localtime_r and not in
    // UTC; 16 bytes hold the eight digits and the terminator.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    const std::string tail = std::string(",,t,100,") + today + ",LHeadlines\r\n";
    ASSERT_EQ(frame.sent.size(), 3u);
    EXPECT_EQ(frame.sent[0].line, "NHL,S0:S1:S2:S3:S4:S5:S6:S7:S8:S9" + tail);
    EXPECT_EQ(frame.sent[1].line, "NHL,S10:S11:S12:S13:S14:S15:S16:S17:S18:S19" + tail);
    EXPECT_EQ(frame.sent[2].line, "NHL,S20:S21:S22" + tail);
    EXPECT_TRUE(frame.sent[2].counted);
}

// Asked again (a new connection after an outage): the headlines since the
// newest one kept, from its day to today; a story kept already (same source
// and story id) is not kept twice, and the outage's ones are placed by time.
TEST_F(DocumentTest, HeadlinesAskedAgainSinceTheNewestKeptAreKeptOnce)
{
    doc.ParseConfiguration(ConfigXml({"AB", "CD"}));
    doc.RequestHeadlines();
    doc.AddHeadline(Record("AB", "7", "20240130093000"), kTagHeadlines);
    doc.AddHeadline(Record("AB", "8", "20240131101500"), kTagHeadlines);
    // Answers to the first request are not flagged for placing by time; those that follow the
    // repeated request are.
    EXPECT_FALSE(frame.hints.back().ByTime);
    frame.sent.clear();
    doc.RequestHeadlines();
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    ASSERT_EQ(frame.sent.size(), 1u);
    // The newest kept stamp is 20240131101500, so the range starts at its day, 20240131. That
    // whole day is asked for again, which is why stories already kept can come back.
    EXPECT_EQ(frame.sent[0].line, std::string("NHL,AB:CD,,t,100,20240131-") + today + ",LHeadlines\r\n");
    EXPECT_TRUE(doc.CatchingUp());
    frame.hints.clear();
    const struct {
        tagHeadlineItem record;
        bool kept;
    } cases[] = {
        {Record("AB", "8", "20240131101500"), false}, // kept already
        {Record("CD", "8", "20240131101500"), true},  // another source's story 8
        {Record("AB", "9", "20240131100000"), true},
        {Record("AB", "", "20240131100000"), true}, // no story id: each kept
        {Record("AB", "", "20240131100000"), true},
    };
    // Two headlines are kept by now, so the count starts at 2 and ends at 6. Comparing it after
    // each record shows which one was refused.
    std::vector<tagHeadlineItem> all;
    int count = doc.GetAllHeadlines(all);
    for (const auto& c : cases) {
        doc.AddHeadline(c.record, kTagHeadlines);
        all.clear();
        const int listed = doc.GetAllHeadlines(all);
        EXPECT_EQ(listed, count + (c.kept ? 1 : 0)) << c.record.Source << "/" << c.record.StoryId;
        count = listed;
    }
    // Four hints for five records: the refused duplicate gives none.
    ASSERT_EQ(frame.hints.size(), 4u);
    for (const auto& hint : frame.hints) {
        EXPECT_EQ(hint.ByTime, 1);
    }
    // A live line is no answer to the request: it comes on top.
    doc.AddHeadline(Record("AB", "10", "20240131120000"), "");
    EXPECT_EQ(frame.hints.back().ByTime, 0);
}

TEST_F(DocumentTest, SearchStoryAndEmailLines)
{
    doc.ParseConfiguration(ConfigXml({"A", "B"}));
    struct Case {
        std::function<int()> call;
        int result;
        std::string line; // empty: nothing sent
        bool counted;
    };
    // The tag decides the list and the key: the first record becomes A000000, the second
    // Search000000 whatever its source. The cases below open stories by these keys.
    doc.AddHeadline(Record("A", "111", "20240131235959"), kTagHeadlines);
    doc.AddHeadline(Record("B", "222", "20240131235959"), kTagSearch);
    // A comma would add a field to the request and a line break would start a second one, so such
    // input is refused before anything is sent. The search with a date range leaves the 100 out;
    // the one without sends it and keeps the range empty.
    const std::vector<Case> cases = {
        {[&] { return doc.RequestSearch("IBM:MSFT", "20240101-20240131", true); }, 1,
         "NHL,A:B,IBM:MSFT,t,,20240101-20240131,LHeadlinesSearch\r\n", true},
        {[&] { return doc.RequestSearch("IBM", "", false); }, 1, "NHL,A:B,IBM,t,100,,LHeadlinesSearch\r\n", true},
        {[&] { return doc.RequestSearch("IBM,x", "", false); }, 0, "", false},
        {[&] { return doc.RequestSearch("IBM", "2024\r\nNSY", false); }, 0, "", false},
        {[&] { return int(doc.OpenStory("A000000")); }, 1, "NSY,111,t,,LStoryA000000\r\n", false},
        {[&] { return int(doc.OpenStory("Search000000")); }, 1, "NSY,222,t,,LStorySearch000000\r\n", false},
        {[&] { return int(doc.OpenStory("A000009")); }, 0, "", false},
        {[&] { return doc.EmailStory("Search000000", "me@example.com"); }, 1,
         "NSY,222,e,me@example.com,LEmail\r\n", false},
        {[&] { return doc.EmailStory("A000000", "me@example.com,x"); }, 0, "", false},
        {[&] { return doc.EmailStory("A000000", "me@example.com\r\nNHL"); }, 0, "", false},
        {[&] { return doc.EmailStory("A000000", "me @example.com"); }, 0, "", false},
        {[&] { return doc.EmailStory("Nothing000001", "me@example.com"); }, 0, "", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        frame.sent.clear();
        EXPECT_EQ(cases[i].call(), cases[i].result) << "case " << i;
        if (cases[i].line.empty()) {
            EXPECT_TRUE(frame.sent.empty()) << "case " << i;
        } else {
            ASSERT_EQ(frame.sent.size(), 1u) << "case " << i;
            EXPECT_EQ(frame.sent[0].line, cases[i].line) << "case " << i;
            EXPECT_EQ(frame.sent[0].counted, cases[i].counted) << "case " << i;
        }
    }
    // Seven calls return 0 but six messages are expected, so at least one returns 0 without a
    // message.
    EXPECT_EQ(frame.messages.size(), 6u) << "each refusal says so";
}

TEST_F(DocumentTest, PremiumStoryIdsAndTheSymbolAsked)
{
    std::string id;
    ASSERT_TRUE(CZuvuDoc::PremiumStoryId("99" + std::string(14, '0'), "IBM", id));
    EXPECT_EQ(id, "99736677" + std::string(8, '0'));
    struct Case {
        const char* symbol;
        bool fits;
    };
    // After the 99 there is room for 14 digits, so seven characters fit and eight do not. Each
    // character code must have exactly two digits, which rules out the brace with 123 and the
    // control character with 1. "ibm" fits although i is 105, because it is taken in upper case.
    for (const Case& c : {Case{"ibm", true}, Case{"ABCDEFG", true}, Case{"ABCDEFGH", false}, Case{"A{", false},
                          Case{"", false}, Case{"A\x01", false}}) {
        EXPECT_EQ(CZuvuDoc::PremiumStoryId(std::string(16, '9'), c.symbol, id), c.fits) << c.symbol;
    }
    // Premium means 16 characters starting with 99; the second id is one short and the third
    // starts with 98.
    EXPECT_TRUE(CZuvuDoc::IsPremiumStory("9900000000000000"));
    EXPECT_FALSE(CZuvuDoc::IsPremiumStory("990000000000000"));
    EXPECT_FALSE(CZuvuDoc::IsPremiumStory("9800000000000000"));

    doc.ParseConfiguration(ConfigXml({"P"}));
    doc.AddHeadline(Record("P", "9900000000000000", "20240131235959"), kTagHeadlines);
    // Cancel: no request, the key still counts as held.
    EXPECT_TRUE(doc.OpenStory("P000000"));
    EXPECT_TRUE(frame.sent.empty());
    // A symbol too long is refused and asked again; the lower-case one is kept upper-cased.
    frame.symbolAnswers = {{kIdOk, "TOOLONGXX"}, {kIdOk, "ibm"}};
    frame.symbolAsks = 0;
    EXPECT_TRUE(doc.OpenStory("P000000"));
    // TOOLONGXX has nine characters, over the seven that fit, so the document asks again within
    // the same call.
    EXPECT_EQ(frame.symbolAsks, 2);
    EXPECT_EQ(doc.GetPremiumSymbol(), "IBM");
    ASSERT_EQ(frame.sent.size(), 1u);
    EXPECT_EQ(frame.sent[0].line, "NSY,9973667700000000,t,,LStoryP000000\r\n");
    // Asked once only.
    EXPECT_TRUE(doc.OpenStory("P000000"));
    // The kept symbol is used from now on, so the frame is not asked a third time.
    EXPECT_EQ(frame.symbolAsks, 2);
}

TEST_F(DocumentTest, KeysOrderAndDisplayTimes)
{
    doc.ParseConfiguration(ConfigXml({"ABC", "XY"}));
    doc.AddHeadline(Record("ABC", "1", "2024-01-31 23:59:59"), kTagHeadlines);
    doc.AddHeadline(Record("XY", "2", "20240131235959"), "N");
    doc.AddHeadline(Record("ZZZ", "3", "20250101000000"), kTagHeadlines); // not configured: dropped
    doc.AddHeadline(Record("XY", "4", "20240201000000"), kTagHeadlines);
    doc.AddHeadline(Record("XY", "5", "2024013123595"), kTagHeadlines);
    doc.AddHeadline(Record("ZZZ", "6", "20240131235959"), kTagSearch);
    doc.AddHeadline(Record("ABC", "7", "20240131235959"), kTagSearch);

    std::vector<tagHeadlineItem> all;
    // Keys take one running number over all sources, so ABC000000 is followed by XY000001, and the
    // dropped ZZZ record uses none up: the next is XY000002.
    ASSERT_EQ(doc.GetAllHeadlines(all), 4);
    std::vector<std::string> keys;
    for (const auto& r : all) {
        keys.push_back(r.HeadlineKey);
    }
    // Newest first. ABC000000 and XY000001 have the same time and stay in order of arrival.
    EXPECT_EQ(keys, (std::vector<std::string>{"XY000002", "ABC000000", "XY000001", "XY000003"}));
    EXPECT_EQ(all[1].DisplayTime, "23:59:59 2024-01-31");
    EXPECT_EQ(all[1].TimeStamp, "20240131235959");
    EXPECT_EQ(all[1].SourceName, "ABC name");
    // The stamp came with 13 digits instead of 14, so the record is kept under the fixed time
    // 1980-01-01 and sorts last.
    EXPECT_EQ(all[3].DisplayTime, "00:00:00 1980-01-01");
    EXPECT_EQ(all[3].TimeStamp, "19800101000000");

    std::vector<tagHeadlineItem> found;
    // Search results are not held to the configured sources: a ZZZ record is listed here, while
    // one that came as a headline was dropped.
    EXPECT_EQ(doc.GetSearchResults(found), 2);
    EXPECT_EQ(found[0].HeadlineKey, "Search000000");
    EXPECT_EQ(found[1].HeadlineKey, "Search000001");
    doc.ClearSearch();
    doc.AddHeadline(Record("ABC", "8", "20240131235959"), kTagSearch);
    EXPECT_EQ(doc.GetSearchResults(found), 1);
    EXPECT_EQ(found[0].HeadlineKey, "Search000002") << "search keys run on across searches";

    // One hint per stored headline, none for the dropped one or a search result.
    ASSERT_EQ(frame.hints.size(), 4u);
    EXPECT_EQ(frame.hints[0].ItemKey, "ABC000000");
    EXPECT_EQ(frame.hints[0].NewHeadline, 1);
    EXPECT_EQ(frame.hints[0].Selection, "All Zuvu");
}

TEST_F(DocumentTest, HeadlinesAndSearchResultsKeptUpToTheirLimits)
{
    doc.ParseConfiguration(ConfigXml({"ABC"}));
    for (size_t i = 0; i < kMaxHeadlines + 20; ++i) {
        doc.AddHeadline(Record("ABC", std::to_string(i), fmt::format("20240131{:06d}", i % 240000)), kTagHeadlines);
    }
    std::vector<tagHeadlineItem> all;
    EXPECT_EQ(doc.GetAllHeadlines(all), static_cast<int>(kMaxHeadlines));
    // The 20 over the limit are dropped without a hint, so hints and kept headlines stay equal in
    // number.
    EXPECT_EQ(frame.hints.size(), kMaxHeadlines);
    for (size_t i = 0; i < kMaxSearchResults + 20; ++i) {
        doc.AddHeadline(Record("ABC", std::to_string(i), "20240131120000"), kTagSearch);
    }
    std::vector<tagHeadlineItem> found;
    EXPECT_EQ(doc.GetSearchResults(found), static_cast<int>(kMaxSearchResults));
    // A new search starts empty and may fill again.
    doc.ClearSearch();
    doc.AddHeadline(Record("ABC", "x", "20240131120000"), kTagSearch);
    EXPECT_EQ(doc.GetSearchResults(found), 1);
}

TEST_F(DocumentTest, KeptHeadlinesAreFoundByTheirWholeKeyUpToTheLimit)
{
    // Codes that end in digits and one that starts as another does: a key's
    // number is told from its code by the key as a whole.
    doc.ParseConfiguration(ConfigXml({"S01", "S010", "AB"}));
    const char* codes[] = {"S01", "S010", "AB"};
    auto text = [](size_t i) { return fmt::format("Caf\u00e9 \u2013 headline {}, with commas", i); };
    // The sources take turns, so record i belongs to codes[i % 3] and the number in its key is i.
    // The stamp rises with i, as i stays below 240000, so the last one kept is also the newest.
    for (size_t i = 0; i <= kMaxHeadlines; ++i) {
        doc.AddHeadline(Record(codes[i % 3], fmt::format("ID{}", i), fmt::format("20240131{:06d}", i % 240000),
                               fmt::format(":S{}:", i), text(i)),
                        kTagHeadlines);
    }
    // The 50,000th is kept whole; the 50,001st is dropped.
    const size_t last = kMaxHeadlines - 1;
    // 49999 % 3 is 1, so this key is S010049999.
    const std::string lastKey = fmt::format("{}{:06d}", codes[last % 3], last);
    tagHeadlineItem row;
    ASSERT_TRUE(doc.GetHeadlineItem(lastKey, row));
    EXPECT_EQ(row.HeadlineKey, lastKey);
    EXPECT_EQ(row.StoryId, fmt::format("ID{}", last));
    EXPECT_EQ(row.Source, codes[last % 3]);
    EXPECT_EQ(row.SourceName, std::string(codes[last % 3]) + " name");
    EXPECT_EQ(row.Headline, text(last));
    EXPECT_EQ(row.Symbols, fmt::format(":S{}:", last));
    EXPECT_EQ(row.TimeStamp, fmt::format("20240131{:06d}", last));
    // The digits are only split, not checked as a time: 49999 is stamped as 049999 and shows as
    // 04:99:99.
    EXPECT_EQ(row.DisplayTime, fmt::format("{:02d}:{:02d}:{:02d} 2024-01-31", last / 10000, last / 100 % 100, last % 100));
    EXPECT_EQ(row.Keywords, "");
    // 50000 % 3 is 2, so the key looked for is AB050000.
    const std::string dropped = fmt::format("{}{:06d}", codes[kMaxHeadlines % 3], kMaxHeadlines);
    EXPECT_FALSE(doc.GetHeadlineItem(dropped, row));
    std::vector<tagHeadlineItem> all;
    ASSERT_EQ(doc.GetAllHeadlines(all), static_cast<int>(kMaxHeadlines));
    EXPECT_EQ(all.front().HeadlineKey, lastKey) << "the newest first";

    struct Lookup {
        std::string key;
        std::string storyId; // empty: not found
    };
    // A key needs the code that really owns the number and exactly six digits. S01000001 is not
    // found because number 1 belongs to S010, and S010000001 must not be read as S01 with seven
    // digits. A sign, a missing code, an unknown code and a number too big for the list find
    // nothing either.
    const Lookup lookups[] = {
        {"S01000000", "ID0"},  {"S010000001", "ID1"}, {"AB000002", "ID2"},   {"S01000003", "ID3"},
        {"S010000004", "ID4"}, {"S01000001", ""},     {"S010000000", ""},    {"AB000001", ""},
        {"S01000010", ""},     {"S0100000001", ""},   {"AB00002", ""},       {"AB0000002", ""},
        {"AB", ""},            {"", ""},              {"000002", ""},        {"AB-00002", ""},
        {"XY000002", ""},      {dropped, ""},         {"AB99999999999", ""}, {"AB049998", ""},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.key);
        EXPECT_EQ(doc.GetHeadlineItem(l.key, row), !l.storyId.empty());
        if (!l.storyId.empty()) {
            EXPECT_EQ(row.StoryId, l.storyId);
            EXPECT_EQ(row.HeadlineKey, l.key);
        }
    }

    // A source's list: its own headlines only, in the order they came.
    std::vector<tagHeadlineItem> mine;
    // Records 0, 3, 6 and so on up to 49998 belong to S01, so 50002 / 3 gives 16667. S010 starts
    // with the same characters, but its records must not be in this list.
    ASSERT_EQ(doc.GetSourceHeadlines("S01", mine), static_cast<int>((kMaxHeadlines + 2) / 3));
    for (size_t n = 0; n < mine.size(); ++n) {
        ASSERT_EQ(mine[n].HeadlineKey, fmt::format("S01{:06d}", 3 * n)) << n;
        ASSERT_EQ(mine[n].Headline, text(3 * n));
    }

    // Stories are asked for by the kept story id.
    frame.sent.clear();
    EXPECT_TRUE(doc.OpenStory(lastKey));
    EXPECT_FALSE(doc.OpenStory(dropped));
    ASSERT_EQ(frame.sent.size(), 1u);
    EXPECT_EQ(frame.sent[0].line, fmt::format("NSY,ID{},t,,LStory{}\r\n", last, lastKey));
}

TEST(HintPredicates, SelectionKinds)
{
    struct Case {
        const char* itemKey;
        int newHeadline;
        const char* minor;
        const char* major;
        bool isMinor;
        bool isMajor;
    };
    // A hint names a type when it has no ItemKey or when NewHeadline is set; a key alone means a
    // single headline, and both predicates are false. If both types are given the minor one wins,
    // so no case has both true.
    const Case cases[] = {
        {"", 0, "TWN.E", "Tidewell", true, false}, {"", 0, "", "Tidewell", false, true},
        {"", 0, "", "", false, false},             {"A000001", 0, "TWN.E", "Tidewell", false, false},
        {"A000001", 1, "TWN.E", "", true, false},  {"A000001", 1, "", "Tidewell", false, true},
    };
    for (const auto& c : cases) {
        CCommunicationObject hint;
        hint.ItemKey = c.itemKey;
        hint.NewHeadline = c.newHeadline;
        hint.MinorType = c.minor;
        hint.MajorType = c.major;
        EXPECT_EQ(hint.IsMinorTypeSelection(), c.isMinor) << c.itemKey << "/" << c.minor << "/" << c.major;
        EXPECT_EQ(hint.IsMajorTypeSelection(), c.isMajor) << c.itemKey << "/" << c.minor << "/" << c.major;
    }
}

} // namespace

} // namespace twtest
