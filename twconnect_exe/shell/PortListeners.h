// CPortListeners: the connection manager's local ports. It owns, for the
// program's life, the listener of each port on 127.0.0.1 and the client
// managers behind the two quote ports:
//  - Admin: the CAdminServerListenSocket, listening from start-up (before
//    the login window), its commands handed to the IAdminHost given;
//  - Level1 and Level2: one listener each, whose connections go to the
//    port's client manager (CClientManager of the level 1 link,
//    CClientManagerDepth of the level 2 link); each manager is made the only
//    observer of its link here and removed from it before it goes;
//  - Derivative: each connection on its own streaming-bars thread;
//  - Lookup: made after the first successful login, once.
//
// It promises:
//  - a port that cannot listen is reported ("Unable to Listen on ... port
//    (n).  Error Code:e", with the process that holds the port when it is
//    known) to the log and the alert sink, and tried again every
//    kRetryInterval until it listens; the report is repeated only when its
//    text changes (another holder). The other ports go on meanwhile, and
//    MissingPorts says which are missing and who holds them;
//  - what the clients of the quote and Admin ports have waiting leaves on
//    SendWaiting (the main loop calls it once per round, before it waits);
//    closed clients are released by PurgeClosedClients, never inside their
//    own notification;
//  - Close ends the Lookup listener's and the Derivative port's threads and
//    waits for them; nothing of theirs runs after it.
//
// It reaches the program around it only through what it is given: the
// application object's answers, the post to the main window,
// the login-window test, and the alert sink. Every method runs on the
// loop's thread. The application object, the loop, the links and the host
// must outlive it.
#pragma once

#include "common/ClientAsyncSocket.h"
#include "common/ClientStats.h"
#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "platform/EventLoop.h"
#include "twconnect_exe/client_services/AdminServerListenSocket.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/client_services/ClientManagerDepth.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CLookupServerListenSocket;
class CQuoteServer;
class CTwconnectApp;
class IAdminHost;

class CPortListeners {
public:
    using AlertSink = std::function<void(const std::string& text)>;

    // Posts one of the main window's messages to the main loop.
    using MainWindowPost = std::function<void(uint32_t message, uintptr_t wParam)>;

    // postToMainWindow: how the client managers' messages reach the main
    // window; loginWindowOpen: true while the login window is open; alert:
    // where a port that cannot listen is reported besides the log.
    CPortListeners(CTwconnectApp& app, CEventLoop& loop, MainWindowPost postToMainWindow, IAdminHost& adminHost,
                   CQuoteServer& level1, CQuoteServer& level2, std::function<bool()> loginWindowOpen,
                   AlertSink alert);
    ~CPortListeners();
    CPortListeners(const CPortListeners&) = delete;
    CPortListeners& operator=(const CPortListeners&) = delete;

    static constexpr std::chrono::milliseconds kRetryInterval{1500};

    void ListenOnAdminPort();
    // Derivative, Level1 and Level2, in that order.
    void ListenOnClientPorts();
    // The first call makes the Lookup listener; later calls do nothing.
    void ListenOnLookupPort();
    // "Level1 port 5009 is held by NAME (pid P, uid U)", one line
    // per port that does not listen yet; empty when all listen.
    std::string MissingPorts() const;
    void SendWaiting();
    void PurgeClosedClients();
    void Close();

    CClientManager& Level1Clients() { return m_level1Clients; }
    CClientManagerDepth& Level2Clients() { return m_level2Clients; }
    CAdminServerListenSocket& Admin() { return m_admin; }
    // Null before the first login.
    CLookupServerListenSocket* Lookup() const { return m_lookup.get(); }

private:
    enum ePort { kAdmin, kDerivative, kLevel1, kLevel2, kLookup, kPortCount };
    struct sMissing {
        bool missing = false;
        unsigned number = 0;
        std::string holder;   // "NAME (pid P, uid U)"; empty when unknown
        std::string reported; // the last failure text reported
    };

    // One attempt to listen on the port; the error of a failure in error.
    bool TryListen(ePort port, int& error, bool& createFailed);
    // Listens, or reports and keeps the port for the retry timer.
    void Listen(ePort port);
    void RetryMissing();
    std::string ListenFailureText(const char* what, const char* port, unsigned number, int error,
                                  const std::string& holder) const;
    void ReportListenFailure(const std::string& text);

    CEventLoop& m_loop;
    std::array<sMissing, kPortCount> m_missing{};
    bool m_retryArmed = false;

    CTwconnectApp& m_app;
    CQuoteServer& m_level1;
    CQuoteServer& m_level2;
    AlertSink m_alert;
    CLogMux m_log;
    CAdminServerListenSocket m_admin;
    CClientManager m_level1Clients;
    CClientManagerDepth m_level2Clients;
    CTWLStreamSocket m_level1Listener;
    CTWLStreamSocket m_level2Listener;
    CClientAsyncSocket m_derivativeListener{"\r\n"};
    std::unique_ptr<CLookupServerListenSocket> m_lookup;
    bool m_closed = false;
};

} // namespace tw
