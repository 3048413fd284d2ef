/*
 * Reads and writes settings in the current user's registry under a key path fixed at construction,
 * and passes messages on to the program log. The key is opened anew for each call, so no handle or
 * value is held between calls.
 */
#include "client_framework/ConfigWriter.h"

#include "client_framework/ProgramLog.h"
#include "platform/Registry.h"

namespace tw {

CConfigWriter::CConfigWriter(std::string_view profileName, std::string_view section)
    : m_keyPath(std::string(kDisplayAppsKey) + "\\" + std::string(profileName) + "\\" + std::string(section))
{
}

std::string CConfigWriter::GetString(std::string_view key, std::string_view defaultText)
{
    CRegKey regKey;
    if (!regKey.Open(HKEY_CURRENT_USER, m_keyPath, KEY_READ)) {
        return std::string(defaultText);
    }
    return regKey.ReadString(key).value_or(std::string(defaultText));
}

bool CConfigWriter::WriteString(std::string_view key, std::string_view value)
{
    CRegKey regKey;
    if (!regKey.Create(HKEY_CURRENT_USER, m_keyPath)) {
        return false;
    }
    return regKey.SetStringValue(key, value).Ok();
}

void CConfigLogger::Log(const std::string& message)
{
    if (m_log) {
        // Passed as an argument, so braces in the message are not taken as placeholders.
        m_log->LogInfo("{}", message);
    }
}

} // namespace tw
