/*
 * Sends a list of server addresses over a connection, one scrambled line each, then waits for the
 * close.
 */
#include "vendor_sim/AddressListServer.h"

#include "common/LoginScramble.h"

#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>

namespace tw::vsim {

std::string EncodeAddressLine(const sSimServerAddress& address, int portDigits)
{
    unsigned char octets[4] = {0, 0, 0, 0};
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.host.c_str(), &parsed) == 1) {
        std::memcpy(octets, &parsed.s_addr, 4); // network order: first octet first
    }
    std::string line;
    for (size_t slot = 0; slot < 4; ++slot) {
        // Each octet is padded to three digits, so 7 becomes 007, and kGroupOrder picks which goes
        // in each slot.
        line += loginscramble::ScrambleText(fmt::format("{:03d}", octets[loginscramble::kGroupOrder[slot]]));
        line += '.';
    }
    int port = address.port >= 0 && address.port <= 65535 ? address.port : 0;
    // Zero-padded to portDigits: port 80 with five digits gives 00080.
    line += loginscramble::ScrambleText(fmt::format("{:0{}d}", port, portDigits));
    return line;
}

void CAddressListServer::Serve(CConnection& connection)
{
    for (const auto& server : m_servers) {
        if (!connection.SendLine(EncodeAddressLine(server))) {
            return;
        }
    }
    connection.WaitForClose(std::chrono::seconds(5));
}

} // namespace tw::vsim
