/*
 * Turns one symbol's depth book and recorded trades into delimited text and writes it to a file.
 * WriteDepthExport opens the file, then DepthExportText gathers the lists from the sources and
 * hands each row as strings to ExportLine, which settles the quotes, separators and line end. The
 * remaining functions give a file dialog its name, extension, filter and title from the same tab
 * flag. Nothing is kept between calls.
 */
#include "market_depth/engine/DepthExport.h"

#include "market_depth/engine/WholeWrite.h"
#include "platform/UserFile.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tw::market_depth {

namespace {

// snprintf returns the length the whole number would need, which for a huge double is more than
// the buffer holds, so the length is capped at 63, the characters really stored.
std::string Fixed4(double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%0.04lf", value);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// In comma format 5"x becomes 5""x; in tab format it stays 5"x, since ExportLine puts no quotes
// around values there.
std::string Value(const std::string& text, bool tab)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (tab && (c == '\t' || c == '\r' || c == '\n')) {
            out += ' ';
        } else if (!tab && c == '"') {
            out += "\"\"";
        } else {
            out += c;
        }
    }
    return out;
}

void AppendSide(std::string& text, const CDepthBook& book, char side, const sDepthExport& options)
{
    const bool bid = side == 'B';
    if (options.includeNames) {
        text += ExportLine({"MMID", bid ? "Bid" : "Ask", bid ? "B Size" : "A Size", bid ? "Bid Change" : "Ask Change",
                            "Time", "Date", "Description"},
                           options.tab);
    }
    for (const CDepthRecord* row : BookRows(book, side, bid ? kSortPriceSizeUp : kSortPriceSizeDown)) {
        text += ExportLine({MarketMakerId(*row), Fixed4(row->Price), std::to_string(row->Size),
                            Fixed4(row->PriceChange), FormatDepthTime(row->Time), FormatDepthDate(row->Date),
                            DescriptionOf(*row)},
                           options.tab);
    }
}

} // namespace

std::string ExportLine(const std::vector<std::string>& values, bool tab)
{
    const std::string quote = tab ? "" : "\"";
    // The comma separator also carries the closing quote of the value before it, while the loop
    // puts the opening quote before each value: a and b give "a","b". The last value takes a
    // closing quote alone.
    const std::string separator = tab ? "\t" : "\",";
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        line += quote + Value(values[i], tab) + (i + 1 < values.size() ? separator : quote);
    }
    return line + "\r\n";
}

std::string DepthExportText(const std::string& symbol, const sDepthSources& sources, const sDepthExport& options)
{
    std::string text;
    if (const CDepthBook* book = sources.intake.FindSymbol(symbol)) {
        AppendSide(text, *book, 'B', options);
        AppendSide(text, *book, 'A', options);
    }
    if (const marketdata::CL1SymbolRec* record = sources.level1.FindSymbol(symbol)) {
        if (options.includeNames) {
            text += ExportLine({"Time", "Price", "Size", "Bid", "Ask"}, options.tab);
        }
        for (const marketdata::sTimeAndSalesRec& trade : record->GetTimeAndSales()) {
            text += ExportLine({trade.time, Fixed4(trade.price), std::to_string(trade.size), Fixed4(trade.bid),
                                Fixed4(trade.ask)},
                               options.tab);
        }
    }
    return text;
}

ExportResult WriteDepthExport(const std::string& path, const std::string& symbol, const sDepthSources& sources,
                              const sDepthExport& options)
{
    // O_TRUNC empties an existing file at the open, before the text is built; with O_APPEND the
    // new lines, header lines included when asked for, follow what is already there.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC);
    std::string why;
    const int fd = OpenUserFile(path, flags, 0666, why);
    if (fd < 0) {
        spdlog::error("Export of {}: {}", symbol, why);
        return ExportResult::OpenFailed;
    }
    const std::string text = DepthExportText(symbol, sources, options);
    // The descriptor is handed over here and not used again on either path.
    if (!WriteWholeAndClose(fd, text)) {
        spdlog::error("Export of {}: {} could not be written: {}", symbol, path, std::strerror(errno));
        return ExportResult::WriteFailed;
    }
    return ExportResult::Written;
}

// Symbol XYZ gives XYZTS.csv, or XYZTS.txt for tab format.
std::string ExportFileName(const std::string& symbol, bool tab)
{
    return symbol + "TS." + ExportExtension(tab);
}

std::string ExportExtension(bool tab)
{
    return tab ? "txt" : "csv";
}

// Pairs of label and pattern parted by bars and closed by two. Both formats are offered, the
// chosen one first.
std::string ExportFilter(bool tab)
{
    return tab ? "Text files (*.txt)|*.txt|Comma Delimited files (*.csv)|*.csv||"
               : "Comma Delimited files (*.csv)|*.csv|Text files (*.txt)|*.txt||";
}

std::string ExportDialogTitle(bool tab)
{
    return tab ? "Where do you want tab delimited file saved ?" : "Where do you want comma delimited file saved ?";
}

} // namespace tw::market_depth
