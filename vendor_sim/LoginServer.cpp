/*
 * Loads the accounts and holds the login dialogue, one Serve call per connection on that
 * connection's thread. Serve checks the product line, asks for login and password, looks the pair
 * up and sends either the reply line or a refusal. The options are const and the counters atomic,
 * so the connection threads share them without a lock; the tokenIssued callback can run on several
 * threads at once.
 */
#include "vendor_sim/LoginServer.h"

#include <fmt/format.h>
#include <fstream>
#include <random>

namespace tw::vsim {

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(30);

// Empty fields are kept: "a\t\tb" gives "a", "" and "b", and a tab at the end adds an empty field.
// The count is therefore the number of tabs plus one.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t pos = line.find('\t', start);
        fields.push_back(line.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) {
            return fields;
        }
        start = pos + 1;
    }
}

bool ParseLimit(const std::string& text, int& limit)
{
    // Nine digits at most, so the largest value is 999999999, which fits an int and keeps stoi
    // from throwing. A sign or a blank is refused as well.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    limit = std::stoi(text);
    return true;
}

// Sixteen hex digits, each drawn on its own from the system's random source.
std::string RandomToken()
{
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < 16; ++i) {
        token += "0123456789ABCDEF"[digit(device)];
    }
    return token;
}

// "Product=<id>-<os>,Version=..." -> id; empty when the line is not one.
std::string ProductId(const std::string& line)
{
    const std::string prefix = "Product=";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    size_t end = line.find(",Version=");
    if (end == std::string::npos) {
        return {};
    }
    std::string idAndOs = line.substr(prefix.size(), end - prefix.size());
    // The last dash is the one that counts, so an id may contain dashes itself: "A-B-LINUX" gives
    // "A-B".
    size_t dash = idAndOs.rfind('-');
    return dash == std::string::npos ? std::string() : idAndOs.substr(0, dash);
}

} // namespace

bool LoadLoginAccounts(const std::string& path, std::vector<sLoginAccount>& accounts, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = fmt::format("cannot read accounts file {}", path);
        return false;
    }
    // An unreadable file leaves the caller's list as it was; a malformed line leaves the accounts
    // read before it.
    accounts.clear();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f = SplitTabs(line);
        sLoginAccount account;
        if (f.size() < 4 || f.size() > 5 || f[0].empty() || f[1].empty() || !ParseLimit(f[2], account.symbolLimit)) {
            error = fmt::format("{} line {}: expected login, password, symbol limit, service codes [, account id]",
                                path, number);
            return false;
        }
        account.login = f[0];
        account.password = f[1];
        account.serviceCodes = f[3];
        account.accountId = f.size() == 5 && !f[4].empty() ? f[4] : std::to_string(100000 + number);
        accounts.push_back(std::move(account));
    }
    return true;
}

const sLoginAccount* CLoginServer::FindAccount(const std::string& login, const std::string& password) const
{
    for (const auto& account : m_options.accounts) {
        if (account.login == login) {
            // The first account with this login decides; a later one with the same login is not
            // looked at.
            return account.password == password ? &account : nullptr;
        }
    }
    return nullptr;
}

std::string CLoginServer::BuildReply(const sLoginAccount& account) const
{
    // Fields: 0 marker, 1 account id, 2 unused, 3 plan, 4 login, 5 token,
    // 6/7 level 1 quote server, 8 current version, 9 statistics flags,
    // 10 service codes, 11 entitlement, 12 symbol limit, 13 exchange set, 14 end.
    const std::string token = RandomToken();
    // The token is reported before the reply goes out, so the receiver knows it before the client
    // can use it.
    if (m_options.tokenIssued) {
        m_options.tokenIssued(token);
    }
    // Clients find the fields by position, so a comma inside a login or the service codes would
    // shift all that follow.
    return fmt::format("Ready:I,{},0,1,{},{},{},{},{},{},{},RT,{},ALL,END", account.accountId, account.login,
                       token, m_options.quoteHost, m_options.quotePort, m_options.currentVersion,
                       m_options.statsFlags, account.serviceCodes, account.symbolLimit);
}

void CLoginServer::Serve(CConnection& connection)
{
    std::string product;
    std::string login;
    std::string password;
    if (!connection.SendLine("##respond##") || !connection.ReadLine(product, kReadTimeout)) {
        return;
    }
    std::string id = ProductId(product);
    if (id.empty() || (!m_options.allowedProducts.empty() && m_options.allowedProducts.count(id) == 0)) {
        return; // no verdict
    }
    if (!connection.SendLine("login:") || !connection.ReadLine(login, kReadTimeout) ||
        !connection.SendLine("Password:") || !connection.ReadLine(password, kReadTimeout)) {
        return;
    }
    const sLoginAccount* account = FindAccount(login, password);
    // Overwrites this copy once the comparison is done. The account pointer stays valid, as it
    // points into the options and not at the strings read here.
    std::fill(password.begin(), password.end(), '\0');
    if (account != nullptr) {
        ++m_accepted;
        connection.SendLine("ok");
        connection.SendLine(BuildReply(*account));
        connection.SendLine("(Press Enter to continue or ctrl-d to exit)");
    } else {
        ++m_refused;
        connection.SendLine("Invalid login id or password.");
        connection.SendLine("Error - (Press Enter to continue or ctrl-d to exit)");
    }
    std::string enter;
    // Gives the client up to five seconds to answer and read the verdict before returning ends the
    // connection. Whether a line came makes no difference.
    connection.ReadLine(enter, std::chrono::seconds(5));
}

} // namespace tw::vsim
