/*
 * Takes symbols out of the pending set by lookup and off the queue's front, moving the text out
 * before the pop destroys it.
 */
#include "twconnect_exe/client_services/SymbolLimitQueue.h"

#include <utility>

namespace tw {

bool CSymbolLimitQueue::ClearPending(std::string_view symbol)
{
    auto it = m_pending.find(symbol);
    if (it == m_pending.end()) {
        return false;
    }
    m_pending.erase(it);
    return true;
}

std::string CSymbolLimitQueue::Dequeue()
{
    std::string symbol = std::move(m_queue.front());
    m_queue.pop_front();
    return symbol;
}

} // namespace tw
