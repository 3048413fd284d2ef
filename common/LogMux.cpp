/*
 * Finds the spdlog loggers by category name once, keeps them, and writes through them without
 * another lookup.
 */
#include "common/LogMux.h"

#include <spdlog/spdlog.h>

namespace tw {

CLogMux::CLogMux()
{
    LookUpLoggers();
}

CLogMux::~CLogMux() = default;

void CLogMux::LookUpLoggers()
{
    bool none = true;
    // Starts at 1, so the "Off" slot stays null and Write drops its messages.
    for (unsigned id = 1; id < kLogCategoryCount; ++id) {
        m_categoryLoggers[id] = spdlog::get(std::string(LogCategoryTable[id].name));
        if (m_categoryLoggers[id]) {
            none = false;
        }
    }
    m_noLoggers = none;
}

void CLogMux::RefreshLoggers()
{
    // One logger found is enough to end refreshing; categories still without one then stay silent.
    if (m_noLoggers) {
        LookUpLoggers();
    }
}

void CLogMux::LogText(unsigned category, int direction, std::string_view text)
{
    if (!LogCategoryMask.test(category)) {
        return;
    }
    Write(category, LogDirectionWord(direction), std::string(text));
}

void CLogMux::Write(unsigned category, std::string_view word, const std::string& message)
{
    const auto& logger = m_categoryLoggers[category];
    if (!logger) {
        return;
    }
    logger->info("{}\t{}\t{}", m_id, word, message);
}

} // namespace tw
