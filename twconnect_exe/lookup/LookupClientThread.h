// CLookupClientThread: the thread that serves one Lookup port connection.
// It owns the connection's socket (attached in the thread, so its
// notifications arrive in this thread's loop) and the five lookup services
// of the connection's protocol version (LookupServiceTable.h).
//
// Received text is cut into requests at "\n" or ";", whichever comes first.
// "S,SET CLIENT NAME" and "S,SET PROTOCOL" are handled here; every other
// request is offered to the services in slot order, and a request nobody
// takes gets "E,!SYNTAX_ERROR!,\r\n" ("!SYNTAX_ERROR!" when it ended with
// ";"). Each request runs to its end, vendor exchange included, before the
// next one is looked at.
//
// Life: made (suspended) and owned by CLookupServerListenSocket on the main
// thread; ends when the client closes, on a receive error, when the client
// stops taking data for longer than the stall limit, or on RequestStop
// (shut-down), which also makes every wait of a running request give up.
// It removes itself from the connection list as it ends; the listener
// joins and deletes ended threads.
//
// The connection's CClientStats and its services' counters are written on
// this thread under the stats mutex; the main thread copies them through
// CLookupConnectionList under the list lock and that mutex.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "common/LogMux.h"
#include "platform/AsyncSocket.h"
#include "common/ClientStats.h"
#include "twconnect_exe/lookup/BaseLookup.h"
#include "twconnect_exe/lookup/LookupServerInfo.h"
#include "twconnect_exe/lookup/LookupServiceTable.h"
#include "twconnect_exe/lookup/TWConnectThreadMux.h"

namespace tw {

class CLookupConnectionList;
class CLookupClientThread;

class CLookupClientSocket : public CAsyncSocket {
public:
    explicit CLookupClientSocket(CLookupClientThread* thread) : m_thread(thread) {}
    void OnReceive(int error) override;
    void OnClose(int error) override;

private:
    CLookupClientThread* m_thread;
};

class CLookupClientThread : public CTWConnectThreadMux {
public:
    static constexpr int kReceiveBufferSize = 65536;
    static constexpr int kClientSendBufferSize = 8 * 1024 * 1024;
    static constexpr size_t kMaxSendPerCall = 8 * 1024 * 1024;
    // Text without a request terminator is dropped beyond this size.
    static constexpr size_t kMaxPendingText = 64 * 1024;
    static constexpr std::chrono::milliseconds kDefaultClientStallTimeout{60000};

    // Assigns the next Lookup client id (the first connection gets 1).
    CLookupClientThread(std::shared_ptr<CLookupConnectionList> list, std::shared_ptr<CLookupServerInfo> serverInfo);
    ~CLookupClientThread() override;

    // Before Start.
    void SetClientName(const std::string& name);
    void SetClientStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }
    // Starts the thread serving the accepted socket handle, which it then
    // owns. On failure the handle stays the caller's.
    bool Start(SOCKET handle);

    // Any thread: ends the thread's loop and makes running work give up.
    void RequestStop();

    // Any thread (they take the stats mutex).
    CClientStats GetClientStatsCopy() const;
    // The merged counters of the five service slots.
    CSocketStats GetServiceStats() const;

    // CTWConnectThreadMux
    int32_t SendToClient(std::string_view text) override;
    sServerAddress GetServerAddress(int kind) override;
    std::string GetServerLoginString(int kind) override;
    std::string GetUserLogin() override;
    int32_t GetClientId() override { return m_clientId; }
    std::string GetClientName() override;
    bool IsStopping() const override { return m_stopping.load(); }
    void WaitClientWritable(std::chrono::milliseconds timeout) override;
    std::mutex* GetStatsMutex() override { return &m_statsMutex; }

    // Socket notifications (this thread).
    void OnClientReceive();
    void OnClientClose();

protected:
    bool InitInstance() override;
    int ExitInstance() override;

private:
    void HandleLine(const std::string& line, bool semicolon);
    void SetProtocol(const std::string& line);
    void DispatchRequest(const std::string& line, bool semicolon);
    void SelectLookupClasses(int row);
    void ReleaseServices();
    void EndConnection();

    std::shared_ptr<CLookupConnectionList> m_list;
    std::shared_ptr<CLookupServerInfo> m_serverInfo;
    SOCKET m_handedSocket = INVALID_SOCKET;
    std::unique_ptr<CLookupClientSocket> m_socket;
    bool m_hardSendFailure = false;
    std::unique_ptr<char[]> m_receiveBuffer;
    std::string m_pending;
    bool m_discardingLine = false;
    std::array<std::unique_ptr<CBaseLookup>, kLookupSlotCount> m_services;
    std::array<CSocketStats, kLookupSlotCount> m_serviceStats;
    bool m_semicolon = false;
    bool m_protocolSet = false;
    const int32_t m_clientId;
    CClientStats m_clientStats;
    CLogMux m_log;
    mutable std::mutex m_statsMutex; // m_clientStats, m_services, m_serviceStats
    std::atomic<bool> m_stopping{false};
    std::chrono::milliseconds m_stallTimeout = kDefaultClientStallTimeout;
    std::chrono::steady_clock::time_point m_stallSince{}; // zero: sends are moving
    bool m_ended = false;
    bool m_started = false;
};

} // namespace tw
