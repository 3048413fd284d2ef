// The end-to-end test's Admin-port connection, which learns from
// twconnect's once-a-second status line ("S,STATS,...,Connected,..." or
// "...,Not Connected,...") whether it is connected to the vendor.
//
// CKorvexSocket<TOwner> is the socket: created, connected and served on the
// thread that calls Connect (the UI thread); it announces the client name
// once the connection is made and keeps the feed-connected flag it was
// given up to date. After its peer closes it stays closed for good, and
// the flag reads not connected.
// CAdminClientThread is the admin client's own thread, which runs only an
// empty message loop; CAdminClient owns it and, before freeing it, closes
// the socket, tells the thread to quit and waits for it to end.
#pragma once

#include "platform/AsyncSocket.h"
#include "platform/WinThread.h"

#include <string>
#include <string_view>

namespace tw::diagnostics {

class CKorvexSocketBase : public CAsyncSocket {
public:
    static constexpr int kReceiveSize = 131072;
    static constexpr int kSocketBufferSize = 4 * 1024 * 1024;

    CKorvexSocketBase();
    ~CKorvexSocketBase() override;

    // The flag to keep (not owned; must outlive the socket); null: none.
    void SetFeedConnectedFlag(bool* flag) { m_feedConnected = flag; }

    using CAsyncSocket::Connect;
    // Starts connecting; false when closed for good or the connect fails at
    // once. The client name goes out when the connection is made.
    bool Connect(const std::string& host, unsigned port, const std::string& clientName);
    // 0, or the send's error code; nothing is sent while closed or when the
    // text is empty.
    int SendText(std::string_view text);
    bool IsClosedForGood() const { return m_closed; }
    bool IsConnected() const { return m_connected; }
    // Shuts both directions down and closes the handle.
    void ShutAndClose();

    void OnReceive(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

private:
    int ReceiveStep();

    // True when the listener reached belongs to the user's own process;
    // otherwise says so in the log.
    bool ListenerIsOwn();

    bool m_closed = false;
    bool m_connected = false;
    bool m_connectDone = false;
    bool* m_feedConnected = nullptr;
    std::string m_clientName;
    // The end of the previous receive, so a status word cut in two by the
    // stream is still found.
    std::string m_tail;
    std::string m_received;
};

template <typename TOwner>
class CKorvexSocket : public CKorvexSocketBase {
public:
    explicit CKorvexSocket(TOwner* owner) : m_owner(owner) {}
    TOwner* Owner() const { return m_owner; }

private:
    TOwner* m_owner;
};

class CAdminClientThread : public CWinThread {
public:
    CAdminClientThread();
    ~CAdminClientThread() override;

    // Connects the admin socket to 127.0.0.1 on "AdminPort" (on the
    // caller's thread); the result of the connect call.
    bool Connect(const std::string& clientName);
    CKorvexSocket<CAdminClientThread>& Socket() { return m_socket; }

private:
    CKorvexSocket<CAdminClientThread> m_socket;
};

class CAdminClient {
public:
    // Starts the thread (made suspended, then resumed).
    CAdminClient();
    // Closes the socket, ends the thread and waits for it.
    virtual ~CAdminClient();
    CAdminClient(const CAdminClient&) = delete;
    CAdminClient& operator=(const CAdminClient&) = delete;

    CAdminClientThread& Thread() { return *m_thread; }

private:
    std::unique_ptr<CAdminClientThread> m_thread;
};

} // namespace tw::diagnostics
