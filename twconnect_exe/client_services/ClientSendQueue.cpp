#include "twconnect_exe/client_services/ClientSendQueue.h"

namespace tw {

void CClientSendQueue::StartRun(size_t at, size_t length)
{
    if (m_holding) {
        // The run waiting goes to the own bytes; the buffer stays held, so
        // the place just found stays valid.
        m_own.append(m_shared->Data() + m_runBegin, m_runEnd - m_runBegin);
    } else {
        m_shared->Hold();
        m_holding = true;
    }
    m_runBegin = at;
    m_runEnd = at + length;
}

void CClientSendQueue::Consume(size_t count)
{
    const size_t own = m_own.size() - m_ownSent;
    if (count <= own) {
        m_ownSent += count;
        return;
    }
    // Own bytes are sent before the run, and Front hands out one of them.
    m_runBegin += count - own;
    m_ownSent = m_own.size();
    if (m_runBegin == m_runEnd) {
        DropRun();
    }
}

void CClientSendQueue::KeepUnsent()
{
    if (m_holding) {
        m_own.append(m_shared->Data() + m_runBegin, m_runEnd - m_runBegin);
        DropRun();
    }
}

void CClientSendQueue::Compact()
{
    if (m_ownSent == m_own.size()) {
        m_own.clear();
        m_ownSent = 0;
        if (m_own.capacity() > kKeptBytes) {
            std::string().swap(m_own);
        }
    } else if (m_ownSent >= m_own.size() / 2) {
        m_own.erase(0, m_ownSent);
        m_ownSent = 0;
    }
}

void CClientSendQueue::Clear(bool freeStorage)
{
    DropRun();
    m_own.clear();
    m_ownSent = 0;
    if (freeStorage) {
        std::string().swap(m_own);
    }
}

void CClientSendQueue::PrependFrom(CClientSendQueue& other)
{
    other.KeepUnsent();
    KeepUnsent();
    // other's storage is kept (the pages its earlier lines touched), so the
    // connection's output does not regrow from a few bytes into fresh
    // memory, copying at each doubling.
    other.m_own.erase(0, other.m_ownSent);
    other.m_own.append(m_own, m_ownSent);
    m_own.swap(other.m_own);
    m_ownSent = 0;
    other.m_own.clear();
    other.m_ownSent = 0;
}

} // namespace tw
