// CClientOutput: the sending side of one client connection. It owns the
// connection's send queue (CClientSendQueue) and sends it to the socket:
// on Flush, at once once the queue reaches the prompt size (so a burst of
// vendor lines streams out instead of piling up until the next flush), and
// when the socket can take data again (OnSendable). While the socket is full
// no further send is tried until it drains. The queue is bounded: once more
// than the cut-off size waits, the connection is cut off (logged, queue
// dropped, further lines ignored) and its owner closes it (IsCutOff).
//
// The owner (the client object) appends the lines (Queue) and counts them,
// and after each append calls Grown when Due says so: one comparison while
// neither a prompt send nor the cut-off is due.
//
// Ownership: the socket, statistics and log given to the constructor belong
// to the owner and must outlive this object; the sent bytes are counted into
// the statistics' queue figure and logged under the categories the calls
// name. UI thread only; no locks.
#pragma once

#include "common/ClientStats.h"
#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "twconnect_exe/client_services/ClientSendQueue.h"

#include <cstddef>

namespace tw {

// The log categories of a client kind.
struct sClientLogCategories {
    unsigned data;
    unsigned error;
    unsigned system;
    unsigned request;
};

class CClientOutput {
public:
    CClientOutput(CTWLStreamSocket& socket, CClientStats& stats, CLogMux& log, size_t promptBytes,
                  size_t cutOffBytes);
    CClientOutput(const CClientOutput&) = delete;
    CClientOutput& operator=(const CClientOutput&) = delete;

    CClientSendQueue& Queue() { return m_queue; }
    const CClientSendQueue& Queue() const { return m_queue; }
    size_t Size() const { return m_queue.Size(); }
    bool IsCutOff() const { return m_cutOff; }
    // Nothing waits and nothing is left to note: a Flush would do nothing.
    bool Idle() const { return m_queue.Size() == 0 && m_stats.CurrentQueueKB == 0 && !m_socketFull; }
    // Whether the queue has grown to a prompt send or past the cut-off.
    [[gnu::always_inline]] bool Due() const { return m_queue.Size() >= m_checkAt; }
    // After a Due append: cuts the connection off, or sends the queue now
    // when the socket is not known to be full.
    void Grown(const sClientLogCategories& categories);
    // Sends as much of the queue as the socket takes.
    void Flush(const sClientLogCategories& categories);
    // The socket can take data again: sends what is queued.
    void OnSendable(const sClientLogCategories& categories);
    // Raises the socket's send buffer to hold two prompt sends when it is
    // smaller (a buffer the system tunes larger by itself is left alone).
    void FitSocketBuffer();
    // Puts old's unsent bytes in front of this queue and takes its cut-off
    // state (the connection moves to a new owner).
    void TakeOver(CClientOutput& old);
    // Drops what waits, and the queue's storage when it holds more than a
    // few bytes (then true).
    bool Release();

private:
    void CutOff(const sClientLogCategories& categories);
    void LogSent(const sClientLogCategories& categories, const char* data, size_t length);
    void SetSocketFull(bool full)
    {
        m_socketFull = full;
        m_checkAt = full ? m_cutOffBytes + 1 : m_promptBytes;
    }

    CTWLStreamSocket& m_socket;
    CClientStats& m_stats;
    CLogMux& m_log;
    const size_t m_promptBytes;
    const size_t m_cutOffBytes;
    CClientSendQueue m_queue;
    bool m_cutOff = false;
    // The last send would have blocked or failed: no prompt send is tried
    // until OnSendable or a flush that empties the queue (SetSocketFull).
    bool m_socketFull = false;
    // The queued size from which Due is true: the prompt send while the
    // socket takes data, else the cut-off.
    size_t m_checkAt;
};

} // namespace tw
