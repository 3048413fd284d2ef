/*
 * Holds the category names, the direction words and the process-wide mask that decides which
 * categories are logged. Changes to the mask are single atomic operations, so threads that set
 * different bits at once don't undo each other.
 */
#include "common/LogCategories.h"

#include <stdexcept>

namespace tw {

// Entries must stay in the order of their ids, because CLogMux indexes the table by category.
const sLogCategory LogCategoryTable[kLogCategoryCount] = {
    {"Off", 0},         {"Admin", 1},          {"L1Data", 2},         {"L1Request", 3},
    {"L1System", 4},    {"L1Error", 5},        {"L2Data", 6},         {"L2Request", 7},
    {"L2System", 8},    {"L2Error", 9},        {"LookupData", 10},    {"LookupRequest", 11},
    {"LookupError", 12}, {"Information", 13},  {"Debug", 14},         {"Connectivity", 15},
};

LogCategoryMaskType LogCategoryMask;

std::string_view LogDirectionWord(int direction)
{
    switch (direction) {
    case LOG_FROM_CLIENT: return "FROM CLIENT";
    case LOG_TO_CLIENT: return "TO CLIENT";
    case LOG_FROM_SERVER: return "FROM SERVER";
    case LOG_TO_SERVER: return "TO SERVER";
    default: return "STATUS";
    }
}

void LogCategoryMaskType::ThrowOutOfRange()
{
    throw std::out_of_range("invalid bitset position");
}

void LogCategoryMaskType::set(unsigned pos, bool value)
{
    if (pos >= kLogCategoryCount) {
        throw std::out_of_range("invalid bitset position");
    }
    // Position 3 gives 0x0008; setting ORs it in, clearing ANDs with 0xFFF7 and leaves the other
    // 15 bits alone.
    const uint16_t bit = static_cast<uint16_t>(1u << pos);
    if (value) {
        bits_.fetch_or(bit, std::memory_order_relaxed);
    } else {
        bits_.fetch_and(static_cast<uint16_t>(~bit), std::memory_order_relaxed);
    }
}

void LogCategoryMaskType::reset()
{
    bits_.store(0, std::memory_order_relaxed);
}

} // namespace tw
