// CFrameWriter: packs lines into the binary frames of the quote stream:
// a 16-bit little-endian length of the whole frame (header included), one
// compression byte (0 none, 1 zlib, 3 LZ4), then the payload. Each frame
// holds whole CR/LF-terminated lines only; its uncompressed payload stays
// within kMaxPayload so that every compressed form fits the 16-bit length
// and a reader's 64 KiB decompression buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::vsim {

enum class eCompression : uint8_t { None = 0, Zlib = 1, Lz4 = 3 };

const char* CompressionName(eCompression c);
bool ParseCompression(const std::string& text, eCompression& out);

class CFrameWriter {
public:
    static constexpr size_t kMaxPayload = 16384;

    explicit CFrameWriter(eCompression compression = eCompression::Zlib) : compression_(compression) {}

    void SetCompression(eCompression c) { compression_ = c; }
    eCompression Compression() const { return compression_; }

    // Room left in the pending payload for a line of this length (with CR/LF).
    bool Fits(size_t lineLength) const { return pending_.size() + lineLength + 2 <= kMaxPayload; }
    bool Empty() const { return pending_.empty(); }
    size_t PendingBytes() const { return pending_.size(); }
    // Appends a line and its CR/LF; false (nothing appended) when the line
    // alone is longer than a frame can hold.
    bool AddLine(std::string_view line);
    // Appends the frame of the pending lines to out and empties them; false
    // when compression failed (the lines are dropped then).
    bool Flush(std::string& out);

    // One frame of an arbitrary payload (tests and fault injection).
    static bool BuildFrame(eCompression c, std::string_view payload, std::string& out);

private:
    eCompression compression_;
    std::string pending_;
};

} // namespace tw::vsim
