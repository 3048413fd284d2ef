// CHistoryReplyGate: keeps one history request in flight on a Lookup
// connection. Replies carry no request number, only the kind, and twconnect
// may answer two requests of one connection side by side; so a request made
// while an earlier one is still answering waits (a later one replaces it)
// and goes out when the earlier reply's "!ENDMSG!" line arrives - twconnect
// ends every reply, errors included, with one. Until then the earlier
// reply's lines are stale: they belong to a load that was replaced.
//
// The engine hands every request line to Request and every reply line that
// is not an error line to OnReplyLine, and calls CurrentReplyEnded once it
// has handled the current reply's end line. A request states how many rows
// it asked for: rows of its reply past that are answered Dropped (one log
// line says so), so a peer that answers without end cannot grow the store
// past what was asked. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tw {

class CHistoryReplyGate {
public:
    using Sender = std::function<bool(const std::string& line)>;

    enum class Reply { Current, Stale, Dropped };

    // Sends the line through send, or keeps it (with send) while a reply is
    // in flight; its reply keeps at most maxRows rows. False when it was
    // neither sent nor kept.
    bool Request(const std::string& line, Sender send, size_t maxRows);
    // Whether a reply line belongs to the current request (Dropped: it does,
    // but lies past the rows asked for). A stale end line ends the earlier
    // reply and lets the kept request go out.
    Reply OnReplyLine(bool endLine)
    {
        // Inline for a row of the current reply within the rows asked for:
        // every row of a reply asks.
        if (!endLine && m_outstanding == 1 && m_rows < m_maxRows && m_waiting.empty()) {
            ++m_rows;
            return Reply::Current;
        }
        return OnOtherReplyLine(endLine);
    }
    // The current reply's end line has been handled.
    void CurrentReplyEnded();
    // The Lookup connection went away: no reply asked for will come, and a
    // kept request is dropped.
    void OnConnectionLost();
    // A request counted as sent was replaced before it went out (a
    // connection still connecting holds one line): no reply will come for it.
    void OnRequestWithdrawn();

    int Outstanding() const { return m_outstanding; }
    bool RequestWaiting() const { return !m_waiting.empty(); }
    size_t StaleLines() const { return m_staleLines; }
    size_t DroppedLines() const { return m_droppedLines; }

private:
    Reply OnOtherReplyLine(bool endLine);
    void SendWaiting();
    // A request went out: its reply is the current one.
    void Start(size_t maxRows);

    int m_outstanding = 0;
    std::string m_waiting; // sent when the reply in flight ends
    Sender m_waitingSend;
    size_t m_waitingRows = 0;
    size_t m_maxRows = 0;  // of the current reply
    size_t m_rows = 0;     // rows of the current reply so far
    size_t m_staleLines = 0;
    size_t m_droppedLines = 0;
};

} // namespace tw
