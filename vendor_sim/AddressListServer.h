// The login host's address-list service: every connection receives one line
// per server kind 0 to 13 (kind 0 is the login server), each address and
// port in the scrambled form of common/LoginScramble.h, and is closed once
// the client has closed its side (or after a short wait).
#pragma once

#include "vendor_sim/LoginHostServer.h"

#include <array>
#include <string>

namespace tw::vsim {

struct sSimServerAddress {
    std::string host; // dotted IPv4 text; anything else is sent as 0.0.0.0
    int port = 0;
};

// One address-list line: the four groups and the port digits (as many as
// portDigits, zero-padded) scrambled.
std::string EncodeAddressLine(const sSimServerAddress& address, int portDigits = 5);

// The kinds (line numbers of the list) that twvendorsim fills.
enum eAddressKind : int {
    kAddressKindLogin = 0,
    kAddressKindOptionChains = 3,
    kAddressKindSymbolLookup = 5,
    kAddressKindUsageStats = 7,
    kAddressKindHistory = 9,
    kAddressKindScansLogin = 10,
    kAddressKindMarketSummary = 11,
    kAddressKindNews = 13,
};

class CAddressListServer : public CLoginHostServer {
public:
    static constexpr int kKinds = 14;

    explicit CAddressListServer(std::array<sSimServerAddress, kKinds> servers) : m_servers(std::move(servers)) {}
    ~CAddressListServer() override { Stop(); }

protected:
    void Serve(CConnection& connection) override;

private:
    const std::array<sSimServerAddress, kKinds> m_servers;
};

} // namespace tw::vsim
