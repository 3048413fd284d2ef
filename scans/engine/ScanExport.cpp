/*
 * Builds the export as one text in memory and then writes it out. ExportText passes each value
 * through ExportField, so that a delimiter or line break inside a value cannot shift the columns
 * or rows; captions go in as they are. WriteExportFile deals in bytes alone and knows nothing of
 * the format.
 */
#include "scans/engine/ScanExport.h"

#include "platform/UserFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tw::scans {

std::string ExportField(const std::string& value, char delimiter)
{
    if (delimiter != ',') {
        std::string out = value;
        for (char& c : out) {
            if (c == '\t' || c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        return out;
    }
    // A quoted value keeps its line breaks; a,"b" becomes "a,""b""".
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string out = "\"";
    for (const char c : value) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string ExportText(const std::vector<std::array<std::string, kScanColumns>>& records, char delimiter,
                       bool columnNames)
{
    std::string text;
    if (columnNames) {
        for (const sScanColumn& column : kScanColumnTable) {
            text += column.caption;
            text += delimiter;
        }
        text += "\r\n";
    }
    for (const auto& values : records) {
        for (const std::string& value : values) {
            text += ExportField(value, delimiter);
            text += delimiter;
        }
        text += "\r\n";
    }
    return text;
}

int WriteExportFile(const std::string& path, const std::string& text, bool append)
{
    const int flags = O_WRONLY | O_CLOEXEC | (append ? O_APPEND : (O_CREAT | O_TRUNC));
    std::string why;
    const int fd = OpenUserFile(path, flags, 0644, why);
    if (fd < 0) {
        return errno;
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call wrote nothing and is repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return error;
        }
        written += static_cast<size_t>(n);
    }
    // A write error may show only at close, so a failed close fails the export.
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace tw::scans
