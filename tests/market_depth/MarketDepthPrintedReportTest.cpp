// The printed depth report on paper: printed to PDF as a user prints it,
// every number of the book tables is one word on the page (never split
// across lines) and lies on the page, and every text is readable on what is
// behind it, the tier colours included (read from the document Qt lays out
// and paints, not from pixels).
#include "tests/market_depth/MarketDepthWindowRig.h"
#include "tests/market_depth/ReportAndExportFixture.h"

#include "platform/ui/UiColor.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QLocale>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <set>

namespace {

using namespace twtest::depth;
using tw::market_depth::test::ReportFixture;

// The texts of the book tables' cells, as the report writes them.
std::vector<std::string> BookCellTexts(const std::string& html)
{
    std::vector<std::string> texts;
    for (const char* name : {"Level 2 Bid Table", "Level 2 Ask Table"}) {
        const size_t start = html.find(name);
        if (start == std::string::npos) {
            continue;
        }
        const std::string table = html.substr(start, html.find("</TABLE>", start) - start);
        static const std::regex cell("<font color=\"#[0-9a-f]{6}\">([^<]*)</font>");
        for (auto it = std::sregex_iterator(table.begin(), table.end(), cell); it != std::sregex_iterator(); ++it) {
            std::string text = (*it)[1].str();
            if (const size_t space = text.find("&nbsp;"); space != std::string::npos) {
                text.erase(space);
            }
            if (!text.empty()) {
                texts.push_back(text);
            }
        }
    }
    return texts;
}

// Every book cell's text is a whole word of the printed pages, as often as
// the tables hold it, and inside the page's printable width; what is not.
std::vector<std::string> SplitOrOffThePage(const std::string& pdf, const std::vector<std::string>& texts)
{
    constexpr double kLetterWidth = 612.0; // points
    std::map<std::string, int> words;
    std::vector<std::string> faults;
    for (int page = 1; page <= twtest::CountPdfPages(twtest::ReadFile(pdf)); ++page) {
        for (const twtest::sPdfWord& word : twtest::PdfPageWords(pdf, page)) {
            ++words[word.text];
            if (word.xMin < 0 || word.xMax > kLetterWidth - 18) {
                faults.push_back(fmt::format("\"{}\" off the page at x {:.0f}..{:.0f}", word.text, word.xMin, word.xMax));
            }
        }
    }
    std::map<std::string, int> cells;
    for (const std::string& text : texts) {
        ++cells[text];
    }
    for (const auto& [text, count] : cells) {
        if (words[text] < count) {
            faults.push_back(fmt::format("\"{}\" {} times in the tables, {} times whole on the pages", text, count,
                                         words[text]));
        }
    }
    return faults;
}

// Relative luminance and contrast ratio of two colours, as the usual
// readability rule measures them (4.5 is the floor for small text).
double Luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct sPaintedText {
    std::string text;
    QColor foreground;
    QColor background;
};

// Every text of the document with the colour it is drawn in and the colour
// behind it (its table cell's, else the paper's white).
std::vector<sPaintedText> PaintedTexts(const QTextDocument& document)
{
    std::vector<sPaintedText> painted;
    const auto addBlocks = [&](QTextFrame::iterator it, const QColor& behind, auto& self) -> void {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    for (int r = 0; r < table->rows(); ++r) {
                        for (int c = 0; c < table->columns(); ++c) {
                            const QTextTableCell cell = table->cellAt(r, c);
                            const QBrush brush = cell.format().background();
                            self(cell.begin(), brush.style() == Qt::NoBrush ? behind : brush.color(), self);
                        }
                    }
                } else {
                    self(child->begin(), behind, self);
                }
                continue;
            }
            const QTextBlock block = it.currentBlock();
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextFragment f = fragment.fragment();
                const QString text = f.text().trimmed();
                if (text.isEmpty() || text == QChar(0x00A0)) {
                    continue;
                }
                const QBrush brush = f.charFormat().foreground();
                painted.push_back({text.toStdString(), brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color(),
                                   behind});
            }
        }
    };
    addBlocks(document.rootFrame()->begin(), QColor(Qt::white), addBlocks);
    return painted;
}

std::vector<std::string> Unreadable(const std::string& html)
{
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    std::vector<std::string> faults;
    for (const sPaintedText& text : PaintedTexts(document)) {
        const double ratio = Contrast(text.foreground, text.background);
        if (ratio < 4.5) {
            faults.push_back(fmt::format("\"{}\" in {} on {}: contrast {:.2f}", text.text,
                                         text.foreground.name().toStdString(), text.background.name().toStdString(),
                                         ratio));
        }
    }
    return faults;
}

class MarketDepthPrintedReport : public MarketDepthWindow {};

TEST_F(MarketDepthPrintedReport, NumbersAreWholeAndTierRowsReadableOnThePrintedPages)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ShowKrnxForReport(5));
    const std::string pdf = Home() + "/krnx-report.pdf";
    PrintToPdf(pdf);
    // No line was taken in between: the report's text is what was printed.
    CL2ReportPrinter report(&frame->Settings(), frame->Sources());
    const std::string html = report.BuildReport("KRNX");
    ASSERT_TRUE(twtest::ReadFile(pdf).starts_with("%PDF"));
    const int pages = twtest::CountPdfPages(twtest::ReadFile(pdf));
    ASSERT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        twtest::RenderPdfPage(pdf, page, twtest::ScreenshotPath(fmt::format("market_depth_printed_page{}", page)));
    }

    const std::vector<std::string> texts = BookCellTexts(html);
    ASSERT_GE(texts.size(), 5u * 7u * 2u);
    const std::vector<std::string> split = SplitOrOffThePage(pdf, texts);
    EXPECT_TRUE(split.empty()) << fmt::format("{}", fmt::join(split, "\n"));

    // The first bid row lies on its tier's background, in its text colour.
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    const std::vector<sPaintedText> painted = PaintedTexts(document);
    const CDepthRecord* best = frame->CurrentBook()->GetRow('B', report.BidOrder(), 0);
    ASSERT_NE(best, nullptr);
    const std::string bestPrice = fmt::format("{:.4f}", best->Price);
    // (The level 1 tables before it may show the same price.)
    const auto bidTable = std::find_if(painted.begin(), painted.end(), [](const sPaintedText& t) { return t.text == "MMID"; });
    const auto on = std::find_if(bidTable, painted.end(), [&](const sPaintedText& t) { return t.text == bestPrice; });
    ASSERT_NE(on, painted.end()) << bestPrice;
    EXPECT_EQ(on->background, tw::ToQColor(frame->Settings().Background(0)));
    EXPECT_EQ(on->foreground, tw::ToQColor(frame->Settings().Foreground(0)));
    const std::vector<std::string> unreadable = Unreadable(html);
    EXPECT_TRUE(unreadable.empty()) << fmt::format("{}", fmt::join(unreadable, "\n"));
}

// Wide values (five-figure prices, seven-figure sizes) 25 levels deep on
// each side, with the default tier colours: the
// book tables keep every number whole and on a portrait page.
TEST(DepthReportOnPaper, WideValuesStayWholeOnAPortraitPage)
{
    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    ReportFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", ReportFixture::kWindow, kMarketMakerKind, "40"));
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i) {
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("B{:03d}", i), 'B', 12345.67 - i, 1234567 + i));
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("A{:03d}", i), 'A', 12400.12 + i, 7654321 - i));
    }
    f.Feed(lines);
    CL2ReportPrinter printer(&f.settings, f.sources);
    const std::string html = printer.BuildReport("KRNX");
    const std::string pdf = std::string(std::getenv("TIDEWELL_HOME")) + "/wide.pdf";
    tw::sPrintChoice choice;
    choice.pdfPath = pdf;
    tw::CHtmlPrintable pages(html);
    tw::CPrintJob job(choice, "KRNX Market Depth");
    ASSERT_TRUE(job.PrintDocument(pages));
    twtest::RenderPdfPage(pdf, 2, twtest::ScreenshotPath("market_depth_printed_wide_page2"));

    const std::vector<std::string> texts = BookCellTexts(html);
    ASSERT_EQ(std::count(texts.begin(), texts.end(), "12345.6700"), 1);
    const std::vector<std::string> split = SplitOrOffThePage(pdf, texts);
    EXPECT_TRUE(split.empty()) << fmt::format("{}", fmt::join(split, "\n"));
    const std::vector<std::string> unreadable = Unreadable(html);
    EXPECT_TRUE(unreadable.empty()) << fmt::format("{}", fmt::join(unreadable, "\n"));
}

// Tier colours a user chose whose text does not read on the background
// (dark red on red, yellow on white, grey on grey) print in black or white
// instead; a pair that reads keeps its own text colour.
TEST(DepthReportOnPaper, EveryTierTextReadsOnItsBackground)
{
    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    ReportFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", ReportFixture::kWindow, kMarketMakerKind, "40"));
    struct sPair {
        std::uint32_t background, text;
    };
    const sPair pairs[] = {
        {tw::RGB(255, 0, 0), tw::RGB(139, 0, 0)},     // dark red on red
        {tw::RGB(255, 255, 255), tw::RGB(255, 255, 0)}, // yellow on white
        {tw::RGB(128, 128, 128), tw::RGB(100, 100, 100)}, // grey on grey
        {tw::RGB(0, 0, 128), tw::RGB(0, 0, 0)},       // black on navy
        {tw::RGB(0, 0, 255), tw::RGB(255, 255, 255)}, // white on blue: reads, kept
    };
    for (int code = 0; code <= kTierDefault; ++code) {
        const sPair& pair = pairs[static_cast<size_t>(code) % std::size(pairs)];
        f.settings.SetBackground(code, pair.background);
        f.settings.SetForeground(code, pair.text);
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 23; ++i) {
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("B{:03d}", i), 'B', 100.0 - i, 100 + i));
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("A{:03d}", i), 'A', 101.0 + i, 100 + i));
    }
    f.Feed(lines);
    CL2ReportPrinter printer(&f.settings, f.sources);
    const std::string html = printer.BuildReport("KRNX");
    const std::vector<std::string> unreadable = Unreadable(html);
    EXPECT_TRUE(unreadable.empty()) << fmt::format("{}", fmt::join(unreadable, "\n"));
    // Every tier's rows are there, and white on blue stays white.
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    std::set<std::string> backgrounds;
    bool whiteOnBlue = false;
    for (const sPaintedText& text : PaintedTexts(document)) {
        backgrounds.insert(text.background.name().toStdString());
        whiteOnBlue |= text.background == QColor(0, 0, 255) && text.foreground == QColor(255, 255, 255);
    }
    EXPECT_TRUE(whiteOnBlue);
    for (const sPair& pair : pairs) {
        EXPECT_TRUE(backgrounds.count(tw::ToQColor(pair.background).name().toStdString()))
            << tw::ToQColor(pair.background).name().toStdString();
    }
}

} // namespace

namespace {

// A report of many pages as a user prints it: every page that carries rows
// of a table carries that table's headings above them, and every page ends
// with its number of the whole ("Page N of M") and the date it was printed
// (read from the PDF's text).
TEST(DepthReportOnPaper, EveryPageHasItsTableHeadingsItsNumberAndThePrintDate)
{
    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    ReportFixture f;
    ASSERT_TRUE(f.intake.Watch("KRNX", ReportFixture::kWindow, kMarketMakerKind, "40"));
    f.WatchLevel1("KRNX");
    std::vector<std::string> lines;
    for (int i = 0; i < 90; ++i) {
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("B{:03d}", i), 'B', 180.0 - i * 0.01, 1000 + i));
        lines.push_back(ReportFixture::Quote("KRNX", fmt::format("A{:03d}", i), 'A', 180.5 + i * 0.01, 1000 + i));
    }
    f.Feed(lines);
    for (int i = 0; i < 150; ++i) {
        f.Trade("KRNX", fmt::format("09:{:02d}:{:02d}.000000", 30 + i / 60, i % 60), 180.25, 70000 + i, 180.0, 180.5);
    }
    CL2ReportPrinter printer(&f.settings, f.sources);
    const std::string html = printer.BuildReport("KRNX");
    const std::string pdf = std::string(std::getenv("TIDEWELL_HOME")) + "/long.pdf";
    tw::sPrintChoice choice;
    choice.pdfPath = pdf;
    const QString dayBefore = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    tw::CHtmlPrintable pages(html);
    tw::CPrintJob job(choice, "KRNX Market Depth");
    ASSERT_TRUE(job.PrintDocument(pages));
    const QString dayAfter = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    const int total = twtest::CountPdfPages(twtest::ReadFile(pdf));
    ASSERT_GE(total, 3);
    for (int page = 1; page <= total; ++page) {
        twtest::RenderPdfPage(pdf, page, twtest::ScreenshotPath(fmt::format("market_depth_printed_long_page{}", page)));
    }

    int bookPages = 0;
    int tradePages = 0;
    for (int page = 1; page <= total; ++page) {
        const std::vector<twtest::sPdfWord> words = twtest::PdfPageWords(pdf, page);
        std::vector<std::string> texts;
        for (const twtest::sPdfWord& word : words) {
            texts.push_back(word.text);
        }
        const auto has = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
        const bool bookRows = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.size() == 4 && (t[0] == 'B' || t[0] == 'A') && std::isdigit(static_cast<unsigned char>(t[1]));
        });
        const bool tradeRows = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.size() == 5 && t.starts_with("70");
        });
        bookPages += bookRows ? 1 : 0;
        tradePages += tradeRows ? 1 : 0;
        if (bookRows) {
            EXPECT_TRUE(has("MMID") && has("Cond") && has("Age")) << "page " << page << " has book rows and no headings";
        }
        if (tradeRows) {
            EXPECT_TRUE(has("Time") && has("Size") && has("Change")) << "page " << page << " has trades and no headings";
        }
        // "Page N of M" as four words in a row.
        const std::string number = fmt::format("Page {} of {}", page, total);
        std::string joined;
        for (const std::string& text : texts) {
            joined += text + ' ';
        }
        EXPECT_NE(joined.find(number), std::string::npos) << "page " << page << ": " << joined.substr(joined.size() > 300 ? joined.size() - 300 : 0);
        EXPECT_TRUE(joined.find(dayBefore.toStdString()) != std::string::npos ||
                    joined.find(dayAfter.toStdString()) != std::string::npos)
            << "page " << page << " has no print date " << dayBefore.toStdString();
    }
    EXPECT_GE(bookPages, 2);
    EXPECT_GE(tradePages, 2);
}

} // namespace
