#include "twconnect_exe/client_services/AdminServerListenSocket.h"

#include "common/PortOwner.h"
#include "twconnect_exe/client_services/AdminClientProxySocket.h"
#include "twconnect_exe/client_services/AdminHost.h"

#include <netinet/in.h>

#include <algorithm>

namespace tw {

CAdminServerListenSocket::CAdminServerListenSocket(IAdminHost& host) : m_host(host) {}

CAdminServerListenSocket::~CAdminServerListenSocket() = default;

bool CAdminServerListenSocket::ListenLocal(unsigned port, bool* createFailed)
{
    if (createFailed != nullptr) {
        *createFailed = false;
    }
    if (GetSocketHandle() == INVALID_SOCKET && !Create(port, SOCK_STREAM, FD_ACCEPT, "127.0.0.1")) {
        if (createFailed != nullptr) {
            *createFailed = true;
        }
        return false;
    }
    return Listen();
}

void CAdminServerListenSocket::OnAccept(int error)
{
    if (error != 0) {
        return;
    }
    // A crowd arriving at once waits in the kernel's queue: take a batch per
    // notification rather than one per round of the loop, but not so many
    // that the loop's other work waits long behind them. Each client learns
    // the feed's state now, not at the next refresh.
    const std::string status = m_host.CurrentStatusLine();
    for (int taken = 0; taken < kAcceptsPerNotice; ++taken) {
        if (!AcceptOne(status)) {
            return;
        }
    }
}

bool CAdminServerListenSocket::AcceptOne(const std::string& status)
{
    auto client = std::make_unique<CAdminClientProxySocket>(*this, m_host);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Input (and room for output that had to wait) is serviced when the
    // socket says so, not on every round: a round costs the clients that have
    // work, not all of them.
    if (!AcceptWithEvents(*client, FD_READ | FD_CLOSE, reinterpret_cast<sockaddr*>(&peer), &length)) {
        return false;
    }
    // The user is one question to the kernel about this connection; the
    // program's name (a search of the processes) waits until it is shown,
    // and is then found for every new client at once (NameClients).
    client->IdentifyPeer();
    ++m_unnamed;
    CAdminClientProxySocket* added = client.get();
    m_clients.push_back(std::move(client));
    if (!status.empty()) {
        // Only sent: what the client may have sent already is read when its
        // socket says so, and answered behind this line.
        ++m_servicing;
        added->Queue(status);
        added->SendQueuedOutput();
        --m_servicing;
        ReapRemoved();
    }
    return true;
}

void CAdminServerListenSocket::MarkReady(CAdminClientProxySocket* client)
{
    if (!client->m_ready) {
        client->m_ready = true;
        m_ready.push_back(client);
    }
}

void CAdminServerListenSocket::FlushClients()
{
    if (m_ready.empty()) {
        return;
    }
    // Clients that become ready while these are serviced wait for the next
    // round, as a socket's own notifications do.
    std::vector<CAdminClientProxySocket*> round;
    round.swap(m_ready);
    for (CAdminClientProxySocket* client : round) {
        client->m_ready = false;
    }
    ++m_servicing;
    for (CAdminClientProxySocket* client : round) {
        // One removed during this round stays allocated until it ends.
        if (!client->IsFinished()) {
            client->SendQueued();
        }
    }
    --m_servicing;
    ReapRemoved();
}

void CAdminServerListenSocket::Broadcast(std::string_view text)
{
    // Only sent: a client's input is read when its socket says so, and the
    // replies follow this text out.
    if (text.empty()) {
        return;
    }
    ++m_servicing;
    for (size_t i = 0; i < m_clients.size(); ++i) {
        if (m_clients[i] && !m_clients[i]->IsFinished()) {
            m_clients[i]->Queue(text);
            m_clients[i]->SendQueuedOutput();
        }
    }
    --m_servicing;
    ReapRemoved();
}

void CAdminServerListenSocket::BroadcastClientStats(std::string_view text)
{
    if (text.empty()) {
        return;
    }
    ++m_servicing;
    for (size_t i = 0; i < m_clients.size(); ++i) {
        if (m_clients[i] && !m_clients[i]->IsFinished() && m_clients[i]->WantsClientStats()) {
            m_clients[i]->Queue(text);
            m_clients[i]->SendQueuedOutput();
        }
    }
    --m_servicing;
    ReapRemoved();
}

void CAdminServerListenSocket::NameClients() const
{
    if (m_unnamed == 0) {
        return;
    }
    // The oldest unnamed clients, at most a batch: the search of the
    // processes costs the same for one client as for many, but the names
    // and their log lines of a crowd are spread over a few calls rather than
    // holding up the loop (and the clients still arriving) in one.
    std::vector<CAdminClientProxySocket*> batch;
    for (const auto& client : m_clients) {
        if (batch.size() >= kNamesPerCall) {
            break;
        }
        if (client && !client->IsFinished() && !client->Named()) {
            batch.push_back(client.get());
        }
    }
    if (batch.empty()) {
        m_unnamed = 0;
        return;
    }
    // The peers' sockets were found at the accept: no connection is asked
    // about again, one search of the processes finds all their owners.
    std::vector<uint64_t> inodes;
    inodes.reserve(batch.size());
    for (const CAdminClientProxySocket* client : batch) {
        inodes.push_back(client->PeerInode());
    }
    const std::vector<std::string> names = GetSocketOwnerNames(inodes);
    m_log.RefreshLoggers();
    for (size_t i = 0; i < batch.size(); ++i) {
        // A peer the kernel could not tell of at the accept is looked for
        // in the table, alone.
        NameClient(*batch[i], inodes[i] != 0 ? names[i] : GetPeerOwnerName(batch[i]->GetSocketHandle()));
    }
}

void CAdminServerListenSocket::NameClient(CAdminClientProxySocket& client, const std::string& name) const
{
    CClientStats& stats = client.Stats();
    // A client that named itself already keeps its own name.
    if (stats.ClientName.empty()) {
        stats.ClientName = name;
    }
    client.SetNamed();
    if (m_unnamed > 0) {
        --m_unnamed;
    }
    m_log.LogInformation("ADMIN SOCKET ACCEPTED. Client ID: {} - Client Name: {}", stats.ClientId, stats.ClientName);
}

bool CAdminServerListenSocket::GetClientStats(std::vector<CClientStats>* list, bool closed) const
{
    if (list == nullptr) {
        return false;
    }
    if (closed) {
        list->insert(list->end(), m_closedStats.begin(), m_closedStats.end());
        return true;
    }
    NameClients();
    for (const auto& client : m_clients) {
        if (client && !client->IsFinished()) {
            list->push_back(client->Stats());
        }
    }
    return true;
}

void CAdminServerListenSocket::RemoveClient(CAdminClientProxySocket* client)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& c) { return c.get() == client; });
    if (it == m_clients.end()) {
        return;
    }
    if (!client->Named()) {
        // Its peer has closed: no process holds the peer's socket any more,
        // and a search of the processes would look through all of them in
        // vain (for every client of a crowd that leaves at once).
        m_log.RefreshLoggers();
        NameClient(*client, "Unknown");
    }
    if (client->m_ready) {
        client->m_ready = false;
        m_ready.erase(std::find(m_ready.begin(), m_ready.end(), client));
    }
    m_closedStats.push_back(client->Stats());
    while (m_closedStats.size() > kKeptClosedStats) {
        m_closedStats.pop_front();
    }
    m_closedKBSent += static_cast<uint32_t>(client->Stats().BytesSent.Value) / 1024.0;
    if (m_servicing > 0) {
        // A round over the list is under way: the slot is emptied now and
        // the object deleted when the round ends.
        it->release();
        m_pendingDelete.emplace_back(client);
        return;
    }
    m_clients.erase(it);
}

void CAdminServerListenSocket::ReapRemoved()
{
    if (m_servicing > 0) {
        return;
    }
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), nullptr), m_clients.end());
    m_pendingDelete.clear();
}

} // namespace tw
