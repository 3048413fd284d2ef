#include "platform/OleDateTime.h"

namespace tw {

COleDateTime COleDateTime::GetCurrentTime()
{
    return COleDateTime(std::time(nullptr));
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
    if (IsValid() != other.IsValid()) {
        return other.IsValid();
    }
    return IsValid() && m_time < other.m_time;
}

} // namespace tw
