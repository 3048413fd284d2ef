// CClientAsyncSocket: a small local socket with a text input buffer, a text
// output buffer and a fixed line terminator. Two uses:
//  - listener (the Derivative port): every accepted connection is named
//    after the program on the other end and handed, detached, to a new
//    thread that the given starter creates and that owns it from then on;
//  - connection (inside such a thread): the accepted socket attached there,
//    or a loopback client of the Level1 or Lookup port (ConnectLocal).
//
// The owner reads Input() itself and erases what it consumed; it holds every
// byte received, zero bytes included. When the input
// grows beyond kBacklogNotice bytes, message WM_SOCKET_BACKLOG (wParam the
// length) is posted to the socket's thread so the owner catches up; beyond
// kMaxInput the connection is closed (the owner did not keep up at all).
// A close (by the peer or by Close) posts WM_QUIT to the owning thread when
// one is set, so a thread whose client left ends. An owner that set an
// input-end notice instead hears when the peer ends its sending side in
// order: the connection then stays open for the replies still due, with no
// further notification (SendLine sends what the socket takes; a send that
// fails for good closes it), until the owner closes it.
//
// A loopback client (ConnectLocal) believes only a listener of its own
// user: once the connect is made the listener's owner is asked before a
// byte (the greeting included) leaves; another user's listener, or one whose
// owner cannot be told, is left at once with nothing sent and the connect
// ends as failed, with ForeignListener() saying who held the port.
//
// A socket belongs to the thread that created or attached it.
#pragma once

#include "platform/AsyncSocket.h"
#include "common/ClientStats.h"
#include "common/PeerCheck.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class CClientAsyncSocket : public CAsyncSocket {
public:
    static constexpr int kReceiveChunk = 65535;
    static constexpr size_t kBacklogNotice = 524288;
    static constexpr size_t kMaxInput = 32u * 1024u * 1024u;
    static constexpr uint32_t WM_SOCKET_BACKLOG = 32769;

    // Takes an accepted, detached connection and its client's name; true
    // when a thread now owns the handle. On false the listener answers the
    // client with an error line and closes the connection.
    using ThreadStarter = std::function<bool(SOCKET handle, const std::string& clientName)>;
    // Told after input arrived and after a close.
    using Notify = std::function<void(CClientAsyncSocket&)>;
    using LineHandler = std::function<void(std::string_view line)>;

    explicit CClientAsyncSocket(std::string lineTerminator = "\r\n");
    ~CClientAsyncSocket() override;

    // Listener: creates the socket on 127.0.0.1:port when needed and
    // listens (backlog 5). False without a starter or when it fails; the
    // starter is kept only on success.
    bool ListenLocal(unsigned port, ThreadStarter starter);
    // Client: starts a connect to 127.0.0.1:port unless one is under way;
    // both buffers are emptied and the output gets the greeting. True while
    // a connect is under way (also when one already was).
    bool ConnectLocal(unsigned port, std::optional<std::string_view> greeting = std::nullopt);
    // The owner of the listener the last ConnectLocal reached when it was
    // refused as not the user's own; nothing once a connect reached the
    // user's own listener.
    const std::optional<sListenerOwner>& ForeignListener() const { return m_foreignListener; }
    // Appends the text and the terminator (nothing without a text) and
    // sends what is waiting.
    bool SendLine(std::optional<std::string_view> text = std::nullopt);
    // As a close by the peer: flags cleared, socket closed, owning thread told.
    void Close() override;

    std::string& Input() { return m_input; }
    const std::string& Output() const { return m_output; }
    bool IsConnected() const { return m_connected; }
    bool IsConnecting() const { return m_connecting; }
    void SetOwningThread(ThreadId thread) { m_owningThread = thread; }
    void SetNotify(Notify onReceive, Notify onClose)
    {
        m_onReceive = std::move(onReceive);
        m_onClose = std::move(onClose);
    }
    // Told (instead of a close) when the peer ends its sending side.
    void SetInputEndNotify(Notify onInputEnd) { m_onInputEnd = std::move(onInputEnd); }
    // The peer ended its sending side; the connection is still open.
    bool InputEnded() const { return m_inputEnded; }
    CClientStats& Stats() { return m_stats; }
    // Filled and used by the owner: a handler per first character of a line.
    std::array<LineHandler, 256>& LineHandlers() { return m_lineHandlers; }

    void OnAccept(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

private:
    void Finish();

    std::string m_input;
    bool m_connected = false;
    bool m_connecting = false;
    std::string m_output;
    std::string m_terminator;
    ThreadId m_owningThread = 0;
    ThreadStarter m_starter;
    CClientStats m_stats;
    Notify m_onReceive;
    Notify m_onClose;
    Notify m_onInputEnd;
    bool m_inputEnded = false;
    bool m_checkListener = false; // a loopback client: the listener's owner is asked at the connect
    std::optional<sListenerOwner> m_foreignListener;
    std::array<LineHandler, 256> m_lineHandlers{};
};

} // namespace tw
