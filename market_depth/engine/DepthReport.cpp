/*
 * Builds an HTML page of a symbol's quote, depth and trades and hands it to a printer through a
 * temporary file. BuildReport first lays out the level 1 tables with "!name!" placeholders, which
 * FillLevel1 replaces from the level 1 record; the bid, ask and trade tables are added after that,
 * already filled. BuildReport also sets the symbol member that the table methods look up, so it
 * must run before them. PrintReport wraps it all: build, write to a private folder, print, delete.
 */
#include "market_depth/engine/DepthReport.h"

#include "common/MarkupText.h"
#include "market_depth/engine/Level1Catalogue.h"
#include "platform/UserPaths.h"

#include <fmt/format.h>
#include "platform/UserFile.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace tw::market_depth {

namespace {

// Line ends are CR LF throughout the page, as in the literals below.
constexpr const char* kCrLf = "\r\n";

// The page's head: a title and nothing that runs.
constexpr const char* kHead = "<HTML>\r\n<HEAD>\r\n<TITLE>Market Depth Report</TITLE>\r\n</HEAD>\r\n<BODY>\r\n";

// Filled in two steps: fmt puts the symbol at the braces, while !Name! passes through as plain
// text until FillLevel1 runs.
constexpr const char* kTitle = "<DIV style=\"FONT-SIZE: 24pt; FONT-FAMILY: Times New Roman\"><B>{}</B> - !Name!</DIV>";

// Times, or the narrowest serif face a machine without it may have.
constexpr const char* kTableStyle =
    "style=\"FONT-SIZE: 8pt; FONT-FAMILY: 'Times New Roman', 'Liberation Serif', 'DejaVu Serif Condensed', serif\" cellSpacing=0 cellPadding=0 width=\"100%\" border=1";

// A cell that keeps its text on one line: a number is never split.
constexpr const char* kNoWrap = "nowrap style=\"white-space: nowrap\"";

// Used twice in BuildReport, which parts the page into level 1 data, book tables and trades, each
// starting on new paper.
constexpr const char* kPageBreak =
    "<STYLE>.pagebreak {page-break-before: always}</STYLE><div class=\"pagebreak\">&nbsp;</div>\r\n";

// A cell of the level 1 tables: caption and the value's placeholder.
struct sCell {
    // Null marks a cell that only pads a short row to the array's width; Level1Table leaves it
    // out.
    const char* caption;
    const char* placeholder; // null: the caption
};

// Here caption and placeholder are the same text. A caption changed in this table changes the name
// looked up too, unless the old name is given as placeholder.
constexpr sCell kQuoteRows[][6] = {
    {{"Delay", nullptr}, {"T Time", nullptr}, {"Last", nullptr}, {"Tick Vol", nullptr}, {"Volume", nullptr},
     {"Change", nullptr}},
    {{"Tick Trend", nullptr}, {"Open", nullptr}, {"Close", nullptr}, {"High", nullptr}, {"Low", nullptr},
     {"% Chg", nullptr}},
    {{"Spread", nullptr}, {"Ask", nullptr}, {"A Size", nullptr}, {"Bid", nullptr}, {"B Size", nullptr},
     {"Bid Tick", nullptr}},
    {{"NAV", nullptr}, {"Exchange", nullptr}, {"Mkt Center", nullptr}, {"Restricted", nullptr},
     {"Trade Date", nullptr}, {"Regional Vol", nullptr}},
    {{"Exp Date", nullptr}, {"ET Last", nullptr}, {"ET Change", nullptr}, {"ET Diff", nullptr},
     {"Average Mat", nullptr}, {"Tot Assets", nullptr}},
    {{"Strike", nullptr}, {"Range", nullptr}, {"Settle", nullptr}, {"Open Int", nullptr}, {"7day Yield", nullptr},
     {nullptr, nullptr}},
};

// Where the printed caption differs from the value's name, the second text is the name: "52-Week
// High" is printed above what !52wk High! stands for.
constexpr sCell kFundamentalRows[][5] = {
    {{"12-Month EPS", "12M EPS"}, {"Est. EPS", "Est EPS"}, {"EPS", nullptr}, {"52-Week High", "52wk High"},
     {"52-Week Low", "52wk Low"}},
    {{"Option Symbols", nullptr}, {"Dividend Amt", "Div Amt"}, {"Dividend Rate", "Div Rate"},
     {"Dividend Yield", "Div Yield"}, {"Ex Div", nullptr}},
    {{"Leap Symbols", nullptr}, {"Balance Sheet Date", nullptr}, {"Assets", nullptr}, {"Liabilities", nullptr},
     {"LT Debt", nullptr}},
    {{"Split1 Ratio", nullptr}, {"Split1 Date", nullptr}, {"Split2 Ratio", nullptr}, {"Split2 Date", nullptr},
     {nullptr, nullptr}},
    {{"PE", nullptr}, {"Percentage Held", "% Held"}, {"Average Volume", "Avg Vol"},
     {"Shares Outstanding", "Shares Out"}, {"Fiscal Year End", "Fisc Yr End"}},
    {{"Div Pay Date", nullptr}, {"5-Year Growth %", "5yr Growth %"}, {"Beta", nullptr},
     {"Calendar High", "Cal High"}, {"Calendar Low", "Cal Low"}},
};

// The array sizes are taken from the argument, so rows can be added to a table without touching
// this code. The result still holds placeholders and has to go through Fill.
template <size_t R, size_t N>
std::string Level1Table(const char* name, const sCell (&rows)[R][N])
{
    std::string table = fmt::format("<TABLE name=\"{}\" {}>\r\n", name, kTableStyle);
    for (size_t r = 0; r < R; ++r) {
        table += "<TR>";
        for (const sCell& cell : rows[r]) {
            if (cell.caption == nullptr) {
                continue;
            }
            const std::string caption = cell.caption;
            // Lists of option symbols may wrap; every other cell stays on its line.
            const bool wraps = caption == "Option Symbols" || caption == "Leap Symbols";
            // The caption is escaped because it is printed; the placeholder is not, because Fill
            // compares it letter for letter with the value names. NAV alone gets a blank after its
            // value.
            table += fmt::format("<TD{}><B>{}</B><BR>!{}!{}</TD>", wraps ? "" : " " + std::string(kNoWrap),
                                 EscapeMarkup(caption, true), cell.placeholder != nullptr ? cell.placeholder : cell.caption,
                                 caption == "NAV" ? " " : "");
        }
        table += "</TR>\r\n";
    }
    table += "</TABLE>\r\n";
    return table;
}

// Replaces each "!name!" the lookup knows in one pass; what a value brings
// is never looked at again, so a value cannot fill in other placeholders.
template <typename Lookup>
std::string Fill(const std::string& text, Lookup lookup)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('!', at);
        if (open == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        // With no second mark there is no name to look up, value stays unset, and the mark is kept
        // as ordinary text.
        const size_t close = text.find('!', open + 1);
        std::optional<std::string> value;
        if (close != std::string::npos) {
            value = lookup(std::string_view(text).substr(open + 1, close - open - 1));
        }
        if (value) {
            out += *value;
            at = close + 1;
        } else {
            // Only the opening mark is passed over, since the closing one may open the next
            // placeholder. In "Hi! !Last!" the first pair encloses a blank, which is no name; the
            // search goes on after the first mark and then finds Last.
            out += '!';
            at = open + 1;
        }
    }
    return out;
}

// The last resort of the lookups: names on the list become empty text, while no value at all tells
// Fill to leave the text as it stands.
std::optional<std::string> Unfilled(std::string_view name)
{
    for (const char* unfilled : kUnfilledPlaceholders) {
        if (name == unfilled) {
            return std::string();
        }
    }
    return std::nullopt;
}

// Relative luminance of a COLORREF and the contrast ratio of two, as the
// usual readability rule measures them.
double Luminance(std::uint32_t colorRef)
{
    // A COLORREF holds red in the lowest byte, then green, then blue. The mask keeps one byte, so
    // the calls below only need to shift.
    const auto channel = [](std::uint32_t value) {
        const double c = static_cast<double>(value & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colorRef) + 0.7152 * channel(colorRef >> 8) + 0.0722 * channel(colorRef >> 16);
}

double Contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. The 0.05 keeps black from dividing by zero: white against black is 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Small print needs a contrast of 4.5 to its background to be read.
constexpr double kReadableContrast = 4.5;

// The tier's text colour where it reads on the tier's background, else
// black or white, whichever stands out more (one of them always reaches
// the floor).
std::uint32_t ReadableTextColor(std::uint32_t text, std::uint32_t background)
{
    // White text on yellow (0x00FFFF) has a contrast of 1.05 / 0.98, about 1.07, and is replaced;
    // black on yellow reaches about 19.6 and is chosen.
    if (Contrast(text, background) >= kReadableContrast) {
        return text;
    }
    constexpr std::uint32_t kBlack = 0x000000;
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    return Contrast(kBlack, background) >= Contrast(kWhite, background) ? kBlack : kWhite;
}

// A row of a book table in its tier's colours, as the panes show it: on
// paper a tier colour is the cells' background (a yellow or cyan text on
// white could not be read), the text in the tier's text colour where that
// reads on it.
std::string BookRowTemplate(char side)
{
    // The price and size names depend on the side and must match the keys that BookTable puts in
    // its map, or the placeholders would be printed as they are.
    const char* price = side == 'B' ? "!Bid Price!" : "!Ask Price!";
    const char* size = side == 'B' ? "!Bid Size!" : "!Ask Size!";
    std::string row = "<TR>";
    // The order of the cells is the order of the column titles in BookTable; a column added or
    // moved here has to be changed there too.
    for (const std::string& cell : {std::string("!MMID!"), std::string(price), std::string(size),
                                   std::string("!Change!"), std::string("!Cond!&nbsp;"), std::string("!Age!"),
                                   std::string("!Time!"), std::string("!Date!")}) {
        row += fmt::format("<TD {} bgcolor=\"#!Row Color!\"><font color=\"#!Text Color!\">{}</font></TD>", kNoWrap, cell);
    }
    return row + "</TR>\r\n";
}

// The format must take exactly one double and may hold other text around it, as the trade quotes
// use it. The result is cut to the 63 characters the buffer can keep.
std::string Number(const char* format, double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

} // namespace

// Swaps the byte order, as HTML wants red first: 0x00FF8000 has red 00, green 80 and blue ff and
// gives "0080ff". The width of six keeps leading zeros, and the caller supplies the # sign.
std::string ReportColor(std::uint32_t colorRef)
{
    const std::uint32_t red = colorRef & 0xFF;
    const std::uint32_t green = (colorRef >> 8) & 0xFF;
    const std::uint32_t blue = (colorRef >> 16) & 0xFF;
    return fmt::format("{:06x}", (red << 16) | (green << 8) | blue);
}

// The settings are kept as a pointer and read for each book row, so they must exist for as long as
// reports are built.
CL2ReportPrinter::CL2ReportPrinter(const CL2Settings* settings, const sDepthSources& sources)
    : m_settings(settings), m_sources(sources)
{
}

std::string CL2ReportPrinter::FillLevel1(const std::string& text) const
{
    const marketdata::CL1SymbolRec* record = m_sources.level1.FindSymbol(m_symbol);
    if (record == nullptr) {
        // No quote yet: the level 1 placeholders stay as they stand.
        return Fill(text, Unfilled);
    }
    std::map<std::string, std::string, std::less<>> values;
    for (const sLevel1Value& value : Level1ReportValues(*record, m_symbol)) {
        // Values without a caption have no placeholder to go to. If two share a caption, emplace
        // keeps the first.
        if (value.caption[0] != '\0') {
            // Escaped on the way into the map, since Fill copies values into the page unchanged.
            values.emplace(value.caption, EscapeMarkup(value.text, true));
        }
    }
    return Fill(text, [&](std::string_view name) -> std::optional<std::string> {
        // A value from the record wins over the list of names to blank, so a listed name is
        // emptied only when the record gave nothing for it.
        if (const auto found = values.find(name); found != values.end()) {
            return found->second;
        }
        return Unfilled(name);
    });
}

std::string CL2ReportPrinter::BookTable(char side, int order) const
{
    const CDepthBook* book = m_sources.intake.FindSymbol(m_symbol);
    // No book and a book side without rows both give empty text, so the page shows no table with
    // titles alone.
    if (book == nullptr) {
        return {};
    }
    const std::vector<const CDepthRecord*> rows = BookRows(*book, side, order);
    if (rows.empty()) {
        return {};
    }
    const char* word = side == 'B' ? "Bid" : "Ask";
    std::string table = fmt::format("<TABLE name=\"Level 2 {} Table\" {}>\r\n<TR>", word, kTableStyle);
    for (const std::string& title : {std::string("MMID"), std::string(word) + "<BR>Price",
                                     std::string(word) + "<BR>Size", std::string("Change"), std::string("Cond"),
                                     std::string("Age"), std::string("Time"), std::string("Date")}) {
        table += fmt::format("<TH {}>{}</TH>", kNoWrap, title);
    }
    table += "</TR>\r\n";
    const std::string rowTemplate = BookRowTemplate(side);
    // Taken once before the loop, so the ages of all rows are measured from the same moment.
    const std::int64_t latest = m_sources.level2.GetLastTimeOfDay();
    int level = 0;
    double levelPrice = rows.front()->Price;
    for (const CDepthRecord* row : rows) {
        // Counts price changes from row to row, so rows at one price share a tier: 10.25, 10.25,
        // 10.24 give levels 0, 0, 1. The count stops at 20, and from there on the rows take the
        // default tier's colours.
        if (level < 20 && row->Price != levelPrice) {
            ++level;
            levelPrice = row->Price;
        }
        const int code = level < 20 ? level : kTierDefault;
        // Only text from the maker id is escaped; the other entries are numbers, times, dates and
        // colours formatted by the program. "Cond" has no entry, so that placeholder is left to
        // Unfilled.
        const std::map<std::string, std::string, std::less<>> values = {
            {"MMID", EscapeMarkup(MarketMakerId(*row), true)},
            {side == 'B' ? "Bid Price" : "Ask Price", Number("%0.04lf", row->Price)},
            {side == 'B' ? "Bid Size" : "Ask Size", fmt::format("{}", row->Size)},
            {"Change", Number("%0.04lf", row->PriceChange)},
            {"Age", FormatElapsed(latest, row->Time)},
            {"Time", FormatDepthTime(row->Time)},
            {"Date", FormatDepthDate(row->Date)},
            {"Row Color", ReportColor(m_settings->Background(code))},
            {"Text Color",
             ReportColor(ReadableTextColor(m_settings->Foreground(code), m_settings->Background(code)))},
        };
        table += Fill(rowTemplate, [&](std::string_view name) -> std::optional<std::string> {
            if (const auto found = values.find(name); found != values.end()) {
                return found->second;
            }
            return Unfilled(name);
        });
    }
    return table + "</TABLE>\r\n";
}

std::string CL2ReportPrinter::TradesTable() const
{
    const marketdata::CL1SymbolRec* record = m_sources.level1.FindSymbol(m_symbol);
    if (record == nullptr || record->GetTimeAndSales().empty()) {
        return {};
    }
    std::string table = fmt::format("<TABLE name=\"Time and Sales Table\" {}>\r\n<TR>", kTableStyle);
    for (const char* title : {"Time", "Price", "Size", "Change", "Bid<BR>Price", "Ask<BR>Price"}) {
        table += fmt::format("<TH {}>{}</TH>", kNoWrap, title);
    }
    table += "</TR>\r\n";
    const auto& trades = record->GetTimeAndSales(); // newest first
    for (auto trade = trades.begin(); trade != trades.end(); ++trade) {
        // The list runs from new to old, so the trade before this one in time is the next element.
        const auto older = std::next(trade);
        // At 10.20 after a trade at 10.25 the cell shows -0.0500; a rise gets a plus sign from the
        // format. The oldest trade and one at an unchanged price show a blank.
        const std::string change = older == trades.end() || older->price == trade->price
                                       ? std::string("&nbsp;")
                                       : Number("%+0.04lf", trade->price - older->price);
        // Marks the quote the trade was made at with "<<". Escaping comes after formatting,
        // because the marks themselves would otherwise be read as markup.
        const auto side = [&](double quote) {
            return EscapeMarkup(Number(quote == trade->price ? "%0.04lf<<" : "%0.04lf", quote), true);
        };
        table += "<TR>";
        // The change text is not escaped, as it may hold a blank written as an entity, which
        // escaping would turn into visible characters.
        for (const std::string& cell : {EscapeMarkup(trade->time, true), Number("%0.04lf", trade->price),
                                        fmt::format("{}", trade->size), change + "&nbsp;", side(trade->bid),
                                        side(trade->ask)}) {
            table += fmt::format("<TD {}>{}</TD>", kNoWrap, cell);
        }
        table += "</TR>\r\n";
    }
    return table + "</TABLE>\r\n";
}

std::string CL2ReportPrinter::BuildReport(const std::string& symbol)
{
    // Set even for an empty symbol, so the table methods cannot go on with the symbol of an
    // earlier report.
    m_symbol = symbol;
    if (symbol.empty()) {
        return {};
    }
    std::string text = kHead;
    text += fmt::format(kTitle, EscapeMarkup(symbol, true)) + kCrLf;
    text += "<TABLE width=\"100%\">\r\n<TR>\r\n<TD>\r\n";
    text += Level1Table("Level 1 Quote Data Table", kQuoteRows);
    text += "</TD>\r\n</TR>\r\n<TR><TD>\r\n";
    text += Level1Table("Level 1 Fundamental Data Table A", kFundamentalRows);
    text += "</TD>\r\n</TR>\r\n</TABLE>\r\n";
    // Runs before the book and trade tables are added, so nothing in their text can be taken for a
    // level 1 placeholder.
    text = FillLevel1(text);
    text += kPageBreak;
    // Both sides get the one order from the settings, read anew for each report, so a change there
    // shows in the next one.
    m_bidOrder = m_askOrder = BidAskSortOrder(SettingsStore::Instance());
    // The bid table above the ask table: side by side on a portrait page
    // they would have to split their numbers to fit.
    text += "<TABLE width=\"100%\"><TR><TD align=left valign=top>";
    text += BookTable('B', m_bidOrder);
    text += "</TD></TR><TR><TD align=left valign=top>";
    text += BookTable('A', m_askOrder);
    text += "</TD></TR></TABLE>";
    text += kPageBreak;
    text += TradesTable();
    text += "</BODY>\r\n";
    return text;
}

std::string CL2ReportPrinter::ReportFolder()
{
    return UserRuntimeFolder() + "/reports";
}

CL2ReportPrinter::Result CL2ReportPrinter::PrintReport(const std::string& symbol, IReportPrinter& printer)
{
    if (symbol.empty()) {
        return Result::NoSymbol;
    }
    const std::string text = BuildReport(symbol);
    const std::string folder = ReportFolder();
    // The outer folder comes first because the reports folder lies inside it; if it fails, the
    // second is not tried.
    if (!EnsurePrivateFolder(UserRuntimeFolder()) || !EnsurePrivateFolder(folder)) {
        spdlog::error("Depth report: the private folder {} cannot be made", folder);
        return Result::FileFailed;
    }
    // mkstemps takes a new name exclusively (O_EXCL), readable by this user
    // only; the report replaces that empty file whole, keeping those
    // permissions, so the printer never reads half a report.
    std::string path = folder + "/RPTXXXXXX.htm";
    // The 4 is the length of ".htm", which has to stay behind the six X's. The chosen name is
    // written over them in path itself, so from here on path names the real file.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        spdlog::error("Depth report: no file in {}: {}", folder, std::strerror(errno));
        return Result::FileFailed;
    }
    ::close(fd);
    std::string why;
    // The descriptor is closed by now, as the report is written by path and not through it. On
    // failure the placeholder file is removed, so no empty report stays behind.
    if (!ReplaceUserFile(path, text, why)) {
        spdlog::error("Depth report: {}", why);
        ::unlink(path.c_str());
        return Result::FileFailed;
    }
    // The file is deleted as soon as this returns, so the printer must have finished reading it by
    // then. Its outcome is not reported back: Printed means the report was handed over.
    printer.PrintHtmlFile(path, symbol + " Market Depth");
    ::unlink(path.c_str());
    return Result::Printed;
}

} // namespace tw::market_depth
