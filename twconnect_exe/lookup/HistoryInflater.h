// CHistoryInflater: inflates the compressed blocks of one history reply on a
// worker thread, so the connection's thread formats the records of one
// block while the next ones inflate. Blocks come back in the order they
// were given, each with the result uncompress gives for the same bytes.
//
// One thread (the connection's) calls every member. The worker starts with
// the first block given and ends at Stop (also run by the destructor),
// which drops the blocks not yet released; the next block starts a new one.
// At most kSlots blocks are held at once. Each slot's buffers are made at
// its first use and kept, so a reply allocates nothing per block, and a
// block changes hands by its slot index: its bytes are never copied out.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

class CHistoryInflater {
public:
    static constexpr size_t kSlots = 4;
    // The most one block may inflate to.
    static constexpr size_t kOutputSize = 65535;

    struct sBlock {
        int result = 0;               // Z_OK, or the zlib error of the block
        const uint8_t* data = nullptr; // the inflated bytes (when Z_OK)
        size_t size = 0;
    };

    CHistoryInflater() = default;
    ~CHistoryInflater();
    CHistoryInflater(const CHistoryInflater&) = delete;
    CHistoryInflater& operator=(const CHistoryInflater&) = delete;

    // Blocks given and not yet released.
    size_t Pending() const { return m_given - m_released; }
    bool Full() const { return Pending() == kSlots; }
    // Queues a copy of one block's compressed bytes; only when not Full.
    void Give(const uint8_t* data, size_t size);
    // Waits until the oldest pending block is inflated; its bytes stay
    // valid until ReleaseOldest. Only when Pending.
    sBlock WaitOldest();
    void ReleaseOldest();
    // Drops every pending block and ends the worker.
    void Stop();

private:
    struct sSlot {
        std::vector<uint8_t> input;
        std::unique_ptr<uint8_t[]> output;
        size_t inflated = 0;
        int result = 0;
    };

    void Run();

    std::array<sSlot, kSlots> m_slots;
    // Counts of blocks since the worker started; a block's slot is its
    // number modulo kSlots. m_given and m_released are the connection
    // thread's; m_inflated is the worker's, and m_given is read by it, both
    // under m_mutex.
    size_t m_given = 0;
    size_t m_inflated = 0;
    size_t m_released = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_toWorker;
    std::condition_variable m_fromWorker;
    std::thread m_worker;
};

} // namespace tw
