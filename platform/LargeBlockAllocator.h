// LargeBlockAllocator: an allocator for containers that hold hundreds of
// megabytes in a few big blocks (a history of millions of records). Each
// block is aligned to 2 MB and offered to the kernel for huge pages, so
// filling it takes a handful of page faults instead of one per 4 KB. Where
// huge pages are off the hint does nothing and the block is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace tw {

template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    static constexpr size_t kAlignment = size_t{2} << 20;

    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T) - kAlignment) {
            throw std::bad_alloc();
        }
        const size_t bytes = (n * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
        void* block = std::aligned_alloc(kAlignment, bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        ::madvise(block, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { std::free(block); }

    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace tw
