// CClientQueueBudget: one limit on the reply text that all Lookup and
// Derivative connections together hold for clients that have not read it
// yet. Each connection has its own limit too; this one keeps many
// connections (say fifty clients asking for long histories, some of them
// never reading) from adding up to gigabytes.
//
// A holder (any object, named by its address) reports its queue's size
// after every change and is forgotten by Remove. While the sum is past the
// limit, the largest queue is the one to cut: ShouldCut answers true for it,
// and its owner treats it as it treats a queue past its own limit (a Lookup
// service waits for its client, which is given up after the stall time-out;
// a Derivative client is disconnected). The limit is the Startup value
// "ClientQueueLimitMB" (kDefaultLimitMB when absent or 0), read at the
// first use. Any thread: one mutex guards the sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

class CClientQueueBudget {
public:
    static constexpr uint32_t kDefaultLimitMB = 256;
    static constexpr const char* kLimitValue = "Software\\Korvex\\Tidewell\\Startup\\ClientQueueLimitMB";

    static CClientQueueBudget& Instance();

    void SetLimit(size_t bytes);
    size_t Limit() const;
    void Report(const void* holder, size_t bytes);
    void Remove(const void* holder);
    size_t Total() const;
    // The sum is past the limit and holder's queue is (one of) the largest.
    bool ShouldCut(const void* holder) const;

    // Gives the memory freed queues leave behind back to the system (the
    // allocator keeps it otherwise, per thread); called when a connection
    // ends or its queue has emptied after growing large.
    static void ReleaseFreeMemory();

private:
    CClientQueueBudget();

    mutable std::mutex m_mutex;
    size_t m_limit;
    size_t m_total = 0;
    std::unordered_map<const void*, size_t> m_sizes;
};

} // namespace tw
