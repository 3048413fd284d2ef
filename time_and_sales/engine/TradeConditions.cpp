/*
 * Looks up names and descriptions of trade condition codes in a table that is filled on first use.
 * A lookup takes the lock and loads the table if needed; a reply already in hand can be parsed
 * directly instead.
 */
#include "time_and_sales/engine/TradeConditions.h"

#include <mutex>
#include <vector>

namespace tw {

void CTradeConditions::Load()
{
    std::lock_guard lock(m_lock);
    LoadUnlocked();
}

void CTradeConditions::LoadUnlocked()
{
    // A failed request leaves m_loaded false, so the next lookup tries again. The caller must hold
    // m_lock.
    if (m_loaded || !Request("STC\r\n")) {
        return;
    }
    ParseUnlocked();
}

void CTradeConditions::LoadFromReply(const std::string& reply)
{
    std::lock_guard lock(m_lock);
    m_reply = reply;
    ParseUnlocked();
}

void CTradeConditions::ParseUnlocked()
{
    // Lines "code,name,description"; a carriage return stays on the last field.
    m_count += ProcessReply(2, [this](int code, const std::vector<std::string>& texts) {
        sEntry& entry = m_entries[static_cast<size_t>(code)];
        // Fields absent from a line leave the entry's earlier text in place.
        if (!texts.empty()) {
            entry.name = texts[0];
        }
        if (texts.size() > 1) {
            entry.description = texts[1];
        }
    });
    m_loaded = true;
}

std::string CTradeConditions::GetName(int code)
{
    // Checked before the lock, so a code outside 0 to 255 returns empty text without causing a
    // request.
    if (code < 0 || code > 255) {
        return {};
    }
    std::lock_guard lock(m_lock);
    LoadUnlocked();
    return m_entries[static_cast<size_t>(code)].name;
}

std::string CTradeConditions::GetDescription(int code)
{
    if (code < 0 || code > 255) {
        return {};
    }
    std::lock_guard lock(m_lock);
    LoadUnlocked();
    return m_entries[static_cast<size_t>(code)].description;
}

} // namespace tw
