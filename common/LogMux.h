// CLogMux: the per-owner logging facade. Each message goes to one of the 16
// categories; it is dropped before any formatting unless the category's bit
// is set in LogCategoryMask, and otherwise written as "id \t direction \t
// message" to the spdlog logger registered under the category's name.
//
// The loggers are created by the log set-up (OpenLog); a facade made before
// that stays silent until RefreshLoggers. Each thread uses its own facades.
// Text that comes from outside (client names, lines) must be passed as an
// argument of "{}", never as the format.
#pragma once

#include "common/LogCategories.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <spdlog/logger.h>

namespace tw {

class CLogMux {
public:
    static constexpr const char* kLogFileName = "TWConnectLog.txt";

    CLogMux();
    ~CLogMux();
    CLogMux(const CLogMux&) = delete;
    CLogMux& operator=(const CLogMux&) = delete;

    // Looks the category loggers up again, only when none was found before.
    void RefreshLoggers();

    template <typename... Args>
    void Log(unsigned category, int direction, fmt::format_string<Args...> format, Args&&... args)
    {
        if (!LogCategoryMask.test(category)) {
            return;
        }
        Write(category, LogDirectionWord(direction), fmt::vformat(format, fmt::make_format_args(args...)));
    }

    template <typename... Args>
    void LogInformation(fmt::format_string<Args...> format, Args&&... args)
    {
        Log(LOG_INFORMATION, LOG_STATUS, format, std::forward<Args>(args)...);
    }

    // Logs pre-built text as it is (never interpreted as a format).
    void LogText(unsigned category, int direction, std::string_view text);

    void SetId(int64_t id) { m_id = id; }
    int64_t GetId() const { return m_id; }
    bool HasLoggers() const { return !m_noLoggers; }

    // Used by the log set-up on the application's own facade.
    std::shared_ptr<spdlog::logger> m_fileLogger;
    std::array<std::shared_ptr<spdlog::logger>, kLogCategoryCount> m_categoryLoggers;
    std::string m_levelsText;

private:
    void LookUpLoggers();
    void Write(unsigned category, std::string_view word, const std::string& message);

    int64_t m_id = 0;
    bool m_noLoggers = true;
};

} // namespace tw
