#include "client_framework/HistoryReplyGate.h"

namespace tw {

bool CHistoryReplyGate::Request(const std::string& line, Sender send)
{
    if (m_outstanding > 0) {
        // The reply in flight belongs to an earlier load: this request waits
        // for its end line, so the two replies cannot mix.
        m_waiting = line;
        m_waitingSend = std::move(send);
        return true;
    }
    m_waiting.clear();
    m_waitingSend = nullptr;
    if (!send || !send(line)) {
        return false;
    }
    ++m_outstanding;
    return true;
}

CHistoryReplyGate::Reply CHistoryReplyGate::OnReplyLine(bool endLine)
{
    if (m_outstanding == 1 && m_waiting.empty()) {
        return Reply::Current;
    }
    // An earlier load's request is still answering (or none was asked for):
    // its lines are not the loaded symbol's.
    ++m_staleLines;
    if (endLine && m_outstanding > 0) {
        --m_outstanding;
        if (m_outstanding == 0) {
            SendWaiting();
        }
    }
    return Reply::Stale;
}

void CHistoryReplyGate::CurrentReplyEnded()
{
    if (m_outstanding > 0) {
        --m_outstanding;
    }
}

void CHistoryReplyGate::OnConnectionLost()
{
    m_outstanding = 0;
    m_waiting.clear();
    m_waitingSend = nullptr;
}

void CHistoryReplyGate::OnRequestWithdrawn()
{
    if (m_outstanding > 0) {
        --m_outstanding;
    }
}

void CHistoryReplyGate::SendWaiting()
{
    const std::string line = std::move(m_waiting);
    m_waiting.clear();
    const Sender send = std::move(m_waitingSend);
    m_waitingSend = nullptr;
    if (!line.empty() && send && send(line)) {
        ++m_outstanding;
    }
}

} // namespace tw
