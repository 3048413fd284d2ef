// CLookupServerInfo: what the Lookup port asks of the application about the
// vendor's lookup servers: each server kind's address and login string and
// the user's login id. The application object implements it from its
// command-line overrides and credential store; tests set the answers with
// CLookupServerTable.
//
// Called from every Lookup connection's thread at once: implementations
// must be safe to call from any thread and must not wait for the main
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "twconnect_exe/core/FeedIds.h"

namespace tw {

class CLookupServerInfo {
public:
    virtual ~CLookupServerInfo() = default;
    // Empty host and port 0 when the kind is unknown.
    virtual sServerAddress GetServerAddress(int kind) const = 0;
    // The login string issued for the kind; empty when there is none.
    virtual std::string GetServerLoginString(int kind) const = 0;
    virtual std::string GetUserLogin() const = 0;
};

// A fixed table of answers, safe to change while connections use it.
class CLookupServerTable : public CLookupServerInfo {
public:
    void SetServer(int kind, std::string host, int port, std::string loginString = {});
    void SetUserLogin(std::string login);

    sServerAddress GetServerAddress(int kind) const override;
    std::string GetServerLoginString(int kind) const override;
    std::string GetUserLogin() const override;

private:
    struct sEntry {
        sServerAddress address;
        std::string login;
    };
    mutable std::mutex m_mutex;
    std::map<int, sEntry> m_servers;
    std::string m_userLogin;
};

} // namespace tw
