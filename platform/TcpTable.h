// The machine's TCP connection and UDP endpoint tables and the processes
// behind them, the stand-in for the IP helper's owner-process tables and the
// process snapshot. Read from /proc/net/tcp, udp (and their IPv6 twins) and
// /proc/<pid>.
//
// Plain functions without state, safe on any thread. Sockets of other users'
// processes appear in the table but their owner cannot be seen (owner 0).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tw {

struct sTcpRow {
    std::string localAddress;  // dotted IPv4, or the IPv6 text for tcp6 rows
    uint16_t localPort = 0;    // host byte order
    std::string remoteAddress;
    uint16_t remotePort = 0;
    int state = 0;             // kernel TCP state (1 established, 10 listening, ...)
    uint64_t inode = 0;        // 0 for connections no socket holds any more (TIME_WAIT)
    uid_t uid = static_cast<uid_t>(-1); // the user whose process made the socket
    bool ipv6 = false;
};

// Rows of /proc/net/tcp in table order, then (with includeIpv6) those of
// /proc/net/tcp6. False when the IPv4 table cannot be read. At most
// kMaxTcpRows rows are read.
inline constexpr size_t kMaxTcpRows = 1 << 20;
bool ReadTcpTable(std::vector<sTcpRow>& rows, bool includeIpv6);

// The UDP endpoints of /proc/net/udp (and udp6), in the same form: the
// remote end is 0.0.0.0:0 unless the socket is connected. Same limits.
bool ReadUdpTable(std::vector<sTcpRow>& rows, bool includeIpv6);

// A kernel TCP state in the connection table's numbering: 1 closed,
// 2 listen, 3 syn-sent, 4 syn-received, 5 established, 6 fin-wait-1,
// 7 fin-wait-2, 8 close-wait, 9 closing, 10 last-ack, 11 time-wait,
// 12 delete-tcb; 0 for a state the kernel does not have.
int TcpTableState(int kernelState);

// One TCP socket as the kernel's socket diagnostics name it: addresses and
// ports in network byte order, as in sockaddr_in and sockaddr_in6 (an IPv4
// address in the first word, the others zero).
struct sTcpSocketId {
    int family = 0; // AF_INET or AF_INET6
    uint32_t localAddress[4] = {};
    uint16_t localPort = 0;
    uint32_t remoteAddress[4] = {};
    uint16_t remotePort = 0;
};

// True when a and b name the same two ends (the address words of their
// family only).
bool SameTcpSocket(const sTcpSocketId& a, const sTcpSocketId& b);

// What the kernel said of one socket.
struct sTcpSocketState {
    sTcpSocketId id;
    int state = 0;     // kernel TCP state (1 established, 10 listening, ...)
    uint64_t inode = 0; // 0 for a socket no file holds (not accepted yet, TIME_WAIT)
    uid_t uid = static_cast<uid_t>(-1);
};

enum class eTcpAsk { Answered, NoSuchSocket, CannotAsk };

// Asks the kernel for the one TCP socket with id, that socket alone (no
// table is read); a remote end left zero asks for the listener on the local
// end. The kernel's lookup of a connection falls back to the listener on
// the same local address and port: answer.id says which socket answered,
// for the caller to check. CannotAsk when the kernel cannot tell (no
// diagnostics module, refused). Each thread keeps one netlink socket for
// these questions.
eTcpAsk AskTcpSocket(const sTcpSocketId& id, sTcpSocketState& answer);

// Closes this thread's netlink socket for AskTcpSocket, for a thread that
// asks only now and then; the next question opens a fresh one.
void DropTcpAskSocket();

// The one connection with both ends of id (IPv4 or IPv6), asked of the
// kernel as AskTcpSocket does; the listener the kernel may answer with
// instead is no answer. Fills localPort, remotePort (host byte order),
// state, inode, uid and ipv6; false when there is none or the kernel cannot
// be asked.
bool FindTcpConnection(const sTcpSocketId& id, sTcpRow& row);

// The same for the IPv4 connection whose own end is local and whose other
// end is remote (addresses and ports in network byte order, as in
// sockaddr_in).
bool FindTcpConnection(uint32_t localAddress, uint16_t localPort, uint32_t remoteAddress, uint16_t remotePort,
                       sTcpRow& row);

// The process holding the socket with that inode, looked for among the
// processes this user may inspect (the own process first, then its parent,
// then the others); 0 when none. The sockets of the processes searched are
// remembered for up to a second.
pid_t FindSocketOwner(uint64_t inode);

// The processes holding each of the sockets with these inodes, found in one
// search (the own process, its parent, then the others this user may
// inspect; it stops once all are found). Inodes no process was found for are
// left out.
std::unordered_map<uint64_t, pid_t> FindSocketOwners(const std::unordered_set<uint64_t>& inodes);

// The executable file name (without folder) of a running process; its
// command name when the executable link cannot be read; empty when there is
// no such process.
std::string ProcessExeName(pid_t pid);

} // namespace tw
