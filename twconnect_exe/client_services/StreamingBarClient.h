// StreamingBarClient: the thread that serves one Derivative port connection
// (streaming bars). It owns three CClientAsyncSocket connections, all on
// this thread: the accepted client connection, and its own loopback
// connections to twconnect's Level1 port (client name "_TWIF_SBL1",
// protocol 5.1) and Lookup port ("_TWIF_SBLOOKUP", protocol 5.1), reached
// at the port numbers configured in the registry when the connection was
// accepted (read by StartThread on the listener's thread, so bar threads
// never open the registry themselves). The requests, watches and bars are
// its CStreamingBarSession's.
//
// How the main program uses it:
//
//   CClientAsyncSocket listener;   // on the main thread, kept for the program's life
//   if (!listener.ListenLocal(CKorvexPorts().GetDerivativePort(),
//                             StreamingBarClient::ThreadStarter())) { ...report... }
//   ...
//   // at shut-down, after the listener is closed or destroyed:
//   StreamingBarClient::WaitForAllToExit();
//
// Every accepted connection then gets its own thread, which lives until the
// client disconnects or WaitForAllToExit stops it. A client that only ends
// its sending side still gets its replies: its requests are handled, and
// the connection closes once no watch is loading its history and every
// line has gone (or kEndedClientGrace after the end, whichever is first). The thread connects to
// Level1 first, then to Lookup (a refused connect is retried every
// kReconnectDelay), and handles lines only while both are connected; until
// then received text waits (up to the socket's input limit). A
// loopback connection that closes is made again; the Level1 watches are
// then sent again, and histories still loading from a closed Lookup
// connection end with what arrived. A loopback port held by another
// user's listener gets nothing (not even the greeting): it is said once in
// the log and tried again as a refusal is. The thread sleeps in its event loop
// until a socket, a message or a retry time needs it: a partial line never
// makes it spin.
//
// Process-wide: the list of bar threads (guarded by a mutex) owns every
// StreamingBarClient; ended ones are deleted on the next start and by
// WaitForAllToExit, never while their thread runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/LogMux.h"
#include "platform/WinThread.h"
#include "twconnect_exe/client_services/StreamingBarSession.h"
#include "common/ClientAsyncSocket.h"

namespace tw {

class StreamingBarClient : public CWinThread, private CStreamingBarOutput {
public:
    static constexpr std::chrono::milliseconds kReconnectDelay{250};
    static constexpr std::chrono::milliseconds kDefaultExitWait{5000};
    // A line (without its end) longer than this is dropped; on the client
    // connection it is answered with the invalid-request line.
    static constexpr size_t kMaxLineLength = 64 * 1024;
    // A client that lets more than this wait unsent is disconnected.
    static constexpr size_t kMaxClientOutput = 32 * 1024 * 1024;
    // How long a client that ended its sending side is served at most.
    static constexpr std::chrono::seconds kEndedClientGrace{30};
    // How soon output a client that ended its sending side did not take
    // yet is offered again (its socket gives no notices any more).
    static constexpr std::chrono::milliseconds kEndedClientResend{20};

    // Starts a thread serving the accepted, detached handle (its peer's
    // program name given). False when the thread cannot be started; the
    // handle then stays the caller's.
    static bool StartThread(SOCKET handle, const std::string& clientName);
    // StartThread as the Derivative listener's thread starter.
    static CClientAsyncSocket::ThreadStarter ThreadStarter() { return &StartThread; }

    // Stops every bar thread (each closes its connections) and waits for
    // all of them to end, at most timeout in all. True when none is left
    // running; a thread that did not end in time is logged and left alone
    // (never killed), its object kept. Then new connections may start again.
    static bool WaitForAllToExit(std::chrono::milliseconds timeout = kDefaultExitWait);
    // Bar threads that have not ended yet.
    static size_t GetRunningCount();

    // Hands each complete line of buffer (CR or LF ends a line; empty lines
    // are skipped) to onLine and removes it; the unterminated tail stays.
    // A tail longer than kMaxLineLength is dropped together with the rest
    // of its line (discarding carries that over to the next call). Returns
    // the number of lines handed on.
    static size_t ProcessLines(std::string& buffer, bool& discarding,
                               const std::function<void(std::string_view)>& onLine);

    ~StreamingBarClient() override;

protected:
    bool InitInstance() override;
    int Run() override;
    void OnThreadMessage(const sThreadMessage& message) override;

private:
    StreamingBarClient(SOCKET handle, std::string clientName, unsigned level1Port, unsigned lookupPort);

    // A loopback connection and what this thread knows of it.
    struct sLoopback {
        const char* name;
        CClientAsyncSocket socket{"\r\n"};
        bool attempting = false;   // a connect was started and has not ended
        bool wasConnected = false; // connected at least once
        bool closed = false;       // closed since the last round; its tail is not handled yet
        bool discarding = false;   // dropping the rest of an over-long line
        std::string refusedListener{}; // the foreign listener last said, until our own answers
    };

    // One round of work between waits; see the class comment.
    void OnIdle();
    // For a client that ended its sending side: sends what waits and
    // closes the connection once nothing more is due.
    void FinishEndedClient();
    // False while the connection is not (yet) usable; starts it when due.
    bool EnsureConnected(sLoopback& loopback, unsigned port, std::string_view greeting);
    // Complete lines of one connection to the session.
    void DrainLines(CClientAsyncSocket& socket, bool& discarding, void (CStreamingBarSession::*handler)(std::string_view),
                    std::string_view name);
    std::chrono::milliseconds TimeUntilRetry() const;
    void CloseAll();

    // CStreamingBarOutput
    void SendToClient(std::string_view line) override;
    void SendToLevel1(std::string_view line) override;
    void SendToLookup(std::string_view line) override;
    bool ClientFull() const override { return m_clientOverflow; }

    CLogMux m_log;
    SOCKET m_handedSocket = INVALID_SOCKET;
    unsigned m_level1Port = 0;
    unsigned m_lookupPort = 0;
    sLoopback m_level1{"Level1"};
    sLoopback m_lookup{"Lookup"};
    CClientAsyncSocket m_client{"\r\n"};
    CStreamingBarSession m_session;
    bool m_clientDiscarding = false;
    bool m_clientOverflow = false;
    bool m_rewatchLevel1 = false;
    std::chrono::steady_clock::time_point m_retryAt{};
    std::chrono::steady_clock::time_point m_clientEndedAt{}; // when InputEnded came
};

} // namespace tw
