// CClientOutput: the sending side of one client connection. It owns the
// connection's send queue (CClientSendQueue) and sends it to the socket:
// on Flush, at once once the queue reaches the prompt size (so a burst of
// vendor lines streams out instead of piling up until the next flush), and
// when the socket can take data again (OnSendable). While the socket is full
// no further send is tried until it drains. The queue is bounded: once more
// than the cut-off size waits, the connection is cut off (logged, queue
// dropped, further lines ignored) and its owner closes it (IsCutOff).
//
// It promises:
// - Lines leave in the order they were appended; a line shared by several
//   clients is queued by reference to the port's copy of its bytes.
// - Every line appended is counted once in the statistics' sent messages;
//   nothing is queued or counted once the connection is cut off.
// - After an append, one comparison decides whether anything more is due
//   (a prompt send or the cut-off).
// - Flush on an idle queue does nothing and costs one inline test.
//
// A client of a manager is on the manager's flush list (CClientFlushList)
// from the moment anything is queued until a flush finds nothing left to
// do: the manager's flushes walk the clients that have something to send,
// not every client (SetFlushList).
//
// Ownership: the socket, statistics and log given to the constructor belong
// to the owner and must outlive this object, and so must the flush list; the sent bytes are counted into
// the statistics' queue figure and logged under the owner's categories
// (SetLogCategories). UI thread only; no locks.
#pragma once

#include "common/ClientStats.h"
#include "common/LogCategories.h"
#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "twconnect_exe/client_services/ClientSendQueue.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class CQuoteClientCurrent;

// The clients of a manager whose output a flush is due for, in the order
// they queued something. A client is on it at most once; one that leaves
// while on it leaves a gap (null) that the next walk drops.
class CClientFlushList {
public:
    CClientFlushList() = default;
    CClientFlushList(const CClientFlushList&) = delete;
    CClientFlushList& operator=(const CClientFlushList&) = delete;

    // Inline: every line queued for a client that had nothing queued asks it.
    [[gnu::always_inline]] void Add(CQuoteClientCurrent* client)
    {
        if (m_size == m_capacity) [[unlikely]] {
            Grow();
        }
        m_items[m_size++] = client;
    }
    void Remove(CQuoteClientCurrent* client)
    {
        std::replace(m_items.get(), m_items.get() + m_size, client, static_cast<CQuoteClientCurrent*>(nullptr));
    }
    size_t Size() const { return m_size; }
    CQuoteClientCurrent*& operator[](size_t i) { return m_items[i]; }
    // Keeps the first count entries (a walk moved those it keeps forward).
    void Truncate(size_t count) { m_size = count; }

private:
    void Grow()
    {
        const size_t capacity = m_capacity == 0 ? 64 : 2 * m_capacity;
        auto items = std::make_unique<CQuoteClientCurrent*[]>(capacity);
        std::copy(m_items.get(), m_items.get() + m_size, items.get());
        m_items = std::move(items);
        m_capacity = capacity;
    }

    std::unique_ptr<CQuoteClientCurrent*[]> m_items;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// The log categories of a client kind.
struct sClientLogCategories {
    unsigned data;
    unsigned error;
    unsigned system;
    unsigned request;
};

class CClientOutput {
public:
    // A client whose unsent output passes this is cut off.
    static constexpr size_t kCutOffBytes = 32u * 1024u * 1024u;
    // A queue this long is sent at once rather than at the next flush.
    // Every send to a local client costs a wake-up of its reader, which in
    // a burst of vendor lines costs more than copying the bytes: sends of up
    // to 256 KB rather than 64 KB wake the readers a third as often and
    // spend about 30 % less time in the kernel. A round of the loop that
    // queues less still sends it all at its end.
    static constexpr size_t kPromptBytes = 256u * 1024u;
    // The storage an emptied send queue keeps (see CClientSendQueue).
    static constexpr size_t kKeptBytes = CClientSendQueue::kKeptBytes;

    CClientOutput(CTWLStreamSocket& socket, CClientStats& stats, CLogMux& log, size_t promptBytes = kPromptBytes,
                  size_t cutOffBytes = kCutOffBytes);
    ~CClientOutput();
    CClientOutput(const CClientOutput&) = delete;
    CClientOutput& operator=(const CClientOutput&) = delete;

    // The manager's list the output puts its owner on when it has something
    // to send (nullptr: none, the owner flushes by itself).
    void SetFlushList(CClientFlushList* list, CQuoteClientCurrent* owner)
    {
        m_flushList = list;
        m_owner = owner;
        if (!Idle()) {
            Listed();
        }
    }
    // The owner leaves the flush list (it is closed or replaced).
    void LeaveFlushList()
    {
        if (m_listed) {
            m_flushList->Remove(m_owner);
            m_listed = false;
        }
    }
    // The flush of the manager's walk over its list: Flush, and true when
    // nothing is left to do (Idle, not cut off), when the owner leaves the
    // list until its next line.
    bool FlushListed()
    {
        // Inline, the usual case at a trickle: one piece of shared bytes
        // that the socket takes whole.
        if (!m_cutOff && m_queue.IsOneSharedPiece() && m_socket.GetSocketHandle() != INVALID_SOCKET) {
            const std::string_view front = m_queue.Front();
            const int sent = m_socket.SendNow(front.data(), static_cast<int>(std::min<size_t>(front.size(), INT_MAX)));
            if (static_cast<size_t>(sent) == front.size() && !LogCategoryMask.test(m_categories.data)) {
                m_queue.SentOneSharedPiece();
                SetSocketFull(false);
                if (m_stats.CurrentQueueKB != 0) {
                    NoteQueue(0);
                }
                m_listed = false;
                return true;
            }
            if (SendFrom(front, sent)) {
                m_listed = false;
                return true;
            }
            return false;
        }
        if (Send()) {
            m_listed = false;
            return true;
        }
        return false;
    }

    CClientSendQueue& Queue() { return m_queue; }
    const CClientSendQueue& Queue() const { return m_queue; }
    size_t Size() const { return m_queue.Size(); }
    bool IsCutOff() const { return m_cutOff; }
    // Nothing waits and nothing is left to note: a Flush would do nothing.
    bool Idle() const { return m_queue.Size() == 0 && m_stats.CurrentQueueKB == 0 && !m_socketFull; }
    // The categories the sent bytes and the errors are logged under.
    void SetLogCategories(const sClientLogCategories& categories)
    {
        m_categories = categories;
        m_dataLogBit = categories.data < kLogCategoryCount ? static_cast<uint16_t>(1u << categories.data) : 0;
    }

    // Appends raw text (whole lines, their ends included) and counts lines.
    void Append(std::string_view text, int lines = 1)
    {
        if (m_cutOff) {
            return;
        }
        m_stats.MessagesSent.Add(lines);
        Listed();
        m_queue.Own().append(text);
        Check();
    }
    // Queues a line built for several clients by reference to its shared
    // bytes (nothing for an empty one); counts it as Append does.
    [[gnu::always_inline]] void AppendShared(std::string_view text, CSharedSendBuffer::sPlace& place)
    {
        if (m_cutOff || text.empty()) {
            return;
        }
        m_stats.MessagesSent.Add(1);
        Listed();
        m_queue.AppendShared(text, place);
        Check();
    }
    // AppendShared for a line after which the owner queues nothing before
    // its flush (the last line of a vendor read): with nothing waiting,
    // the line goes to the socket now, from where it lies, as that flush
    // would send it; only what the socket does not take is queued, and
    // then the flush goes on as after its own first send. Lines leave in
    // order either way: a line is sent at once only into an empty queue.
    // An output on a flush list that is not listed is Idle and not cut
    // off (everything that queues lists it, and only a flush that leaves
    // it Idle takes it off), which costs one test here instead of Idle's.
    // An empty line and one longer than an int holds (never seen: a line
    // is far shorter) take AppendShared's way, so the send is given a
    // length it need not test. socket is this output's socket, handed in
    // by the owner (which is that socket): at a fixed place in the owner,
    // where a walk over many owners finds it without a load.
    [[gnu::always_inline]] void SendShared(CTWLStreamSocket& socket, const std::string_view& text,
                                           CSharedSendBuffer::sPlace& place)
    {
        assert(&socket == &m_socket);
        if (m_listed || m_flushList == nullptr || text.size() - 1 >= static_cast<size_t>(INT_MAX) ||
            (LogCategoryMask.to_ulong() & m_dataLogBit) != 0 || socket.GetSocketHandle() == INVALID_SOCKET) {
            QueueShared(text, place);
            return;
        }
        const int length = static_cast<int>(text.size());
        if (length <= 0) {
            __builtin_unreachable(); // tested above
        }
        const int sent = socket.SendNow(text.data(), length);
        m_stats.MessagesSent.Add(1);
        if (sent != length) [[unlikely]] {
            QueueUnsent(text, place, sent);
        }
    }
    // The queue's own bytes, to append a line to; EndLine after it.
    std::string& Own()
    {
        Listed();
        return m_queue.Own();
    }
    // For a whole line appended to Own() directly: counts it.
    void EndLine()
    {
        m_stats.MessagesSent.Add(1);
        Check();
    }

    // Sends as much of the queue as the socket takes. Inline: the manager
    // flushes every client at every vendor read and every round, and most
    // of those flushes find nothing to send.
    void Flush()
    {
        if (!Idle()) {
            Send();
        }
    }
    // The socket can take data again: sends what is queued.
    void OnSendable();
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
    // Puts the owner on the flush list unless it is there.
    [[gnu::always_inline]] void Listed()
    {
        if (!m_listed && m_flushList != nullptr) {
            m_listed = true;
            m_flushList->Add(m_owner);
        }
    }
    // After bytes were queued: cuts the connection off once more than the
    // cut-off waits, else sends the queue now when it has grown to a prompt
    // send and the socket is not known to be full. One comparison while
    // neither is due.
    [[gnu::always_inline]] void Check()
    {
        if (m_queue.Size() >= m_checkAt) {
            Grown();
        }
    }
    void Grown();
    // Sends what the socket takes; true when the output is then Idle and
    // not cut off.
    bool Send();
    // Send after the front piece was sent with the result sent: goes on
    // with the pieces that follow.
    bool SendFrom(std::string_view front, int sent);
    // The end of Send once the sends stopped with queued bytes left.
    bool Finish(size_t queued);
    // AppendShared for SendShared's line when it is not sent at once; out
    // of the way of the send, so that a walk's registers stay with it.
    [[gnu::noinline]] void QueueShared(const std::string_view& text, CSharedSendBuffer::sPlace& place)
    {
        AppendShared(text, place);
    }
    // SendShared's line when the socket did not take it whole (sent: the
    // send's result).
    [[gnu::noinline]] void QueueUnsent(const std::string_view& text, CSharedSendBuffer::sPlace& place, int sent);
    // The rare steps of Send, kept out of its way.
    [[gnu::noinline]] void SendFailed(int result);
    [[gnu::noinline]] void NoteQueue(size_t queued);
    void CutOff();
    void LogSent(const char* data, size_t length);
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
    sClientLogCategories m_categories{};
    uint16_t m_dataLogBit = 1; // LogCategoryMask's bit of m_categories.data
    bool m_cutOff = false;
    // The last send would have blocked or failed: no prompt send is tried
    // until OnSendable or a flush that empties the queue (SetSocketFull).
    bool m_socketFull = false;
    // The queued size from which Due is true: the prompt send while the
    // socket takes data, else the cut-off.
    size_t m_checkAt;
    CClientFlushList* m_flushList = nullptr;
    CQuoteClientCurrent* m_owner = nullptr;
    bool m_listed = false; // the owner is on m_flushList
};

} // namespace tw
