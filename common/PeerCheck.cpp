#include "common/PeerCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

bool EndOf(int (*query)(int, sockaddr*, socklen_t*), SOCKET s, sConnectionEnd& end)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        end.port = ntohs(in.sin_port);
        end.ipv6 = false;
        if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) {
            return false;
        }
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        end.port = ntohs(in6.sin6_port);
        end.ipv6 = true;
        if (::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) == nullptr) {
            return false;
        }
    } else {
        return false;
    }
    end.address = text;
    return true;
}

bool Same(const std::string& address, uint16_t port, bool ipv6, const sConnectionEnd& end)
{
    return ipv6 == end.ipv6 && port == end.port && address == end.address;
}

} // namespace

bool FindPeerOwner(const std::vector<sTcpRow>& rows, const sConnectionEnd& ours, const sConnectionEnd& peer,
                   uid_t& owner)
{
    size_t matches = 0;
    for (const auto& row : rows) {
        // Rows no socket holds any more (inode 0) say nothing about the peer.
        if (row.inode != 0 && Same(row.localAddress, row.localPort, row.ipv6, peer) &&
            Same(row.remoteAddress, row.remotePort, row.ipv6, ours)) {
            owner = row.uid;
            ++matches;
        }
    }
    return matches == 1;
}

bool IsPeerSameUser(SOCKET connection)
{
    if (connection == INVALID_SOCKET) {
        return false;
    }
    sConnectionEnd ours;
    sConnectionEnd peer;
    if (!EndOf(::getsockname, connection, ours) || !EndOf(::getpeername, connection, peer)) {
        return false;
    }
    std::vector<sTcpRow> rows;
    if (!ReadTcpTable(rows, true)) {
        return false;
    }
    uid_t owner = 0;
    return FindPeerOwner(rows, ours, peer, owner) && owner == ::geteuid();
}

} // namespace tw
