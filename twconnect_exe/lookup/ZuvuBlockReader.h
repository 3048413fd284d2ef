// CZuvuBlockReader: the block framing of the news server's answer. Each block
// is a 16-bit little-endian length n, then n bytes: the block type (0x15), the
// compression type (1 = zlib) and the compressed data, which inflates to at
// most 65535 bytes of text. The reader owns one buffer that holds the largest
// block whole; the caller receives straight into its free end (FreeSpace),
// reports the count (Commit) and then takes the complete blocks (TakeBlocks).
// A block that cannot be read yields an error text and the framing goes on
// with the next block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tw {

class CZuvuBlockReader {
public:
    static constexpr size_t kBufferSize = 65537; // 2 length bytes + the largest block
    static constexpr size_t kMaxText = 65535;
    static constexpr unsigned char kBlockType = 0x15;
    static constexpr unsigned char kZlib = 1;

    struct sBlock {
        bool ok = false;
        std::string text;  // the inflated text, up to its first zero byte
        std::string error; // when not ok: the error reply text
    };

    CZuvuBlockReader() : m_buffer(kBufferSize) {}

    char* FreeSpace() { return m_buffer.data() + m_used; }
    size_t FreeSize() const { return m_buffer.size() - m_used; }
    void Commit(size_t count) { m_used += count <= FreeSize() ? count : FreeSize(); }
    // Bytes of a block not yet complete.
    size_t Pending() const { return m_used; }
    // Appends every complete block to blocks and keeps a partial one.
    void TakeBlocks(std::vector<sBlock>& blocks);

private:
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

} // namespace tw
