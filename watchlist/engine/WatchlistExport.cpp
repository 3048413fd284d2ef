/*
 * Turns the watchlist as the grid shows it into comma or tab delimited text, holding either cell
 * values or link formulas, and writes such text to a file. Collect takes a snapshot of the shown
 * columns and used rows, asking a callback for the cell texts. BuildText works from that snapshot
 * alone, without the document, and recognises annotation rows by a leading "#" in their first
 * cell. Lines end in a bare "\n" until WriteFile turns each into "\r\n".
 */
#include "watchlist/engine/WatchlistExport.h"

#include "platform/UserFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

namespace {

// Columns whose cells never become formulas: no data server item stands behind them.
bool IsPlainColumn(const std::string& name)
{
    return name.empty() || name == " " || name == "Alerts" || name == "Notes" || name == "Zuvu"
           || name == "Latest Headline";
}

bool IsControl(char c)
{
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters without this conversion.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// One cell as a delimited file holds it.
void AppendField(std::string& out, const std::string& value, bool comma)
{
    // Tab delimited text is written unquoted, which works for row cells because CellForExport has
    // already replaced their tabs and line ends. In comma form, 5" disk, new becomes "5"" disk,
    // new".
    if (!comma || value.find_first_of(",\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Tabs and line ends inside a cell would start a new field or row.
std::string CellForExport(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

std::string CWatchlistExport::LinkFormula(std::string_view symbol, std::string_view name)
{
    if (symbol.empty() || name.empty()) {
        return {};
    }
    for (const char c : symbol) {
        const auto u = static_cast<unsigned char>(c);
        // A symbol must be visible ASCII without the characters listed. The name test below is
        // looser and lets spaces, commas and non-ASCII letters through, but both refuse ' | ! and
        // =, which build the formula itself.
        if (u <= 0x20 || u >= 0x7F || std::strchr("'|!=,;:\"", c) != nullptr) {
            return {};
        }
    }
    for (const char c : name) {
        if (IsControl(c) || std::strchr("'|!=", c) != nullptr) {
            return {};
        }
    }
    // Symbol ABC and column Last give =TWLink|'ABC'!'Last'.
    return fmt::format("=TWLink|'{}'!'{}'", symbol, name);
}

sExportData CWatchlistExport::Collect(const CWatchlistDoc& doc,
                                      const std::function<std::string(int row, int column)>& cellText)
{
    sExportData data;
    const CColumnMap& columns = doc.GetColumnMap();
    std::vector<int> shown;
    for (int c = 1; c <= columns.LastVisibleColumn(); ++c) {
        const sColumnInfo* info = columns.ByPosition(c);
        if (info == nullptr || info->width < 1) {
            continue; // hidden: left out of the header and the rows alike
        }
        // Headers and row cells are both built in this order, so cell i of a row belongs to header
        // i.
        shown.push_back(c);
        data.headers.push_back(info->name);
        if (info->catalogueIndex > columns.GetLastBuiltInIndex()) {
            // BuildText has no access to the catalogue, so the custom columns are passed on by
            // name.
            data.customNames.push_back(info->name);
        }
    }
    // Empty rows in between are exported too, which keeps grid row r at index r - 1.
    for (int r = 1; r <= doc.GetLastUsedRow(); ++r) {
        std::vector<std::string> row;
        row.reserve(shown.size());
        if (doc.GetRowKind(r) == CWatchlistDoc::RowKind::kAnnotation) {
            // The row's own text, as the grid shows it across the row.
            const std::string text = doc.GetAnnotations().GetTextAt(r);
            // Padded to full width so the line has as many fields as the header; with no column
            // shown the row stays empty and the text is left out.
            row.assign(shown.size(), std::string());
            if (!row.empty()) {
                row[0] = CellForExport(text);
            }
        } else {
            for (const int c : shown) {
                row.push_back(CellForExport(cellText(r, c)));
            }
        }
        data.rows.push_back(std::move(row));
    }
    return data;
}

std::string CWatchlistExport::BuildText(const sExportData& data, const sExportOptions& options)
{
    const bool comma = !options.tabDelimited;
    const char separator = comma ? ',' : '\t';
    auto appendLine = [&](std::string& out, const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                out += separator;
            }
            AppendField(out, cells[i], comma);
        }
        out += '\n';
    };
    std::string text;
    if (options.columnHeaders) {
        appendLine(text, data.headers);
    }
    if (!options.formulas) {
        for (const auto& row : data.rows) {
            appendLine(text, row);
        }
        return text;
    }
    // The row's symbol is the text of its Symbol column (the last header so
    // named), or of its last cell when there is none.
    int symbolColumn = -1;
    for (size_t i = 0; i < data.headers.size(); ++i) {
        if (data.headers[i] == "Symbol") {
            symbolColumn = static_cast<int>(i);
        }
    }
    for (const auto& row : data.rows) {
        std::string symbol;
        if (!row.empty()) {
            // Collect leaves out a hidden Symbol column, which is when the last cell is used. The
            // clamp below covers a row with fewer cells than there are headers.
            const size_t at = symbolColumn >= 0 ? static_cast<size_t>(symbolColumn) : row.size() - 1;
            symbol = row[std::min(at, row.size() - 1)];
        }
        const bool annotation = !row.empty() && !row[0].empty() && row[0][0] == '#';
        if (annotation) {
            // Putting the "#" text in place of the symbol makes the test in the loop below leave
            // all the row's cells empty.
            symbol = row[0];
        }
        std::vector<std::string> cells;
        cells.reserve(data.headers.size());
        for (const std::string& name : data.headers) {
            const bool custom = std::find(data.customNames.begin(), data.customNames.end(), name)
                                != data.customNames.end();
            if (IsPlainColumn(name) || custom || symbol.empty() || symbol[0] == '#') {
                // An empty field, not a skipped one, so the later formulas stay under their
                // headers.
                cells.emplace_back();
            } else {
                cells.push_back(LinkFormula(symbol, name));
            }
        }
        if (annotation && !cells.empty()) {
            cells[0] = row[0]; // the annotation's text, then empty cells
        }
        appendLine(text, cells);
    }
    return text;
}

const char* CWatchlistExport::Extension(const sExportOptions& options)
{
    return options.tabDelimited ? "txt" : "csv";
}

const char* CWatchlistExport::Filter(const sExportOptions& options)
{
    return options.tabDelimited ? "Tabular Delimited (*.txt)|*.txt||" : "Comma Delimited (*.csv)|*.csv||";
}

bool CWatchlistExport::WriteFile(const std::string& path, std::string_view text, bool append, std::string& error)
{
    std::string why;
    // Binary mode keeps the C library from translating line ends on Windows, where the "\r" added
    // below would otherwise be doubled.
    std::FILE* file = OpenUserStream(path, append ? "ab" : "wb", why);
    if (file == nullptr) {
        error = fmt::format("Unable to open \"{}\": {}", path, why);
        return false;
    }
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Expects bare "\n" line ends as BuildText makes them; text already holding "\r\n" would
        // come out as "\r\r\n".
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    const bool written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    // Saved because fclose, which runs even after a failed write to release the stream, may
    // overwrite errno.
    const int savedErrno = errno;
    // Buffered data may reach the disk only on closing, so a full disk can show up here although
    // fwrite succeeded; the message then uses the errno left by fclose.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = fmt::format("Unable to write \"{}\": {}", path, std::strerror(written ? errno : savedErrno));
        return false;
    }
    return true;
}

} // namespace tw::watchlist
