// The scans export ("ScansData"): the 34 captions (optionally), then every
// record's 34 values, each followed by the delimiter, each row ended by
// CR LF. In comma format a value holding a comma, a double quote or a line
// break is quoted with its quotes doubled; in tab format tabs and line
// breaks become blanks. The records are a copy: the writer holds no lock.
#pragma once

#include "scans/engine/ScanColumns.h"

#include <array>
#include <string>
#include <vector>

namespace tw::scans {

std::string ExportField(const std::string& value, char delimiter);

std::string ExportText(const std::vector<std::array<std::string, kScanColumns>>& records, char delimiter,
                       bool columnNames);

// Writes text to path (append: at the end of the existing file, which must
// exist; else created or truncated). 0, or the error number.
int WriteExportFile(const std::string& path, const std::string& text, bool append);

} // namespace tw::scans
