// The printed report's text, captured before it is printed: title, level 1
// values, bid and ask rows coloured by price level in the panes' order,
// the trades, and feed texts kept as text.
#include "tests/market_depth/ReportAndExportFixture.h"

#include "market_depth/engine/DepthReport.h"
#include "platform/UserPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace tw::market_depth;
using tw::market_depth::test::ReportFixture;

std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

// The part of the report between two texts.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class RecordingPrinter : public IReportPrinter {
public:
    bool PrintHtmlFile(const std::string& path, const std::string& title) override
    {
        paths.push_back(path);
        titles.push_back(title);
        std::error_code ignored;
        modes.push_back(std::filesystem::status(path, ignored).permissions());
        return true;
    }
    std::vector<std::string> paths;
    std::vector<std::string> titles;
    std::vector<std::filesystem::perms> modes;
};

TEST(DepthReport, BidRowsAreColouredByPriceLevelInThePanesOrder)
{
    ReportFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", ReportFixture::kWindow, kMarketMakerKind, "40"));
    // 25 bids at 22 prices (the last four share the 22nd), best first.
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i) {
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("M{:03d}", i), 'B', 100.0 - 0.01 * std::min(i, 21),
                                             100 + i));
    }
    lines.push_back(ReportFixture::Quote("KRNX", "ASKA", 'A', 100.5, 300));
    lines.push_back(ReportFixture::Quote("KRNX", "ASKB", 'A', 100.5, 100));
    f.Feed(lines);
    // Each tier its own dark background and light text (a pair that reads,
    // so the text keeps the tier's colour).
    for (int code = 0; code < kTierCodeCount; ++code) {
        f.settings.SetBackground(code, Rgb(0, 0, static_cast<std::uint32_t>(code + 1)));
        f.settings.SetForeground(code, Rgb(255, static_cast<std::uint32_t>(255 - code), 255));
    }
    CL2ReportPrinter printer(&f.settings, f.sources);
    std::string text = printer.BuildReport("KRNX");
    const std::string bids = Between(text, "Level 2 Bid Table", "</TABLE>");
    // Each row's first cell: the tier's background behind its text colour.
    const std::regex first("<TR><TD [^>]*bgcolor=\"#([0-9a-f]{6})\"><font color=\"#([0-9a-f]{6})\">");
    std::vector<std::pair<std::string, std::string>> colours;
    for (auto it = std::sregex_iterator(bids.begin(), bids.end(), first); it != std::sregex_iterator(); ++it) {
        colours.emplace_back((*it)[1].str(), (*it)[2].str());
    }
    ASSERT_EQ(colours.size(), 25u);
    for (size_t row = 0; row < colours.size(); ++row) {
        const size_t code = std::min<size_t>(row, 20);
        EXPECT_EQ(colours[row].first, fmt::format("{:06x}", code + 1)) << "row " << row;
        EXPECT_EQ(colours[row].second, fmt::format("{:06x}", 0xFF00FF | ((255 - code) << 8))) << "row " << row;
    }
    EXPECT_EQ(Matches(bids, "<font color=\"#[0-9a-f]{6}\">(M\\d{3})</font>").front(), "M000");
    EXPECT_EQ(Matches(bids, ">(100\\.0000)<").size(), 1u);

    // Asks at one price in the panes' order: by size, down by default, up
    // when "SortBidAskAscending"; time orders with "SortBidAskByTime".
    const auto askMakers = [&] {
        return Matches(Between(printer.BuildReport("KRNX"), "Level 2 Ask Table", "</TABLE>"),
                       "<font color=\"#[0-9a-f]{6}\">(ASK.)</font>");
    };
    EXPECT_EQ(askMakers(), (std::vector<std::string>{"ASKA", "ASKB"}));
    tw::SettingsStore::Instance().SetBool("SortBidAskAscending", true);
    EXPECT_EQ(askMakers(), (std::vector<std::string>{"ASKB", "ASKA"}));
    EXPECT_EQ(printer.AskOrder(), kSortPriceSizeUp);
    tw::SettingsStore::Instance().SetBool("SortBidAskByTime", true);
    askMakers();
    EXPECT_EQ(printer.BidOrder(), kSortPriceTimeUp);

    // The colour rule: red, green, blue.
    EXPECT_EQ(ReportColor(Rgb(255, 128, 0)), "ff8000");
    EXPECT_EQ(ReportColor(Rgb(255, 255, 0)), "ffff00");
    EXPECT_EQ(ReportColor(Rgb(255, 255, 255)), "ffffff");
}

TEST(DepthReport, TitleLevel1ValuesAndTradesWithFeedTextsKeptAsText)
{
    ReportFixture f;
    f.WatchLevel1("KRNX");
    f.CompanyName("KRNX", "Kernex \"<b>&\" Corp");
    CL2ReportPrinter printer(&f.settings, f.sources);
    // One trade: the change cell is "&nbsp" and the template's own.
    f.Trade("KRNX", "09:30:01.000000", 10.0, 100, 10.0, 10.02);
    std::string text = printer.BuildReport("KRNX");
    EXPECT_NE(text.find("<B>KRNX</B> - Kernex &quot;&lt;b&gt;&amp;&quot; Corp"), std::string::npos);
    EXPECT_EQ(text.find("<b>&"), std::string::npos);
    EXPECT_EQ(text.find("<SCRIPT"), std::string::npos);
    const std::string trades = Between(text, "Time and Sales Table", "</TABLE>");
    EXPECT_NE(trades.find("<TD nowrap style=\"white-space: nowrap\">&nbsp;&nbsp;</TD>"), std::string::npos) << trades;
    // A trade at the bid shows the bid with "<<" (escaped for the page).
    EXPECT_NE(trades.find("10.0000&lt;&lt;</TD><TD nowrap style=\"white-space: nowrap\">10.0200</TD>"), std::string::npos) << trades;
    // Catalogue formats; dates without value "N/A"; the unfilled cells and
    // the tick trend empty.
    EXPECT_NE(text.find("<B>Last</B><BR>0.0000</TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>Trade Date</B><BR>N/A</TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>Delay</B><BR>0 min</TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>Tick Trend</B><BR></TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>Bid Tick</B><BR></TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>12-Month EPS</B><BR></TD>"), std::string::npos);
    EXPECT_EQ(text.find("!"), std::string::npos) << "no placeholder left";

    f.Trade("KRNX", "09:30:02.000000", 10.01, 200, 9.99, 10.01);
    f.Trade("KRNX", "09:30:03.000000", 10.01, 300, 9.99, 10.02);
    text = printer.BuildReport("KRNX");
    const std::vector<std::string> changes =
        Matches(Between(text, "Time and Sales Table", "</TABLE>"), ">([^<>]*?)&nbsp;</TD>");
    EXPECT_EQ(changes, (std::vector<std::string>{"&nbsp;", "+0.0100", "&nbsp;"}));
    // No depth book: both depth cells empty.
    EXPECT_NE(text.find("<TD align=left valign=top></TD></TR><TR><TD align=left valign=top></TD>"), std::string::npos);
}

TEST(DepthReport, WithoutLevel1DataThePlaceholdersStayAndNoTradesTableIsMade)
{
    ReportFixture f;
    CL2ReportPrinter printer(&f.settings, f.sources);
    const std::string text = printer.BuildReport("VTRA");
    EXPECT_NE(text.find("<B>VTRA</B> - !Name!"), std::string::npos);
    EXPECT_NE(text.find("<B>Last</B><BR>!Last!</TD>"), std::string::npos);
    EXPECT_NE(text.find("<B>Strike</B><BR></TD>"), std::string::npos);
    EXPECT_EQ(text.find("Time and Sales Table"), std::string::npos);
    EXPECT_TRUE(printer.BuildReport("").empty());
}

TEST(DepthReport, TheFileIsPrivateMadeOnlyForASymbolAndGoneAfterPrinting)
{
    ReportFixture f;
    f.WatchLevel1("KRNX");
    f.Trade("KRNX", "09:30:01.000000", 10.0, 100, 10.0, 10.02);
    CL2ReportPrinter printer(&f.settings, f.sources);
    RecordingPrinter recorder;
    EXPECT_EQ(printer.PrintReport("", recorder), CL2ReportPrinter::Result::NoSymbol);
    EXPECT_TRUE(recorder.paths.empty());
    EXPECT_FALSE(std::filesystem::exists(CL2ReportPrinter::ReportFolder()));

    EXPECT_EQ(printer.PrintReport("KRNX", recorder), CL2ReportPrinter::Result::Printed);
    ASSERT_EQ(recorder.paths.size(), 1u);
    const std::filesystem::path path = recorder.paths.front();
    EXPECT_EQ(path.parent_path(), CL2ReportPrinter::ReportFolder());
    EXPECT_TRUE(path.filename().string().starts_with("RPT"));
    EXPECT_EQ(recorder.modes.front() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(recorder.titles.front(), "KRNX Market Depth");

    // A folder that cannot be made: nothing printed.
    std::filesystem::remove_all(CL2ReportPrinter::ReportFolder());
    { std::ofstream blocker(CL2ReportPrinter::ReportFolder()); }
    EXPECT_EQ(printer.PrintReport("KRNX", recorder), CL2ReportPrinter::Result::FileFailed);
    EXPECT_EQ(recorder.paths.size(), 1u);
    std::filesystem::remove(CL2ReportPrinter::ReportFolder());
}

} // namespace
