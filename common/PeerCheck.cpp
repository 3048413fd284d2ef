#include "common/PeerCheck.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstring>

namespace tw {

namespace {

constexpr int kKernelListenState = 10; // TCP_LISTEN in the kernel's numbering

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

// The two ends of a connected socket in the form the kernel is asked in.
struct sDiagEnds {
    uint8_t family = 0;
    uint16_t ourPort = 0; // network byte order
    uint16_t peerPort = 0;
    uint32_t ourAddress[4] = {};
    uint32_t peerAddress[4] = {};
};

bool DiagEndsOf(SOCKET s, sDiagEnds& ends)
{
    sockaddr_storage ours{};
    sockaddr_storage peer{};
    socklen_t oursLength = sizeof ours;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || ours.ss_family != peer.ss_family) {
        return false;
    }
    if (ours.ss_family == AF_INET) {
        const auto& o = reinterpret_cast<const sockaddr_in&>(ours);
        const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
        ends.family = AF_INET;
        ends.ourPort = o.sin_port;
        ends.peerPort = p.sin_port;
        ends.ourAddress[0] = o.sin_addr.s_addr;
        ends.peerAddress[0] = p.sin_addr.s_addr;
        return true;
    }
    if (ours.ss_family == AF_INET6) {
        const auto& o = reinterpret_cast<const sockaddr_in6&>(ours);
        const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
        ends.family = AF_INET6;
        ends.ourPort = o.sin6_port;
        ends.peerPort = p.sin6_port;
        std::memcpy(ends.ourAddress, &o.sin6_addr, sizeof ends.ourAddress);
        std::memcpy(ends.peerAddress, &p.sin6_addr, sizeof ends.peerAddress);
        return true;
    }
    return false;
}

enum class eDiag { Answered, NoSuchSocket, CannotAsk };

// The thread's netlink socket for questions about sockets, opened on first
// use and kept: a crowd of connections costs one request and one reply each,
// not a socket apiece. Replies are matched to their request by sequence
// number, so one left over from an interrupted question is passed over; a
// socket that fails is closed and the next question opens a fresh one.
class CDiagSocket {
public:
    CDiagSocket() = default;
    CDiagSocket(const CDiagSocket&) = delete;
    CDiagSocket& operator=(const CDiagSocket&) = delete;
    ~CDiagSocket() { Drop(); }

    // -1 when the kernel offers no such socket.
    int Get()
    {
        if (m_fd < 0) {
            m_fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        }
        return m_fd;
    }
    void Drop()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }
    uint32_t NextSequence() { return ++m_sequence; }

private:
    int m_fd = -1;
    uint32_t m_sequence = 0;
};

thread_local CDiagSocket t_diag;

// Reads the reply to request sequence from fd into answer. Replies to
// earlier requests are passed over (a bounded number of them).
eDiag ReadReply(int fd, uint32_t sequence, inet_diag_msg& answer)
{
    constexpr int kStaleRepliesPassedOver = 8;
    alignas(nlmsghdr) char reply[8192];
    for (int tries = 0; tries <= kStaleRepliesPassedOver; ++tries) {
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n <= 0) {
            return eDiag::CannotAsk;
        }
        int left = static_cast<int>(n);
        bool stale = false;
        // NLMSG_OK compares the unsigned message length with the signed
        // length left, which it has checked is positive first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
        for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != sequence) {
                stale = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                // ENOENT: the kernel knows no such socket; anything else
                // (no diag module, refused) means it cannot tell.
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                return h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT
                           ? eDiag::NoSuchSocket
                           : eDiag::CannotAsk;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                std::memcpy(&answer, NLMSG_DATA(h), sizeof answer);
                return eDiag::Answered;
            }
        }
#pragma GCC diagnostic pop
        if (!stale) {
            return eDiag::CannotAsk;
        }
    }
    return eDiag::CannotAsk;
}

// Asks the kernel for the one TCP socket whose own end is the peer's end and
// whose other end is ours (with withOurs false: the peer's listener, whatever
// the other end). The kernel's lookup of a connection falls back to the
// listener on the same address and port, so the answer is checked by the
// caller.
eDiag AskKernel(const sDiagEnds& ends, bool withOurs, inet_diag_msg& answer)
{
    const int fd = t_diag.Get();
    if (fd < 0) {
        return eDiag::CannotAsk;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump
    ask.header.nlmsg_seq = t_diag.NextSequence();
    ask.request.sdiag_family = ends.family;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = ends.peerPort;
    std::memcpy(ask.request.id.idiag_src, ends.peerAddress, sizeof ends.peerAddress);
    if (withOurs) {
        ask.request.id.idiag_dport = ends.ourPort;
        std::memcpy(ask.request.id.idiag_dst, ends.ourAddress, sizeof ends.ourAddress);
    }
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask)) {
        t_diag.Drop();
        return eDiag::CannotAsk;
    }
    const eDiag result = ReadReply(fd, ask.header.nlmsg_seq, answer);
    if (result == eDiag::CannotAsk) {
        t_diag.Drop();
    }
    return result;
}

bool SameAddress(const uint32_t (&a)[4], const uint32_t (&b)[4], uint8_t family)
{
    return std::memcmp(a, b, family == AF_INET ? 4 : 16) == 0;
}

bool IsTheConnection(const inet_diag_msg& m, const sDiagEnds& ends)
{
    return m.id.idiag_sport == ends.peerPort && m.id.idiag_dport == ends.ourPort &&
           SameAddress(m.id.idiag_src, ends.peerAddress, ends.family) &&
           SameAddress(m.id.idiag_dst, ends.ourAddress, ends.family);
}

bool IsTheListener(const inet_diag_msg& m, const sDiagEnds& ends)
{
    return m.idiag_state == kKernelListenState && m.id.idiag_sport == ends.peerPort && m.idiag_inode != 0;
}

// The table's answer where the kernel cannot be asked.
bool FindPeerInTable(SOCKET connection, bool listenerWillDo, sPeerSocket& peer)
{
    sConnectionEnd ours;
    sConnectionEnd theirs;
    if (!EndOf(::getsockname, connection, ours) || !EndOf(::getpeername, connection, theirs)) {
        return false;
    }
    std::vector<sTcpRow> rows;
    if (!ReadTcpTable(rows, true)) {
        return false;
    }
    uid_t owner = 0;
    if (FindPeerOwner(rows, ours, theirs, owner)) {
        peer = sPeerSocket{.uid = owner, .inode = 0, .listener = false};
        for (const sTcpRow& row : rows) {
            if (row.inode != 0 && Same(row.localAddress, row.localPort, row.ipv6, theirs) &&
                Same(row.remoteAddress, row.remotePort, row.ipv6, ours)) {
                peer.inode = row.inode;
            }
        }
        return true;
    }
    if (!listenerWillDo) {
        return false;
    }
    size_t matches = 0;
    for (const sTcpRow& row : rows) {
        if (row.inode != 0 && row.state == kKernelListenState && row.ipv6 == theirs.ipv6 &&
            row.localPort == theirs.port && row.localAddress == theirs.address) {
            peer = sPeerSocket{.uid = row.uid, .inode = row.inode, .listener = true};
            ++matches;
        }
    }
    return matches == 1;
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

bool FindPeerSocket(SOCKET connection, bool listenerWillDo, sPeerSocket& peer)
{
    if (connection == INVALID_SOCKET) {
        return false;
    }
    sDiagEnds ends;
    if (!DiagEndsOf(connection, ends)) {
        return false;
    }
    inet_diag_msg answer{};
    const eDiag asked = AskKernel(ends, true, answer);
    if (asked == eDiag::CannotAsk) {
        return FindPeerInTable(connection, listenerWillDo, peer);
    }
    // A socket that no file holds (a connection not accepted yet, or one in
    // TIME_WAIT) has no inode, and its owner reads as root: it says nothing.
    if (asked == eDiag::Answered && IsTheConnection(answer, ends) && answer.idiag_inode != 0) {
        peer = sPeerSocket{.uid = static_cast<uid_t>(answer.idiag_uid), .inode = answer.idiag_inode, .listener = false};
        return true;
    }
    if (!listenerWillDo) {
        return false;
    }
    if (asked != eDiag::Answered || !IsTheListener(answer, ends)) {
        // The connection itself answered without an owner: ask for the
        // listener alone.
        if (AskKernel(ends, false, answer) != eDiag::Answered || !IsTheListener(answer, ends)) {
            return false;
        }
    }
    peer = sPeerSocket{.uid = static_cast<uid_t>(answer.idiag_uid), .inode = answer.idiag_inode, .listener = true};
    return true;
}

bool IsPeerSameUser(SOCKET connection)
{
    sPeerSocket peer;
    return FindPeerSocket(connection, false, peer) && peer.uid == ::geteuid();
}

sListenerOwner CheckListenerOwner(SOCKET connection)
{
    sListenerOwner owner;
    sPeerSocket peer;
    if (!FindPeerSocket(connection, true, peer)) {
        return owner;
    }
    owner.known = true;
    owner.uid = peer.uid;
    owner.own = peer.uid == ::geteuid();
    if (!owner.own) {
        owner.pid = FindSocketOwner(peer.inode);
        if (owner.pid > 0) {
            owner.process = ProcessExeName(owner.pid);
        }
    }
    return owner;
}

std::string ForeignListenerText(const char* portName, int port, const sListenerOwner& owner)
{
    if (!owner.known) {
        return fmt::format("Tidewell's {} port {} is held by a process whose owner cannot be checked", portName, port);
    }
    if (owner.process.empty()) {
        return fmt::format("Tidewell's {} port {} is held by another user's process (uid {})", portName, port,
                           owner.uid);
    }
    return fmt::format("Tidewell's {} port {} is held by another user's process {} (uid {})", portName, port,
                       owner.process, owner.uid);
}

} // namespace tw
