// The watchlist's export: the shown columns' headers and the used rows'
// cell texts written as comma- or tab-delimited text, or, instead of the
// values, one spreadsheet link formula per cell ("=TWLink|'SYM'!'Column'")
// that a spreadsheet resolves through the outside "TWLink" server.
//
// Hidden columns are left out of both the header and the rows, so they
// line up. Comma-delimited values holding a comma, a double quote, CR or
// LF are quoted (quotes doubled). A formula is written only for a symbol
// and a column name that cannot change what the spreadsheet evaluates;
// otherwise the cell stays empty. Files are written with CR LF line ends
// and a failure to open or write them is reported.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

class CWatchlistDoc;

struct sExportData {
    std::vector<std::string> headers;     // shown columns from grid column 1 on
    std::vector<std::string> customNames; // the user's own columns among them
    std::vector<std::vector<std::string>> rows; // rows 1 to the last used row, one text per header
};

// The four choices of the "Quote Data Options" dialog, with its defaults.
struct sExportOptions {
    bool overwrite = false; // else append
    bool tabDelimited = false; // else comma
    bool columnHeaders = true;
    bool formulas = false; // else the data
};

class CWatchlistExport {
public:
    // Shown columns and used rows of the document; cellText gives what the
    // grid shows in a cell. An annotation row gives its text in the first
    // column and nothing in the others.
    static sExportData Collect(const CWatchlistDoc& doc, const std::function<std::string(int row, int column)>& cellText);
    // The whole file text, lines ended by LF.
    static std::string BuildText(const sExportData& data, const sExportOptions& options);
    // "txt" or "csv", and the save dialog's filter for it.
    static const char* Extension(const sExportOptions& options);
    static const char* Filter(const sExportOptions& options);
    // Appends to or replaces the file, every LF written as CR LF; false
    // with the reason when the file cannot be opened or written.
    static bool WriteFile(const std::string& path, std::string_view text, bool append, std::string& error);

    // The link formula of one cell, empty when the symbol or the name could
    // change what the formula does.
    static std::string LinkFormula(std::string_view symbol, std::string_view name);
};

} // namespace tw::watchlist
