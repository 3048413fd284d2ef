#include "client_framework/HistoryReplyGate.h"

#include <spdlog/spdlog.h>

namespace tw {

bool CHistoryReplyGate::Request(const std::string& line, Sender send, size_t maxRows)
{
    if (m_outstanding > 0) {
        // The reply in flight belongs to an earlier load: this request waits
        // for its end line, so the two replies cannot mix.
        m_waiting = line;
        m_waitingSend = std::move(send);
        m_waitingRows = maxRows;
        return true;
    }
    m_waiting.clear();
    m_waitingSend = nullptr;
    if (!send || !send(line)) {
        return false;
    }
    Start(maxRows);
    return true;
}

void CHistoryReplyGate::Start(size_t maxRows)
{
    ++m_outstanding;
    m_maxRows = maxRows;
    m_rows = 0;
}

CHistoryReplyGate::Reply CHistoryReplyGate::OnOtherReplyLine(bool endLine)
{
    if (m_outstanding == 1 && m_waiting.empty()) {
        if (endLine) {
            return Reply::Current;
        }
        if (m_rows < m_maxRows) {
            ++m_rows;
            return Reply::Current;
        }
        if (m_rows == m_maxRows) {
            spdlog::warn("History reply goes on past the {} rows asked for; the rest is dropped", m_maxRows);
            ++m_rows; // said once per reply
        }
        ++m_droppedLines;
        return Reply::Dropped;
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
        Start(m_waitingRows);
    }
}

} // namespace tw
