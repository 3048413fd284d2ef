/*
 * Maps a protocol version to a row number, and a row and slot to a newly made service. The table
 * holds only function pointers, so no service exists until CreateLookupService calls one. Its rows
 * must stay in the order of eLookupRow and its columns in the order of eLookupSlot, since both
 * enums serve as plain indexes. An unserved version gives -1, which CreateLookupService answers
 * with null.
 */
#include "twconnect_exe/lookup/LookupServiceTable.h"

#include "twconnect_exe/lookup/HistoryLookupClientCurrent.h"
#include "twconnect_exe/lookup/HistoryLookupClientVersions.h"
#include "twconnect_exe/lookup/MarketSummaryLookupClient.h"
#include "twconnect_exe/lookup/OptionChainsClient.h"
#include "twconnect_exe/lookup/SymbolLookupClient51.h"
#include "twconnect_exe/lookup/ZuvuLookupClient.h"

namespace tw {

namespace {

// Slots: history, symbol lookup, option chains, news, market summary.
constexpr std::array<std::array<LookupServiceFactory, kLookupSlotCount>, kLookupRowCount> kServiceTable{{
    /* 4.9 */ {MakeService<CHistoryLookupClient49>, MakeService<CSymbolLookupClient51>, MakeService<COptionChainsClient60>,
              MakeService<CZuvuLookupClient61>, nullptr},
    /* 5.0 */ {MakeService<CHistoryLookupClient50>, MakeService<CSymbolLookupClient51>, MakeService<COptionChainsClient60>,
              MakeService<CZuvuLookupClient61>, nullptr},
    /* 5.1 */ {MakeService<CHistoryLookupClient51>, MakeService<CSymbolLookupClient51>, MakeService<COptionChainsClient60>,
              MakeService<CZuvuLookupClient61>, nullptr},
    /* 5.2 */ {MakeService<CHistoryLookupClient52>, MakeService<CSymbolLookupClient61>, MakeService<COptionChainsClient60>,
              MakeService<CZuvuLookupClient61>, nullptr},
    /* 6.0 */ {MakeService<CHistoryLookupClient60>, MakeService<CSymbolLookupClient61>, MakeService<COptionChainsClient60>,
              MakeService<CZuvuLookupClient61>, nullptr},
    /* 6.1 */ {MakeService<CHistoryLookupClient61>, MakeService<CSymbolLookupClient61>, MakeService<COptionChainsClient61>,
              MakeService<CZuvuLookupClient61>, MakeService<CMarketSummaryLookupClient61>},
    /* 6.2 */ {MakeService<CHistoryLookupClientCurrent>, MakeService<CSymbolLookupClientCurrent>, MakeService<COptionChainsClientCurrent>,
              MakeService<CZuvuLookupClientCurrent>, MakeService<CMarketSummaryLookupClientCurrent>},
}};

} // namespace

int LookupRowForVersion(int majorVersion, int minorVersion)
{
    if (majorVersion == 4 && minorVersion == 9) {
        return LOOKUP_ROW_49;
    }
    if (majorVersion == 5) {
        switch (minorVersion) {
        case 0:
            return LOOKUP_ROW_50;
        case 1:
            return LOOKUP_ROW_51;
        default:
            // The test is needed because default also catches negative minors, which must not land
            // in the 5.2 row.
            return minorVersion >= 2 ? LOOKUP_ROW_52 : -1;
        }
    }
    if (majorVersion == 6) {
        switch (minorVersion) {
        case 0:
            return LOOKUP_ROW_60;
        case 1:
            return LOOKUP_ROW_61;
        case 2:
            return LOOKUP_ROW_62;
        default:
            return -1;
        }
    }
    return -1;
}

// The caller owns the result and must allow for null, which means either an index out of range or
// an empty slot.
std::unique_ptr<CBaseLookup> CreateLookupService(int row, int slot, CTWConnectThreadMux* thread,
                                                 const CSocketStats& stats)
{
    // Must come before the casts below: a row of -1 would turn into a huge size_t and read far
    // outside the table.
    if (row < 0 || row >= kLookupRowCount || slot < 0 || slot >= kLookupSlotCount) {
        return nullptr;
    }
    // For example, row 5 (6.1) with slot 4 makes a CMarketSummaryLookupClient61, while row 4 (6.0)
    // with slot 4 holds nullptr and so gives null.
    const LookupServiceFactory factory = kServiceTable[static_cast<size_t>(row)][static_cast<size_t>(slot)];
    return factory ? factory(thread, stats) : nullptr;
}

} // namespace tw
