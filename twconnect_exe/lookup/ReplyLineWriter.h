// CReplyLineWriter: appends the parts of one reply line to a caller's
// character buffer without printf. Every part gives the same text as the
// printf conversion named beside it, so lines built with it are byte for
// byte those of the printf forms they replace.
//
// The writer never writes at or past `limit`; a part that does not fit
// leaves the line failed (Failed()), and the caller drops the whole line.
// One byte below the limit is kept free, as snprintf keeps room for its
// terminating NUL: a line fits exactly when the printf form would have.
// The buffer must outlive the writer; nothing is allocated.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw {

class CReplyLineWriter {
public:
    CReplyLineWriter(char* begin, size_t used, size_t limit)
        : m_begin(begin)
        , m_cursor(begin + used)
        , m_end(limit > 0 ? begin + limit - 1 : begin)
        , m_failed(limit == 0 || used >= limit)
    {
    }

    bool Failed() const { return m_failed; }
    size_t Size() const { return static_cast<size_t>(m_cursor - m_begin); }

    // "%s" / "%.*s"
    CReplyLineWriter& Text(std::string_view text)
    {
        if (!text.empty() && Room(text.size())) {
            std::memcpy(m_cursor, text.data(), text.size());
            m_cursor += text.size();
        }
        return *this;
    }

    CReplyLineWriter& Char(char c)
    {
        if (Room(1)) {
            *m_cursor++ = c;
        }
        return *this;
    }

    // "%u" / "%" PRIu64
    CReplyLineWriter& Unsigned(uint64_t value)
    {
        char digits[20];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return Text({digits, static_cast<size_t>(end - digits)});
    }

    // "%d"
    CReplyLineWriter& Signed(int64_t value)
    {
        char digits[21];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return Text({digits, static_cast<size_t>(end - digits)});
    }

    // "%.Nd": at least `digits` digits, zeros in front; a minus sign before them.
    CReplyLineWriter& Padded(int64_t value, int digits)
    {
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        char text[24];
        char* const end = text + sizeof text;
        char* p = end;
        uint64_t rest = magnitude;
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (end - p < digits && p > text + 1) {
            *--p = '0';
        }
        if (value < 0) {
            *--p = '-';
        }
        return Text({p, static_cast<size_t>(end - p)});
    }

    // "%02X"
    CReplyLineWriter& Hex2(uint8_t value)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        if (Room(2)) {
            m_cursor[0] = kHex[value >> 4];
            m_cursor[1] = kHex[value & 15];
            m_cursor += 2;
        }
        return *this;
    }

private:
    bool Room(size_t n)
    {
        if (m_failed || static_cast<size_t>(m_end - m_cursor) < n) {
            m_failed = true;
            return false;
        }
        return true;
    }

    char* m_begin;
    char* m_cursor;
    char* m_end;
    bool m_failed;
};

} // namespace tw
