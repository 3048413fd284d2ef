/*
 * Inflates a file through one fixed buffer and checks each complete line against the field count
 * of the first. Inflate calls ParseLines after every step, moves the unfinished line to the front
 * of the buffer and lets the next step write behind it. The expected count, the first-line flag
 * and the line counter live in the object and carry over between steps, so each file needs a fresh
 * object.
 */
#include "twconnect_exe/lookup/MarketSummaryFile.h"

#include "common/TextUtil.h"

#include <cstring>
#include <fmt/format.h>
#include <vector>
#include <zlib.h>

namespace tw {

CMarketSummaryFile::sHeader CMarketSummaryFile::ReadHeader(const unsigned char* bytes)
{
    sHeader h;
    h.type = bytes[2];
    h.compression = bytes[3];
    // Built byte by byte, so the host's byte order and alignment do not matter: 10 27 00 00 in hex
    // gives 10000. The casts come before the shifts to keep the top byte out of a signed int's
    // sign bit.
    h.length = static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
               (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    return h;
}

size_t CMarketSummaryFile::ParseLines(std::string_view text)
{
    size_t start = 0;
    std::vector<std::string> fields;
    while (true) {
        size_t eol = text.find('\n', start);
        if (eol == std::string_view::npos) {
            break;
        }
        std::string_view line = text.substr(start, eol - start);
        start = eol + 1;
        ++m_lines;
        SplitString(',', line, fields, true, '"');
        // The first line sets the count and so passes its own check. After "a,b,c", a line "1,2"
        // is reported as 3 expected and 2 received.
        if (m_firstLine) {
            m_expectedFields = static_cast<int>(fields.size());
            m_firstLine = false;
        }
        if (static_cast<int>(fields.size()) == m_expectedFields) {
            m_sink.OnDataLine(line);
            continue;
        }
        std::string message = fmt::format("Bad line in file.  Expected {} fields.  Received {}.", m_expectedFields,
                                          fields.size());
        if (!fields.empty()) {
            message += fmt::format("  First field contains: {}.", fields.front());
        }
        m_sink.OnErrorLine(0, message);
    }
    // For "a,b\nc" start is 4 and the size 5, so 1 character is left over.
    return text.size() - start;
}

bool CMarketSummaryFile::Inflate(const unsigned char* payload, size_t length)
{
    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(payload);
    zs.avail_in = static_cast<uInt>(length);
    int rc = ::inflateInit(&zs);
    if (rc != Z_OK) {
        m_sink.OnDecompressError(rc);
        return false;
    }
    // The extra byte holds the terminator written at work[filled] when the buffer is full.
    std::vector<char> work(kWorkBufferSize + 1);
    size_t tail = 0; // bytes of an unfinished line kept at the front
    bool ok = false;
    while (true) {
        // With no output room left inflate could not advance, so an overlong line has to end the
        // loop here.
        if (tail >= kWorkBufferSize) {
            m_sink.OnErrorLine(0, fmt::format("Line in file longer than {} bytes.", kWorkBufferSize));
            break;
        }
        zs.next_out = reinterpret_cast<Bytef*>(work.data() + tail);
        zs.avail_out = static_cast<uInt>(kWorkBufferSize - tail);
        rc = ::inflate(&zs, Z_NO_FLUSH);
        // No dictionary can be supplied, so a stream that asks for one counts as damaged.
        if (rc == Z_NEED_DICT) {
            rc = Z_DATA_ERROR;
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR here means the payload ran out before the end mark.
            m_sink.OnDecompressError(rc == Z_BUF_ERROR ? Z_DATA_ERROR : rc);
            break;
        }
        // Includes the kept tail: 100 old bytes and 1000 new ones give 1100.
        size_t filled = kWorkBufferSize - zs.avail_out;
        work[filled] = '\0';
        size_t rest = ParseLines(std::string_view(work.data(), filled));
        m_sink.OnStepDone();
        // The leftover may overlap its destination, which memcpy does not allow.
        std::memmove(work.data(), work.data() + filled - rest, rest);
        tail = rest;
        // Checked after parsing, so that the lines of the last step are delivered too.
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // A full output buffer is no sign of a cut stream, since zlib may hold more output without
        // needing input; the loop then goes round again.
        if (zs.avail_out != 0 && zs.avail_in == 0) {
            // Output room is left and no input: the stream is cut short.
            m_sink.OnDecompressError(Z_DATA_ERROR);
            break;
        }
    }
    ::inflateEnd(&zs);
    return ok;
}

} // namespace tw
