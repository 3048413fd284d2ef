// Names a local client connection after the program that opened it: the
// executable name of the process owning the client's socket. The accepting
// code passes both ends of an accepted loopback connection; the client's own
// socket is the one row of the TCP table whose local end is the peer's and
// whose remote end is ours (a port alone is not enough: another address of
// the loopback network may use the same port number).
//
// Nothing is reported as an error: "Unknown" when no connection has those
// ends (the client already closed, for example), an empty name when one
// does but its process cannot be found. Safe on any thread.
#pragma once

#include "common/PeerCheck.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tw {

// The IPv4 and the IPv6 table are read (clients with dual-stack sockets
// appear in the latter); rows that no socket holds any more are passed over.
std::string GetLocalPortOwnerName(const sConnectionEnd& peer, const sConnectionEnd& ours);

// The inode of the peer's socket for each connection, from one read of the
// TCP table however many they are (a connection the read did not show is
// asked about alone): 0 where no live socket (or more than one) has
// those ends. One inode per pair, in order; all 0 when the table cannot be
// read.
std::vector<uint64_t> FindPeerInodes(const std::vector<sConnectionPair>& pairs);

// The same for the peer of a connected loopback socket, found by the whole
// connection (both addresses and ports) and without reading the table; falls
// back to GetLocalPortOwnerName for a peer the kernel cannot be asked about.
std::string GetPeerOwnerName(int connection);

// Who holds a local TCP port another socket cannot listen on. A listening
// socket is preferred to a connection on the same port. The process can be
// seen only when it is the user's own (or the caller is root): pid 0 and an
// empty name otherwise.
struct sPortHolder {
    bool found = false; // some socket has the port
    std::string name;   // executable name
    pid_t pid = 0;
    uid_t uid = static_cast<uid_t>(-1);
};
sPortHolder FindPortHolder(uint16_t port);

// "NAME (pid P, uid U)", "a process of uid U" when the process cannot be
// seen; empty when no holder was found.
std::string DescribePortHolder(const sPortHolder& holder);

// GetPeerOwnerName for many connections at once, in one search of the
// processes rather than one per connection: a crowd of clients is named in
// time linear in its size. One name per connection, in order.
std::vector<std::string> GetPeerOwnerNames(const std::vector<int>& connections);

// The process holding a socket and its executable file name.
struct sSocketOwner {
    pid_t pid = 0;
    std::string name;
};

// The processes holding the sockets with these inodes (as the kernel gave
// them) and their programs, in one search of the processes and without
// asking the kernel about any connection; each process's name is read once.
// One owner per inode, in order: pid 0 and no name where no process that can
// be seen holds the socket (any more) and for inode 0; a name left empty
// when the process ended before it was read.
std::vector<sSocketOwner> GetSocketOwners(const std::vector<uint64_t>& inodes);

// The names of GetSocketOwners: empty when no process that can be seen
// holds the socket (any more), "Unknown" for inode 0.
std::vector<std::string> GetSocketOwnerNames(const std::vector<uint64_t>& inodes);

// Executable file name (without folder) of a running process; empty when
// there is none.
std::string GetProcessExeName(pid_t pid);

} // namespace tw
