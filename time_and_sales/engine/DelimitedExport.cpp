/*
 * Turns rows supplied by a callback into delimited text and writes them to a user file through one
 * buffer. The header goes out first; each row is then fetched, formatted and appended, and the
 * buffer is emptied at chunk boundaries and at the end. A failure ends the export and comes back
 * as an errno value.
 */
#include "time_and_sales/engine/DelimitedExport.h"

#include "platform/UserFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace tw {

std::string DelimitedField(const std::string& text, char delimiter)
{
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string::npos) {
        return text;
    }
    // With a comma as delimiter, a "b", c becomes "a ""b"", c".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string DelimitedLine(const std::vector<std::string>& fields, char delimiter)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += delimiter;
        }
        line += DelimitedField(fields[i], delimiter);
    }
    line += "\r\n";
    return line;
}

int WriteDelimitedFile(const sDelimitedExport& request)
{
    // Cleared so that a nonzero errno after a failure stems from this call; where none was set,
    // EIO is returned, as 0 would read as success.
    errno = 0;
    std::string why;
    std::FILE* raw = OpenUserStream(request.path, request.append ? "ab" : "wb", why);
    if (raw == nullptr) {
        return errno != 0 ? errno : EIO;
    }
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(raw);
    auto flush = [&](std::string& buffer) {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) {
            return false;
        }
        buffer.clear();
        return true;
    };
    std::string buffer;
    if (!request.header.empty()) {
        buffer = DelimitedLine(request.header, request.delimiter);
        if (!flush(buffer)) {
            return errno != 0 ? errno : EIO;
        }
    }
    std::vector<std::string> cells;
    for (int row = 0; row < request.rows; ++row) {
        // At row 1000 the buffer holds rows 0 to 999.
        if (row > 0 && row % sDelimitedExport::kChunkRows == 0 && !flush(buffer)) {
            return errno != 0 ? errno : EIO;
        }
        cells.clear();
        if (request.cells) {
            request.cells(row, cells);
        }
        buffer += DelimitedLine(cells, request.delimiter);
    }
    if (!flush(buffer) || std::fflush(file.get()) != 0) {
        return errno != 0 ? errno : EIO;
    }
    // release() keeps the deleter from closing again; closing here lets its error be returned.
    if (std::fclose(file.release()) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

} // namespace tw
