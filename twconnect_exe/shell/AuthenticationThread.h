// CAuthenticationThread: the login thread. It owns the credential store
// (CTWLAuthServerThread), fetches the vendor's server addresses from the
// login host's address-list service, runs the login dialogue with the login
// server once per product to authenticate, rewrites the greeting and the
// service login strings when the quote server sends a new token, and reports
// progress (status steps) and the verdict (WM_AUTH_COMPLETE) to whoever asked
// for the login.
//
// This class is the thread's logic: every handler runs on the login thread.
// What it needs of its surroundings (its message queue and timer, a socket
// to the login host, posting to the requester) comes through
// ILoginThreadHost, so the same logic runs on the platform's worker thread
// and under the blocking client (LoginClient.h). Messages arrive through
// OnMessage; socket lines through OnSocketLine.
//
// Called from other threads (each takes the guard): SetLoginRequest,
// SetLoginPort, SetLoginHost, SetServerToken, GetAuthenticationResult, and
// Store() for store requests (the store serialises them itself).
//
// No password character is ever logged: the password travels from the store
// to the socket in secure memory and is wiped right after the send.
#pragma once

#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "platform/EventLoop.h"
#include "twconnect_exe/core/FeedIds.h"
#include "twconnect_exe/shell/AuthRequest.h"
#include "twconnect_exe/shell/AuthServerThread.h"
#include "common/SecureText.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tw {

// Thread messages of the login thread (besides WM_TIMER and the socket's
// WM_SOCKET_CONNECTED / WM_SOCKET_CLOSED).
enum AuthThreadMessage : uint32_t {
    WM_AUTH_LOGIN = 1027,
    WM_AUTH_COMPLETE = 1028,
    WM_AUTH_ABORT = 1033,
    WM_AUTH_RESOLVE_HOST = 1034,
    WM_AUTH_SERVER_TOKEN = 1035,
};

// Something the login thread posted to the one who asked for the login: a
// status step (message StatusUpdateMessage(), the step in wParam) or
// WM_AUTH_COMPLETE (the verdict in wParam), to a window or a thread.
struct sLoginPost {
    // The registered "TWCONNECT_STATUS_UPDATE" message (registered on first
    // use). A fixed number could be the id another registered name was given.
    static uint32_t StatusUpdateMessage();
    uintptr_t window = 0;
    uint32_t threadId = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
};

// Status steps posted with "TWCONNECT_STATUS_UPDATE".
enum LoginStatusStep : int {
    kStatusRetrievingAddresses = 1,
    kStatusRetrievedAddresses = 2,
    kStatusProductSent = 5,
    kStatusLoginSent = 6,
    kStatusPasswordSent = 7,
    kStatusAuthorized = 8,
    kStatusAddressListFailed = 15,
    // Not a step of the login window (it shows none above 24): the login
    // server refused the connection, so this attempt is over.
    kStatusLoginServerUnreachable = 100,
};

// Verdicts carried by WM_AUTH_COMPLETE.
enum LoginResultCode : int32_t { kLoginNoResult = -1, kLoginIncomplete = 0, kLoginAccepted = 1, kLoginRefused = 2 };

struct sAuthenticationResult {
    int32_t code = kLoginNoResult;
    char text[1024] = {};
};

// The one connection to the login host. Notifications come back as
// WM_SOCKET_CONNECTED / WM_SOCKET_CLOSED messages and OnSocketLine calls.
class ILoginLink {
public:
    virtual ~ILoginLink() = default;
    // 0 when the connection is made or under way (WM_SOCKET_CONNECTED
    // follows); otherwise the error (nothing follows).
    virtual int Connect(const std::string& host, uint16_t port) = 0;
    // 0, or an error code (10035 when it would block).
    virtual int Send(std::string_view data) = 0;
    // Shuts both directions; no notification.
    virtual void ShutDown() = 0;
    // Closes; a graceful WM_SOCKET_CLOSED follows.
    virtual void Close() = 0;
    virtual bool IsValid() const = 0;
};

class ILoginThreadHost {
public:
    virtual ~ILoginThreadHost() = default;
    // A new socket owned by this thread; null with the error code on failure.
    virtual std::unique_ptr<ILoginLink> CreateLink(int& error) = 0;
    virtual void PostToSelf(uint32_t message, uintptr_t wParam) = 0;
    // "TWCONNECT_STATUS_UPDATE" with the step to the requester's window.
    virtual void PostStatus(uintptr_t window, int step) = 0;
    virtual void PostToWindow(uintptr_t window, uint32_t message, uintptr_t wParam) = 0;
    virtual void PostToThread(uint32_t threadId, uint32_t message, uintptr_t wParam) = 0;
    // Periodic WM_TIMER with wParam = the returned id; 0 on failure.
    virtual uintptr_t SetTimer(uintptr_t requestedId, std::chrono::milliseconds period) = 0;
    virtual void KillTimer(uintptr_t id) = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class CAuthenticationThread {
public:
    static constexpr int32_t kIdleMark = 9999;
    static constexpr int32_t kCountdownLimit = 5;
    static constexpr uintptr_t kTimerIdRequested = 42069;
    static constexpr std::chrono::milliseconds kTimerPeriod{250};
    static constexpr std::chrono::milliseconds kAddressRetryDelay{1000};
    // The login host when no setting names one: the simulator on this machine.
    static constexpr const char* kDefaultLoginHost = "127.0.0.1";

    explicit CAuthenticationThread(ILoginThreadHost& host, std::string readyEventName = "TidewellAuthEvent");
    virtual ~CAuthenticationThread();
    CAuthenticationThread(const CAuthenticationThread&) = delete;
    CAuthenticationThread& operator=(const CAuthenticationThread&) = delete;

    // On the thread, before any message: timer, store (started and ready).
    bool InitInstance();
    // On the thread, at its end: stops and deletes the store, closes the socket.
    void ExitInstance();

    // One thread message.
    void OnMessage(uint32_t message, uintptr_t wParam);
    // One complete line received on the thread's socket, without CR/LF.
    void OnSocketLine(std::string_view line);

    // Any thread.
    void SetLoginRequest(const CAuthRequestAsync& request);
    void SetLoginPort(uint16_t port);
    void SetLoginHost(const std::string& host);
    void SetServerToken(std::string_view token);
    sAuthenticationResult GetAuthenticationResult();
    CTWLAuthServerThread* Store() const { return m_store.get(); }

    // For tests and diagnostics (login thread only).
    int32_t State() const { return m_state; }
    bool AddressListReady() const { return m_addressListReady; }

private:
    // Message handlers.
    void OnAuthLogin(uintptr_t wParam);
    void OnAuthAbort();
    void OnResolveHost();
    void OnSocketConnected(int error);
    void OnSocketClosed(int error);
    void OnServerToken();
    void OnTimer(uintptr_t timerId);

    void ConnectToLoginServer();
    void ConnectToServer(const std::string& host, uint16_t port);
    void ResetSocket();
    void DisconnectSocket();
    void ClearAuthenticationResult();
    void PostStatus(int step);
    void Send(std::string_view data, bool withPeriod);

    // Address list and login dialogue.
    void OnAddressLine(std::string_view line);
    void OnDialogueLine(std::string_view line);
    void SendProductLine();
    void SendLoginId();
    void SendPassword();
    void ProcessLoginReply(std::string_view line);
    void OnRefusal();
    void OnAcceptance();
    sProductEntry NextProductToAuthenticate();

    // Store wrappers: defaults without a store or a valid answer.
    int32_t ProductCount(int32_t selector);
    sProductEntry ProductBySelector(int32_t selector);
    bool AddOrUpdateProduct(const sProductEntry& product);
    bool RemoveProduct(const sProductEntry& product);
    std::string LoginId();
    bool CredentialsValid();
    void StoreCurrentVersion(const std::string& version);
    sServerEntry ServerEntry(int32_t kind);
    bool StoreServerAddress(int32_t kind, const std::string& host, int32_t port, bool fromLoginHost);
    std::string ClientGreeting();
    std::string ServiceLoginString(int32_t kind);
    void StoreClientGreeting(std::string_view text);
    void StoreServiceLoginString(int32_t kind, std::string_view text);
    void StoreAuthorizationCodes(const std::string& codes);
    void StoreClientStatsInfo(const sClientStatsInfo& info);
    void StoreSymbolLimit(int32_t limit);
    int32_t SymbolLimit();
    std::string OSString();

    ILoginThreadHost& m_host;
    std::string m_readyEventName;
    std::unique_ptr<CTWLAuthServerThread> m_store;
    std::unique_ptr<ILoginLink> m_link;
    CLogMux m_log;

    // Guarded: set from other threads.
    std::mutex m_guard;
    CAuthRequestAsync m_loginRequest;
    sAuthenticationResult m_result;
    uint16_t m_loginPort = 0;
    std::string m_loginHost = kDefaultLoginHost;
    CSecureText m_serverToken;

    // Login thread only.
    uintptr_t m_timerId = 0;
    int32_t m_countdown = kIdleMark;
    int32_t m_state = -1;
    int32_t m_addressCount = 0;
    bool m_addressListReady = false;
    bool m_userReady = false;
};

} // namespace tw
