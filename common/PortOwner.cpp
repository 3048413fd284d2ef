#include "common/PortOwner.h"

#include "common/PeerCheck.h"
#include "platform/TcpTable.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tw {

namespace {

// A row's or a connection's two ends as one text: local end, then remote end.
std::string EndsKey(const std::string& localAddress, uint16_t localPort, const std::string& remoteAddress,
                    uint16_t remotePort, bool ipv6)
{
    return fmt::format("{}|{}|{}|{}|{}", ipv6 ? 6 : 4, localAddress, localPort, remoteAddress, remotePort);
}

// The peer's socket of pair asked of the kernel by its two ends: 0 when
// there is none, no file holds it, or the kernel cannot tell.
uint64_t AskPeerInode(const sConnectionPair& pair)
{
    sTcpSocketId id;
    id.family = pair.peer.ipv6 ? AF_INET6 : AF_INET;
    if (::inet_pton(id.family, pair.peer.address.c_str(), id.localAddress) != 1 ||
        ::inet_pton(id.family, pair.ours.address.c_str(), id.remoteAddress) != 1) {
        return 0;
    }
    id.localPort = htons(pair.peer.port);
    id.remotePort = htons(pair.ours.port);
    sTcpRow row;
    return FindTcpConnection(id, row) ? row.inode : 0;
}

} // namespace

std::vector<uint64_t> FindPeerInodes(const std::vector<sConnectionPair>& pairs)
{
    std::vector<uint64_t> inodes(pairs.size(), 0);
    std::vector<sTcpRow> rows;
    if (pairs.empty() || !ReadTcpTable(rows, true)) {
        return inodes;
    }
    // Each live row by its ends; ends that two live sockets share answer
    // nothing (0). The same socket may be read twice (the kernel resumes
    // each page of the table by counting rows, and connections opened
    // meanwhile shift them): that is still one socket.
    std::unordered_map<std::string, uint64_t> byEnds;
    byEnds.reserve(rows.size());
    for (const sTcpRow& row : rows) {
        if (row.inode == 0) {
            continue;
        }
        auto [at, added] = byEnds.try_emplace(
            EndsKey(row.localAddress, row.localPort, row.remoteAddress, row.remotePort, row.ipv6), row.inode);
        if (!added && at->second != row.inode) {
            at->second = 0;
        }
    }
    bool asked = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const sConnectionPair& pair = pairs[i];
        if (pair.peer.port == 0 || pair.peer.ipv6 != pair.ours.ipv6) {
            continue;
        }
        const auto found =
            byEnds.find(EndsKey(pair.peer.address, pair.peer.port, pair.ours.address, pair.ours.port, pair.peer.ipv6));
        if (found != byEnds.end()) {
            inodes[i] = found->second;
        } else {
            // Connections that close while the table is read can make the
            // kernel pass over a live one. A connection missing from the
            // table is asked about by its ends, which no churn can hide.
            inodes[i] = AskPeerInode(pair);
            asked = true;
        }
    }
    // The searches that call this come now and then: the socket the
    // questions were asked on is not kept between them.
    if (asked) {
        DropTcpAskSocket();
    }
    return inodes;
}

std::string GetLocalPortOwnerName(const sConnectionEnd& peer, const sConnectionEnd& ours)
{
    const uint64_t inode = FindPeerInodes({{peer, ours}})[0];
    return inode != 0 ? GetProcessExeName(FindSocketOwner(inode)) : "Unknown";
}

std::string GetPeerOwnerName(int connection)
{
    sockaddr_in ours{};
    sockaddr_in peer{};
    socklen_t oursLength = sizeof ours;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        return "Unknown";
    }
    sConnectionPair pair;
    if (ours.sin_family != AF_INET || peer.sin_family != AF_INET) {
        return peer.sin_family == AF_INET6 && GetConnectionPair(connection, pair)
                   ? GetLocalPortOwnerName(pair.peer, pair.ours)
                   : "Unknown";
    }
    // The peer's own socket: its local end is our peer, its remote end us.
    sTcpRow row;
    if (FindTcpConnection(peer.sin_addr.s_addr, peer.sin_port, ours.sin_addr.s_addr, ours.sin_port, row)) {
        return row.inode != 0 ? GetProcessExeName(FindSocketOwner(row.inode)) : "Unknown";
    }
    return GetConnectionPair(connection, pair) ? GetLocalPortOwnerName(pair.peer, pair.ours) : "Unknown";
}

sPortHolder FindPortHolder(uint16_t port)
{
    sPortHolder found;
    std::vector<sTcpRow> rows;
    if (!ReadTcpTable(rows, true)) {
        return found;
    }
    constexpr int kKernelListenState = 10;
    const sTcpRow* holder = nullptr;
    for (const sTcpRow& row : rows) {
        if (row.localPort != port || row.inode == 0) {
            continue;
        }
        if (holder == nullptr || (row.state == kKernelListenState && holder->state != kKernelListenState)) {
            holder = &row;
        }
    }
    if (holder == nullptr) {
        return found;
    }
    found.found = true;
    found.uid = holder->uid;
    found.pid = FindSocketOwner(holder->inode);
    if (found.pid > 0) {
        found.name = GetProcessExeName(found.pid);
    }
    return found;
}

std::string DescribePortHolder(const sPortHolder& holder)
{
    if (!holder.found) {
        return {};
    }
    if (holder.pid <= 0) {
        return fmt::format("a process of uid {}", holder.uid);
    }
    return fmt::format("{} (pid {}, uid {})", holder.name.empty() ? std::string("process") : holder.name, holder.pid,
                       holder.uid);
}

std::vector<std::string> GetPeerOwnerNames(const std::vector<int>& connections)
{
    std::vector<uint64_t> inodes(connections.size(), 0);
    for (size_t i = 0; i < connections.size(); ++i) {
        sPeerSocket peer;
        if (FindPeerSocket(connections[i], false, peer)) {
            inodes[i] = peer.inode;
        }
    }
    std::vector<std::string> names = GetSocketOwnerNames(inodes);
    for (size_t i = 0; i < connections.size(); ++i) {
        if (inodes[i] == 0) {
            // Not a connection the kernel knows by its ends: asked alone.
            names[i] = GetPeerOwnerName(connections[i]);
        }
    }
    return names;
}

std::vector<sSocketOwner> GetSocketOwners(const std::vector<uint64_t>& inodes)
{
    std::vector<sSocketOwner> owners(inodes.size());
    std::unordered_set<uint64_t> wanted;
    for (const uint64_t inode : inodes) {
        if (inode != 0) {
            wanted.insert(inode);
        }
    }
    const std::unordered_map<uint64_t, pid_t> found = FindSocketOwners(wanted);
    std::unordered_map<pid_t, std::string> exeNames;
    for (size_t i = 0; i < inodes.size(); ++i) {
        const auto owner = inodes[i] != 0 ? found.find(inodes[i]) : found.end();
        if (owner == found.end()) {
            continue; // the socket exists no more, or its process cannot be seen
        }
        auto [name, added] = exeNames.try_emplace(owner->second);
        if (added) {
            name->second = GetProcessExeName(owner->second);
        }
        owners[i] = {owner->second, name->second};
    }
    return owners;
}

std::vector<std::string> GetSocketOwnerNames(const std::vector<uint64_t>& inodes)
{
    std::vector<sSocketOwner> owners = GetSocketOwners(inodes);
    std::vector<std::string> names(inodes.size());
    for (size_t i = 0; i < inodes.size(); ++i) {
        names[i] = inodes[i] == 0 ? std::string("Unknown") : std::move(owners[i].name);
    }
    return names;
}

std::string GetProcessExeName(pid_t pid)
{
    return ProcessExeName(pid);
}

} // namespace tw
