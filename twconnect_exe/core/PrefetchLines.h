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
    constexpr int kRw = kWrite ? 1 : 0;
    const auto line = [](uintptr_t p) { return reinterpret_cast<const void*>(p); };
    uintptr_t p = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{63};
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    // Four lines a pass: the loop's own steps would otherwise cost more
    // than the prefetches.
    for (; p + 192 < end; p += 256) {
        __builtin_prefetch(line(p), kRw);
        __builtin_prefetch(line(p + 64), kRw);
        __builtin_prefetch(line(p + 128), kRw);
        __builtin_prefetch(line(p + 192), kRw);
    }
    for (; p < end; p += 64) {
        __builtin_prefetch(line(p), kRw);
    }
}

// The span from from up to (not including) to.
template <bool kWrite = false>
inline void PrefetchLines(const void* from, const void* to)
{
    PrefetchLines<kWrite>(from, static_cast<size_t>(static_cast<const char*>(to) - static_cast<const char*>(from)));
}

} // namespace tw
