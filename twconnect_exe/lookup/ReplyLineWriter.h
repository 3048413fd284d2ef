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
//
// Numbers are written straight into the buffer, two digits at a time, once
// their length is known: a reply of a million records makes tens of millions
// of these parts, and a copy through a scratch text for each one showed as
// the largest cost of the whole reply.
//
// CFittedLineWriter writes the same parts without checking for room, for a
// line the caller has shown to fit below the limit at its longest (numbers
// at their widest, ScaledBound for scaled values); it never fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "twconnect_exe/core/DigitPairs.h"

namespace tw {

template <bool kChecked>
class CReplyLineWriterOf {
public:
    // The longest text a scaled value ("%.*f") is given; a longer one is cut there.
    static constexpr size_t kScaledTextLimit = 399;

    CReplyLineWriterOf(char* begin, size_t used, size_t limit)
        : m_begin(begin)
        , m_cursor(begin + used)
        , m_end(limit > 0 ? begin + limit - 1 : begin)
        , m_failed(limit == 0 || used >= limit)
    {
    }

    bool Failed() const { return m_failed; }
    size_t Size() const { return static_cast<size_t>(m_cursor - m_begin); }

    // "%s" / "%.*s"
    CReplyLineWriterOf& Text(std::string_view text)
    {
        if (!text.empty() && Room(text.size())) {
            std::memcpy(m_cursor, text.data(), text.size());
            m_cursor += text.size();
        }
        return *this;
    }

    CReplyLineWriterOf& Char(char c)
    {
        if (Room(1)) {
            *m_cursor++ = c;
        }
        return *this;
    }

    // "%s" of a one-byte C string: nothing when the byte is NUL.
    CReplyLineWriterOf& ByteText(uint8_t c) { return c == 0 ? *this : Char(static_cast<char>(c)); }

    // "%u" / "%" PRIu64
    [[gnu::always_inline]] CReplyLineWriterOf& Unsigned(uint64_t value) { return Digits(value, 1); }

    // "%d"
    [[gnu::always_inline]] CReplyLineWriterOf& Signed(int64_t value)
    {
        if (value < 0) {
            Char('-');
        }
        return Digits(Magnitude(value), 1);
    }

    // "%.Nd": at least `digits` digits (at most 23), zeros in front; a minus
    // sign before them.
    [[gnu::always_inline]] CReplyLineWriterOf& Padded(int64_t value, int digits)
    {
        if (value < 0) {
            Char('-');
        }
        return Digits(Magnitude(value), std::clamp(digits, 1, 23));
    }

    // "%02X"
    CReplyLineWriterOf& Hex2(uint8_t value)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        if (Room(2)) {
            m_cursor[0] = kHex[value >> 4];
            m_cursor[1] = kHex[value & 15];
            m_cursor += 2;
        }
        return *this;
    }

    // "%.*f" of the double value / divisor, cut at kScaledTextLimit bytes.
    // When precision is 0 to 9, divisor is 10^precision and |value| is below
    // 2^52, the double quotient lies within half a unit of the last printed
    // decimal of the exact quotient, so printf prints exactly the exact
    // quotient's digits: those are written from the integer. Other values go
    // through printf itself.
    [[gnu::always_inline]] CReplyLineWriterOf& Scaled(int64_t value, int32_t precision, int32_t divisor)
    {
        const uint64_t magnitude = Magnitude(value);
        if (!IsExact(magnitude, precision, divisor)) {
            return PrintedScaled(value, precision, divisor);
        }
        if (value < 0) {
            Char('-');
        }
        if (precision == 0) {
            return Digits(magnitude, 1);
        }
        // The whole part (at least "0"), the point, then the decimals with
        // their leading zeros.
        const auto places = static_cast<size_t>(precision);
        const uint64_t whole = DividePower(magnitude, places);
        const size_t wholeCount = DigitCount(whole);
        if (Room(wholeCount + 1 + places)) {
            char* const point = m_cursor + wholeCount;
            PutDigitsBefore(point, whole, wholeCount);
            *point = '.';
            m_cursor = point + 1 + places;
            PutDigitsBefore(m_cursor, magnitude - whole * kPowers[places], places);
        }
        return *this;
    }

    // The most bytes Scaled writes for the value.
    static size_t ScaledBound(int64_t value, int32_t precision, int32_t divisor)
    {
        // A sign, 16 whole digits (below 2^52), the point and 9 decimals.
        constexpr size_t kExactLongest = 27;
        return IsExact(Magnitude(value), precision, divisor) ? kExactLongest : kScaledTextLimit;
    }
    template <class Price>
    static size_t ScaledBound(const Price& price)
    {
        return ScaledBound(price.Value, price.Precision, price.Divisor);
    }

    // A price kept as its integer, precision and divisor.
    template <class Price>
    CReplyLineWriterOf& Scaled(const Price& price)
    {
        return Scaled(price.Value, price.Precision, price.Divisor);
    }

private:
    static bool IsExact(uint64_t magnitude, int32_t precision, int32_t divisor)
    {
        constexpr uint64_t kExactBelow = uint64_t{1} << 52;
        return precision >= 0 && precision <= 9 && divisor == static_cast<int64_t>(kPowers[precision]) &&
               magnitude < kExactBelow;
    }

    [[gnu::noinline]] CReplyLineWriterOf& PrintedScaled(int64_t value, int32_t precision, int32_t divisor)
    {
        char text[kScaledTextLimit + 1];
        const int n = std::snprintf(text, sizeof text, "%.*f", precision,
                                    static_cast<double>(value) / static_cast<double>(divisor));
        return Text({text, n < 0 ? 0 : std::min(static_cast<size_t>(n), kScaledTextLimit)});
    }

    static constexpr uint64_t kPowers[20] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};

    static uint64_t Magnitude(int64_t value)
    {
        return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    }

    // floor(log10(value)) + 1, from the bit length (log10(2) is close to
    // 1233 / 4096) and one comparison; value | 1 has as many digits.
    [[gnu::always_inline]] static size_t DigitCount(uint64_t value)
    {
        const uint64_t v = value | 1;
        const auto t = static_cast<size_t>(((64 - __builtin_clzll(v)) * 1233) >> 12);
        return t + (v >= kPowers[t] ? 1 : 0);
    }

    // value / 10^places for places 0 to 9, each divisor a constant (so a
    // multiplication rather than a division).
    static uint64_t DividePower(uint64_t value, size_t places)
    {
        switch (places) {
        case 1: return value / 10;
        case 2: return value / 100;
        case 3: return value / 1000;
        case 4: return value / 10000;
        case 5: return value / 100000;
        case 6: return value / 1000000;
        case 7: return value / 10000000;
        case 8: return value / 100000000;
        case 9: return value / 1000000000;
        default: return value;
        }
    }

    // The value's digits, at least `minimum` of them (zeros in front).
    [[gnu::always_inline]] CReplyLineWriterOf& Digits(uint64_t value, int minimum)
    {
        const auto least = static_cast<size_t>(minimum);
        const size_t count = least < 20 && value < kPowers[least] ? least : std::max(DigitCount(value), least);
        if (Room(count)) {
            m_cursor += count;
            PutDigitsBefore(m_cursor, value, count);
        }
        return *this;
    }

    bool Room(size_t n)
    {
        if constexpr (!kChecked) {
            return true;
        }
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

using CReplyLineWriter = CReplyLineWriterOf<true>;
using CFittedLineWriter = CReplyLineWriterOf<false>;

} // namespace tw
