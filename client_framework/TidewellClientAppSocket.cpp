#include "client_framework/TidewellClientAppSocket.h"

#include "common/PeerCheck.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace tw {

namespace {

// A refusal is logged once per connection slot and reason: the frame's
// rounds make a new socket for every attempt, and an impostor that stays
// would otherwise fill the log.
bool FirstTimeRefused(int slot, const std::string& reason)
{
    static std::mutex guard;
    static std::array<std::string, kConnectionCount> logged;
    if (slot < 0 || slot >= kConnectionCount) {
        return true;
    }
    std::lock_guard lock(guard);
    std::string& last = logged[static_cast<size_t>(slot)];
    if (last == reason) {
        return false;
    }
    last = reason;
    return true;
}

void ForgetRefusal(int slot)
{
    FirstTimeRefused(slot, std::string());
}

} // namespace

CTidewellClientAppSocket::CTidewellClientAppSocket(int bufferSize, int retries)
    : CTWLStreamSocket(bufferSize), m_retriesLeft(retries), m_loop(CEventLoop::Current())
{
}

CTidewellClientAppSocket::~CTidewellClientAppSocket()
{
    if (m_retryArmed && m_loop) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
}

std::string CTidewellClientAppSocket::FailureText(const std::string& clientName, int error)
{
    return fmt::format("{} is unable to connect to Tidewell.\nPlease restart the application.\nIf the error persists, "
                       "please contact customer service.\nError Code: {}",
                       clientName, error);
}

bool CTidewellClientAppSocket::Connect(const std::string& host, unsigned port)
{
    m_host = host;
    m_port = static_cast<int>(port);
    ++m_attempts;
    // A socket whose earlier attempt failed gets a fresh handle.
    if (GetSocketHandle() == INVALID_SOCKET && !Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
        m_lastError = GetLastError();
        OnConnect(m_lastError);
        return false;
    }
    const bool now = CTWLStreamSocket::Connect(host, port);
    if (!now) {
        const int error = GetLastError();
        if (error != WSAEWOULDBLOCK && error != 0) {
            // Refused at once: the notification will not come, so give it.
            OnConnect(error);
        }
    }
    return now;
}

void CTidewellClientAppSocket::Close()
{
    if (m_retryArmed && m_loop) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    m_retryArmed = false;
    CTWLStreamSocket::Close();
}

void CTidewellClientAppSocket::Retry()
{
    m_retryArmed = false;
    if (m_loop) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    CAsyncSocket::Close(); // a fresh handle for the next attempt
    Connect(m_host, static_cast<unsigned>(m_port));
}

const char* CTidewellClientAppSocket::TwconnectPortName(int slot)
{
    switch (slot) {
    case kLevel1Connection:
        return "Level1";
    case kMarketDepthConnection:
        return "Level2";
    case kLookupConnection:
        return "Lookup";
    case kAdminConnection:
        return "Admin";
    default:
        return nullptr;
    }
}

std::string CTidewellClientAppSocket::BlockedText(const char* portName, int port, uid_t uid,
                                                  const std::string& process, bool known)
{
    sListenerOwner owner;
    owner.known = known;
    owner.uid = uid;
    owner.process = process;
    return ForeignListenerText(portName, port, owner);
}

int CTidewellClientAppSocket::CheckListener()
{
    const char* portName = TwconnectPortName(m_slot);
    if (portName == nullptr) {
        return 0;
    }
    const sListenerOwner owner = CheckListenerOwner(GetSocketHandle());
    if (owner.known && owner.own) {
        if (!m_blockedReason.empty()) {
            m_blockedReason.clear();
        }
        ForgetRefusal(m_slot);
        return 0;
    }
    if (owner.gone) {
        // twconnect ended right after taking the connection: a refusal, not
        // a stranger on the port.
        CAsyncSocket::Close();
        return WSAECONNREFUSED;
    }
    m_blockedReason = BlockedText(portName, m_port, owner.uid, owner.process, owner.known);
    if (FirstTimeRefused(m_slot, m_blockedReason)) {
        // The program's own log hears it from the links when the pane shows it.
        spdlog::warn("{}: nothing is sent to it", m_blockedReason);
    }
    // Closed before a byte leaves: not even the protocol line.
    CAsyncSocket::Close();
    return WSAEACCES;
}

int CTidewellClientAppSocket::Send(const void* data, int length, int flags)
{
    if (!m_connected) {
        m_lastError = WSAENOTCONN;
        SetLastError(WSAENOTCONN);
        return SOCKET_ERROR;
    }
    return CTWLStreamSocket::Send(data, length, flags);
}

void CTidewellClientAppSocket::OnConnect(int error)
{
    if (error == 0) {
        error = CheckListener();
        // The owner of a foreign listener tells the user now, not only
        // after the last attempt.
        if (error == WSAEACCES && m_refusedNotice) {
            m_refusedNotice();
        }
    }
    if (error != 0 && m_retriesLeft > 0) {
        --m_retriesLeft;
        // The next attempt comes from a timer rather than a sleep, so the
        // thread (the window) goes on while the port is not there yet.
        if (m_loop && m_loop->SetTimer(reinterpret_cast<uintptr_t>(this), kRetryDelay, [this](uintptr_t) { Retry(); })) {
            m_retryArmed = true;
        }
    } else if (error != 0) {
        if (m_giveUp && m_giveUp(error)) {
            // Taken over: no box.
        } else if (m_notice) {
            m_notice(FailureText(m_clientName, error));
        }
    } else {
        m_connected = true;
        SendHandshakeLine(m_protocol.empty() ? std::string() : fmt::format("S,SET PROTOCOL,{}\n", m_protocol), 1);
        SendHandshakeLine(m_clientName.empty() ? std::string() : fmt::format("S,SET CLIENT NAME,{}\n", m_clientName), 1);
        SendHandshakeLine(
            m_updateFields.empty() ? std::string() : fmt::format("S,SELECT UPDATE FIELDS,{}\n", m_updateFields), 1);
        SendHandshakeLine(m_pendingCommand,
                          static_cast<int>(std::count(m_pendingCommand.begin(), m_pendingCommand.end(), '\n')));
    }
    // The base keeps the error and marks the statistics connected on success.
    CTWLStreamSocket::OnConnect(error);
}

void CTidewellClientAppSocket::SendHandshakeLine(const std::string& text, int messages)
{
    if (text.empty()) {
        return;
    }
    Send(text.data(), static_cast<int>(text.size()));
    if (CSocketStats* stats = GetStats()) {
        stats->MessagesSent.Add(messages);
    }
}

void CTidewellClientAppSocket::OnClose(int error)
{
    m_connected = false;
    // The base marks the statistics not connected and keeps the error.
    CTWLStreamSocket::OnClose(error);
    // Last: the notice may replace (delete) this socket.
    if (m_closedNotice) {
        m_closedNotice();
    }
}

void CTidewellClientAppSocket::OnLine(std::string_view line)
{
    if (line.empty()) {
        return;
    }
    const LineHandler handler = m_handlers[static_cast<unsigned char>(line[0])];
    if (handler && m_owner) {
        handler(m_owner, m_slot, line);
    }
}

} // namespace tw
