#include "common/PeerCheck.h"

#include "platform/TcpTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

bool PortOf(int (*query)(int, sockaddr*, socklen_t*), SOCKET s, uint16_t& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    if (address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        return true;
    }
    return false;
}

} // namespace

bool IsPeerSameUser(SOCKET connection)
{
    if (connection == INVALID_SOCKET) {
        return false;
    }
    uint16_t ourPort = 0;
    uint16_t peerPort = 0;
    if (!PortOf(::getsockname, connection, ourPort) || !PortOf(::getpeername, connection, peerPort)) {
        return false;
    }
    std::vector<sTcpRow> rows;
    if (!ReadTcpTable(rows, true)) {
        return false;
    }
    const uid_t self = ::geteuid();
    for (const auto& row : rows) {
        // The peer's own socket: its local end is the peer port, its remote
        // end our port. Rows no socket holds any more (inode 0) say nothing.
        if (row.localPort == peerPort && row.remotePort == ourPort && row.inode != 0) {
            return row.uid == self;
        }
    }
    return false;
}

} // namespace tw
