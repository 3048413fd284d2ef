/*
 * Hands each accepted socket to a thread of its own and winds the threads down within a time
 * limit. OnAccept names the client, passes the raw handle on and keeps the thread object only once
 * it has started. m_threads says which objects are owned here, while m_list says which connections
 * count as live. The two can differ for a while, because a thread leaves the list by itself but
 * stays in m_threads until it is reaped.
 */
#include "twconnect_exe/lookup/LookupServerListenSocket.h"

#include <sys/socket.h>

#include <algorithm>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "common/PortOwner.h"

namespace tw {

CLookupServerListenSocket::CLookupServerListenSocket(std::shared_ptr<CLookupServerInfo> serverInfo)
    : m_serverInfo(std::move(serverInfo))
    , m_list(std::make_shared<CLookupConnectionList>())
{
}

CLookupServerListenSocket::~CLookupServerListenSocket()
{
    // Closing first keeps new connections from being accepted while StopAll empties m_threads.
    Close();
    StopAll();
}

bool CLookupServerListenSocket::ListenLocal(unsigned port)
{
    // An existing socket goes straight to Listen, and port is then not used.
    if (GetSocketHandle() == INVALID_SOCKET && !Create(port, SOCK_STREAM, FD_ACCEPT, "127.0.0.1")) {
        return false;
    }
    return Listen();
}

void CLookupServerListenSocket::OnAccept(int error)
{
    // Done before the error check, so that a failed accept also clears out ended threads.
    ReapEndedThreads();
    if (error != 0) {
        return;
    }
    CAsyncSocket accepted;
    if (!Accept(accepted)) {
        return;
    }
    std::string peerAddress;
    unsigned peerPort = 0;
    std::string clientName;
    // Both queries need the handle, so they come before Detach. If the peer is unknown, the name
    // stays empty and the connection is still served.
    if (accepted.GetPeerName(peerAddress, peerPort)) {
        clientName = GetPeerOwnerName(accepted.GetSocketHandle());
    } else {
        m_log.Log(LOG_LOOKUPERROR, LOG_STATUS, "Unable to query OS for connecting process name.  Error Code: {}",
                  CAsyncSocket::GetLastError());
    }

    auto thread = std::make_unique<CLookupClientThread>(m_list, m_serverInfo);
    thread->SetClientName(clientName);
    thread->SetClientStallTimeout(m_stallTimeout);
    const SOCKET handle = accepted.Detach();
    // Listed before Start, because a short-lived thread may already have removed itself when Start
    // returns; adding it afterwards would leave a stale pointer in the list.
    m_list->Add(thread.get());
    if (!thread->Start(handle)) {
        // A thread that never ran cannot remove itself.
        m_list->Remove(thread.get());
        const int code = CAsyncSocket::GetLastError();
        const std::string text = fmt::format("E,Failure to create lookup thread ({}).,", code);
        // After a failed Start the handle still belongs here, so it is attached again to tell the
        // client and close the connection.
        accepted.Attach(handle, 0);
        accepted.Send(text.data(), static_cast<int>(text.size()));
        accepted.ShutDown(SD_BOTH);
        accepted.Close();
        m_log.LogText(LOG_LOOKUPERROR, LOG_TO_CLIENT, text);
        return;
    }
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "LOOKUP SOCKET ACCEPTED. Client ID: {} - Client Name: {}",
              thread->GetClientId(), clientName);
    // Comes last because the move empties thread, which the log line above still reads.
    m_threads.push_back(std::move(thread));
}

void CLookupServerListenSocket::ReapEndedThreads()
{
    std::erase_if(m_threads, [](const std::unique_ptr<CLookupClientThread>& thread) { return thread->HasEnded(); });
}

void CLookupServerListenSocket::StopAll()
{
    // Every thread is told before the first wait, so they wind down side by side and share one
    // deadline.
    for (const auto& thread : m_threads) {
        thread->RequestStop();
    }
    const auto deadline = std::chrono::steady_clock::now() + kShutdownWait;
    std::minstd_rand random(std::random_device{}());
    for (;;) {
        // Reaping precedes the deadline check, so threads that ended during the last wait are
        // still joined and deleted.
        ReapEndedThreads();
        if (m_threads.empty()) {
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        m_log.Log(LOG_CONNECTIVITY, LOG_STATUS, "WAITING FOR {} LOOKUP THREADS TO EXIT", m_threads.size());
        // Waits at most 99 ms on the first thread; the next pass then checks all of them, so one
        // hung thread does not hold back the others.
        m_threads.front()->Join(std::chrono::milliseconds(random() % 100));
    }
    // Threads cannot be killed safely. Each one holds what it uses (the
    // connection list, the server information), so it can finish on its
    // own; its object is given up rather than destroyed under it.
    m_log.Log(LOG_DEBUG, LOG_STATUS, "ABANDONING {} HUNG LOOKUP THREADS", m_threads.size());
    for (auto& thread : m_threads) {
        (void)thread.release();
    }
    m_threads.clear();
}

bool CLookupServerListenSocket::CollectClientStats(std::vector<CClientStats>* list, bool closed)
{
    ReapEndedThreads();
    if (!list) {
        return false;
    }
    m_list->CollectClientStats(*list, closed);
    return true;
}

double CLookupServerListenSocket::GetTotalKBReceived()
{
    ReapEndedThreads();
    return m_list->GetTotalKBReceived();
}

int32_t CLookupServerListenSocket::GetTotalRequestCount()
{
    ReapEndedThreads();
    return m_list->GetTotalRequestCount();
}

double CLookupServerListenSocket::GetClosedKBSent()
{
    return m_list->GetClosedKBSent();
}

size_t CLookupServerListenSocket::GetConnectionCount()
{
    return m_list->LiveCount();
}

} // namespace tw
