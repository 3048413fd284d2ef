#include "common/PeerCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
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

// The peer's socket of a connected one, as the kernel is asked for it: its
// own end is the peer's end, its other end ours.
bool PeerSocketIdOf(SOCKET s, sTcpSocketId& id)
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
        id.family = AF_INET;
        id.localPort = p.sin_port;
        id.remotePort = o.sin_port;
        id.localAddress[0] = p.sin_addr.s_addr;
        id.remoteAddress[0] = o.sin_addr.s_addr;
        return true;
    }
    if (ours.ss_family == AF_INET6) {
        const auto& o = reinterpret_cast<const sockaddr_in6&>(ours);
        const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
        id.family = AF_INET6;
        id.localPort = p.sin6_port;
        id.remotePort = o.sin6_port;
        std::memcpy(id.localAddress, &p.sin6_addr, sizeof id.localAddress);
        std::memcpy(id.remoteAddress, &o.sin6_addr, sizeof id.remoteAddress);
        return true;
    }
    return false;
}

// The peer's listener: the same own end, no other end.
sTcpSocketId ListenerOf(sTcpSocketId id)
{
    id.remotePort = 0;
    std::memset(id.remoteAddress, 0, sizeof id.remoteAddress);
    return id;
}

bool IsTheListener(const sTcpSocketState& answer, const sTcpSocketId& peer)
{
    return answer.state == kKernelListenState && answer.id.localPort == peer.localPort && answer.inode != 0;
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

bool GetConnectionPair(SOCKET connection, sConnectionPair& pair)
{
    return EndOf(::getpeername, connection, pair.peer) && EndOf(::getsockname, connection, pair.ours);
}

namespace {

enum class ePeerFound { Found, Gone, Unknown };

// FindPeerSocket, telling apart a peer that is no longer there (the
// connection was reset, or neither its socket nor a listener on its port is
// left) from one the kernel cannot tell about.
ePeerFound FindPeer(SOCKET connection, bool listenerWillDo, sPeerSocket& peer)
{
    if (connection == INVALID_SOCKET) {
        return ePeerFound::Unknown;
    }
    sTcpSocketId id;
    if (!PeerSocketIdOf(connection, id)) {
        // No peer any more: the other end reset the connection.
        return errno == ENOTCONN ? ePeerFound::Gone : ePeerFound::Unknown;
    }
    sTcpSocketState answer;
    const eTcpAsk asked = AskTcpSocket(id, answer);
    if (asked == eTcpAsk::CannotAsk) {
        return FindPeerInTable(connection, listenerWillDo, peer) ? ePeerFound::Found : ePeerFound::Unknown;
    }
    // A socket that no file holds (a connection not accepted yet, or one in
    // TIME_WAIT) has no inode, and its owner reads as root: it says nothing.
    if (asked == eTcpAsk::Answered && SameTcpSocket(answer.id, id) && answer.inode != 0) {
        peer = sPeerSocket{.uid = answer.uid, .inode = answer.inode, .listener = false};
        return ePeerFound::Found;
    }
    if (!listenerWillDo) {
        return ePeerFound::Unknown;
    }
    if (asked != eTcpAsk::Answered || !IsTheListener(answer, id)) {
        // The connection itself answered without an owner: ask for the
        // listener alone.
        const eTcpAsk listener = AskTcpSocket(ListenerOf(id), answer);
        if (listener == eTcpAsk::NoSuchSocket) {
            // No process holds the peer's end (it is unknown or only the
            // kernel's, closing) and nothing listens on the port any more:
            // the listener closed after the connection was made (a server
            // that is ending).
            return ePeerFound::Gone;
        }
        if (listener != eTcpAsk::Answered || !IsTheListener(answer, id)) {
            return ePeerFound::Unknown;
        }
    }
    peer = sPeerSocket{.uid = answer.uid, .inode = answer.inode, .listener = true};
    return ePeerFound::Found;
}

} // namespace

bool FindPeerSocket(SOCKET connection, bool listenerWillDo, sPeerSocket& peer)
{
    return FindPeer(connection, listenerWillDo, peer) == ePeerFound::Found;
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
    const ePeerFound found = FindPeer(connection, true, peer);
    if (found != ePeerFound::Found) {
        owner.gone = found == ePeerFound::Gone;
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
