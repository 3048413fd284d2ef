// CClientRoster: the client objects of one Level1 or Level2 port. It owns
// every object from Add on, live or closed, and deletes a closed one only in
// Purge, never inside the object's own notification.
//
// It promises:
// - Live() holds the live clients, in address order.
// - A client filed as closed (File, not replaced) is kept as a statistics
//   record, its buffers released at the next Purge, unless a closed client
//   with the same statistics (the same program again) is kept already: its
//   bytes are added to that one and the object goes at the next Purge. A
//   replaced client (protocol switch) always goes at the next Purge.
// - A client that ended its sending side is noted with the time (NoteEnded)
//   until it is retired.
//
// UI thread only, like its manager; no locks.
#pragma once

#include "common/ClientStats.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tw {

class CQuoteClientCurrent;
class CTWLStreamSocket;

class CClientRoster {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    CClientRoster() = default;
    ~CClientRoster();
    CClientRoster(const CClientRoster&) = delete;
    CClientRoster& operator=(const CClientRoster&) = delete;

    // Takes ownership of the client and counts it among the live ones.
    void Add(std::unique_ptr<CQuoteClientCurrent> client);
    // The live client behind the socket, else null.
    CQuoteClientCurrent* Find(CTWLStreamSocket* socket) const;
    bool IsLive(CQuoteClientCurrent* client) const { return m_live.count(client) != 0; }
    const std::set<CQuoteClientCurrent*>& Live() const { return m_live; }
    size_t ClosedCount() const { return m_closed.size(); }

    // The client leaves the live ones and the ended ones; false when it was
    // not live.
    bool Retire(CQuoteClientCurrent* client);
    // Files a retired client as closed (see the promise).
    void File(CQuoteClientCurrent* client, bool replaced);
    // Deletes the closed objects that are not kept and releases the buffers
    // of the kept ones; true when it freed storage.
    bool Purge();
    // Deletes every object (the manager's end).
    void Clear();

    // ---- clients that ended their sending side ----
    void NoteEnded(CQuoteClientCurrent* client, TimePoint at) { m_ended.emplace(client, at); }
    bool IsEnded(CQuoteClientCurrent* client) const { return m_ended.count(client) != 0; }
    const std::map<CQuoteClientCurrent*, TimePoint>& Ended() const { return m_ended; }

    // ---- statistics ----
    void GetLiveStats(std::vector<CClientStats>& list) const;
    // The kept closed clients' statistics, and their bytes sent in KB.
    void GetClosedStats(std::vector<CClientStats>& list) const;
    double ClosedKBSent() const;

private:
    std::map<CQuoteClientCurrent*, std::unique_ptr<CQuoteClientCurrent>> m_objects; // live or closed
    std::set<CQuoteClientCurrent*> m_live;
    std::map<CQuoteClientCurrent*, bool> m_closed; // closed: object -> kept as a statistics record
    std::map<CQuoteClientCurrent*, TimePoint> m_ended;
};

} // namespace tw
