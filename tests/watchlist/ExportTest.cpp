// The watchlist's export without a window: what is collected from the
// document, the delimited text and link formulas built from it, and the
// file written.
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "tests/support/Process.h"
#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/WatchlistDoc.h"
#include "watchlist/engine/WatchlistExport.h"

namespace tw::watchlist::test {
namespace {

sExportData Sample()
{
    sExportData data;
    data.headers = {"Symbol", "Last", "Notes", "Latest Headline", "Mine"};
    data.customNames = {"Mine"};
    data.rows = {
        {"ABC", "10.50", "watch", "Profit up, shares \"jump\"", "x"},
        {"#a note, with a comma", "", "", "", ""},
        {"", "", "", "", ""},
        {"A'B", "1", "", "", ""},
    };
    return data;
}

TEST(WatchlistExport, DataAsCommaOrTabDelimitedText)
{
    const struct {
        sExportOptions options;
        std::string text;
    } cases[] = {
        // Comma: values with a comma or a double quote quoted, quotes doubled.
        {{false, false, true, false},
         "Symbol,Last,Notes,Latest Headline,Mine\n"
         "ABC,10.50,watch,\"Profit up, shares \"\"jump\"\"\",x\n"
         "\"#a note, with a comma\",,,,\n"
         ",,,,\n"
         "A'B,1,,,\n"},
        // Tab, without the header line: values as they are.
        {{false, true, false, false},
         "ABC\t10.50\twatch\tProfit up, shares \"jump\"\tx\n"
         "#a note, with a comma\t\t\t\t\n"
         "\t\t\t\t\n"
         "A'B\t1\t\t\t\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWatchlistExport::BuildText(Sample(), c.options), c.text);
    }
    EXPECT_STREQ(CWatchlistExport::Extension({false, false, true, false}), "csv");
    EXPECT_STREQ(CWatchlistExport::Extension({false, true, true, false}), "txt");
    EXPECT_STREQ(CWatchlistExport::Filter({false, true, true, false}), "Tabular Delimited (*.txt)|*.txt||");
    EXPECT_STREQ(CWatchlistExport::Filter({false, false, true, false}), "Comma Delimited (*.csv)|*.csv||");
}

TEST(WatchlistExport, LinkFormulas)
{
    // A symbol row gets one formula per data column; notes, headlines and
    // the user's own columns stay empty; an annotation row is its text and
    // empty cells; a symbol that could change the formula gets none.
    EXPECT_EQ(CWatchlistExport::BuildText(Sample(), {false, true, false, true}),
              "=TWLink|'ABC'!'Symbol'\t=TWLink|'ABC'!'Last'\t\t\t\n"
              "#a note, with a comma\t\t\t\t\n"
              "\t\t\t\t\n"
              "\t\t\t\t\n");
    const struct {
        const char* symbol;
        const char* name;
        const char* formula;
    } cases[] = {
        {"ABC", "Last", "=TWLink|'ABC'!'Last'"},
        {"BRK.A", "% Chg", "=TWLink|'BRK.A'!'% Chg'"},
        {"A'B", "Last", ""},
        {"A|B", "Last", ""},
        {"A!B", "Last", ""},
        {"=A", "Last", ""},
        {"A B", "Last", ""},
        {"A\x01", "Last", ""},
        {"ABC", "La'st", ""},
        {"ABC", "La|st", ""},
        {"ABC", "La!st", ""},
        {"ABC", "=Last", ""},
        {"ABC", "La\tst", ""},
        {"", "Last", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWatchlistExport::LinkFormula(c.symbol, c.name), c.formula) << c.symbol << " " << c.name;
    }
}

TEST(WatchlistExport, CollectLeavesHiddenColumnsOut)
{
    DocFakes fakes;
    CWatchlistDoc doc{fakes.store, 7, fakes.settings, nullptr};
    ASSERT_TRUE(doc.LoadText("Columns=Symbol:1000;Bid:800;Last:800;Mine:500;\r\n"
                             "Symbols=ABC:1,;XYZ:3,;\r\nAnnotations=2:#between;\r\n"));
    doc.GetColumnMap().HideColumnAt(2); // Bid, between shown columns
    const sExportData data = CWatchlistExport::Collect(
        doc, [](int row, int column) { return std::to_string(row) + "/" + std::to_string(column); });
    EXPECT_EQ(data.headers, (std::vector<std::string>{"Symbol", "Last", "Mine"}));
    EXPECT_EQ(data.customNames, (std::vector<std::string>{"Mine"}));
    const std::vector<std::vector<std::string>> rows = {
        {"1/1", "1/3", "1/4"}, {"#between", "", ""}, {"3/1", "3/3", "3/4"}};
    EXPECT_EQ(data.rows, rows);
}

TEST(WatchlistExport, FilesAreAppendedOrReplacedWithCrLfAndFailuresReported)
{
    const std::string path = twtest::Home() + "/export.csv";
    std::string error;
    ASSERT_TRUE(CWatchlistExport::WriteFile(path, "a,b\n1,2\n", false, error)) << error;
    ASSERT_TRUE(CWatchlistExport::WriteFile(path, "a,b\n3,4\n", true, error)) << error;
    EXPECT_EQ(twtest::ReadFile(path), "a,b\r\n1,2\r\na,b\r\n3,4\r\n");
    ASSERT_TRUE(CWatchlistExport::WriteFile(path, "x\n", false, error)) << error;
    EXPECT_EQ(twtest::ReadFile(path), "x\r\n");

    EXPECT_FALSE(CWatchlistExport::WriteFile(twtest::Home() + "/no/such/folder/x.csv", "x\n", true, error));
    EXPECT_NE(error.find("Unable to open"), std::string::npos) << error;
    {
        // A write the disk cannot take.
        twtest::FileSizeLimit full(1024);
        EXPECT_FALSE(CWatchlistExport::WriteFile(path, std::string(1 << 16, 'x'), false, error));
    }
    EXPECT_NE(error.find("Unable to write"), std::string::npos) << error;
}

} // namespace
} // namespace tw::watchlist::test
