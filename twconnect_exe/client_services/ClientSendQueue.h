// CClientSendQueue: what one client connection has yet to send, in order:
// bytes of its own, followed by a run of bytes in its port's shared buffer
// (CSharedSendBuffer) that it refers to instead of copying.
//
// A line that many clients send alike is appended by reference
// (AppendShared). While the client's lines follow one another in the shared
// buffer the run only grows, and the run is sent straight from there: the
// line is never copied per client. Anything that breaks the run (a line of
// the client's own, a shared line elsewhere in the buffer) first copies the
// run into the client's own bytes, so the order of the bytes is always the
// order they were appended in. A run not sent by the end of a flush is
// copied as well (KeepUnsent), so the shared buffer empties once every
// client of a round has flushed.
//
// The queue holds the shared buffer (Hold/Release) exactly while it has a
// run; the buffer must outlive the queue. UI thread only; no locks.
#pragma once

#include "twconnect_exe/client_services/SharedSendBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

class CClientSendQueue {
public:
    // The queue grows with what waits in it and keeps its storage up to
    // this size once it has emptied (Compact), so a client that keeps its
    // socket busy does not regrow its queue at every burst; storage beyond
    // this is given back once the queue is empty.
    static constexpr size_t kKeptBytes = 8u * 1024u * 1024u;

    CClientSendQueue() = default;
    ~CClientSendQueue() { DropRun(); }
    CClientSendQueue(const CClientSendQueue&) = delete;
    CClientSendQueue& operator=(const CClientSendQueue&) = delete;

    // The shared buffer runs refer to (set before the first AppendShared).
    void SetShared(CSharedSendBuffer* shared) { m_shared = shared; }

    // Bytes of the run waiting in the shared buffer.
    size_t RunBytes() const { return m_runEnd - m_runBegin; }
    // Bytes waiting to be sent.
    size_t Size() const { return m_own.size() - m_ownSent + (m_runEnd - m_runBegin); }
    bool Empty() const { return Size() == 0; }

    // The queue's own bytes, for appending to in place: a run waiting is
    // copied in first, so what is appended follows it.
    std::string& Own()
    {
        if (m_holding) {
            KeepUnsent();
        }
        return m_own;
    }
    void Append(std::string_view text) { Own().append(text); }
    // Appends text that several queues send alike, by its place in the
    // shared buffer (noted in place, which the callers keep with the text).
    [[gnu::always_inline]] void AppendShared(std::string_view text, CSharedSendBuffer::sPlace& place)
    {
        const size_t at = m_shared->Place(text, place);
        if (m_holding && at == m_runEnd) {
            m_runEnd += text.size();
            return;
        }
        StartRun(at, text.size());
    }

    // The next bytes to send, in one piece (own bytes before the run).
    std::string_view Front() const
    {
        if (m_own.size() != m_ownSent) {
            return {m_own.data() + m_ownSent, m_own.size() - m_ownSent};
        }
        return {m_holding ? m_shared->Data() + m_runBegin : nullptr, m_runEnd - m_runBegin};
    }
    // count bytes of Front were sent.
    void Consume(size_t count);
    // Copies the run into the own bytes and lets go of the shared buffer.
    void KeepUnsent();
    // After a round of sends: drops the sent front of the own bytes now and
    // then (all of it once everything was sent), not on every send.
    void Compact();
    // Drops everything waiting; with freeStorage also the storage kept.
    void Clear(bool freeStorage);
    // Storage held (own bytes).
    size_t Capacity() const { return m_own.capacity(); }
    // Puts other's waiting bytes in front of this queue's (a connection
    // taken over by a new object); other is left empty.
    void PrependFrom(CClientSendQueue& other);

private:
    void StartRun(size_t at, size_t length);
    void DropRun()
    {
        if (m_holding) {
            m_holding = false;
            m_runBegin = m_runEnd = 0;
            m_shared->Release();
        }
    }

    std::string m_own;
    size_t m_ownSent = 0; // bytes at the front of m_own already sent
    CSharedSendBuffer* m_shared = nullptr;
    size_t m_runBegin = 0; // the run in the shared buffer (while holding)
    size_t m_runEnd = 0;
    bool m_holding = false;
};

} // namespace tw
