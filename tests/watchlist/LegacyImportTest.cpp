// Watchlists of the older sectioned form: opened, converted into the
// current document and saved in the current form.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "tests/support/Process.h"
#include "tests/watchlist/L1Fakes.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist::test {
namespace {

class StatusView : public IWatchlistDocView {
public:
    std::map<int, std::string> panes;
    void OnRowsChanged(const std::vector<int>&) override {}
    void SetStatusText(int pane, const std::string& text) override { panes[pane] = text; }
    void SetTitleSuffix(const std::string&) override {}
};

class LegacyImportTest : public ::testing::Test, protected DocFakes {
protected:
    StatusView view;
    CWatchlistDoc doc{store, 7, settings, nullptr};

    void SetUp() override { doc.SetView(&view); }

    // Opens a file of the older form made of the section line and the given
    // lines (each ended by CR LF, as the older program wrote them).
    std::string Open(const std::string& lines, const std::string& name = "old.wat")
    {
        const std::string path = twtest::Home() + "/" + name;
        std::ofstream(path, std::ios::binary) << "[Watchlist]\r\n" << lines;
        std::string error;
        EXPECT_TRUE(doc.OpenFile(path, error)) << error;
        return doc.FormatWatchlist(doc.GetFilePlacement());
    }
    static std::string Value(const std::string& saved, const std::string& key)
    {
        const size_t at = saved.find("\r\n" + key + "=");
        if (at == std::string::npos) {
            return "<none>";
        }
        const size_t start = at + key.size() + 3;
        return saved.substr(start, saved.find("\r\n", start) - start);
    }
    std::string ColumnNames()
    {
        std::string names;
        const CColumnMap& columns = doc.GetColumnMap();
        for (int p = 1; p <= columns.LastVisibleColumn(); ++p) {
            names += columns.ByPosition(p)->name + ";";
        }
        return names;
    }
};

TEST_F(LegacyImportTest, ColumnNamesAreConvertedWithSymbolFirst)
{
    const struct {
        const char* value;
        const char* columns;
    } cases[] = {
        {"Last,Bid,", "Symbol;Last;Bid;"},
        {"Symbol,Split #1,", "Symbol;Split1 Date;Split1 Ratio;"},
        {"Bid,Symbol,Ask Volume,% Change,", "Bid;Symbol;A Size;% Chg;"},
        {"", "Symbol;"},
        // No final separator: the last name is still taken, and reading ends.
        {"Last,52 Week High", "Symbol;Last;52wk High;"},
    };
    for (const auto& c : cases) {
        Open(fmt::format("ColumnNames={}\r\n", c.value));
        EXPECT_EQ(ColumnNames(), c.columns) << c.value;
    }
}

TEST_F(LegacyImportTest, SymbolsAnnotationsWindowAndLockedColumns)
{
    const std::string saved = Open("RectLeft=10\r\nRectTop=20\r\nRectWidth=640\r\nRectHeight=480\r\n"
                                   "Maximized=TRUE\r\nAlwaysOnTop=FALSE\r\n"
                                   "ColumnNames=Symbol,Last,Bid,\r\n"
                                   "Symbols=A,B,\r\nSymbolNumbers=1,3,\r\n"
                                   "Annotations=first note,second,\r\nAnnoNumbers=2,5,\r\n"
                                   "LockColumns=1\r\n");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(1), "A");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolAt(3), "B");
    EXPECT_EQ(Value(saved, "Annotations"), "2:#first note;5:#second;");
    EXPECT_TRUE(doc.IsAnnotationRow(5));
    EXPECT_TRUE(saved.starts_with("Window=10;20;640;480;TRUE;FALSE\r\n")) << saved;
    EXPECT_EQ(Value(saved, "LockedColumns"), "1");

    // Without its final "," the second symbol has no pair; unpaired rows too.
    Open("Symbols=A,B\r\nSymbolNumbers=1,3,\r\n");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbols(), (std::vector<std::string>{"A"}));
    Open("Symbols=A,B,C,\r\nSymbolNumbers=4,\r\n");
    EXPECT_EQ(doc.GetSymbolMap().GetSymbols(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(doc.GetSymbolMap().GetFirstRow("A"), 4);
}

TEST_F(LegacyImportTest, AlertSentences)
{
    const struct {
        const char* value;
        const char* alerts; // the current form's "Alerts" value (a news alert is stored by the
                            // column after Zuvu's, as every news alert is)
    } cases[] = {
        {"X^Enabled^when the Last Price is greater than or equal to 10", "X:Last,>=,10.000000,TRUE,TRUE,0,FALSE,;"},
        {"X^Disabled^when the Price is less than or equal to 2.5", "X:Last,<=,2.500000,FALSE,TRUE,0,FALSE,;"},
        {"X^Enabled^when the Bid is greater than 3", "X:Bid,>,3.000000,TRUE,TRUE,0,FALSE,;"},
        {"X^Enabled^when the Ask is less than 4", "X:Ask,<,4.000000,TRUE,TRUE,0,FALSE,;"},
        {"X^Enabled^when the Ask is equal to 4", "X:Ask,=,4.000000,TRUE,TRUE,0,FALSE,;"},
        {"X^Enabled^when the Last is 7", "X:Last,=,7.000000,TRUE,TRUE,0,FALSE,;"},
        {"X^Enabled^when the Zuvu is received", "X:Latest Headline,=,1.000000,TRUE,TRUE,0,FALSE,;"},
        // Skipped: no "when the ", no symbol, a symbol with a separator.
        {"X^Enabled^if the Last is 7", ""},
        {"^Enabled^when the Last is 7", ""},
        {"X:Y^Enabled^when the Last is 7", ""},
    };
    for (const auto& c : cases) {
        const std::string saved = Open(fmt::format("ColumnNames=Last,\r\nAlertNumber1={}\r\n", c.value));
        EXPECT_EQ(Value(saved, "Alerts"), c.alerts) << c.value;
    }
}

TEST_F(LegacyImportTest, TheGridRecordKeepsItsFontAndIsSavedInTheCurrentForm)
{
    const std::string before = doc.GetFormatting().FormatCell(0, 0);
    const std::string saved = Open("ColumnNames=Last,\r\n"
                                   "Formatting=0,0:,,,,,,,,Courier,TRUE,TRUE,20,Right,,;0,2:,255,,,,,,,,,,,,,,;\r\n"
                                   "Symbols=IBM,\r\nSymbolNumbers=2,\r\n");
    const CSettings::SETTINGS* grid = doc.GetFormatting().GetCell(0, 0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->face, CSettings::SETTINGS{}.face);
    EXPECT_EQ(grid->bold, 0);
    EXPECT_EQ(grid->size, CSettings::SETTINGS{}.size);
    EXPECT_EQ(grid->alignment, 2); // the file's alignment stays
    EXPECT_EQ(doc.GetFormatting().GetCell(0, 2)->text, 255u);

    // Saved, it is a current watchlist that opens as one.
    std::string error;
    const std::string path = twtest::Home() + "/new.wat";
    ASSERT_TRUE(doc.SaveFile(path, doc.GetFilePlacement(), error)) << error;
    CWatchlistDoc other(store, 8, settings, nullptr);
    ASSERT_TRUE(other.OpenFile(path, error)) << error;
    EXPECT_EQ(other.FormatWatchlist(other.GetFilePlacement()), saved);
    EXPECT_EQ(Value(saved, "Symbols"), "IBM:2,;");
}

TEST_F(LegacyImportTest, AFileThatCannotBeReadAgainLeavesTheDocumentReset)
{
    // The text says older form, but no file of that name can be read.
    EXPECT_FALSE(doc.LoadText("[Watchlist]\r\nSymbols=A,\r\nSymbolNumbers=1,\r\n", twtest::Home() + "/gone.wat"));
    EXPECT_EQ(doc.GetSymbolMap().GetSymbolCount(), 0);
    EXPECT_EQ(view.panes[IWatchlistDocView::kStatusPane], "Unable to read the watchlist \"gone\"");
    EXPECT_FALSE(doc.LoadText("[Watchlist]\r\nSymbols=A,\r\n")); // no name at all
}

} // namespace
} // namespace tw::watchlist::test
