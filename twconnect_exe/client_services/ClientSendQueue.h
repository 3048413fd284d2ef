// CClientSendQueue: what one client connection has yet to send, in order:
// pieces of its own bytes and pieces of its port's shared buffer
// (CSharedSendBuffer), which it refers to instead of copying.
//
// A line that many clients send alike is appended by reference
// (AppendShared): when it follows the queue's last shared piece in the same
// block, that piece only grows, so a client that takes every shared line
// sends them from the shared block in one piece. A line of the client's own
// (Append, Own) goes to its own bytes. The shared bytes are never copied
// per client, also not while the client's socket is full: the queue holds
// the blocks its pieces are in (Hold/Release) until they are sent. Only a
// short shared piece that a line of the client's own follows is copied into
// the own bytes (kJoinBytes), so that a client whose own lines and shared
// ones alternate sends one piece, not one per line.
//
// The shared buffer must outlive the queue. UI thread only; no locks.
#pragma once

#include "twconnect_exe/client_services/SharedSendBuffer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tw {

class CClientSendQueue {
public:
    // The own bytes keep their storage up to this size once they have
    // emptied (Compact), so a client that keeps its socket busy does not
    // regrow them at every burst; storage beyond this is given back.
    static constexpr size_t kKeptBytes = 8u * 1024u * 1024u;
    // A shared piece shorter than this, followed by a line of the client's
    // own, is copied into the own bytes and joins them.
    static constexpr size_t kJoinBytes = 2048;

    CClientSendQueue() = default;
    ~CClientSendQueue() { Clear(false); }
    CClientSendQueue(const CClientSendQueue&) = delete;
    CClientSendQueue& operator=(const CClientSendQueue&) = delete;

    // The shared buffer pieces refer to (set before the first AppendShared).
    void SetShared(CSharedSendBuffer* shared) { m_shared = shared; }

    // Bytes waiting to be sent.
    size_t Size() const { return m_sharedBytes + (m_own.size() - m_ownSent); }
    bool Empty() const { return Size() == 0; }
    // Pieces waiting: a flush sends them in as many calls.
    size_t Pieces() const { return m_pieces.size(); }

    // The queue's own bytes, for appending to in place: what is appended
    // follows everything queued before.
    std::string& Own()
    {
        if (!m_ownOpen) {
            OpenOwn();
        }
        return m_own;
    }
    void Append(std::string_view text) { Own().append(text); }
    // Appends text that several queues send alike, by its place in the
    // shared buffer (noted in place, which the callers keep with the text).
    [[gnu::always_inline]] void AppendShared(std::string_view text, CSharedSendBuffer::sPlace& place)
    {
        const auto [block, at] = m_shared->Place(text, place);
        m_sharedBytes += text.size();
        if (m_tailShared && m_pieces.back().block == block && m_pieces.back().end == at) {
            m_pieces.back().end += text.size();
            return;
        }
        if (m_pieces.empty()) {
            // The first line since the queue emptied (every line at a
            // trickle): nothing own is open to close.
            CSharedSendBuffer::Hold(block);
            m_pieces.push_back({block, at, at + text.size()});
            m_tailShared = true;
            return;
        }
        AddPiece(block, at, at + text.size());
    }

    // The next bytes to send, in one piece.
    std::string_view Front()
    {
        if (m_pieces.empty()) {
            return {};
        }
        const sPiece& piece = m_pieces.front();
        if (piece.block == nullptr) {
            return {m_own.data() + piece.begin, EndOf(piece) - piece.begin};
        }
        return {piece.block->bytes.get() + piece.begin, piece.end - piece.begin};
    }
    // count bytes of Front were sent.
    void Consume(size_t count);
    // The queue is one piece of shared bytes (the usual queue at a trickle:
    // one line, or the lines of one read, for every watcher alike).
    bool IsOneSharedPiece() const
    {
        return m_pieces.size() == 1 && m_own.empty() && m_pieces.front().block != nullptr;
    }
    // That piece was sent whole: the queue empties.
    void SentOneSharedPiece()
    {
        CSharedSendBuffer::sBlock* block = m_pieces.front().block;
        m_pieces.clear();
        m_tailShared = false;
        m_sharedBytes = 0;
        m_shared->Release(block);
    }
    // Everything queued was sent: the queue empties at once (what Consume
    // and Compact would leave, without their steps). Inline for the usual
    // case, one shared piece.
    void SentAll()
    {
        if (m_pieces.size() == 1 && m_own.empty()) {
            CSharedSendBuffer::sBlock* block = m_pieces.front().block;
            if (block != nullptr) {
                m_pieces.clear();
                m_tailShared = false;
                m_sharedBytes = 0;
                m_shared->Release(block);
                return;
            }
        }
        SentAllPieces();
    }
    // After a round of sends: drops the sent front of the own bytes now and
    // then (all of it once everything was sent), not on every send.
    void Compact();
    // Drops everything waiting; with freeStorage also the storage kept.
    void Clear(bool freeStorage);
    // Storage held (own bytes).
    size_t Capacity() const { return m_own.capacity(); }
    // Puts other's waiting bytes in front of this queue's (a connection
    // taken over by a new object); other is left empty. Both refer to the
    // same shared buffer.
    void PrependFrom(CClientSendQueue& other);

private:
    // A piece of the own bytes (block null; offsets into m_own) or of a
    // shared block.
    struct sPiece {
        CSharedSendBuffer::sBlock* block = nullptr;
        size_t begin = 0;
        size_t end = 0;
    };
    // The pieces in order, in one array that keeps its storage when it
    // empties: a std::deque gives a node back and takes a new one as its
    // front moves on, a free and a malloc every few sends of a client that
    // is sent one line at a time. The sent front is dropped from the array
    // once it is most of it, so a queue that never empties does not grow.
    // The array is plain storage with its own counts, so that appending a
    // piece and emptying the queue stay a few inline steps.
    class CPieces {
    public:
        CPieces() = default;
        CPieces(CPieces&& other) noexcept { *this = std::move(other); }
        CPieces& operator=(CPieces&& other) noexcept
        {
            m_items = std::move(other.m_items);
            m_head = std::exchange(other.m_head, 0);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            return *this;
        }
        bool empty() const { return m_head == m_size; }
        size_t size() const { return m_size - m_head; }
        sPiece& front() { return m_items[m_head]; }
        const sPiece& front() const { return m_items[m_head]; }
        sPiece& back() { return m_items[m_size - 1]; }
        const sPiece& back() const { return m_items[m_size - 1]; }
        sPiece& operator[](size_t i) { return m_items[m_head + i]; }
        sPiece* begin() { return m_items.get() + m_head; }
        sPiece* end() { return m_items.get() + m_size; }
        [[gnu::always_inline]] void push_back(const sPiece& piece)
        {
            if (empty()) {
                clear();
            }
            if (m_size == m_capacity) [[unlikely]] {
                Grow();
            }
            m_items[m_size++] = piece;
        }
        void pop_front()
        {
            if (++m_head == m_size) {
                clear();
            } else if (m_head >= 64 && 2 * m_head >= m_size) {
                std::copy(m_items.get() + m_head, m_items.get() + m_size, m_items.get());
                m_size -= m_head;
                m_head = 0;
            }
        }
        void pop_back()
        {
            --m_size;
            if (m_head == m_size) {
                clear();
            }
        }
        void clear()
        {
            m_head = 0;
            m_size = 0;
        }
        // Empties and gives the storage back.
        void release()
        {
            m_items.reset();
            m_capacity = 0;
            clear();
        }

    private:
        void Grow()
        {
            const size_t capacity = m_capacity == 0 ? 4 : 2 * m_capacity;
            auto items = std::make_unique<sPiece[]>(capacity);
            std::copy(m_items.get(), m_items.get() + m_size, items.get());
            m_items = std::move(items);
            m_capacity = capacity;
        }

        std::unique_ptr<sPiece[]> m_items;
        size_t m_head = 0; // pieces at the front already sent
        size_t m_size = 0; // pieces in the array, sent ones included
        size_t m_capacity = 0;
    };

    void AddPiece(CSharedSendBuffer::sBlock* block, size_t begin, size_t end);
    void SentAllPieces();
    void OpenOwn();
    // Where the piece ends (the open own piece: at the end of the own bytes).
    size_t EndOf(const sPiece& piece) const
    {
        return m_ownOpen && &piece == &m_pieces.back() ? m_own.size() : piece.end;
    }
    // The open own piece (the last one) ends where the own bytes end.
    void CloseOwn()
    {
        if (m_ownOpen) {
            m_ownOpen = false;
            sPiece& last = m_pieces.back();
            last.end = m_own.size();
            if (last.begin == last.end) {
                m_pieces.pop_back();
            }
        }
    }

    CPieces m_pieces;
    std::string m_own;
    size_t m_ownSent = 0;     // bytes at the front of m_own already sent
    size_t m_sharedBytes = 0; // bytes of the shared pieces waiting
    bool m_ownOpen = false;   // the last piece is own and grows with m_own
    // The last piece is a shared one that a following shared line in the
    // same block may extend.
    bool m_tailShared = false;
    CSharedSendBuffer* m_shared = nullptr;
};

} // namespace tw
