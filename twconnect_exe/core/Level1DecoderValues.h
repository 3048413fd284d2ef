// The readers of the tag values of CLevel1Decoder's update and correction
// lines: what each kind of value must look like, and what is kept of it in
// a tag's parsed value. Only Level1Decoder.cpp includes this header.
//
// Every reader takes the value at p, up to the next tag's lower-case letter
// or the end, moves p past it and returns false for a value not of its
// kind's form (the line is then dropped). Readers never read past end; the
// one-word readers of numbers may read back to begin (the line's start).
#pragma once

#include "twconnect_exe/core/Level1DecoderShared.h"
#include "twconnect_exe/core/VendorLine.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tw::level1_decoder {

// What a tag's value must look like.
// TradeKind is read as Char; it only marks the line as a trade line.
enum class Kind { Skip, Price, Size, U8, U32, U64, Time, Char, Text, ClearList, SubSecond, Precision, TradeKind };

// Clear lists name tags in upper or lower case; an 'm' entry carries a
// market center that must fit a byte.
inline bool CheckClearList(std::string_view list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == 'm' || list[i] == 'M') {
            size_t j = i + 1;
            uint32_t n = 0;
            while (j < list.size() && IsDigit(list[j]) && j - i <= 4) {
                n = n * 10 + static_cast<uint32_t>(list[j] - '0');
                ++j;
            }
            if (n > 255 || (j < list.size() && IsDigit(list[j]))) {
                return false;
            }
        }
    }
    return true;
}

// A time kept in a tag's parsed value: hour, minute and second in its three
// lowest bytes (the order of CTWTimeSubsecond's own), or kNoTime for an
// empty value (a cleared time).
inline constexpr uint64_t kNoTime = ~uint64_t{0};

// Checks a value against its kind and keeps what it read in the tag, so the
// values are read once.
template <typename Tag>
bool CheckValue(Kind kind, Tag& t)
{
    const std::string_view v = t.value;
    switch (kind) {
    case Kind::Price: {
        int64_t price = 0;
        const bool ok = ReadVendorPrice(v, price);
        t.parsed = static_cast<uint64_t>(price);
        return ok;
    }
    case Kind::Size: {
        uint32_t size = 0;
        const bool ok = ReadVendorSize(v, size);
        t.parsed = size;
        return ok;
    }
    case Kind::U8: return ReadVendorUnsigned(v, kU8Max, t.parsed);
    case Kind::U32: return ReadVendorUnsigned(v, kU32Max, t.parsed);
    case Kind::U64: return ReadVendorUnsigned(v, kU64Max, t.parsed);
    case Kind::Time: {
        CTWTimeSubsecond time;
        if (!ReadVendorTime(v, 0, time)) {
            return false;
        }
        t.parsed = v.empty() ? kNoTime : uint64_t{time.Hour} | (uint64_t{time.Minute} << 8) | (uint64_t{time.Second} << 16);
        return true;
    }
    case Kind::SubSecond: {
        uint32_t micro = 0;
        const bool ok = ReadVendorSubSecond(v, micro);
        t.parsed = micro;
        return ok;
    }
    case Kind::ClearList: return CheckClearList(v);
    default: return true;
    }
}

// For the eight bytes of a word less '0' each (x = word - 0x30..30), the
// top bit of every byte that is not a digit: a byte 0..9 above '0' has
// neither its own top bit nor that of its sum with 0x76 set. A byte below
// '0' borrows from the next and one above '9' carries into the next, which
// only disturbs bytes after the first one that is not a digit.
inline uint64_t NotDigitBytes(uint64_t x)
{
    return (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
}

// The value of eight digits held as 0..9 in the bytes of x, the first
// digit in the lowest byte (as loaded from memory on a little-endian
// machine): pairs, then fours, then the eight are joined by multiplication.
inline uint64_t EightDigits(uint64_t x)
{
    x = (x * (10 * 256 + 1)) >> 8;
    x = ((x & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
    return ((x & 0x0000FFFF0000FFFFull) * (10000 * 4294967296ull + 1)) >> 32;
}

// The eight bytes from q (left of them before end) less '0' each, for
// NotDigitBytes and EightDigits: within eight bytes of the end the word is
// the line's last eight bytes (read from begin on), moved down so that q's
// byte starts it, zero bytes above (which stop the digits). Little-endian
// only.
[[gnu::always_inline]] inline uint64_t DigitWord(const char* q, std::ptrdiff_t left, const char* begin,
                                                 const char* end)
{
    uint64_t chunk = 0;
    if (left >= 8) {
        std::memcpy(&chunk, q, sizeof chunk);
    } else if (left > 0 && end - begin >= 8) {
        std::memcpy(&chunk, end - 8, sizeof chunk);
        chunk >>= 8 * (8 - left);
    }
    return chunk - 0x3030303030303030ull;
}

// The digits at p, moving p past them; the value is exact for up to 19.
inline uint64_t ScanDigits(const char*& p, const char* end)
{
    // A local cursor: stores through p could otherwise be taken to change
    // the bytes read, and p would go to memory on every digit.
    const char* q = p;
    uint64_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time while eight remain.
        static constexpr uint64_t kPower[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        while (end - q >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, q, sizeof chunk);
            const uint64_t x = chunk - 0x3030303030303030ull;
            const uint64_t other = NotDigitBytes(x);
            if (other == 0) {
                n = n * 100000000 + EightDigits(x);
                q += 8;
                continue;
            }
            const auto count = static_cast<unsigned>(std::countr_zero(other)) / 8;
            if (count > 0) {
                // The digits moved to the top bytes, so zeros lead them.
                n = n * kPower[count] + EightDigits(x << (64 - 8 * count));
            }
            p = q + count;
            return n;
        }
    }
    while (q < end) {
        const unsigned d = static_cast<unsigned char>(*q) - static_cast<unsigned>('0');
        if (d > 9) {
            break;
        }
        n = n * 10 + d;
        ++q;
    }
    p = q;
    return n;
}

// Reads the value starting at value whole, for a tag of that kind, into
// t.value (it ends at the next tag), and checks it (CheckValue decides
// whether it is good). Kept out of line and away from the caller's reading
// position, which then stays in a register on the usual path.
template <typename Tag>
[[gnu::noinline]] bool ReadWholeValue(Kind kind, const char* value, const char* end, Tag& t)
{
    const char* p = value;
    while (p < end && !IsLowerLetter(*p)) {
        ++p;
    }
    t.value = std::string_view(value, static_cast<size_t>(p - value));
    return CheckValue(kind, t);
}

// ReadWholeValue, moving p past the value.
template <typename Tag>
inline bool ReadWholeValueAt(Kind kind, const char* value, const char*& p, const char* end, Tag& t)
{
    const bool ok = ReadWholeValue(kind, value, end, t);
    p = value + t.value.size();
    return ok;
}

// A numeric value of kind K at p, read while it is scanned; a value that is
// not plainly a short number goes through ReadWholeValue. Only what was
// read is kept (parsed): no decoding step reads the text of a number.
template <Kind K, typename Tag>
[[gnu::always_inline]] inline bool ReadNumber(const char*& p, const char* end, const char* begin, Tag& t)
{
    const char* const value = p;
    if constexpr (K == Kind::Time) {
        if constexpr (std::endian::native == std::endian::little) {
            // Six digits and the next tag's letter, as on every line but the
            // last tag of one: the digits are checked and paired in one word.
            if (end - p >= 8 && IsLowerLetter(p[6])) {
                uint64_t chunk;
                std::memcpy(&chunk, p, sizeof chunk);
                const uint64_t x = chunk - 0x3030303030303030ull;
                // Bytes past the six may be anything.
                if ((NotDigitBytes(x) & 0x0000FFFFFFFFFFFFull) == 0) {
                    // Bytes 0, 2 and 4 become the pairs' values (at most 99,
                    // so nothing carries into the next pair).
                    const uint64_t pairs = x * 10 + (x >> 8);
                    const uint64_t h = pairs & 0xFF;
                    const uint64_t m = (pairs >> 16) & 0xFF;
                    const uint64_t s = (pairs >> 32) & 0xFF;
                    if (h <= 23 && m <= 59 && s <= 59) {
                        t.parsed = h | (m << 8) | (s << 16);
                        p += 6;
                        return true;
                    }
                }
            }
        }
        // The usual six digits are read in pairs straight from the text,
        // without their value as one number.
        const auto digit = [](char c) { return vendor_line_detail::Digit(c); };
        if (end - p >= 6 && (end - p == 6 || IsLowerLetter(p[6])) && digit(p[0]) <= 9 && digit(p[1]) <= 9 &&
            digit(p[2]) <= 9 && digit(p[3]) <= 9 && digit(p[4]) <= 9 && digit(p[5]) <= 9) {
            const uint64_t h = digit(p[0]) * 10 + digit(p[1]);
            const uint64_t m = digit(p[2]) * 10 + digit(p[3]);
            const uint64_t s = digit(p[4]) * 10 + digit(p[5]);
            if (h <= 23 && m <= 59 && s <= 59) {
                t.parsed = h | (m << 8) | (s << 16);
                p += 6;
                return true;
            }
        }
    }
    if constexpr (K != Kind::Time && std::endian::native == std::endian::little) {
        // A sign where the kind takes one, then one to eight plain digits
        // ending at the next tag's letter or the line's end: the number
        // almost every tag carries, read from one word. Within eight bytes
        // of the end the word is the line's last eight bytes, read from
        // begin on, moved down so that the value starts it (zero bytes above
        // stop the digits).
        const char* q = p;
        char sign = '\0';
        if constexpr (K == Kind::Price || K == Kind::Size) {
            if (q < end && (*q == '+' || *q == '-')) {
                sign = *q++;
            }
        }
        const std::ptrdiff_t left = end - q;
        const uint64_t x = DigitWord(q, left, begin, end);
        const uint64_t other = NotDigitBytes(x);
        const auto count = static_cast<unsigned>(std::countr_zero(other)) / 8; // 8 when all are digits
        if (count > 0 && (static_cast<std::ptrdiff_t>(count) == left || IsLowerLetter(q[count]))) {
            const uint64_t n = EightDigits(x << (64 - 8 * count));
            if constexpr (K == Kind::Price) {
                t.parsed = sign == '-' ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : n;
            } else if constexpr (K == Kind::Size) {
                const uint64_t size = n * (sign == '+' ? 10000 : sign == '-' ? 1 : 100);
                if (size > kU32Max) {
                    return ReadWholeValueAt(K, value, p, end, t);
                }
                t.parsed = size;
            } else if constexpr (K == Kind::U8) {
                if (n > kU8Max) {
                    return ReadWholeValueAt(K, value, p, end, t);
                }
                t.parsed = n;
            } else if constexpr (K == Kind::SubSecond) {
                if (count > 6) {
                    return ReadWholeValueAt(K, value, p, end, t);
                }
                t.parsed = n;
            } else {
                t.parsed = n; // eight digits fit 32 bits
            }
            p = q + count;
            return true;
        }
    }
    char sign = '\0';
    if constexpr (K == Kind::Price || K == Kind::Size) {
        if (p < end && (*p == '+' || *p == '-')) {
            sign = *p++;
        }
    }
    const char* const digits = p;
    const uint64_t n = ScanDigits(p, end);
    const size_t count = static_cast<size_t>(p - digits);
    if (p == end || IsLowerLetter(*p)) {
        if constexpr (K == Kind::Price) {
            if (count <= 18 && (count > 0 || sign == '\0')) {
                t.parsed = sign == '-' ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : n;
                return true;
            }
        } else if constexpr (K == Kind::Size) {
            const uint64_t size = n * (sign == '+' ? 10000 : sign == '-' ? 1 : 100);
            if (count <= 10 && (count > 0 || sign == '\0') && size <= kU32Max) {
                t.parsed = size;
                return true;
            }
        } else if constexpr (K == Kind::U8 || K == Kind::U32 || K == Kind::U64) {
            if (count <= 19 && n <= (K == Kind::U8 ? kU8Max : K == Kind::U32 ? kU32Max : kU64Max)) {
                t.parsed = n;
                return true;
            }
        } else if constexpr (K == Kind::SubSecond) {
            if (count <= 6) {
                t.parsed = n;
                return true;
            }
        } else {
            static_assert(K == Kind::Time);
            // A valid six-digit time was taken at the top; anything else
            // but an empty value goes to the full check below.
            if (count == 0) {
                t.parsed = kNoTime;
                return true;
            }
        }
    }
    return ReadWholeValueAt(K, value, p, end, t);
}

// What the one-word reading of a plain number does for each numeric kind
// (Price, Size, U8, U32, U64), by the sign read before the digits (none,
// '+', '-'): the factor the digits are multiplied by, the largest value
// kept, and whether a '-' makes the value negative.
struct sNumberForm {
    bool sign = false;
    bool negative = false;
    uint64_t max = kU64Max;
    uint64_t scale[3] = {1, 1, 1};
};

static_assert(static_cast<int>(Kind::Price) == 1 && static_cast<int>(Kind::Size) == 2 &&
              static_cast<int>(Kind::U8) == 3 && static_cast<int>(Kind::U32) == 4 && static_cast<int>(Kind::U64) == 5);
inline constexpr sNumberForm kNumberForms[] = {
    {},                                        // Skip
    {true, true, kU64Max, {1, 1, 1}},          // Price
    {true, false, kU32Max, {100, 10000, 1}},   // Size: hundreds, ten thousands or units
    {false, false, kU8Max, {1, 1, 1}},         // U8
    {false, false, kU64Max, {1, 1, 1}},        // U32: eight digits always fit
    {false, false, kU64Max, {1, 1, 1}},        // U64
};

// ReadNumber's one-word reading for a numeric kind given at run time: one
// path for all of them, steered by data rather than by a jump per kind.
// Returns false, with p and t as they were, for any value it does not take
// (ReadNumber of the kind then decides).
template <typename Tag>
[[gnu::always_inline]] inline bool ReadPlainNumber(Kind kind, const char*& p, const char* end, const char* begin,
                                                   Tag& t)
{
    if constexpr (std::endian::native == std::endian::little) {
        const sNumberForm& form = kNumberForms[static_cast<size_t>(kind)];
        const char* q = p;
        unsigned sign = 0;
        if (form.sign && q < end && (*q == '+' || *q == '-')) {
            sign = *q == '+' ? 1 : 2;
            ++q;
        }
        const std::ptrdiff_t left = end - q;
        const uint64_t x = DigitWord(q, left, begin, end);
        const auto count = static_cast<unsigned>(std::countr_zero(NotDigitBytes(x))) / 8; // 8 when all are digits
        if (count == 0 || (static_cast<std::ptrdiff_t>(count) != left && !IsLowerLetter(q[count]))) {
            return false;
        }
        const uint64_t value = EightDigits(x << (64 - 8 * count)) * form.scale[sign];
        if (value > form.max) {
            return false;
        }
        t.parsed = (sign == 2 && form.negative) ? 0 - value : value;
        p = q + count;
        return true;
    } else {
        (void)kind, (void)p, (void)end, (void)begin, (void)t;
        return false;
    }
}

// Reads the value at p for a tag of that kind, moving p to the next tag.
template <typename Tag>
inline bool ReadTagValue(Kind kind, const char*& p, const char* end, const char* begin, Tag& t)
{
    switch (kind) {
    case Kind::Price: return ReadNumber<Kind::Price>(p, end, begin, t);
    case Kind::Size: return ReadNumber<Kind::Size>(p, end, begin, t);
    case Kind::U8: return ReadNumber<Kind::U8>(p, end, begin, t);
    case Kind::U32: return ReadNumber<Kind::U32>(p, end, begin, t);
    case Kind::U64: return ReadNumber<Kind::U64>(p, end, begin, t);
    case Kind::Time: return ReadNumber<Kind::Time>(p, end, begin, t);
    case Kind::SubSecond: return ReadNumber<Kind::SubSecond>(p, end, begin, t);
    default: return ReadWholeValueAt(kind, p, p, end, t);
    }
}

// Splits the tagged part into tags and checks each value against its kind
// as it goes; false at the first bad value (tags is then incomplete).
template <Kind (*KindOf)(const sVendorTag&)>
bool ReadCheckedTags(std::string_view tagged, std::vector<sVendorTag>& tags)
{
    tags.clear();
    const char* p = tagged.data();
    const char* const end = p + tagged.size();
    while (p < end) {
        sVendorTag t;
        ReadVendorTagHead(p, end, t);
        if (!ReadTagValue(KindOf(t), p, end, tagged.data(), t)) {
            return false;
        }
        tags.push_back(t);
    }
    return true;
}

} // namespace tw::level1_decoder
