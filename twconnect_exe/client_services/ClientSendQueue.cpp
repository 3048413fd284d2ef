#include "twconnect_exe/client_services/ClientSendQueue.h"

#include <utility>

namespace tw {

namespace {

// Own bytes already sent are dropped from the front of the storage only
// once they are this many (and half of it), so a client that keeps a
// little waiting is not moved at every round.
constexpr size_t kCompactBytes = 64u * 1024u;

} // namespace

void CClientSendQueue::AddPiece(CSharedSendBuffer::sBlock* block, size_t begin, size_t end)
{
    CloseOwn();
    CSharedSendBuffer::Hold(block);
    m_pieces.push_back({block, begin, end});
    m_tailShared = true;
}

void CClientSendQueue::OpenOwn()
{
    m_tailShared = false;
    if (!m_pieces.empty()) {
        sPiece& last = m_pieces.back();
        if (last.block != nullptr && last.end - last.begin < kJoinBytes) {
            // A short shared piece joins the own bytes that follow it.
            const size_t length = last.end - last.begin;
            CSharedSendBuffer::sBlock* block = last.block;
            m_own.append(block->bytes.get() + last.begin, length);
            m_sharedBytes -= length;
            m_pieces.pop_back();
            m_shared->Release(block);
            if (m_pieces.empty() || m_pieces.back().block != nullptr || m_pieces.back().end != m_own.size() - length) {
                m_pieces.push_back({nullptr, m_own.size() - length, 0});
            }
            m_ownOpen = true;
            return;
        }
        if (last.block == nullptr && last.end == m_own.size()) {
            m_ownOpen = true; // the last own piece grows again
            return;
        }
    }
    m_pieces.push_back({nullptr, m_own.size(), 0});
    m_ownOpen = true;
}

void CClientSendQueue::Consume(size_t count)
{
    sPiece& piece = m_pieces.front();
    piece.begin += count;
    if (piece.block == nullptr) {
        m_ownSent += count;
        if (piece.begin == EndOf(piece)) {
            if (m_pieces.size() == 1) {
                m_ownOpen = false;
            }
            m_pieces.pop_front();
        }
        return;
    }
    m_sharedBytes -= count;
    if (piece.begin == piece.end) {
        CSharedSendBuffer::sBlock* block = piece.block;
        if (m_pieces.size() == 1) {
            m_tailShared = false;
        }
        m_pieces.pop_front();
        m_shared->Release(block);
    }
}

void CClientSendQueue::SentAllPieces()
{
    Clear(false);
    if (m_own.capacity() > kKeptBytes) {
        std::string().swap(m_own);
    }
}

void CClientSendQueue::Compact()
{
    if (m_ownSent == m_own.size()) {
        if (m_ownOpen) {
            // Opened and nothing appended since, or all of it sent.
            m_ownOpen = false;
            m_pieces.pop_back();
        }
        m_own.clear();
        m_ownSent = 0;
        if (m_own.capacity() > kKeptBytes) {
            std::string().swap(m_own);
        }
    } else if (m_ownSent >= kCompactBytes && m_ownSent >= m_own.size() / 2) {
        m_own.erase(0, m_ownSent);
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            sPiece& piece = m_pieces[i];
            if (piece.block == nullptr) {
                piece.begin -= m_ownSent;
                if (!(m_ownOpen && i + 1 == m_pieces.size())) {
                    piece.end -= m_ownSent;
                }
            }
        }
        m_ownSent = 0;
    }
}

void CClientSendQueue::Clear(bool freeStorage)
{
    for (const sPiece& piece : m_pieces) {
        if (piece.block != nullptr) {
            m_shared->Release(piece.block);
        }
    }
    m_pieces.clear();
    m_tailShared = false;
    m_ownOpen = false;
    m_sharedBytes = 0;
    m_own.clear();
    m_ownSent = 0;
    if (freeStorage) {
        std::string().swap(m_own);
        m_pieces.release();
    }
}

void CClientSendQueue::PrependFrom(CClientSendQueue& other)
{
    other.CloseOwn();
    CloseOwn();
    // other's storage is kept (the pages its earlier lines touched), so the
    // connection's output does not regrow from a few bytes into fresh
    // memory, copying at each doubling.
    std::string own = std::move(other.m_own);
    own.erase(0, other.m_ownSent);
    CPieces pieces;
    for (sPiece piece : other.m_pieces) {
        if (piece.block == nullptr) {
            piece.begin -= other.m_ownSent;
            piece.end -= other.m_ownSent;
            pieces.push_back(piece);
        } else if (other.m_shared == m_shared) {
            pieces.push_back(piece); // the hold goes with the piece
        } else {
            // Another port's bytes: copied, as the hold cannot move.
            own.append(piece.block->bytes.get() + piece.begin, piece.end - piece.begin);
            pieces.push_back({nullptr, own.size() - (piece.end - piece.begin), own.size()});
            other.m_sharedBytes -= piece.end - piece.begin;
            other.m_shared->Release(piece.block);
        }
    }
    const size_t base = own.size();
    own.append(m_own, m_ownSent);
    for (sPiece piece : m_pieces) {
        if (piece.block == nullptr) {
            piece.begin = piece.begin - m_ownSent + base;
            piece.end = piece.end - m_ownSent + base;
        }
        pieces.push_back(piece);
    }
    m_own = std::move(own);
    m_ownSent = 0;
    m_pieces = std::move(pieces);
    m_tailShared = false;
    other.m_tailShared = false;
    m_sharedBytes += other.m_sharedBytes;
    other.m_pieces.clear();
    other.m_own.clear();
    other.m_ownSent = 0;
    other.m_sharedBytes = 0;
}

} // namespace tw
