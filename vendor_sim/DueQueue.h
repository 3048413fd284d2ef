// CDueQueue: when the next event of each watched symbol falls due, so a
// server's tick visits only the watches whose events have come, earliest
// first, however many symbols are watched.
//
// A watch keeps the stamp Enter gave for its entry; an entry counts only
// while its watch still holds that stamp, so entries of unwatched or
// re-entered watches are dropped by the server as they come up.
#pragma once

#include "vendor_sim/SimTime.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::vsim {

class CDueQueue {
public:
    // Enters the symbol's next event time; the stamp is the watch's to keep.
    uint64_t Enter(const std::string& symbol, SimTime time)
    {
        entries_.push_back({time, ++stamps_, symbol});
        std::push_heap(entries_.begin(), entries_.end(), std::greater<>());
        return stamps_;
    }

    // Takes the earliest entry whose time has come by now; false when none has.
    bool TakeDue(SimTime now, std::string& symbol, uint64_t& stamp)
    {
        if (entries_.empty() || entries_.front().time > now) {
            return false;
        }
        std::pop_heap(entries_.begin(), entries_.end(), std::greater<>());
        symbol = std::move(entries_.back().symbol);
        stamp = entries_.back().stamp;
        entries_.pop_back();
        return true;
    }

private:
    struct sEntry {
        SimTime time = 0;
        uint64_t stamp = 0;
        std::string symbol;
        bool operator>(const sEntry& other) const { return time > other.time; }
    };
    std::vector<sEntry> entries_; // a min-heap on time
    uint64_t stamps_ = 0;
};

} // namespace tw::vsim
