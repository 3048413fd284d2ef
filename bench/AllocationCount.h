// Counts every heap allocation of the benchmark program that includes this
// header: it replaces the global operator new (and the deletes that pair
// with it) and counts each call in g_allocations. Include it in exactly one
// source file of a program, its only one.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace twbench {

inline std::atomic<long> g_allocations{0};

// Allocations so far.
inline long Allocations() { return g_allocations.load(std::memory_order_relaxed); }

} // namespace twbench

// The replaced operators pair malloc with free, which the compiler cannot
// see through when it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    twbench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#pragma GCC diagnostic pop
