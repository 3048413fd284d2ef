// The ".wat" watchlist file: sixteen "Key=value" lines ended by CR LF, in a
// fixed order, written in one piece and read line by line. Values are lists
// of ";"-ended items with ":" and "," inside; nothing is escaped. Numbers a
// file gives are bounded on reading (rows, trailing rows, locked columns,
// sort column and interval, formatting positions), so a damaged file loads
// without harm.
#pragma once

#include <string>
#include <string_view>

#include "watchlist/engine/WindowPlacement.h"

namespace tw::watchlist {

class CWatchlistDoc;
class IWatchlistSettings;

class CWatchlistFileManager {
public:
    // Largest file a watchlist is read from.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    CWatchlistFileManager(CWatchlistDoc& doc, IWatchlistSettings& settings) : m_doc(doc), m_settings(settings) {}

    std::string FormatWatchlist(const WindowPlacement& placement) const;
    // Applies one line (without its CR LF); unknown keys are ignored. The
    // symbol map's row index is left for the caller to rebuild after the
    // last line.
    void ParseLine(std::string_view line);
    // Rows past the last row a watchlist has that the lines so far named.
    int RowsPastLimit() const { return m_rowsPastLimit; }

    // A watchlist of the older sectioned form ("[section]", then "Key=value"
    // lines), read again by name and converted into the document, which
    // the caller has reset. False, with a status-pane message and the
    // document left as it was, when the file cannot be read.
    bool ImportLegacyFile(const std::string& path);
    // The same conversion of the file's text.
    void ImportLegacyText(std::string_view text);

    // Reads a whole regular file of at most kMaxFileBytes. False with a
    // reason (a directory, a FIFO or a device is not a watchlist file).
    static bool ReadFile(const std::string& path, std::string& text, std::string& error);
    // Writes text to a temporary file beside path, flushes it and renames it
    // over path: the old file stays whole until the new one is complete. The
    // temporary has no name until it is complete (where the file system
    // allows), and temporaries of path that a killed save left are removed
    // first, so none outlives the next save. Text longer than kMaxFileBytes
    // is refused (with the reason), so every file written here can be read
    // again.
    static bool WriteFileReplacing(const std::string& path, std::string_view text, std::string& error);

private:
    CWatchlistDoc& m_doc;
    IWatchlistSettings& m_settings;
    int m_rowsPastLimit = 0;
};

} // namespace tw::watchlist
