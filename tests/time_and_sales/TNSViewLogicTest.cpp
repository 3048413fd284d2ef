// What the view hands the store before a request, the column set-up and the
// delimited export.
#include "client_framework/SettingsStore.h"
#include "common/TextUtil.h"
#include "tests/support/Process.h"
#include "time_and_sales/engine/DelimitedExport.h"
#include "time_and_sales/engine/TNSColumns.h"
#include "time_and_sales/engine/TNSRequestPlan.h"
#include "time_and_sales/engine/TNSSettings.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace tw;

// Checks the steps between the stored settings and a history request, then the column maps and the
// delimited export. Settings are written as text, read into a per-type array by ReadPerTypeLists,
// and turned by PrepareRequest into store fields and an info text. The array is a snapshot, so a
// test that changes a setting has to read the lists again before preparing a request. The tests
// share one settings store, which is reset around each of them. The export is checked by writing a
// file and parsing it back with a small reader.
class TNSViewLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is a singleton, so values left by an earlier test go first; Register then
        // supplies the defaults that the tests rely on.
        settings.Reset();
        TNSSettings().Register();
    }
    void TearDown() override { settings.Reset(); }

    SettingsStore& settings = SettingsStore::Instance();
};

TEST_F(TNSViewLogic, RequestFieldsAndInfoTextsByKind)
{
    struct Case {
        int kind;
        int dataType;
        int interval;
        const char* info;
    };
    // The third number is an index and not a count of minutes: 5 gives the 10-minute interval and
    // 4 the 5-minute one. An empty text does not mean an untouched store, since kinds 1 and 12
    // must still pass the field checks below.
    const Case cases[] = {
        {0, 0, 0, "Symbol: (MSFT)  Type(Tick)  Range(Last 10000 Ticks)"},
        {1, 0, 0, ""}, // the tick time filter is off
        {2, 0, 0, "Symbol: (MSFT)  Type(Tick)  Range(20171115 - 20171115)"},
        {3, 1, 5, "Symbol: (MSFT)  Type(Minute)  Interval(10-Minute)  Range(Last 10000 Datapoints)"},
        {4, 1, 4, "Symbol: (MSFT)  Type(Minute)  Interval(5-Minute)  Range(Last 5 Days)"},
        {7, 2, 0, "Symbol: (MSFT)  Type(Daily)"},
        {9, 4, 0, "Symbol: (MSFT)  Type(Monthly)"},
        {12, 0, 0, ""},
    };
    TNSPerTypeArray perType = DefaultPerType();
    ReadPerTypeLists(TNSSettings(), perType);
    for (const Case& c : cases) {
        // A new store for each case keeps fields set for one kind from satisfying the checks of
        // the next.
        CTNSHistRequest store;
        store.symbol = "MSFT";
        const std::string info = PrepareRequest(store, perType, {c.kind, c.dataType, c.interval, true, false});
        EXPECT_EQ(info, c.info) << c.kind;
        EXPECT_EQ(store.requestKind, c.kind);
        EXPECT_EQ(store.direction, "1");
        EXPECT_EQ(store.endFilterTime, -1);
        EXPECT_EQ(store.extendedTrades, c.dataType == 0);
        if (c.kind == 3) {
            // The store holds seconds: 10 minutes * 60 = 600.
            EXPECT_EQ(store.interval, 600);
        }
        if (c.kind == 2) {
            // Times are packed as HHMMSS, so 93000 is 09:30:00; dates are packed as YYYYMMDD.
            EXPECT_EQ(store.beginTime, 93000);
            EXPECT_EQ(store.endDate, 20171115);
        }
    }
    // With the tick time filter on, kind 1 is described and filtered.
    settings.SetString("RequestFilterChecked", "true,false,false,false,false");
    // Without this second read perType would still hold the filter as off, and kind 1 would give
    // an empty text again.
    ReadPerTypeLists(TNSSettings(), perType);
    CTNSHistRequest store;
    store.symbol = "MSFT";
    EXPECT_EQ(PrepareRequest(store, perType, {1, 0, 0, false, false}), "Symbol: (MSFT)  Type(Tick)  Range(1 Day(s))");
    EXPECT_EQ(store.beginFilterTime, 93000);
    EXPECT_EQ(store.endFilterTime, 160000);
    // A data type outside Tick to Monthly has no entries: the kind still
    // makes its request, without the tick filter, quote rows or extended trades.
    settings.SetString("EnableQuoteUpdates", "true,true,true,true,true");
    ReadPerTypeLists(TNSSettings(), perType);
    // The values lie on both sides of the valid range 0 to 4.
    for (const int dataType : {5, 7, -1}) {
        CTNSHistRequest outside;
        outside.symbol = "MSFT";
        EXPECT_EQ(PrepareRequest(outside, perType, {1, dataType, 0, true, false}),
                  "Symbol: (MSFT)  Type(Tick)  Range(1 Day(s))");
        EXPECT_EQ(outside.days, 1);
        // The filter is still on for entry 0, so -1 shows that an outside type does not borrow the
        // Tick entry. The quote check below works the same way, with all five flags on.
        EXPECT_EQ(outside.beginFilterTime, -1);
        EXPECT_FALSE(outside.quoteRows);
        EXPECT_FALSE(outside.extendedTrades);
    }
}

TEST_F(TNSViewLogic, ShortPerTypeListsKeepTheDefaultsOfMissingEntries)
{
    // Two values fill entries 0 and 1; entry 2 is past the end of the list and keeps 1000.
    settings.SetString("RequestDatapoints", "50,60");
    settings.SetString("RequestDays", "");
    TNSPerTypeArray perType = DefaultPerType();
    ReadPerTypeLists(TNSSettings(), perType);
    EXPECT_EQ(perType[0].datapoints, 50);
    EXPECT_EQ(perType[1].datapoints, 60);
    EXPECT_EQ(perType[2].datapoints, 1000);
    EXPECT_EQ(perType[4].days, 0);
    EXPECT_EQ(perType[3].endTime, "160000");
}

TEST_F(TNSViewLogic, ProgressTextsAndSymbols)
{
    EXPECT_EQ(ProgressText(1, 12, false), "Retrieving Minute Data (12 Minutes Received)");
    EXPECT_EQ(ProgressText(4, 3, false), "Retrieving Month Data (3 Months Received)");
    // The last argument selects the displaying text, which names no data type.
    EXPECT_EQ(ProgressText(0, 7, true), "Displaying 7 datapoints.");
    EXPECT_EQ(ProgressText(5, 7, false), "");
    EXPECT_EQ(ProgressText(-1, 7, false), "");
    EXPECT_TRUE(IsUsableSymbol("BRK.B"));
    // 64 characters is the longest symbol accepted; the check with 65 below covers the other side
    // of the limit.
    EXPECT_TRUE(IsUsableSymbol(std::string(64, 'A')));
    // ";" would start a second request, and twconnect takes no longer symbol.
    for (const std::string bad : {"", "MS,FT", "MS\nFT", "MSFT\r", "A\tB", "A;B:C=D", "A\x7f"}) {
        EXPECT_FALSE(IsUsableSymbol(bad)) << bad;
    }
    EXPECT_FALSE(IsUsableSymbol(std::string(65, 'A')));
}

TEST_F(TNSViewLogic, ColumnMapsCountsAndRecentTypes)
{
    // Starts as true so that the false expected below must have been written by the call.
    bool news = true;
    std::vector<int> map = BuildColumnMap(TNSSettings(), 0, news);
    EXPECT_EQ(map, (std::vector<int>{1, 0, 6, 12, 7, 9, 13, 8, 10, 14, 15, 16, 17, 0}));
    EXPECT_FALSE(news);
    // An unknown name leaves the stored list; the rest keep their order.
    settings.SetString("IntervalColumnList", "Date,Bogus,Time,Open,High,Low,Close,Inc Vol,Volume,Zuvu");
    // Ten names are stored and "Bogus" is dropped, so nine visible columns cover all that remain.
    settings.SetInt("NumVisibleIntervalCols", 9);
    map = BuildColumnMap(TNSSettings(), 1, news);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3, 4, 5, 12, 13, 18}));
    // The list now shows Zuvu, whose id 18 ends the map.
    EXPECT_TRUE(news);
    // Building the map also writes the cleaned list back to the settings.
    EXPECT_EQ(settings.GetString("IntervalColumnList"), "Date,Time,Open,High,Low,Close,Inc Vol,Volume,Zuvu");
    // Weekly and monthly use the history list.
    EXPECT_EQ(BuildColumnMap(TNSSettings(), 4, news), (std::vector<int>{0, 2, 3, 4, 5, 13, 11}));

    // The list now has two names, so the visible count must come down to 2, while the tick count
    // stays as it was.
    settings.SetString("HistoryColumnList", "Date,Open");
    RepairVisibleColumnCounts(TNSSettings());
    EXPECT_EQ(settings.GetInt("NumVisibleHistoryCols"), 2);
    EXPECT_EQ(settings.GetInt("NumVisibleTickCols"), 13);

    settings.SetInt("DataType", 3);
    SelectRecentRequestType(TNSSettings());
    EXPECT_EQ(settings.GetInt("RequestType"), 8);
    // A data type outside Tick to Monthly has no recent kind and no columns.
    settings.SetString("DataType", "9");
    SelectRecentRequestType(TNSSettings());
    // Still 8 from the weekly selection above: an unknown data type leaves the stored kind alone.
    EXPECT_EQ(settings.GetInt("RequestType"), 8);
    news = true;
    EXPECT_TRUE(BuildColumnMap(TNSSettings(), settings.GetInt("DataType"), news).empty());
    EXPECT_FALSE(news);
    EXPECT_EQ(settings.GetString("DataType"), "9");
    EXPECT_EQ(PageColumnId(2, "Date"), 0);
    EXPECT_EQ(PageColumnId(2, "Open Int"), 11);
    // Open has an id on the history page but gives 0 here, the same value as Date there, so 0
    // alone does not prove that a name was found.
    EXPECT_EQ(PageColumnId(0, "Open"), 0);
}

// Reads a delimited file back: quoted fields with doubled quotes, rows at "\r\n".
std::vector<std::vector<std::string>> ReadCsv(const std::string& text, char delimiter)
{
    // Starts with one empty row so that rows.back() is valid from the first field on.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or "b""c" would end its
            // quoted part after b. Skipping the second quote leaves b"c as the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Delimiters and line breaks inside quotes are plain text and land here.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delimiter) {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only the pair "\r\n" ends a row; a lone CR or LF outside quotes becomes part of the
            // field. Fields are stored at a delimiter or a row end, so the text must finish with
            // "\r\n".
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
        any = true;
    }
    // The final "\r\n" has opened a row that nothing follows, and it is removed here. An empty
    // text keeps its single empty row.
    if (any && rows.back().empty() && field.empty()) {
        rows.pop_back();
    }
    return rows;
}

TEST_F(TNSViewLogic, ExportQuotesWhatNeedsItAndReadsBackTheSameCells)
{
    // The cells hold a comma, quotes, a line feed and a tab, so with either delimiter some cell
    // contains the delimiter itself. The empty price checks that a blank cell keeps its place.
    const std::vector<std::vector<std::string>> grid = {
        {"09:30:00.000000", "101.25", "Plain"},
        {"09:30:01.000000", "", "Headline, with \"quotes\"\nand a line"},
        {"09:30:02.000000", "100", "tab\there"},
    };
    // TIDEWELL_HOME must be set before the test runs, because getenv returns null otherwise and no
    // string can be built from that.
    const std::string path = std::string(std::getenv("TIDEWELL_HOME")) + "/TS.csv";
    for (char delimiter : {',', '\t'}) {
        sDelimitedExport request;
        request.path = path;
        request.delimiter = delimiter;
        request.header = {"Time", "Price", "Zuvu"};
        request.rows = static_cast<int>(grid.size());
        request.cells = [&](int row, std::vector<std::string>& cells) { cells = grid[static_cast<size_t>(row)]; };
        ASSERT_EQ(WriteDelimitedFile(request), 0);
        const std::string text = twtest::ReadFile(path);
        EXPECT_TRUE(text.ends_with("\r\n"));
        const auto rows = ReadCsv(text, delimiter);
        // One header and three rows. The second pass writes to the same path, so a count of 4 also
        // shows that the first file was replaced.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], request.header);
        for (size_t r = 0; r < grid.size(); ++r) {
            EXPECT_EQ(rows[r + 1], grid[r]);
        }
    }
    // Appending adds to the end; a folder that is not there is an error code.
    sDelimitedExport more;
    more.path = path;
    more.append = true;
    more.rows = 1;
    more.cells = [](int, std::vector<std::string>& cells) { cells = {"x"}; };
    ASSERT_EQ(WriteDelimitedFile(more), 0);
    // The first "\r\n" closes the last row of the tab export, so x was added straight after it,
    // with no header line between.
    EXPECT_TRUE(twtest::ReadFile(path).ends_with("\r\nx\r\n"));
    more.path = "/nonexistent-folder/TS.csv";
    EXPECT_NE(WriteDelimitedFile(more), 0);
    // A full disk fails at the write or close, not silently.
    more.path = path;
    more.append = false;
    // 5000 rows of "x\r\n" come to 15000 bytes, far over the limit of 1024 set next. With append
    // off, the old content plays no part in the failure.
    more.rows = 5000;
    // Declared only now so that the limit does not touch the writes above.
    twtest::FileSizeLimit full(1024);
    EXPECT_NE(WriteDelimitedFile(more), 0);
}

} // namespace
