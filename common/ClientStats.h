// CClientStats: the statistics record of one local client connection
// (Admin, Level1, Level2 or Lookup): its name, type, id, protocol, traffic
// counters (the CSocketStats base) and the history of the periods in which
// its unsent output queued up ("episodes").
//
// The episode arrays hold the latest kMaxEpisodes finished episodes; older
// ones are folded into running figures (count, sums and the largest), so a
// connection that queues often for days keeps a bounded record while the
// report still covers every episode.
//
// A plain value, not guarded: it belongs to the thread of its connection.
// Whoever reads it from another thread copies it under the lock its owner
// names (the Lookup port guards each connection's record with a mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/SocketStats.h"
#include "platform/OleDateTime.h"

namespace tw {

enum eClientType : int32_t {
    CLIENT_TYPE_NONE = -1,
    CLIENT_TYPE_ADMIN = 0,
    CLIENT_TYPE_LEVEL1 = 1,
    CLIENT_TYPE_LEVEL2 = 2,
    CLIENT_TYPE_LOOKUP = 3,
};

class CClientStats : public CSocketStats {
public:
    static constexpr size_t kMaxEpisodes = 1000;

    CClientStats();
    virtual ~CClientStats() = default;
    CClientStats(const CClientStats&) = default;
    CClientStats& operator=(const CClientStats&) = default;

    // Call after every send attempt with the bytes still unsent (0 when
    // everything went): opens, raises and closes queueing episodes.
    void UpdateQueue(int64_t unsentBytes, const COleDateTime& now = COleDateTime::GetCurrentTime());

    // The "S,CLIENTSTATS," line (ends ",\n"); empty for an unknown type. A
    // comma or line end in the client name shows as a blank, so the name
    // stays one field.
    std::string FormatAdminLine() const;
    // The "<CLIENT>...</CLIENT>" element of the usage report; the client
    // name is escaped as XML text.
    std::string FormatXml() const;

    // Same record, or same name, trades-only flag, field codes, protocol
    // and type (the id is not compared).
    bool operator==(const CClientStats& other) const;

    std::string ClientName;
    int32_t ClientType = CLIENT_TYPE_NONE;
    COleDateTime ClientConnectTime; // construction time
    double CurrentQueueKB = 0;
    int32_t WatchedSymbolCount = 0;
    int32_t RegionalWatchCount = 0;
    int32_t ClientId = 0;
    COleDateTime EpisodeStart;
    int32_t EpisodeMaxKB = 0;
    std::vector<int32_t> EpisodeMaxima;
    std::vector<int32_t> EpisodeDurations; // whole seconds
    std::vector<COleDateTime> EpisodeStarts;
    // The episodes folded out of the arrays (all older than those in them).
    struct sFoldedEpisodes {
        int64_t Count = 0;
        int64_t SumKB = 0;
        int64_t SumSeconds = 0;
        int32_t MaxKB = 0; // the first folded episode with the largest maximum
        int32_t MaxDuration = 0;
        COleDateTime MaxStart;
    } FoldedEpisodes;
    std::string SelectedFieldCodes;
    std::string ProtocolText = "4.9";
    bool TradesOnly = false;

private:
    // Moves the count oldest episodes out of the arrays into FoldedEpisodes.
    void FoldOldestEpisodes(size_t count);
};

} // namespace tw
