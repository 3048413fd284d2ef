/*
 * Carries a history request through its reply: opening marks the store incomplete and empties the
 * live queue, rows pass the gate on their way to StoreReplyRow, and the end line completes the
 * store and replays the queue. The virtual hooks decide what a row or live line becomes.
 * m_pendingBytes and m_pendingFullLogged describe m_pending, so whatever empties the queue resets
 * both.
 */
#include "client_framework/HistorySession.h"

#include "client_framework/HistoryFields.h"
#include "client_framework/HistoryRequestLines.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tw {

CHistorySession::CHistorySession(CHistoryRequestBase& store, std::string program, size_t pendingLimit)
    : m_base(store), m_program(std::move(program)), m_pendingLimit(std::max<size_t>(pendingLimit, 1))
{
}

void CHistorySession::BeginReply()
{
    m_base.SetReplyComplete(false);
    DropPending();
}

bool CHistorySession::OpenReply(const std::string& line, int kind, Sender send)
{
    BeginReply();
    size_t rows = 0;
    {
        // Held just for the row count; the gate gets the line and send after the lock is released.
        std::lock_guard lock(m_base.Lock());
        rows = HistoryRowsAsked(m_base, kind);
    }
    return m_gate.Request(line, std::move(send), rows);
}

void CHistorySession::DropPending()
{
    // Swapped out, so the queue's blocks go back too.
    std::deque<std::string>().swap(m_pending);
    m_pendingBytes = 0;
    m_pendingFullLogged = false;
}

void CHistorySession::HoldLevel1Line(std::string_view line)
{
    // Room is made before adding: with a limit of 3 and 3 lines held, one goes and the new one
    // makes 3 again. A line larger than the byte cap empties the queue and is still kept.
    while (!m_pending.empty() &&
           (m_pending.size() >= m_pendingLimit || m_pendingBytes + line.size() > kMaxPendingBytes)) {
        m_pendingBytes -= m_pending.front().size();
        m_pending.pop_front();
        if (!m_pendingFullLogged) {
            spdlog::warn("{}: {} Level1 lines ({} bytes) wait for the reply; the oldest are dropped", m_program,
                         m_pending.size() + 1, m_pendingBytes);
            m_pendingFullLogged = true;
        }
    }
    m_pending.emplace_back(line);
    m_pendingBytes += line.size();
}

void CHistorySession::OnHistoryReply(std::string_view raw)
{
    SplitViews(StripLineEnd(raw), m_fields);
    const Fields& f = m_fields;
    if (f.size() >= 2 && f[1].starts_with('E')) {
        return; // an error line; its end line follows
    }
    const bool end = f.size() == 2 && f[1].find("!ENDMSG!") != std::string_view::npos;
    if (m_gate.OnReplyLine(end) != CHistoryReplyGate::Reply::Current) {
        return;
    }
    if (!m_base.IsViewAlive()) {
        if (end) {
            m_gate.CurrentReplyEnded();
            m_base.Clear();
        }
        return;
    }
    if (f.size() <= 2) {
        if (end) {
            m_gate.CurrentReplyEnded();
            EndOfReply();
        }
        return;
    }
    StoreReplyRow(f);
}

void CHistorySession::EndOfReply()
{
    // Set before the replay: ApplyLevel1Line holds lines while the reply is open and would queue
    // them again.
    m_base.SetReplyComplete(true);
    sTICK newest;
    m_base.GetRecord(static_cast<int>(m_base.GetCount()) - 1, newest);
    std::deque<std::string> queued;
    queued.swap(m_pending);
    m_pendingBytes = 0;
    m_pendingFullLogged = false;
    // Lines at or below the history's volume are trades the history holds.
    Fields fields;
    // Each line is compared with the same newest record, not with lines applied before it.
    for (const std::string& line : queued) {
        SplitViews(line, fields);
        if (QueuedLineIsNew(fields, newest)) {
            ApplyLevel1Line(line);
        }
    }
    OnReplyEnded(newest);
}

} // namespace tw
