/*
 * Cuts a socket's incoming bytes into lines and hands each to one receiver: the owner thread, else
 * the mux, else OnLine. Bytes travel from OnReceive or ReceivePending through ReadIntoBuffer and
 * OnDataReceived to DeliverLine, and an unfinished line waits at the front of m_buffer. A receiver
 * may close or delete the socket, pump the message loop or move the handle elsewhere while a
 * delivery runs. The alive guards, m_closeCount, the handle serial, m_delivering and m_successor
 * exist to notice this before the buffer is touched again.
 */
#include "common/TWLStreamSocket.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <utility>

#include "common/ClientMux.h"
#include "common/LineEnds.h"
#include "common/LogMux.h"
#include "common/ThreadMux.h"

namespace tw {

namespace {

// Where the first CR or LF at or after from lies; end when there is none.
int FindLineEnd(const char* buffer, int from, int end)
{
    return static_cast<int>(tw::FindLineEnd(buffer + from, buffer + end) - buffer);
}

} // namespace

// One byte of the buffer is kept for a closing NUL, so 2 is the smallest size that can hold any
// data.
CTWLStreamSocket::CTWLStreamSocket(int bufferSize)
    : m_bufferSize(bufferSize < 2 ? kDefaultBufferSize : bufferSize)
    , m_buffer(new char[static_cast<size_t>(m_bufferSize)])
    , m_ownedStats(std::make_unique<CSocketStats>())
    , m_stats(m_ownedStats.get())
{
    m_buffer[0] = '\0';
}

CTWLStreamSocket::~CTWLStreamSocket() = default;

// The shared record is not owned and must outlive its use here. Counts already made in the own
// record are not carried over; null keeps the own record.
void CTWLStreamSocket::SetStats(CSocketStats* shared)
{
    if (!shared) {
        return;
    }
    m_stats = shared;
    m_ownedStats.reset();
}

CLogMux& CTWLStreamSocket::Log()
{
    if (!m_log) {
        m_log = std::make_unique<CLogMux>();
    }
    m_log->RefreshLoggers();
    return *m_log;
}

bool CTWLStreamSocket::ListenLocal(unsigned port, CClientMux* mux)
{
    if (!mux) {
        return false;
    }
    // A socket the caller has already created is listened on as it is; otherwise one is made on
    // the loopback address only.
    if (GetSocketHandle() == INVALID_SOCKET && !Create(port, SOCK_STREAM, FD_ACCEPT, "127.0.0.1")) {
        m_lastError = GetLastError();
        return false;
    }
    m_mux = mux;
    if (!Listen()) {
        m_lastError = GetLastError();
        return false;
    }
    m_lastError = 0;
    return true;
}

bool CTWLStreamSocket::AttachToMux(SOCKET handle, CClientMux* mux)
{
    m_mux = mux;
    m_stats->SetConnected();
    if (!Attach(handle, FD_ALL_EVENTS)) {
        m_lastError = GetLastError();
        return false;
    }
    return true;
}

bool CTWLStreamSocket::Connect(const std::string& host, unsigned port)
{
    return NoteConnect(CAsyncSocket::Connect(host, port));
}

bool CTWLStreamSocket::Connect(const sockaddr* address, socklen_t length)
{
    return NoteConnect(CAsyncSocket::Connect(address, length));
}

// Covers the outcome known when the call returns; OnConnect does the same recording for one that
// arrives as an event.
bool CTWLStreamSocket::NoteConnect(bool connected)
{
    if (connected) {
        m_lastError = 0;
        m_stats->SetConnected();
    } else {
        m_lastError = GetLastError();
    }
    return connected;
}

int CTWLStreamSocket::Send(const void* data, int length, int flags)
{
    const int n = CAsyncSocket::Send(data, length, flags);
    if (n == SOCKET_ERROR) {
        m_lastError = GetLastError();
    } else {
        m_lastError = 0;
        // Counts what was really sent, which may be less than length.
        m_stats->BytesSent.Add(n);
    }
    return n;
}

int CTWLStreamSocket::Receive(void* data, int length, int flags)
{
    const int n = CAsyncSocket::Receive(data, length, flags);
    if (n == SOCKET_ERROR) {
        m_lastError = GetLastError();
    } else {
        m_lastError = 0;
        m_stats->BytesReceived.Add(n);
    }
    return n;
}

// The buffer is emptied and m_closeCount raised before OnClose, so a delivery loop further up the
// stack can tell that its bytes are gone. OnClose is called by hand so that the owner thread and
// mux hear of a local close too; it comes last because the mux may delete this object.
void CTWLStreamSocket::Close()
{
    m_bytesHeld = 0;
    m_buffer[0] = '\0';
    m_discarding = false;
    m_lastError = 0;
    m_stats->LastActivityTime.SetStatus(COleDateTime::invalid);
    ++m_closeCount;
    CAsyncSocket::Close();
    OnClose(0);
}

void CTWLStreamSocket::ReceivePending()
{
    if (GetSocketHandle() != INVALID_SOCKET) {
        ReadIntoBuffer();
    }
}

void CTWLStreamSocket::DropOverlongLine()
{
    std::string peer;
    unsigned port = 0;
    GetPeerName(peer, port);
    Log().Log(LOG_INFORMATION, LOG_STATUS, "Dropped a received line longer than {} bytes from {}:{}.",
              m_bufferSize - 1, peer, port);
    m_bytesHeld = 0;
    m_buffer[0] = '\0';
    // The rest of the line is still to come; OnDataReceived throws bytes away until it meets a
    // line end.
    m_discarding = true;
}

void CTWLStreamSocket::ReadIntoBuffer()
{
    if (m_delivering) {
        // A line receiver is pumping the loop from inside a delivery; the
        // buffer is in use. Read once the delivery is over.
        m_readDeferred = true;
        return;
    }
    if (m_bufferSize - m_bytesHeld - 1 <= 0) {
        // Only an unterminated line is ever held, so a full buffer is a
        // line that can never fit: drop it rather than read nothing for ever.
        DropOverlongLine();
    }
    CAliveGuard guard(this);
    const int room = m_bufferSize - m_bytesHeld - 1;
    m_lastCount = Receive(m_buffer.get() + m_bytesHeld, room);
    // Zero (the peer closed) and SOCKET_ERROR both pass through here and are ignored there, being
    // below 1.
    OnDataReceived(m_lastCount);
    // Alive must be tested before any member is read, since a receiver may have deleted the
    // object. The read put off during the delivery is made now, if the socket is still open.
    if (guard.Alive() && m_readDeferred) {
        m_readDeferred = false;
        if (GetSocketHandle() != INVALID_SOCKET) {
            ReadIntoBuffer();
        }
    }
}

void CTWLStreamSocket::OnReceive(int error)
{
    if (error != 0) {
        m_lastError = error;
        CAsyncSocket::OnReceive(error);
        return;
    }
    // Nothing after this: a line receiver may have deleted the object.
    ReadIntoBuffer();
}

void CTWLStreamSocket::OnConnect(int error)
{
    if (m_ownerThread) {
        m_ownerThread->PostThreadMessage(WM_SOCKET_CONNECTED, static_cast<uintptr_t>(error), 0);
    }
    m_lastError = error;
    if (error == 0) {
        m_stats->SetConnected();
    }
    CAsyncSocket::OnConnect(error);
}

void CTWLStreamSocket::OnClose(int error)
{
    if (m_ownerThread) {
        m_ownerThread->PostThreadMessage(WM_SOCKET_CLOSED, static_cast<uintptr_t>(error), 0);
    }
    if (m_mux) {
        // The mux is told before the record below is reset, so it can still see the connect time
        // and status; it may also delete this object.
        CAliveGuard guard(this);
        m_mux->OnSocketClosed(this, error);
        if (!guard.Alive()) {
            return;
        }
    }
    m_stats->ConnectTime.SetStatus(COleDateTime::invalid);
    m_stats->SetStatus(CSocketStats::kNotConnected);
    m_lastError = error;
    CAsyncSocket::OnClose(error);
}

void CTWLStreamSocket::OnAccept(int error)
{
    if (m_ownerThread) {
        m_ownerThread->PostThreadMessage(WM_SOCKET_ACCEPTED, static_cast<uintptr_t>(error), 0);
    }
    if (m_mux) {
        CAsyncSocket accepted;
        if (Accept(accepted)) {
            // Each line is live data for a local program: send it at once
            // instead of holding small writes back for the previous one's
            // acknowledgement.
            const int one = 1;
            accepted.SetSockOpt(TCP_NODELAY, &one, sizeof one, IPPROTO_TCP);
            CAliveGuard guard(this);
            // Detach takes the handle out of the local object, so the connection outlives this
            // scope in the mux's keeping.
            m_mux->AcceptSocket(accepted.Detach());
            if (!guard.Alive()) {
                return;
            }
        }
    }
    m_lastError = error;
    CAsyncSocket::OnAccept(error);
}

void CTWLStreamSocket::OnLine(std::string_view) {}

// The record is updated first because the receiver may delete this object; nothing may follow the
// call. The view points into m_buffer, so it is good only during the call, and a NUL follows its
// last byte.
void CTWLStreamSocket::DeliverLine(std::string_view line)
{
    m_stats->MessagesReceived.Increment();
    m_stats->LastActivityTime = COleDateTime::GetCurrentTime();
    if (m_ownerThread) {
        m_ownerThread->OnSocketLine(line);
    } else if (m_mux) {
        m_mux->OnClientLine(this, line);
    } else {
        OnLine(line);
    }
}

// Moves the unread tail to the front: start 5 and total 8 put 3 bytes at offset 0. The ranges may
// overlap, hence memmove. With start equal to total the buffer becomes empty.
void CTWLStreamSocket::HoldFrom(int start, int total)
{
    const int tail = total - start;
    if (tail > 0 && start > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + start, static_cast<size_t>(tail));
    }
    m_bytesHeld = tail;
    m_buffer[tail] = '\0';
}

void CTWLStreamSocket::OnDataReceived(int count)
{
    if (count < 1) {
        return;
    }
    char* buffer = m_buffer.get();
    const int total = std::min(m_bytesHeld + count, m_bufferSize - 1);
    buffer[total] = '\0';
    // The held bytes hold no line end, so the scan starts after them.
    int scan = m_bytesHeld;
    int lineStart = 0;
    if (m_discarding) {
        // Without a line end the whole read belongs to the dropped line. With one, lineStart is
        // set on the line end itself, so the loop below sees an empty line there and delivers
        // nothing for it.
        scan = FindLineEnd(buffer, scan, total);
        if (scan == total) {
            HoldFrom(total, total);
            return;
        }
        m_discarding = false;
        lineStart = scan;
    }

    CAliveGuard guard(this);
    // Taken before the first delivery, to be compared after each one.
    const uint64_t handle = HandleSerial();
    const uint64_t closes = m_closeCount;
    m_delivering = true;
    while (scan < total) {
        scan = FindLineEnd(buffer, scan, total);
        if (scan == total) {
            break;
        }
        // For "ab\r\ncd\n", lineEnd is 2 and scan moves on to 4: "ab" is delivered, and "cd"
        // starts at 4. A whole run of CR and LF is consumed, so blank lines vanish, as does an LF
        // whose CR ended the previous read.
        const int lineEnd = scan;
        while (scan < total && IsLineEndByte(buffer[scan])) {
            buffer[scan++] = '\0';
        }
        if (lineEnd > lineStart && buffer[lineStart] != '\0') {
            DeliverLine(std::string_view(buffer + lineStart, static_cast<size_t>(lineEnd - lineStart)));
            if (!guard.Alive()) {
                return;
            }
            // Tested before the handle: after a Close, HoldFrom would bring back bytes of the
            // closed connection.
            if (closes != m_closeCount) {
                // Closed by the receiver: Close has emptied the buffer.
                m_delivering = false;
                return;
            }
            if (handle != HandleSerial()) {
                // The handle went to another socket: these lines are its.
                m_delivering = false;
                // The rest must be at the front, and m_delivering false, before the successor
                // takes over: TakeOverInput copies from offset 0 and would only register itself
                // again during a delivery.
                HoldFrom(scan, total);
                if (CTWLStreamSocket* successor = std::exchange(m_successor, nullptr)) {
                    successor->TakeOverInput(*this);
                }
                return;
            }
        }
        lineStart = scan;
    }
    m_delivering = false;
    HoldFrom(lineStart, total);
}

// Moves the bytes another socket has received but not delivered to this one, which treats them as
// just received. If the other is in the middle of a delivery, this object is only noted as
// successor, and the other's loop completes the move; it must still exist by then.
void CTWLStreamSocket::TakeOverInput(CTWLStreamSocket& from)
{
    if (&from == this) {
        return;
    }
    if (from.m_delivering) {
        from.m_successor = this;
        return;
    }
    const int held = from.m_bytesHeld;
    if (held <= 0) {
        return;
    }
    // With a buffer of 100 and 20 bytes held, room is 79; of 90 bytes offered, 11 are dropped and
    // logged.
    const int room = m_bufferSize - m_bytesHeld - 1;
    const int taken = std::min(room, held);
    if (taken < held) {
        Log().Log(LOG_INFORMATION, LOG_STATUS, "Dropped {} received bytes at a connection hand-over.",
                  held - taken);
    }
    std::memcpy(m_buffer.get() + m_bytesHeld, from.m_buffer.get(), static_cast<size_t>(taken));
    // With nothing held here, the incoming bytes may continue a line the other socket was
    // discarding, so that state comes along.
    if (m_bytesHeld == 0) {
        m_discarding = from.m_discarding;
    }
    // The other socket is emptied before the lines are delivered, so no receiver can find the same
    // bytes in both.
    from.m_bytesHeld = 0;
    from.m_buffer[0] = '\0';
    from.m_discarding = false;
    OnDataReceived(taken);
}

std::string CTWLStreamSocket::GetErrorText(int code) const
{
    // Code 0 asks for the last error recorded here or, when there is none, the socket layer's
    // current one.
    if (code == 0) {
        code = m_lastError != 0 ? m_lastError : GetLastError();
    }
    return SocketErrorMessage(code);
}

bool CTWLStreamSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    const bool ok = SetSockOpt(option, value, length, level);
    m_lastError = ok ? 0 : GetLastError();
    return ok;
}

bool CTWLStreamSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    const bool ok = GetSockOpt(option, value, length, level);
    m_lastError = ok ? 0 : GetLastError();
    return ok;
}

} // namespace tw
