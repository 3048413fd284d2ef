// The table from a Lookup connection's protocol version to its five service
// classes (history, symbol lookup, option chains, news, market summary),
// one row per version. A new connection uses the "4.9" row until the client
// sets a protocol. Each service is made with the connection's thread and the
// slot's statistics record, so its counters continue across a change.
//
// To add a service: include its header in LookupServiceTable.cpp and put
// MakeService<YourClass> into its slot of the rows it serves.
#pragma once

#include <array>
#include <memory>

#include "common/SocketStats.h"
#include "twconnect_exe/lookup/BaseLookup.h"

namespace tw {

enum eLookupSlot : int {
    LOOKUP_SLOT_HISTORY = 0,
    LOOKUP_SLOT_SYMBOL = 1,
    LOOKUP_SLOT_OPTION_CHAINS = 2,
    LOOKUP_SLOT_NEWS = 3,
    LOOKUP_SLOT_MARKET_SUMMARY = 4,
};
constexpr int kLookupSlotCount = 5;

enum eLookupRow : int {
    LOOKUP_ROW_49 = 0, // a new connection
    LOOKUP_ROW_50,
    LOOKUP_ROW_51,
    LOOKUP_ROW_52,     // 5.2 and every higher 5.x
    LOOKUP_ROW_60,
    LOOKUP_ROW_61,
    LOOKUP_ROW_62,
};
constexpr int kLookupRowCount = 7;

// The row of an accepted protocol version, or -1 when no row serves it
// (a major 5 with a negative minor, for instance).
int LookupRowForVersion(int majorVersion, int minorVersion);

using LookupServiceFactory = std::unique_ptr<CBaseLookup> (*)(CTWConnectThreadMux*, const CSocketStats&);

template <typename T>
std::unique_ptr<CBaseLookup> MakeService(CTWConnectThreadMux* thread, const CSocketStats& stats)
{
    return std::make_unique<T>(thread, stats);
}

// The service of a slot in a row; null when the row has none there.
std::unique_ptr<CBaseLookup> CreateLookupService(int row, int slot, CTWConnectThreadMux* thread,
                                                 const CSocketStats& stats);

} // namespace tw
