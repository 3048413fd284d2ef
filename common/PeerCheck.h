// Whether a local client connection comes from a program of the user that
// runs twconnect. The loopback ports are open to every user of the machine;
// commands that change the credentials, the log or start and stop the feed
// are honoured only for the same user's programs.
//
// The peer's socket is found in the machine's TCP table: its local end is
// the peer end of the accepted connection and its remote end ours, both
// address and port. The table names the user who made it. When no row or
// more than one row matches the answer is false: an unknown peer is treated
// as a stranger.
#pragma once

#include "platform/AsyncSocket.h"
#include "platform/TcpTable.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tw {

// One end of a connection as the TCP table writes it.
struct sConnectionEnd {
    std::string address; // dotted IPv4 or IPv6 text
    uint16_t port = 0;   // host byte order
    bool ipv6 = false;
};

// For a connected socket accepted on a loopback listener.
bool IsPeerSameUser(SOCKET connection);

// The owner of the one live row whose local end is peer and whose remote end
// is ours; false when none or several match.
bool FindPeerOwner(const std::vector<sTcpRow>& rows, const sConnectionEnd& ours, const sConnectionEnd& peer,
                   uid_t& owner);

} // namespace tw
