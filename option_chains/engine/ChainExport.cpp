/*
 * Writes both grids through one line buffer: text is gathered in it, then a small helper ends the
 * line, writes it and empties it for the next. The first failed write is remembered to the end,
 * and the result of closing the file counts as well, so success is reported only after both.
 */
#include "option_chains/engine/ChainExport.h"

#include "platform/UserFile.h"

#include "option_chains/engine/ChainGrid.h"

#include <cstdio>
#include <memory>

namespace tw {

std::string DefaultChainExportName(const std::string& symbol, const IChainGrid& calls, const IChainGrid& puts,
                                   bool tab)
{
    std::string name = symbol;
    if (puts.GetRowCount() >= 1) {
        name += "Put";
    }
    if (calls.GetRowCount() >= 2) {
        name += "Call";
    }
    return name + "Chain." + (tab ? "txt" : "csv");
}

ChainExportResult WriteChainExport(const std::string& path, const sChainExportOptions& options,
                                   const std::vector<std::string>& columnList, int visible, const IChainGrid& calls,
                                   const IChainGrid& puts)
{
    std::string why;
    // Binary mode keeps the "\r\n" written below as it is; text mode on Windows would turn it into
    // "\r\r\n".
    std::FILE* raw = OpenUserStream(path, options.append ? "ab" : "wb", why);
    if (raw == nullptr) {
        return ChainExportResult::kOpenFailed;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
    const char delimiter = options.tab ? '\t' : ',';
    bool written = true;
    std::string line;
    auto put = [&] {
        line += "\r\n";
        // After one failure the && skips all later writes, while the buffer is still emptied for
        // each row.
        written = written && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
        line.clear();
    };
    if (options.includeNames) {
        for (size_t p = 0; p < columnList.size() && static_cast<int>(p) < visible; ++p) {
            line += columnList[p];
            if (p + 1 < columnList.size()) {
                line += delimiter;
            }
        }
        put();
    }
    for (const IChainGrid* grid : {&calls, &puts}) {
        // Row 0 is the grid's heading row, so data starts at 1.
        for (int row = 1; row < grid->GetRowCount(); ++row) {
            for (int col = 0; col < grid->GetColumnCount(); ++col) {
                std::string text = grid->GetItemText(row, col);
                // For a text of blanks only, find_last_not_of returns npos, and adding 1 wraps it
                // to 0, so the whole text is erased.
                text.erase(text.find_last_not_of(" \t\r\n") + 1);
                if (col > 0) {
                    line += delimiter;
                }
                line += text;
            }
            put();
        }
    }
    // Closed by hand because buffered data may fail to reach the disk only now. release() gives up
    // ownership first, so the file is not closed twice.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? ChainExportResult::kSaved : ChainExportResult::kWriteFailed;
}

} // namespace tw
