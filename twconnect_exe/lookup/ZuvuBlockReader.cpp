/*
 * Cuts the received bytes into length-led blocks and inflates each one. TakeBlocks parses from the
 * start of the buffer, appends one result per complete block, readable or not, and moves the
 * unfinished rest to the front, so that the next receive goes on right behind it.
 */
#include "twconnect_exe/lookup/ZuvuBlockReader.h"

#include <cstring>
#include <fmt/format.h>
#include <zlib.h>

namespace tw {

void CZuvuBlockReader::TakeBlocks(std::vector<sBlock>& blocks)
{
    size_t pos = 0;
    while (m_used - pos >= 2) {
        const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + pos);
        // n counts only the bytes after the length: 05 00 gives n = 5, a block of 7 bytes with 3
        // of compressed data.
        size_t n = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8);
        if (m_used - pos < n + 2) {
            break;
        }
        sBlock block;
        // n < 2 is tested first, because p[2] and p[3] belong to this block only when n is at
        // least 2.
        if (n < 2 || p[2] != kBlockType) {
            block.error = "Unknown Server Error";
        } else if (p[3] != kZlib) {
            block.error = fmt::format("Unknown Compression Type: {}", static_cast<int>(p[3]));
        } else {
            std::string text(kMaxText, '\0');
            uLongf length = kMaxText;
            int rc = ::uncompress(reinterpret_cast<Bytef*>(text.data()), &length, p + 4, static_cast<uLong>(n - 2));
            if (rc != Z_OK) {
                block.error = fmt::format("Uncompress Error: {}", rc);
            } else {
                text.resize(length);
                size_t zero = text.find('\0');
                if (zero != std::string::npos) {
                    text.resize(zero);
                }
                block.ok = true;
                block.text = std::move(text);
            }
        }
        blocks.push_back(std::move(block));
        pos += n + 2;
    }
    if (pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + pos, m_used - pos);
        m_used -= pos;
    }
}

} // namespace tw
