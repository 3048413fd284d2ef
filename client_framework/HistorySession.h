// CHistorySession: the part of a history program's data path that the
// chart and time and sales programs share - the reply of one request at a
// time and the live lines that wait for it.
//
//   OpenReply(line, kind, send)  marks the reply open, empties the queue of
//                                waiting live lines and hands the line to
//                                send (or keeps it while an earlier reply is
//                                still answering: CHistoryReplyGate)
//   OnHistoryReply(line)         each Lookup line starting "Loo": error
//                                lines skipped, lines of an earlier request
//                                or past the rows asked dropped, rows handed
//                                to StoreReplyRow, the end line ending it
//   HoldLevel1Line(line)         a live line that came while the reply is
//                                open; the oldest is dropped past the limit
//
// At the reply's end the store's reply is marked complete, the waiting
// lines that are newer than the history's newest record (QueuedLineIsNew)
// are applied through ApplyLevel1Line, and OnReplyEnded does the
// program's own end processing. A reply that ends after its view has gone
// empties the store instead.
//
// Each program derives its engine from it, through the live entry both
// share (CHistoryLiveStep), and adds what differs: its request kinds, how a
// row becomes a record and what a live tick or bar is.
// The store outlives the session. UI thread only.
#pragma once

#include "client_framework/HistoryReplyGate.h"
#include "client_framework/HistoryRequestBase.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CHistorySession {
public:
    using Fields = std::vector<std::string_view>;
    using Sender = std::function<bool(const std::string& line)>;

    // Live lines held while a reply is open, and their bytes; more drop
    // the oldest (a reply that never ends holds no more than this).
    static constexpr size_t kMaxPendingLines = 100000;
    static constexpr size_t kMaxPendingBytes = 8u << 20;

    // program names the program in log lines ("Chart history").
    CHistorySession(CHistoryRequestBase& store, std::string program, size_t pendingLimit);
    virtual ~CHistorySession() = default;
    CHistorySession(const CHistorySession&) = delete;
    CHistorySession& operator=(const CHistorySession&) = delete;

    // The Lookup connection went away: no reply that was asked for will
    // come, and a kept request is dropped.
    void OnLookupConnectionLost() { m_gate.OnConnectionLost(); }
    // A request counted as sent was replaced before it went out (a
    // connection still connecting holds one line): no reply will come for it.
    void OnRequestWithdrawn() { m_gate.OnRequestWithdrawn(); }

    void OnHistoryReply(std::string_view line);

    size_t PendingLineCount() const { return m_pending.size(); }
    int OutstandingReplies() const { return m_gate.Outstanding(); }
    bool RequestWaiting() const { return m_gate.RequestWaiting(); }
    // Reply lines dropped because an earlier request was still answering.
    size_t StaleLinesDropped() const { return m_gate.StaleLines(); }

protected:
    // The reply is open and the waiting lines belong to nothing now.
    void BeginReply();
    // BeginReply, then the line to send (or kept); counted as outstanding
    // only when send reports it sent. False when nothing went out or was kept.
    bool OpenReply(const std::string& line, int kind, Sender send);
    void HoldLevel1Line(std::string_view line);

    // A reply row (more than two fields, not an error line).
    virtual void StoreReplyRow(const Fields& fields) = 0;
    // A live line: applied now, or held while the reply is open.
    virtual void ApplyLevel1Line(std::string_view line) = 0;
    // Whether a waiting line is newer than newest, the history's newest
    // record (a trade the history does not hold yet).
    virtual bool QueuedLineIsNew(const Fields& fields, const sTICK& newest) = 0;
    // The program's own end of a reply, after the waiting lines; newest is
    // the history's newest record as it was before them.
    virtual void OnReplyEnded(const sTICK& newest) { (void)newest; }

private:
    void EndOfReply();
    void DropPending();

    CHistoryRequestBase& m_base;
    std::string m_program;
    std::deque<std::string> m_pending; // PendingLevel1Lines
    size_t m_pendingBytes = 0;
    size_t m_pendingLimit;
    bool m_pendingFullLogged = false;
    CHistoryReplyGate m_gate;
    Fields m_fields; // reused by the reply parser
};

} // namespace tw
