#include "time_and_sales/engine/TradeConditions.h"

#include "common/TextUtil.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace tw {

void CTradeConditions::Load()
{
    std::lock_guard lock(m_lock);
    LoadUnlocked();
}

void CTradeConditions::LoadUnlocked()
{
    if (m_loaded || !Request("STC\r\n")) {
        return;
    }
    ParseUnlocked(m_reply);
    m_reply.clear();
}

void CTradeConditions::LoadFromReply(const std::string& reply)
{
    std::lock_guard lock(m_lock);
    ParseUnlocked(reply);
}

void CTradeConditions::ParseUnlocked(const std::string& reply)
{
    size_t start = 0;
    // Only complete lines count; a carriage return stays on the last field.
    for (size_t lf = reply.find('\n'); lf != std::string::npos; lf = reply.find('\n', start)) {
        const std::string_view line(reply.data() + start, lf - start);
        start = lf + 1;
        std::vector<std::string> tokens;
        for (size_t pos = 0; pos <= line.size();) {
            const size_t comma = line.find(',', pos);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            if (end > pos) {
                tokens.emplace_back(line.substr(pos, end - pos));
            }
            if (comma == std::string_view::npos) {
                break;
            }
            pos = comma + 1;
        }
        if (tokens.empty()) {
            continue;
        }
        const int code = AtoiText(tokens[0]);
        if (code < 0 || code > 255 || (code == 0 && tokens[0].find_first_of("0") == std::string::npos)) {
            continue;
        }
        sEntry& entry = m_entries[static_cast<size_t>(code)];
        if (tokens.size() > 1) {
            entry.name = tokens[1];
        }
        if (tokens.size() > 2) {
            entry.description = tokens[2];
        }
        ++m_count;
    }
    m_loaded = true;
}

std::string CTradeConditions::GetName(int code)
{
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
