/*
 * Collects text lines in pending_ and turns them into one frame on Flush. AddLine does not look at
 * what is already pending, so a caller should ask Fits first and Flush when the answer is no.
 * BuildFrame does the compression and the header, and needs no writer object.
 */
#include "vendor_sim/FrameWriter.h"

#include <lz4.h>
#include <vector>
#include <zlib.h>

namespace tw::vsim {

const char* CompressionName(eCompression c)
{
    switch (c) {
    case eCompression::None:
        return "none";
    case eCompression::Zlib:
        return "zlib";
    case eCompression::Lz4:
        return "lz4";
    }
    return "?";
}

// Names must match exactly, in lower case; out is left alone when the text is unknown.
bool ParseCompression(const std::string& text, eCompression& out)
{
    if (text == "none") {
        out = eCompression::None;
    } else if (text == "zlib") {
        out = eCompression::Zlib;
    } else if (text == "lz4") {
        out = eCompression::Lz4;
    } else {
        return false;
    }
    return true;
}

bool CFrameWriter::AddLine(std::string_view line)
{
    if (line.size() + 2 > kMaxPayload) {
        return false;
    }
    pending_.append(line);
    pending_.append("\r\n");
    return true;
}

bool CFrameWriter::Flush(std::string& out)
{
    if (pending_.empty()) {
        return true;
    }
    bool ok = BuildFrame(compression_, pending_, out);
    // Cleared on failure too, so a bad batch is not tried again with the next lines.
    pending_.clear();
    return ok;
}

bool CFrameWriter::BuildFrame(eCompression c, std::string_view payload, std::string& out)
{
    // Declared out here because data may point into it until the final append.
    std::vector<char> body;
    const char* data = payload.data();
    size_t size = payload.size();
    if (c == eCompression::Zlib) {
        // len goes in as the buffer's capacity and comes back as the compressed size.
        uLongf len = compressBound(static_cast<uLong>(payload.size()));
        body.resize(len);
        if (compress2(reinterpret_cast<Bytef*>(body.data()), &len, reinterpret_cast<const Bytef*>(payload.data()),
                      static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
            return false;
        }
        data = body.data();
        size = len;
    } else if (c == eCompression::Lz4) {
        body.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(payload.size()))));
        int len = LZ4_compress_default(payload.data(), body.data(), static_cast<int>(payload.size()),
                                       static_cast<int>(body.size()));
        if (len <= 0) {
            return false;
        }
        data = body.data();
        size = static_cast<size_t>(len);
    }
    size_t total = size + 3;
    // Checked before anything is appended, so a failed call leaves out unchanged.
    if (total > 0xFFFF) {
        return false;
    }
    // Low byte first: a total of 300 is sent as 2C 01.
    out.push_back(static_cast<char>(total & 0xFF));
    out.push_back(static_cast<char>((total >> 8) & 0xFF));
    // The enum's value is the byte on the wire, so its members must keep their numbers.
    out.push_back(static_cast<char>(c));
    out.append(data, size);
    return true;
}

} // namespace tw::vsim
