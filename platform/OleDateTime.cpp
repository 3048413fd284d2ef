/*
 * Converts between local-time text and seconds since the epoch, with the status deciding what the
 * other methods make of the time. ParseDateTime fills a broken-down time from today, lets strptime
 * overwrite parts of it and has mktime turn the result into seconds; Format goes the opposite way.
 */
#include "platform/OleDateTime.h"

#include <time.h>

namespace tw {

COleDateTime COleDateTime::GetCurrentTime()
{
    return COleDateTime(std::time(nullptr));
}

bool COleDateTime::ParseDateTime(std::string_view text, const char* pattern)
{
    // Set first so that each early return leaves the value invalid; m_time keeps its old seconds
    // then.
    m_status = invalid;
    if (!pattern || text.size() > 255) {
        return false;
    }
    std::string fields(pattern);
    for (size_t at = fields.find("%#"); at != std::string::npos; at = fields.find("%#", at)) {
        // Drops just the "#", so "%#I:%M" becomes "%I:%M", which strptime understands.
        fields.erase(at + 1, 1);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local)) {
        return false;
    }
    // Fields the pattern names overwrite these; the rest stays today's.
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    const std::string copy(text);
    const char* end = ::strptime(copy.c_str(), fields.c_str(), &local);
    if (!end) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    // Today's daylight saving flag may be wrong for the parsed date; -1 makes mktime work it out.
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1)) {
        return false;
    }
    m_time = time;
    m_status = valid;
    return true;
}

std::string COleDateTime::Format(const char* pattern) const
{
    if (m_status == invalid) {
        return "Invalid DateTime";
    }
    if (m_status == null || !pattern) {
        return {};
    }
    std::tm local{};
    if (!::localtime_r(&m_time, &local)) {
        return "Invalid DateTime";
    }
    char text[256];
    const size_t n = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

bool COleDateTime::operator<(const COleDateTime& other) const
{
    // When exactly one side is valid, the other sorts first. Two values that are not valid are
    // never less than each other.
    if (IsValid() != other.IsValid()) {
        return other.IsValid();
    }
    return IsValid() && m_time < other.m_time;
}

} // namespace tw
