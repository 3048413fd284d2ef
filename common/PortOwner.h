// Names a local client connection after the program that opened it: the
// executable name of the process owning a local TCP port. The accepting code
// passes the peer's port of an accepted loopback connection; the client's
// own socket is the row whose local port that is.
//
// Nothing is reported as an error: "Unknown" when no connection has that
// local port (the client already closed, for example), an empty name when
// one does but its process cannot be found. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tw {

// port in host byte order. The IPv4 table is searched first, in table order,
// then the IPv6 one (clients with dual-stack sockets appear there); rows that
// no socket holds any more are passed over.
std::string GetLocalPortOwnerName(uint16_t port);

// The same for the peer of a connected loopback socket, found by the whole
// connection (both addresses and ports) and without reading the table; falls
// back to GetLocalPortOwnerName for a peer the kernel cannot be asked about.
std::string GetPeerOwnerName(int connection);

// Executable file name (without folder) of a running process; empty when
// there is none.
std::string GetProcessExeName(pid_t pid);

} // namespace tw
