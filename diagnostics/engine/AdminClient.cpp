/*
 * Keeps a connection to twconnect's Admin port and derives from the text received there whether
 * the feed is connected. Connect starts the attempt; if it completes at once the client name goes
 * out there, otherwise OnConnect sends it later, and both paths first check who owns the listener.
 * Received text runs through ReceiveStep, which sets the caller's flag. OnClose drains what is
 * left, clears that flag and marks the socket closed for good, so a new connection needs a new
 * object.
 */
#include "diagnostics/engine/AdminClient.h"

#include "common/KorvexPorts.h"
#include "common/PeerCheck.h"
#include "diagnostics/engine/TWSocket.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace tw::diagnostics {

CKorvexSocketBase::CKorvexSocketBase() { m_received.reserve(kReceiveSize); }

CKorvexSocketBase::~CKorvexSocketBase() = default;

bool CKorvexSocketBase::ListenerIsOwn()
{
    const sListenerOwner owner = CheckListenerOwner(GetSocketHandle());
    // An owner that cannot be determined counts as foreign: both known and own must be set before
    // anything is sent.
    if (owner.known && owner.own) {
        return true;
    }
    std::string address;
    unsigned port = 0;
    GetPeerName(address, port);
    // Nothing, not even the client name, goes to another user's process.
    spdlog::warn("{}: nothing is sent to it", ForeignListenerText("Admin", static_cast<int>(port), owner));
    return false;
}

bool CKorvexSocketBase::Connect(const std::string& host, unsigned port, const std::string& clientName)
{
    if (m_closed) {
        return false;
    }
    // Stored before the attempt starts, because OnConnect reads it when the connection completes
    // in the background.
    m_clientName = clientName;
    if (!m_connected && Create(0, SOCK_STREAM, FD_READ | FD_CONNECT | FD_CLOSE)) {
        int size = kSocketBufferSize;
        SetSockOpt(SO_RCVBUF, &size, sizeof size);
        SetSockOpt(SO_SNDBUF, &size, sizeof size);
        if (CAsyncSocket::Connect(host, port)) {
            m_connected = true;
            m_connectDone = true;
        } else if (GetLastError() == WSAEWOULDBLOCK) {
            m_connected = true; // completes in the background
        }
    }
    if (!m_connected) {
        return false;
    }
    // While the attempt is still pending this is skipped, and OnConnect does the check and sends
    // the name. A further call on a finished connection sends the name it was given.
    if (m_connectDone) {
        if (!ListenerIsOwn()) {
            OnClose(WSAEACCES);
            return false;
        }
        SendText("S,SET CLIENT NAME," + m_clientName + "\n");
    }
    return true;
}

int CKorvexSocketBase::SendText(std::string_view text)
{
    if (m_closed || text.empty()) {
        return 0;
    }
    return SendAllText(*this, text) ? 0 : GetLastError();
}

void CKorvexSocketBase::ShutAndClose()
{
    if (GetSocketHandle() != INVALID_SOCKET) {
        ShutDown(SD_BOTH);
        Close();
    }
    m_connected = false;
}

int CKorvexSocketBase::ReceiveStep()
{
    std::string buffer(kReceiveSize - 1, '\0');
    const int received = Receive(buffer.data(), static_cast<int>(buffer.size()));
    if (received > 0) {
        buffer.resize(static_cast<size_t>(received));
        m_received = m_tail + buffer;
        // The longest word searched for, ",Not Connected,", has 15 characters, so 16 are enough to
        // complete one that was cut: ",Conn" kept here and "ected," received next join to
        // ",Connected,".
        constexpr size_t kKeep = 16;
        m_tail = m_received.size() > kKeep ? m_received.substr(m_received.size() - kKeep) : m_received;
        if (m_feedConnected != nullptr) {
            // The leading comma matters: ",Not Connected," has a blank before "Connected", so it
            // does not match here.
            if (m_received.find(",Connected,") != std::string::npos) {
                *m_feedConnected = true;
            } else if (m_received.find(",Not Connected,") != std::string::npos) {
                *m_feedConnected = false;
            }
        }
    } else if (received == SOCKET_ERROR && GetLastError() != WSAEWOULDBLOCK) {
        Close();
    }
    return received;
}

void CKorvexSocketBase::OnReceive(int error)
{
    if (error == 0 && !m_closed) {
        ReceiveStep();
    }
    CAsyncSocket::OnReceive(error);
}

void CKorvexSocketBase::OnConnect(int error)
{
    m_connected = true;
    m_connectDone = true;
    if (error == 0 && !ListenerIsOwn()) {
        // Handled as the port closing: twconnect is not there.
        OnClose(WSAEACCES);
        return;
    }
    if (error == 0) {
        SendText("S,SET CLIENT NAME," + m_clientName + "\n");
    }
    CAsyncSocket::OnConnect(error);
}

void CKorvexSocketBase::OnClose(int error)
{
    // Set before draining, so SendText and OnReceive do nothing from here on; the loop below calls
    // ReceiveStep directly for that reason.
    m_closed = true;
    m_connected = false;
    ShutDown(SD_SEND);
    // What arrived before the close still counts; bounded by the socket's
    // buffer, which the peer can no longer fill.
    for (int i = 0; i < 64 && GetSocketHandle() != INVALID_SOCKET && ReceiveStep() > 0; ++i) {
    }
    // Without its Admin connection twconnect (if it still runs) tells
    // nothing more: its feed cannot be taken as connected any longer.
    if (m_feedConnected != nullptr) {
        *m_feedConnected = false;
    }
    ShutAndClose();
    CAsyncSocket::OnClose(error);
}

CAdminClientThread::CAdminClientThread() : m_socket(this) {}

CAdminClientThread::~CAdminClientThread()
{
    PostThreadMessage(WM_QUIT);
    Join(std::chrono::seconds(5));
}

bool CAdminClientThread::Connect(const std::string& clientName)
{
    CKorvexPorts ports;
    return m_socket.Connect("127.0.0.1", ports.GetAdminPort(), clientName);
}

CAdminClient::CAdminClient() : m_thread(std::make_unique<CAdminClientThread>())
{
    if (m_thread->CreateThread(true)) {
        m_thread->ResumeThread();
    }
}

CAdminClient::~CAdminClient()
{
    // The socket is a member of the thread object, so it is closed while that object still exists;
    // the reset at the end frees both.
    m_thread->Socket().ShutAndClose();
    m_thread->PostThreadMessage(WM_QUIT);
    m_thread->Join(std::chrono::seconds(5));
    m_thread.reset();
}

} // namespace tw::diagnostics
