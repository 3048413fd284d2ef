// Decimal digits two at a time, for the numbers twconnect writes on its
// busiest paths (Level1 lines to clients, history replies): a table of the
// texts "00" to "99" and two writers on it. Both write backwards from an end
// the caller gives, into room the caller has made sure of; neither adds a
// sign or a terminating NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw {

// "00" to "99", the two digits of each value at twice its index.
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Writes the decimal digits of value (at least one, no leading zeros) so
// that they end just before end; returns where they start.
[[gnu::always_inline]] inline char* PutDigitsBefore(char* end, uint64_t value)
{
    char* q = end;
    for (; value >= 100; value /= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (value % 100), 2);
    }
    if (value >= 10) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * value, 2);
    } else {
        *--q = static_cast<char>('0' + value);
    }
    return q;
}

// Writes value (below 10^count) as exactly count digits, zeros in front,
// ending just before end.
[[gnu::always_inline]] inline void PutDigitsBefore(char* end, uint64_t value, size_t count)
{
    char* q = end;
    for (; count >= 2; count -= 2) {
        q -= 2;
        std::memcpy(q, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count != 0) {
        q[-1] = static_cast<char>('0' + value);
    }
}

} // namespace tw
