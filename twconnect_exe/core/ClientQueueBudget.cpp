/*
 * Keeps a running sum of the byte counts that holders report and tells a holder whether its own
 * count is the one to bring down. Report replaces the holder's last figure and moves the sum by
 * the difference under the same lock, so ShouldCut sees a sum and a table that agree. Nothing is
 * cut here: the caller acts on the answer and reports its new size.
 */
#include "twconnect_exe/core/ClientQueueBudget.h"

#include "common/RegValue.h"

#include <malloc.h>

// AddressSanitizer keeps the heap itself and does not take over malloc_trim:
// glibc's own trim would then walk arenas it does not own, and crashes.
#if defined(__SANITIZE_ADDRESS__)
#define TW_HEAP_IS_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_HEAP_IS_SANITIZERS 1
#endif
#endif

namespace tw {

CClientQueueBudget::CClientQueueBudget()
{
    uint32_t megabytes = CRegDwordValue(kLimitValue, kDefaultLimitMB).Get();
    if (megabytes == 0) {
        megabytes = kDefaultLimitMB;
    }
    // The widening comes before the multiplication: 4096 MB in 32 bits would wrap to 0.
    m_limit = static_cast<size_t>(megabytes) * 1024 * 1024;
}

CClientQueueBudget& CClientQueueBudget::Instance()
{
    static CClientQueueBudget budget;
    return budget;
}

void CClientQueueBudget::SetLimit(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_limit = bytes;
}

size_t CClientQueueBudget::Limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void CClientQueueBudget::Report(const void* holder, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    if (bytes == 0) {
        const auto it = m_sizes.find(holder);
        if (it != m_sizes.end()) {
            m_total -= it->second;
            m_sizes.erase(it);
        }
        return;
    }
    size_t& size = m_sizes[holder];
    // A new holder starts at 0. With a total of 100, a change from 30 to 50 gives 100 - 30 + 50 =
    // 120.
    m_total = m_total - size + bytes;
    size = bytes;
}

void CClientQueueBudget::Remove(const void* holder)
{
    Report(holder, 0);
}

size_t CClientQueueBudget::Total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

bool CClientQueueBudget::ShouldCut(const void* holder) const
{
    std::lock_guard lock(m_mutex);
    if (m_total <= m_limit) {
        return false;
    }
    const auto own = m_sizes.find(holder);
    if (own == m_sizes.end()) {
        return false;
    }
    // Only a strictly larger queue clears the holder, so equal largest queues are all told to cut.
    for (const auto& [other, size] : m_sizes) {
        if (size > own->second) {
            return false;
        }
    }
    return true;
}

void CClientQueueBudget::ReleaseFreeMemory()
{
#ifndef TW_HEAP_IS_SANITIZERS
    ::malloc_trim(0);
#endif
}

} // namespace tw
