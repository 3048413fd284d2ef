// CClientRoster: ownership and filing of a port's client objects.
#include "twconnect_exe/client_services/ClientRoster.h"

#include "twconnect_exe/client_services/QuoteClientCurrent.h"

namespace tw {

CClientRoster::~CClientRoster()
{
    Clear();
}

void CClientRoster::Add(std::unique_ptr<CQuoteClientCurrent> client)
{
    // Taken before the move, which leaves client null; this address is the key in all the roster's
    // maps.
    CQuoteClientCurrent* raw = client.get();
    m_objects[raw] = std::move(client);
    m_live.insert(raw);
}

CQuoteClientCurrent* CClientRoster::Find(CTWLStreamSocket* socket) const
{
    // The cast reads the object, so socket must be null or point to one that still exists; IsLive
    // only compares addresses.
    auto* client = dynamic_cast<CQuoteClientCurrent*>(socket);
    return client != nullptr && m_live.count(client) != 0 ? client : nullptr;
}

bool CClientRoster::Retire(CQuoteClientCurrent* client)
{
    m_ended.erase(client);
    // The object itself stays in m_objects, so the pointer remains valid for File.
    return m_live.erase(client) != 0;
}

void CClientRoster::File(CQuoteClientCurrent* client, bool replaced)
{
    bool keep = false;
    if (!replaced) {
        keep = true;
        for (auto& [other, otherKeep] : m_closed) {
            if (other->GetStats() == client->GetStats()) {
                other->AddStats(*client);
                keep = false;
                break;
            }
        }
    }
    // Entered only after the search, so the client cannot match itself.
    m_closed[client] = keep;
}

bool CClientRoster::Purge()
{
    bool released = false;
    for (auto it = m_closed.begin(); it != m_closed.end();) {
        if (it->second) {
            // ReleaseBuffers stands left of the ||, so it runs for every kept client even after
            // released is true.
            released = it->first->ReleaseBuffers() || released;
            ++it;
        } else {
            // Destroys the client, so Purge must not be called from within one's own code.
            m_objects.erase(it->first);
            it = m_closed.erase(it);
            released = true;
        }
    }
    return released;
}

void CClientRoster::Clear()
{
    // The plain pointers go before the objects they point to, so no lookup can find a client being
    // destroyed.
    m_live.clear();
    m_ended.clear();
    m_closed.clear();
    m_objects.clear();
}

void CClientRoster::GetLiveStats(std::vector<CClientStats>& list) const
{
    for (const CQuoteClientCurrent* client : m_live) {
        list.push_back(client->GetStats());
    }
}

void CClientRoster::GetClosedStats(std::vector<CClientStats>& list) const
{
    for (const auto& [client, keep] : m_closed) {
        // Entries that are not kept are skipped: a repeated client's bytes were already added to
        // another record by File.
        if (keep) {
            list.push_back(client->GetStats());
        }
    }
}

double CClientRoster::ClosedKBSent() const
{
    double bytes = 0;
    for (const auto& [client, keep] : m_closed) {
        if (keep) {
            bytes += static_cast<uint32_t>(client->GetStats().BytesSent.Value);
        }
    }
    return bytes / 1024.0;
}

} // namespace tw
