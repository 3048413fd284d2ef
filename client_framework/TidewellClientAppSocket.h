// CTidewellClientAppSocket: one of a display program's connections to
// twconnect's local ports. It connects asynchronously, retries a failed
// connect a fixed number of times 250 ms apart (from a timer of the
// thread's event loop, so the window keeps painting meanwhile), introduces
// itself once connected with the handshake lines (protocol, client name,
// Level1 field list, pending command; an empty text sends nothing), and
// hands every received line with its slot to its owner (the frame's links)
// through LineHandlerTable, chosen by the line's first byte.
//
// Before anything is sent on a connection to one of twconnect's ports (the
// slots of the Level1, Level2, Lookup and Admin connections), the listener
// at the other end must belong to a process of the user's own: a port held
// by anyone else's process is refused like a failed connect (closed with
// nothing sent, WSAEACCES), said once in the log, and named by
// BlockedReason until a connection is believed again. Send sends nothing
// before the listener has been believed.
//
// After the last retry the owner may take the failure over (it is
// bringing twconnect back); otherwise a message box says the program cannot
// connect and the socket stays, unconnected. A close (orderly, reset or
// half-close by the peer, or Close) is handed to the closed notice; the
// owner then replaces the connection.
//
// The owner is not owned and must outlive the socket; the owner's links own
// their sockets. Everything runs on the thread of the socket's event loop.
#pragma once

#include "common/TWLStreamSocket.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tw {

class CFrameLinks;

// A program's connection slots: the one a socket fills names its twconnect
// port and goes with each line it hands to the links.
enum ConnectionIndex : int {
    kLevel1Connection = 0,
    kMarketDepthConnection = 1,
    kLookupConnection = 2,
    kAdminConnection = 3,
    kScansConnection = 4,
    kConnectionCount = 5,
};

class CTidewellClientAppSocket : public CTWLStreamSocket {
public:
    using LineHandler = void (*)(CFrameLinks* owner, int slot, std::string_view line);
    using LineHandlerTable = std::array<LineHandler, 256>;
    // Shows the box for a connection that gave up; returns nothing useful.
    using FailureNotice = std::function<void(const std::string& text)>;

    static constexpr int kDefaultBufferSize = 65536;
    static constexpr std::chrono::milliseconds kRetryDelay{250};

    CTidewellClientAppSocket(int bufferSize, int retries);
    ~CTidewellClientAppSocket() override;

    bool Connect(const std::string& host, unsigned port) override;
    // Also drops a retry still waiting: a closed connection stays closed.
    void Close() override;
    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnLine(std::string_view line) override;
    // Refused (SOCKET_ERROR, WSAENOTCONN) until the connection is made and
    // its listener believed.
    int Send(const void* data, int length, int flags = 0) override;

    LineHandlerTable& Handlers() { return m_handlers; }
    void SetOwner(CFrameLinks* owner) { m_owner = owner; }
    // The connection slot this socket fills (-1: none), handed with each line.
    void SetSlot(int slot) { m_slot = slot; }
    int Slot() const { return m_slot; }
    CFrameLinks* Owner() const { return m_owner; }
    void SetProtocol(std::string text) { m_protocol = std::move(text); }
    void SetClientName(std::string text) { m_clientName = std::move(text); }
    void SetUpdateFields(std::string text) { m_updateFields = std::move(text); }
    void SetPendingCommand(std::string text) { m_pendingCommand = std::move(text); }
    void SetFailureNotice(FailureNotice notice) { m_notice = std::move(notice); }
    // Called when the connection closes or fails after it was made.
    void SetClosedNotice(std::function<void()> notice) { m_closedNotice = std::move(notice); }
    // Asked before the failure notice once the last attempt failed: true
    // when the caller takes the failure over, and no notice is shown.
    void SetGiveUpHandler(std::function<bool(int error)> handler) { m_giveUp = std::move(handler); }
    // Called after each attempt refused because its listener is not the
    // user's own (BlockedReason says why), before the next attempt.
    void SetRefusedNotice(std::function<void()> notice) { m_refusedNotice = std::move(notice); }
    const std::string& Protocol() const { return m_protocol; }
    const std::string& PendingCommand() const { return m_pendingCommand; }
    const std::string& ClientName() const { return m_clientName; }

    int RetriesLeft() const { return m_retriesLeft; }
    // Connect attempts made so far (the first and every retry).
    int Attempts() const { return m_attempts; }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // True from a believed connect until the connection closes.
    bool IsConnected() const { return m_connected; }
    // Why the last attempt was refused, for the user ("Tidewell's Level1
    // port 5009 is held by another user's process NAME (uid N)"); empty
    // when it was not (or a later one was believed).
    std::string BlockedReason() const { return m_blockedReason; }

    // The twconnect port a connection slot is, for texts ("Level1",
    // "Level2", "Lookup", "Admin"); null for a slot that is not one.
    static const char* TwconnectPortName(int slot);
    // The text BlockedReason gives for a listener of someone else's.
    static std::string BlockedText(const char* portName, int port, uid_t uid, const std::string& process,
                                   bool known);

    // "%s is unable to connect to Tidewell. ..." for a client name and error.
    static std::string FailureText(const std::string& clientName, int error);

private:
    void SendHandshakeLine(const std::string& text, int messages);
    // 0 when the listener reached may be sent to. Otherwise the connection
    // is closed: WSAEACCES for a listener that is not the user's own (the
    // reason kept), WSAECONNREFUSED for one that closed right after taking
    // the connection (twconnect ending), tried again as a refusal is.
    int CheckListener();
    void Retry();

    LineHandlerTable m_handlers{};
    std::function<void()> m_closedNotice;
    std::function<bool(int error)> m_giveUp;
    std::function<void()> m_refusedNotice;
    CFrameLinks* m_owner = nullptr;
    int m_slot = -1;
    std::string m_protocol;
    std::string m_clientName;
    std::string m_updateFields;
    int m_retriesLeft;
    std::string m_host;
    int m_port = 0;
    std::string m_pendingCommand;
    FailureNotice m_notice;
    int m_attempts = 0;
    bool m_connected = false;
    std::string m_blockedReason;
    bool m_retryArmed = false;
    CEventLoop* m_loop = nullptr;
};

} // namespace tw
