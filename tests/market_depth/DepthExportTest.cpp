// The export file from books fed by recorded lines: the line format of
// both kinds, the three lists in their orders, appends, lists without a
// source left out, and values a reader must get back whole.
#include "tests/market_depth/ReportAndExportFixture.h"

#include "market_depth/engine/DepthExport.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace tw::market_depth;
using tw::market_depth::test::ReportFixture;
using Rows = std::vector<std::vector<std::string>>;

// A plain CSV reader: quoted fields with doubled quotes, lines by CR LF.
Rows ReadCsv(const std::string& text)
{
    // One row with one empty cell exists from the start, so the loop can append to the last cell
    // before it has met any separator.
    Rows rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote must be tested before the single one; otherwise the first of the
            // pair would end the quoted part and the rest of the value would be split at its
            // commas.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A line end counts only as the pair CR LF outside quotes. A CR or LF by itself falls
            // through to the last branch and stays in the cell.
            rows.emplace_back(1);
            ++i;
        } else {
            rows.back().back() += c;
        }
    }
    // Each CR LF has already opened the next row, so the last one is empty. Empty text loses its
    // only row here and gives zero rows, which a test below relies on.
    rows.pop_back(); // after the last CR LF
    return rows;
}

struct ExportFixture : ReportFixture {
    ExportFixture()
    {
        intake.Watch("KRNX", kWindow, kMarketMakerKind, "40");
        WatchLevel1("KRNX");
        // NITE shows 100 and ARCA 300 at the same price and time on both sides, so the lists
        // reveal how each side orders equal prices. The description holds quotes, a comma and a
        // tab, the characters that could break either format.
        Feed({Quote("KRNX", "NITE", 'B', 10.00, 100), Quote("KRNX", "ARCA", 'B', 10.00, 300),
              Quote("KRNX", "GSCO", 'B', 9.99, 100), Quote("KRNX", "NITE", 'A', 10.02, 100),
              Quote("KRNX", "ARCA", 'A', 10.02, 300), "M,NITE,Nite \"Sec\", Inc.\tNY,"});
        Trade("KRNX", "09:30:01.000000", 10.01, 100, 10.00, 10.02);
        Trade("KRNX", "09:30:02.000000", 10.02, 200, 10.00, 10.02);
    }
};

TEST(DepthExport, CommaLinesQuoteEveryValueAndReadBackWhole)
{
    ExportFixture f;
    EXPECT_EQ(ExportLine({"v1", "v2", "v3"}, false), "\"v1\",\"v2\",\"v3\"\r\n");
    // The tab, the CR and the LF each become one blank, so a value can neither add a column nor
    // end the line early.
    EXPECT_EQ(ExportLine({"v1", "v\t2\r\n"}, true), "v1\tv 2  \r\n");
    const std::string text = DepthExportText("KRNX", f.sources, {.tab = false, .includeNames = true});
    const Rows rows = ReadCsv(text);
    // At equal prices the bids put the smaller size first (NITE, ARCA) and the asks list ARCA
    // before NITE. Trades run newest first, each with the bid and ask that came with it.
    const Rows expected = {
        {"MMID", "Bid", "B Size", "Bid Change", "Time", "Date", "Description"},
        {"NITE", "10.0000", "100", "0.0000", "09:30:00.000000", "04/15/24", "Nite \"Sec\", Inc.\tNY"},
        {"ARCA", "10.0000", "300", "0.0000", "09:30:00.000000", "04/15/24", ""},
        {"GSCO", "9.9900", "100", "0.0000", "09:30:00.000000", "04/15/24", ""},
        {"MMID", "Ask", "A Size", "Ask Change", "Time", "Date", "Description"},
        {"ARCA", "10.0200", "300", "0.0000", "09:30:00.000000", "04/15/24", ""},
        {"NITE", "10.0200", "100", "0.0000", "09:30:00.000000", "04/15/24", "Nite \"Sec\", Inc.\tNY"},
        {"Time", "Price", "Size", "Bid", "Ask"},
        {"09:30:02.000000", "10.0200", "200", "10.0000", "10.0200"},
        {"09:30:01.000000", "10.0100", "100", "10.0000", "10.0200"},
    };
    EXPECT_EQ(rows, expected) << text;

    // Tab format: bare values; a tab inside a value is a blank.
    const std::string tab = DepthExportText("KRNX", f.sources, {.tab = true});
    EXPECT_TRUE(tab.starts_with("NITE\t10.0000\t100\t0.0000\t09:30:00.000000\t04/15/24\tNite \"Sec\", Inc. NY\r\n"))
        << tab;

    // A removed entry ends its list.
    f.Feed({"5,KRNX,,ARCA,B,09:30:05.000000,2024-04-15,"});
    // Names are off by default, so row 0 is NITE's bid. With ARCA's bid removed, GSCO follows
    // directly.
    const Rows after = ReadCsv(DepthExportText("KRNX", f.sources, {}));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[1][0], "GSCO");
}

TEST(DepthExport, ListsWithoutTheirSourceAreLeftOutAndAppendsRepeatThem)
{
    ExportFixture f;
    // No depth book: trades only; no level 1 record: no trades.
    EXPECT_EQ(ReadCsv(DepthExportText("VTRA", f.sources, {.includeNames = true})).size(), 0u);
    // A level 1 watch with no trades yet is still a source, so the header of the trade list is
    // written with nothing under it.
    f.level1.Watch("HBRL", ReportFixture::kWindow);
    EXPECT_EQ(ReadCsv(DepthExportText("HBRL", f.sources, {.includeNames = true})),
              (Rows{{"Time", "Price", "Size", "Bid", "Ask"}}));

    const std::string path = twtest::Home() + "/KRNXTS.csv";
    const sDepthExport append{.includeNames = true, .append = true};
    ASSERT_EQ(WriteDepthExport(path, "KRNX", f.sources, {.includeNames = true}), ExportResult::Written);
    ASSERT_EQ(WriteDepthExport(path, "KRNX", f.sources, append), ExportResult::Written);
    const Rows twice = ReadCsv(twtest::ReadFile(path));
    // One export is ten lines: three headers, three bids, two asks and two trades. An append
    // writes the headers again. The count is asserted first because the comparison below reads ten
    // rows from each half.
    ASSERT_EQ(twice.size(), 20u);
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 10, twice.begin() + 10));
    // Overwrite empties it again.
    ASSERT_EQ(WriteDepthExport(path, "KRNX", f.sources, {}), ExportResult::Written);
    // Without names the three headers go, 10 - 3 = 7, and nothing of the earlier twenty lines
    // remains.
    EXPECT_EQ(ReadCsv(twtest::ReadFile(path)).size(), 7u);
    // The folder does not exist and is not created for the export; the caller gets a result to
    // check.
    EXPECT_EQ(WriteDepthExport(twtest::Home() + "/missing/x.csv", "KRNX", f.sources, {}), ExportResult::OpenFailed);

    EXPECT_EQ(ExportFileName("KRNX", false), "KRNXTS.csv");
    EXPECT_EQ(ExportFileName("KRNX", true), "KRNXTS.txt");
}

} // namespace
