// CAdminClientProxySocket: one Admin port connection. Its input is read only
// when the listener services it (at the end of a round of the loop in which
// the socket had input or room for waiting output): at most 1,023 bytes a
// time, split into lines at CR or LF
// as on the other ports (a run of them ends one line), each line taken out
// of the input and then handled as one command; the
// replies are queued and sent at the end of the same servicing.
//
// Commands that change the credentials or the feed (login id, password,
// save-login, auto-connect, connect, disconnect) are refused with an "E,"
// line unless the client runs as the same user as twconnect. A password is
// never logged, echoed or stored in the clear: only its protected form is
// kept, and replies and log lines show the masked form.
//
// Bounded: a line longer than kMaxPendingInput bytes, or output that the
// client leaves unread beyond kMaxQueuedOutput bytes, cuts the connection
// off (with a log line). The listener owns the object.
#pragma once

#include "common/LogMux.h"
#include "platform/AsyncSocket.h"
#include "common/ClientStats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class CAdminServerListenSocket;
class IAdminHost;

class CAdminClientProxySocket : public CAsyncSocket {
public:
    static constexpr int kReadSize = 1023;
    static constexpr size_t kMaxPendingInput = 16 * 1024;
    static constexpr size_t kMaxQueuedOutput = 8 * 1024 * 1024;

    CAdminClientProxySocket(CAdminServerListenSocket& listener, IAdminHost& host);
    ~CAdminClientProxySocket() override;

    // Reads and handles the input, then sends the queued output.
    void SendQueued();
    // Sends the queued output only.
    void SendQueuedOutput() { SendOutput(); }
    // Queues text for the client (sent by the next SendQueued).
    void Queue(std::string_view text);
    // Handles one command line (without its line end); true when the caller is
    // to log the line (commands that log a masked form of their own give false).
    bool ProcessLine(std::string line);

    // Finds out, right after the accept while the peer's socket surely
    // exists, whether the client runs as the same user, and keeps the
    // peer's socket (its inode) for naming the client's program later
    // without asking the kernel again.
    void IdentifyPeer() { PeerIsSameUser(); }
    // The inode of the peer's socket as the kernel gave it at IdentifyPeer;
    // 0 when it could not say.
    uint64_t PeerInode() const { return m_peerInode; }

    // A client of a crowd (accepted when the listener had logged enough
    // connections that second): its connection's own lines (accepted,
    // closed, what is sent to it, failed sends) are counted by the listener
    // instead of logged one by one.
    void SetQuiet() { m_quiet = true; }
    bool Quiet() const { return m_quiet; }

    // Set once the listener has named the client after its program.
    bool Named() const { return m_named; }
    void SetNamed() { m_named = true; }

    bool WantsClientStats() const { return m_wantsStats; }
    const CClientStats& Stats() const { return m_stats; }
    CClientStats& Stats() { return m_stats; }
    const std::string& Protocol() const { return m_protocol; }
    // Set once the connection has been cut off or closed.
    bool IsFinished() const { return m_finished; }

    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

private:
    friend class CAdminServerListenSocket; // keeps m_ready

    void ReadInput();
    void HandleLines();
    void SendOutput();
    void CutOff(const char* reason);
    // The same user as twconnect; asked once, on first need.
    bool PeerIsSameUser();
    bool Refuse(std::string_view command);

    void SetProtocol(std::string_view version);
    void SetPassword(std::string& password);
    void RegisterClientApp(std::string_view argument);

    CAdminServerListenSocket& m_listener;
    IAdminHost& m_host;
    CClientStats m_stats;
    std::string m_input;
    std::string m_output;
    std::string m_protocol = "4.9";
    bool m_wantsStats = false;
    bool m_finished = false;
    bool m_named = false;
    bool m_quiet = false;
    bool m_ready = false; // in the listener's list of connections to service
    std::optional<bool> m_sameUser;
    uint64_t m_peerInode = 0;
    CLogMux m_log;
};

} // namespace tw
