// The export of the calls and puts grids to a comma- or tab-delimited
// file, without windows: the proposed file name, and the file itself - an
// optional heading line of the shown column names, then one line per data
// row of the calls grid and of the puts grid with every column (hidden ones
// too), each text without its trailing blanks, lines ending "\r\n". Texts
// are written as they are: no quoting. Plain functions.
#pragma once

#include <string>
#include <vector>

namespace tw {

class IChainGrid;

struct sChainExportOptions {
    bool tab = false;          // tab delimited; else comma delimited
    bool append = false;       // add to the end of the file; else replace it
    bool includeNames = false; // heading line first
};

// symbol + "Put" (the puts grid has any row) + "Call" (the calls grid has
// a data row) + "Chain.csv" or "Chain.txt".
std::string DefaultChainExportName(const std::string& symbol, const IChainGrid& calls, const IChainGrid& puts,
                                   bool tab);

enum class ChainExportResult { kSaved, kOpenFailed, kWriteFailed };

// The heading line holds the names at positions 0 .. visible - 1 of the
// column list, each followed by the delimiter unless it is the list's last.
ChainExportResult WriteChainExport(const std::string& path, const sChainExportOptions& options,
                                   const std::vector<std::string>& columnList, int visible, const IChainGrid& calls,
                                   const IChainGrid& puts);

} // namespace tw
