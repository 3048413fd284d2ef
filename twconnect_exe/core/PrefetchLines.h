// PrefetchLines: asks the processor for every cache line of a span of
// memory, to be read (or, with kWrite, written) soon, so that several waits
// for memory overlap instead of following one another. Changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

template <bool kWrite = false>
inline void PrefetchLines(const void* from, size_t bytes)
{
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    for (uintptr_t p = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{63}; p < end; p += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(p), kWrite ? 1 : 0);
    }
}

} // namespace tw
