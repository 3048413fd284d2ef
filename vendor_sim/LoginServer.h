// The login host's login server: one plain-text dialogue per connection.
//
//   server: "##respond##"            client: product line "Product=<id>-<os>,Version=...,<type>"
//   server: "login:"                 client: login id
//   server: "Password:"              client: password
//   accepted: "ok", the reply "Ready:I,<account>,...", then
//             "(Press Enter to continue or ctrl-d to exit)"
//   refused:  a reason line, then "Error - (Press Enter to continue or ctrl-d to exit)"
//   client: "\n"; the server closes.
//
// A product line that is not one, or names a product outside the allowed
// set (when the set is not empty), ends the connection without a verdict.
//
// Accounts come from the settings (LoadLoginAccounts), never from the code.
// Passwords are compared and never logged or echoed. Every reply carries a
// fresh random token and points the client at the configured level 1 quote
// server.
#pragma once

#include "vendor_sim/LoginHostServer.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tw::vsim {

struct sLoginAccount {
    std::string login;
    std::string password;
    int symbolLimit = 500;
    std::string serviceCodes; // blank-separated authorization codes
    std::string accountId;
};

// Reads accounts, one a line: login, password, symbol limit, service codes
// and optionally the account id, separated by tabs; "#" starts a comment
// line. False with a message for an unreadable file or a malformed line.
bool LoadLoginAccounts(const std::string& path, std::vector<sLoginAccount>& accounts, std::string& error);

struct sLoginServerOptions {
    std::vector<sLoginAccount> accounts;
    std::set<std::string> allowedProducts; // empty: any product
    std::string quoteHost = "127.0.0.1";   // level 1 quote server named in the reply
    int quotePort = 0;
    std::string currentVersion = "6.2.4.2";
    std::string statsFlags = "0";          // reply field 9
    // Told each token a reply hands out (from the login server's threads).
    std::function<void(const std::string& token)> tokenIssued;
};

class CLoginServer : public CLoginHostServer {
public:
    explicit CLoginServer(sLoginServerOptions options) : m_options(std::move(options)) {}
    ~CLoginServer() override { Stop(); }

    // Number of dialogues that ended in each verdict (for tests and logs).
    int Accepted() const { return m_accepted.load(); }
    int Refused() const { return m_refused.load(); }

protected:
    void Serve(CConnection& connection) override;

private:
    const sLoginAccount* FindAccount(const std::string& login, const std::string& password) const;
    std::string BuildReply(const sLoginAccount& account) const;

    const sLoginServerOptions m_options;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_refused{0};
};

} // namespace tw::vsim
