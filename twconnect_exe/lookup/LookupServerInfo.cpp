/*
 * Answers from a map of servers and one user login, with a single mutex held for each read or
 * write. Getters return copies, so a caller's answer stays intact when the entry is replaced
 * later.
 */
#include "twconnect_exe/lookup/LookupServerInfo.h"

namespace tw {

void CLookupServerTable::SetServer(int kind, std::string host, int port, std::string loginString)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole entry: a call without a login string clears the earlier one.
    m_servers[kind] = sEntry{{std::move(host), port}, std::move(loginString)};
}

void CLookupServerTable::SetUserLogin(std::string login)
{
    std::lock_guard lock(m_mutex);
    m_userLogin = std::move(login);
}

sServerAddress CLookupServerTable::GetServerAddress(int kind) const
{
    std::lock_guard lock(m_mutex);
    // Uses find because operator[] would add an entry for an unknown kind.
    const auto it = m_servers.find(kind);
    return it == m_servers.end() ? sServerAddress{} : it->second.address;
}

std::string CLookupServerTable::GetServerLoginString(int kind) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_servers.find(kind);
    return it == m_servers.end() ? std::string{} : it->second.login;
}

std::string CLookupServerTable::GetUserLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_userLogin;
}

} // namespace tw
