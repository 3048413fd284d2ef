#include "twconnect_exe/client_services/AdminServerListenSocket.h"

#include "twconnect_exe/client_services/AdminClientProxySocket.h"
#include "twconnect_exe/client_services/AdminHost.h"
#include "common/PortOwner.h"

#include <netinet/in.h>

#include <algorithm>
#include <iterator>

namespace tw {

CAdminServerListenSocket::CAdminServerListenSocket(IAdminHost& host)
    : m_host(host), m_search(std::make_unique<CPortOwnerSearch>())
{
}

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
    std::vector<CPortOwnerSearch::sQuestion> questions;
    for (int taken = 0; taken < kAcceptsPerNotice; ++taken) {
        if (!AcceptOne(status, questions)) {
            break;
        }
    }
    // One question for the batch: the worker's search costs about the same
    // for one client as for many.
    m_search->Ask(questions);
}

bool CAdminServerListenSocket::AcceptOne(const std::string& status, std::vector<CPortOwnerSearch::sQuestion>& questions)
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
    // program's name (a search of the processes) is found on the search's
    // worker, from the peer's socket found now or, when the kernel could not
    // tell of it, from the connection's two ends.
    client->IdentifyPeer();
    CAdminClientProxySocket* added = client.get();
    LogCrowdSummary();
    if (m_crowdLog.logged < kLoggedPerSecond) {
        ++m_crowdLog.logged;
    } else {
        added->SetQuiet();
    }
    const int64_t id = added->Stats().ClientId;
    m_unnamed[id] = added;
    CPortOwnerSearch::sQuestion question{.key = id, .inode = added->PeerInode(), .ends = {}};
    if (question.inode == 0) {
        GetConnectionPair(added->GetSocketHandle(), question.ends);
    }
    questions.push_back(std::move(question));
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

void CAdminServerListenSocket::CountQuiet(eQuietLine line) const
{
    ++m_crowdLog.counts[static_cast<size_t>(line)];
}

void CAdminServerListenSocket::LogCrowdSummary(bool force) const
{
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now - m_crowdLog.since;
    if (!force && elapsed < std::chrono::seconds(1)) {
        return;
    }
    const size_t* counts = m_crowdLog.counts;
    if (counts[0] + counts[1] + counts[2] > 0) {
        m_log.LogInformation("Admin port crowd: {} more clients accepted, {} closed and {} sends failed in the last "
                             "{} ms (not logged one by one).",
                             counts[0], counts[1], counts[2],
                             std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    m_crowdLog = sCrowdLog{.since = now, .logged = 0, .counts = {}};
}

void CAdminServerListenSocket::Broadcast(std::string_view text)
{
    LogCrowdSummary();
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
    if (m_search->Outstanding() > 0) {
        std::vector<CPortOwnerSearch::sAnswer> answers = m_search->TakeAnswers();
        m_arrived.insert(m_arrived.end(), std::make_move_iterator(answers.begin()),
                         std::make_move_iterator(answers.end()));
    }
    if (m_arrived.empty()) {
        return;
    }
    // The names of a crowd and their log lines are spread over a few calls
    // rather than holding up the loop (and the clients still arriving) in
    // one.
    m_log.RefreshLoggers();
    for (size_t named = 0; named < kNamesPerCall && !m_arrived.empty();) {
        // A client removed meanwhile was named "Unknown" then; its answer
        // costs a look-up, not a place in the batch (the answers for a
        // crowd that left must not hold up the name of a client after it).
        const CPortOwnerSearch::sAnswer& answer = m_arrived.front();
        const auto found = m_unnamed.find(answer.key);
        if (found != m_unnamed.end()) {
            NameClient(*found->second, answer.name);
            ++named;
        }
        m_arrived.pop_front();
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
    m_unnamed.erase(stats.ClientId);
    if (client.Quiet()) {
        CountQuiet(eQuietLine::Accepted);
        return;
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
        // vain (for every client of a crowd that leaves at once). Its
        // question is taken back before any search.
        m_search->Forget(client->Stats().ClientId);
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
