// The 16 log categories and the direction words of twconnect's log lines.
// A category's id is its index and its bit in LogCategoryMask.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace tw {

enum LogCategory : unsigned {
    LOG_OFF = 0,
    LOG_ADMIN = 1,
    LOG_L1DATA = 2,
    LOG_L1REQUEST = 3,
    LOG_L1SYSTEM = 4,
    LOG_L1ERROR = 5,
    LOG_L2DATA = 6,
    LOG_L2REQUEST = 7,
    LOG_L2SYSTEM = 8,
    LOG_L2ERROR = 9,
    LOG_LOOKUPDATA = 10,
    LOG_LOOKUPREQUEST = 11,
    LOG_LOOKUPERROR = 12,
    LOG_INFORMATION = 13,
    LOG_DEBUG = 14,
    LOG_CONNECTIVITY = 15,
};

constexpr unsigned kLogCategoryCount = 16;

struct sLogCategory {
    std::string_view name;
    unsigned id;
};

extern const sLogCategory LogCategoryTable[kLogCategoryCount];

enum LogDirection : int {
    LOG_FROM_CLIENT = 1,
    LOG_TO_CLIENT = 2,
    LOG_STATUS = 3,
    LOG_FROM_SERVER = 4,
    LOG_TO_SERVER = 5,
};

// "FROM CLIENT", "TO CLIENT", "FROM SERVER", "TO SERVER"; "STATUS" for any other value.
std::string_view LogDirectionWord(int direction);

// Process-wide set of enabled categories. Written by the log set-up and by a
// client's "S,SET LOG LEVELS"; read without a lock by every logging thread,
// hence atomic.
class LogCategoryMaskType {
public:
    // Throws std::out_of_range("invalid bitset position") for pos > 15.
    // Inline: every line sent to a client asks it.
    bool test(unsigned pos) const
    {
        if (pos >= kLogCategoryCount) [[unlikely]] {
            ThrowOutOfRange();
        }
        return (bits_.load(std::memory_order_relaxed) >> pos) & 1u;
    }
    void set(unsigned pos, bool value = true);
    void reset();
    uint16_t to_ulong() const { return bits_.load(std::memory_order_relaxed); }
    void assign(uint16_t bits) { bits_.store(bits, std::memory_order_relaxed); }

private:
    [[noreturn]] static void ThrowOutOfRange();
    std::atomic<uint16_t> bits_{0};
};

extern LogCategoryMaskType LogCategoryMask;

} // namespace tw
