// CClientOutput: sending a client connection's queue.
#include "twconnect_exe/client_services/ClientOutput.h"

#include "common/PasswordProtection.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace tw {

CClientOutput::CClientOutput(CTWLStreamSocket& socket, CClientStats& stats, CLogMux& log, size_t promptBytes,
                             size_t cutOffBytes)
    : m_socket(socket), m_stats(stats), m_log(log), m_promptBytes(promptBytes), m_cutOffBytes(cutOffBytes),
      m_checkAt(promptBytes)
{
}

CClientOutput::~CClientOutput()
{
    LeaveFlushList();
}

void CClientOutput::Grown()
{
    if (m_queue.Size() > m_cutOffBytes) {
        CutOff();
    } else if (!m_socketFull && m_queue.Size() >= m_promptBytes) {
        Send();
    }
}

void CClientOutput::CutOff()
{
    m_cutOff = true;
    m_log.Log(m_categories.error, LOG_TO_CLIENT,
              "Client {} ({}) does not read its data: {} bytes unsent. Connection closed.", m_stats.ClientId,
              m_stats.ClientName, m_queue.Size());
    // Also in the information log, which is always on.
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Client {} ({}) cut off: more than {} bytes unsent.", m_stats.ClientId,
              m_stats.ClientName, m_cutOffBytes);
    m_queue.Clear(true);
}

void CClientOutput::LogSent(const char* data, size_t length)
{
    // The greeting carries the account's token: never in the log.
    m_log.LogText(m_categories.data, LOG_TO_CLIENT, MaskGreetingToken(std::string_view(data, length)));
}

bool CClientOutput::Send()
{
    if (m_cutOff) {
        return false;
    }
    const size_t queued = m_queue.Size();
    if (queued == 0 && m_stats.CurrentQueueKB == 0) {
        SetSocketFull(false); // nothing waits (the usual case at the round's end)
        return true;
    }
    if (m_socket.GetSocketHandle() == INVALID_SOCKET) {
        return false;
    }
    if (queued == 0) {
        return Finish(0);
    }
    const std::string_view front = m_queue.Front();
    return SendFrom(front, m_socket.SendNow(front.data(), static_cast<int>(std::min<size_t>(front.size(), INT_MAX))));
}

bool CClientOutput::SendFrom(std::string_view front, int sent)
{
    // Piece by piece until the socket is full: a partial send is followed by
    // one more try, which either takes the rest or would block (and so
    // brings OnSendable). What waits stays where it is, the shared bytes too.
    size_t queued = m_queue.Size();
    for (;;) {
        if (sent <= 0) {
            SendFailed(sent);
            break;
        }
        if (LogCategoryMask.test(m_categories.data)) [[unlikely]] {
            LogSent(front.data(), static_cast<size_t>(sent));
        }
        if (static_cast<size_t>(sent) == queued) {
            // All of it, the usual end of a flush at a trickle (one piece).
            m_queue.SentAll();
            SetSocketFull(false);
            if (m_stats.CurrentQueueKB != 0) {
                NoteQueue(0);
            }
            return true;
        }
        m_queue.Consume(static_cast<size_t>(sent));
        queued = m_queue.Size();
        if (queued == 0) {
            break;
        }
        front = m_queue.Front();
        sent = m_socket.SendNow(front.data(), static_cast<int>(std::min<size_t>(front.size(), INT_MAX)));
    }
    return Finish(queued);
}

void CClientOutput::QueueUnsent(const std::string_view& text, CSharedSendBuffer::sPlace& place, int sent)
{
    // What AppendShared and a flush whose first send had this result leave.
    Listed();
    m_queue.AppendShared(text, place);
    if (SendFrom(m_queue.Front(), sent)) {
        LeaveFlushList();
    }
}

bool CClientOutput::Finish(size_t queued)
{
    if (queued == 0) {
        SetSocketFull(false);
    }
    m_queue.Compact();
    if (queued != 0 || m_stats.CurrentQueueKB != 0) {
        NoteQueue(queued);
    }
    return Idle();
}

void CClientOutput::SendFailed(int result)
{
    SetSocketFull(true);
    if (result == SOCKET_ERROR && m_socket.GetLastSocketError() != WSAEWOULDBLOCK) {
        m_log.Log(m_categories.error, LOG_TO_CLIENT, "Encountered {} socket error while sending to client {}.",
                  m_socket.GetLastSocketError(), m_stats.ClientName);
    }
}

void CClientOutput::NoteQueue(size_t queued)
{
    m_stats.UpdateQueue(static_cast<int64_t>(queued));
}

void CClientOutput::OnSendable()
{
    SetSocketFull(false);
    Send();
}

void CClientOutput::FitSocketBuffer()
{
    const int wanted = static_cast<int>(2 * m_promptBytes);
    int size = 0;
    socklen_t length = sizeof size;
    if (m_socket.GetOption(SO_SNDBUF, &size, &length) && size < wanted) {
        // The system may give less than asked; a send then leaves in pieces.
        m_socket.SetOption(SO_SNDBUF, &wanted, sizeof wanted);
    }
}

void CClientOutput::TakeOver(CClientOutput& old)
{
    // The old connection's unsent bytes go first.
    Listed();
    m_queue.PrependFrom(old.m_queue);
    m_cutOff = old.m_cutOff;
    SetSocketFull(false);
}

bool CClientOutput::Release()
{
    const bool held = m_queue.Capacity() > 16;
    m_queue.Clear(held);
    return held;
}

} // namespace tw
