// CLookupServerListenSocket: the Lookup port's listener. Made on the main
// thread once the user has logged in; it listens on 127.0.0.1 and starts one
// CLookupClientThread per accepted connection.
//
// It owns the connection threads (ended ones are joined and deleted on the
// next accept or statistics call) and shares the connection list with them.
// Destroying it stops every connection: each thread is told to stop (which
// also cuts short a running request) and joined, for at most
// kShutdownWait in all. A thread still running after that is left to end
// on its own; it keeps what it uses alive, so nothing dangles.
//
// Main thread only, except where noted.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/LogMux.h"
#include "platform/AsyncSocket.h"
#include "common/ClientStats.h"
#include "twconnect_exe/lookup/LookupClientThread.h"
#include "twconnect_exe/lookup/LookupConnectionList.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"

namespace tw {

class CLookupServerListenSocket : public CAsyncSocket {
public:
    static constexpr std::chrono::milliseconds kShutdownWait{5000};

    explicit CLookupServerListenSocket(std::shared_ptr<CLookupServerInfo> serverInfo);
    ~CLookupServerListenSocket() override;

    // Creates the socket on 127.0.0.1:port (accept notifications only) and
    // listens. False on failure (GetLastError tells).
    bool ListenLocal(unsigned port);
    // How long a connection may take no data before it is given up.
    void SetClientStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    void OnAccept(int error) override;

    // Statistics for the main window (under the lookup list lock).
    bool CollectClientStats(std::vector<CClientStats>* list, bool closed);
    double GetTotalKBReceived();
    int32_t GetTotalRequestCount();
    double GetClosedKBSent();
    size_t GetConnectionCount();

private:
    void ReapEndedThreads();
    void StopAll();

    std::shared_ptr<CLookupServerInfo> m_serverInfo;
    std::shared_ptr<CLookupConnectionList> m_list;
    std::vector<std::unique_ptr<CLookupClientThread>> m_threads;
    std::chrono::milliseconds m_stallTimeout = CLookupClientThread::kDefaultClientStallTimeout;
    CLogMux m_log;
};

} // namespace tw
