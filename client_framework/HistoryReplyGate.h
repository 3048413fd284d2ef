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
// has handled the current reply's end line. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tw {

class CHistoryReplyGate {
public:
    using Sender = std::function<bool(const std::string& line)>;

    enum class Reply { Current, Stale };

    // Sends the line through send, or keeps it (with send) while a reply is
    // in flight. False when it was neither sent nor kept.
    bool Request(const std::string& line, Sender send);
    // Whether a reply line belongs to the current request. A stale end line
    // ends the earlier reply and lets the kept request go out.
    Reply OnReplyLine(bool endLine);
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

private:
    void SendWaiting();

    int m_outstanding = 0;
    std::string m_waiting; // sent when the reply in flight ends
    Sender m_waitingSend;
    size_t m_staleLines = 0;
};

} // namespace tw
