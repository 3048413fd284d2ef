// The time and sales export: grid rows as comma- or tab-delimited text. A
// field holding the delimiter, a double quote, a carriage return or a line
// feed is quoted with its quotes doubled (a headline with commas stays one
// field); every other field is written unchanged. Rows end with "\r\n" and
// are written in chunks of kChunkRows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw {

std::string DelimitedField(const std::string& text, char delimiter);
// The fields joined by delimiter, then "\r\n".
std::string DelimitedLine(const std::vector<std::string>& fields, char delimiter);

struct sDelimitedExport {
    static constexpr int kChunkRows = 1000;

    std::string path;
    bool append = false;  // keep the file's contents and write at its end
    char delimiter = ',';
    std::vector<std::string> header; // written first when not empty
    int rows = 0;
    // The cells of row r (0 .. rows - 1) in grid order.
    std::function<void(int row, std::vector<std::string>& cells)> cells;
};

// 0 when the file was written and closed; otherwise the error number of
// the open, write or close that failed.
int WriteDelimitedFile(const sDelimitedExport& request);

} // namespace tw
