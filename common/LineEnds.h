// FindLineEnd: the first CR or LF in [from, end), or end when there is none.
//
// Every received line is searched for its end, so this is on the path of
// every byte a program reads. It looks at 32 bytes a step for both bytes at
// once, where two library searches (one per byte) looked at each byte twice
// and each cost a call. It never reads outside [from, end).
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

inline bool IsLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

inline const char* FindLineEnd(const char* from, const char* end)
{
#if defined(__SSE2__)
    if (end - from >= 16) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const auto ends = [&](const char* at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        };
        while (end - from >= 32) {
            const uint32_t mask = ends(from) | (ends(from + 16) << 16);
            if (mask != 0) {
                return from + std::countr_zero(mask);
            }
            from += 32;
        }
        if (end - from >= 16) {
            if (const uint32_t mask = ends(from); mask != 0) {
                return from + std::countr_zero(mask);
            }
            from += 16;
        }
        if (from == end) {
            return end;
        }
        // The last 16 bytes, overlapping bytes already searched: those hold
        // no line end, so the first one found is at or after from.
        const char* last = end - 16;
        if (const uint32_t mask = ends(last); mask != 0) {
            return last + std::countr_zero(mask);
        }
        return end;
    }
#endif
    for (; from < end; ++from) {
        if (IsLineEndByte(*from)) {
            return from;
        }
    }
    return end;
}

} // namespace tw
