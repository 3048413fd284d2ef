#include "common/ClientAsyncSocket.h"

#include "common/PortOwner.h"

#include <fmt/format.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

namespace tw {

CClientAsyncSocket::CClientAsyncSocket(std::string lineTerminator) : m_terminator(std::move(lineTerminator)) {}

CClientAsyncSocket::~CClientAsyncSocket() = default;

bool CClientAsyncSocket::ListenLocal(unsigned port, ThreadStarter starter)
{
    if (!starter) {
        return false;
    }
    if (GetSocketHandle() == INVALID_SOCKET && !Create(port, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1")) {
        return false;
    }
    if (!Listen()) {
        return false;
    }
    m_starter = std::move(starter);
    return true;
}

bool CClientAsyncSocket::ConnectLocal(unsigned port, std::optional<std::string_view> greeting)
{
    if (GetSocketHandle() == INVALID_SOCKET && !Create()) {
        return false;
    }
    if (!m_connecting) {
        m_connecting = true;
        m_checkListener = true;
        m_input.clear();
        m_output.clear();
        if (greeting) {
            m_output.assign(*greeting);
        }
        if (Connect("127.0.0.1", port)) {
            // Connected at once; OnConnect still follows and sends the greeting.
        } else if (GetLastError() != WSAEWOULDBLOCK) {
            m_connecting = false;
        }
    }
    return m_connecting;
}

bool CClientAsyncSocket::SendLine(std::optional<std::string_view> text)
{
    if (text) {
        m_output.append(*text);
        m_output.append(m_terminator);
    }
    if (!m_output.empty()) {
        OnSend(0);
    }
    return true;
}

void CClientAsyncSocket::OnAccept(int error)
{
    CAsyncSocket accepted;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (error != 0 || !Accept(accepted, reinterpret_cast<sockaddr*>(&peer), &length)) {
        return;
    }
    const std::string name = GetPeerOwnerName(accepted.GetSocketHandle());
    const SOCKET handle = accepted.Detach();
    if (m_starter && m_starter(handle, name)) {
        return;
    }
    const int code = GetLastError();
    accepted.Attach(handle, 0);
    const std::string line = fmt::format("E,Failure to create thread ({}).,\r\n", code);
    accepted.Send(line.data(), static_cast<int>(line.size()));
    accepted.ShutDown(SD_BOTH);
    accepted.Close();
}

void CClientAsyncSocket::OnReceive(int)
{
    std::vector<char> buffer(kReceiveChunk + 1);
    const int count = Receive(buffer.data(), kReceiveChunk);
    if (count > 0) {
        m_stats.BytesReceived.Add(count);
        // Every byte is kept, a zero byte too: cutting the read at one would
        // lose the requests that follow it in the same read.
        m_input.append(buffer.data(), static_cast<size_t>(count));
        if (m_input.size() > kMaxInput) {
            Close();
            return;
        }
        if (m_input.size() > kBacklogNotice) {
            PostThreadMessage(GetCurrentThreadId(), WM_SOCKET_BACKLOG, m_input.size(), 0);
        }
    }
    if (m_onReceive) {
        m_onReceive(*this);
    }
}

void CClientAsyncSocket::OnSend(int)
{
    if (GetSocketHandle() == INVALID_SOCKET || m_output.empty()) {
        m_output.clear();
        return;
    }
    if (m_connecting) {
        return; // the listener is not known to be the user's own yet
    }
    // Only a send that would block brings another OnSend: after a partial
    // send the rest is offered again at once.
    while (!m_output.empty()) {
        const int sent = Send(m_output.data(), static_cast<int>(std::min<size_t>(m_output.size(), INT32_MAX)));
        if (sent <= 0) {
            if (m_inputEnded && sent == SOCKET_ERROR && GetLastError() != WSAEWOULDBLOCK) {
                // No close notice comes any more: the peer is gone.
                Finish();
                return;
            }
            break;
        }
        m_stats.BytesSent.Add(sent);
        m_output.erase(0, static_cast<size_t>(sent));
    }
    m_stats.UpdateQueue(static_cast<int64_t>(m_output.size()));
}

void CClientAsyncSocket::OnConnect(int error)
{
    m_connected = error == 0;
    m_connecting = false;
    if (m_connected && m_checkListener) {
        const sListenerOwner owner = CheckListenerOwner(GetSocketHandle());
        if (!owner.known || !owner.own) {
            // Left before the greeting goes: not a byte for a stranger. A
            // listener gone right after the connect is a failed connection,
            // not a stranger.
            if (owner.gone) {
                m_foreignListener.reset();
            } else {
                m_foreignListener = owner;
            }
            m_connected = false;
            m_output.clear();
            CAsyncSocket::Close();
            return;
        }
        m_foreignListener.reset();
    }
    if (m_connected) {
        m_stats.SetConnected();
    }
}

void CClientAsyncSocket::OnClose(int error)
{
    if (error == 0 && m_onInputEnd && GetSocketHandle() != INVALID_SOCKET) {
        m_inputEnded = true;
        m_onInputEnd(*this);
        return;
    }
    Finish();
}

void CClientAsyncSocket::Close()
{
    Finish();
}

void CClientAsyncSocket::Finish()
{
    m_connected = false;
    m_connecting = false;
    m_inputEnded = false;
    CAsyncSocket::Close();
    if (m_owningThread != 0) {
        PostThreadMessage(m_owningThread, WM_QUIT, 0, 0);
    }
    if (m_onClose) {
        m_onClose(*this);
    }
}

} // namespace tw
