// Who is at the other end of a local TCP connection. The loopback ports are
// open to every user of the machine, so both ends ask:
//  - twconnect, of a client it accepted: commands that change the
//    credentials, the log or start and stop the feed are honoured only for
//    the same user's programs (IsPeerSameUser);
//  - a program, of the listener it reached: nothing of the user's (login id,
//    watch list, client name) goes to a port held by another user's process
//    (CheckListenerOwner).
//
// The kernel is asked for the peer's socket by the connection's addresses and
// ports (the sock_diag netlink interface): one small request per
// connection, whatever the number of sockets on the machine. Where it cannot
// be asked, the machine's TCP table is read instead. The socket's owner is
// the user whose process made it; an accepted connection belongs to the
// user of its listener. An unknown peer is treated as a stranger.
//
// Plain functions, safe on any thread.
#pragma once

#include "platform/AsyncSocket.h"
#include "platform/TcpTable.h"

#include <cstdint>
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

// Both ends of a connection, as one of its sockets sees them.
struct sConnectionPair {
    sConnectionEnd peer;
    sConnectionEnd ours;
};

// The ends of a connected socket; false when it has none (any more).
bool GetConnectionPair(SOCKET connection, sConnectionPair& pair);

// What the kernel says of the socket at the other end.
struct sPeerSocket {
    uid_t uid = static_cast<uid_t>(-1);
    uint64_t inode = 0;
    // The answer is the listener the connection came in on (its accepted
    // socket did not exist yet or no longer does).
    bool listener = false;
};

// The peer of a connected TCP socket. With listenerWillDo (a client asking
// about a server) the listening socket on the peer's address and port
// answers when the accepted socket cannot (it is still in the peer's accept
// queue, or gone). False when the kernel and the table know of no such
// socket, or the answer is ambiguous.
bool FindPeerSocket(SOCKET connection, bool listenerWillDo, sPeerSocket& peer);

// For a connected socket accepted on a loopback listener.
bool IsPeerSameUser(SOCKET connection);

// The owner of the listener a client connection reached, for the client.
struct sListenerOwner {
    bool known = false; // the kernel (or the table) answered
    // Not known because nothing is there any more: the connection was reset
    // or the listener closed right after taking it (a server that is
    // ending). Nothing is sent; the caller tries again as after a refusal,
    // and no one is said to hold the port.
    bool gone = false;
    bool own = false;   // a socket of this process's user
    uid_t uid = static_cast<uid_t>(-1);
    pid_t pid = 0;       // 0 when the process cannot be seen
    std::string process; // executable name; empty when it cannot be seen
};

// Asked right after the connect succeeded, before anything is sent. The
// process is named only for a listener that is not the user's own.
sListenerOwner CheckListenerOwner(SOCKET connection);

// "Tidewell's Level1 port 5009 is held by another user's process NAME (uid
// N)" for a listener CheckListenerOwner did not find to be the user's own.
std::string ForeignListenerText(const char* portName, int port, const sListenerOwner& owner);

// The owner of the one live row whose local end is peer and whose remote end
// is ours; false when none or several match.
bool FindPeerOwner(const std::vector<sTcpRow>& rows, const sConnectionEnd& ours, const sConnectionEnd& peer,
                   uid_t& owner);

} // namespace tw
