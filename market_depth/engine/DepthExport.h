// The export of the symbol on display: its bid list (book order 2), its
// ask list (book order 3) and its recent trades, one delimited file, each
// list an optional header line and a line per entry. Comma format: every
// value between double quotes, a double quote inside a value doubled, so
// a CSV reader gets each value back whole. Tab format: values bare between
// tabs, a tab, CR or LF inside a value written as a blank. Lines end with
// CR LF. A list without its source (no depth book; no level 1 record) is
// left out with its header line. UI thread only.
#pragma once

#include "market_depth/engine/DepthSources.h"

#include <string>
#include <vector>

namespace tw::market_depth {

struct sDepthExport {
    bool tab = false;
    bool includeNames = false;
    bool append = false; // write at the end of the file, else empty it first
};

// The line of values in the chosen format, CR LF included.
std::string ExportLine(const std::vector<std::string>& values, bool tab);
// The three lists of the symbol as the file gets them.
std::string DepthExportText(const std::string& symbol, const sDepthSources& sources, const sDepthExport& options);

enum class ExportResult { Written, OpenFailed, WriteFailed };
ExportResult WriteDepthExport(const std::string& path, const std::string& symbol, const sDepthSources& sources,
                              const sDepthExport& options);

// The file dialog's proposals: "<symbol>TS.csv" / "<symbol>TS.txt", the
// default extension, the filter and the title of the format.
std::string ExportFileName(const std::string& symbol, bool tab);
std::string ExportExtension(bool tab);
std::string ExportFilter(bool tab);
std::string ExportDialogTitle(bool tab);

inline constexpr const char* kExportOpenFailedText = "Could not create Comma Delimited file.";
inline constexpr const char* kExportWriteFailedText = "Error creating Comma Delimited file.";

} // namespace tw::market_depth
