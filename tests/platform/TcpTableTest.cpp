// The connection tables: UDP endpoints beside TCP connections, with owners,
// and the kernel's TCP states in the table's numbering.
#include "platform/TcpTable.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tw;

namespace {

// A socket of that type bound to 127.0.0.1 on a free port; returns the port.
uint16_t BindLoopback(int fd)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

const sTcpRow* Find(const std::vector<sTcpRow>& rows, uint16_t port)
{
    for (const sTcpRow& row : rows) {
        if (!row.ipv6 && row.localAddress == "127.0.0.1" && row.localPort == port) {
            return &row;
        }
    }
    return nullptr;
}

TEST(TcpTable, ListsUdpEndpointsAndListenersWithTheirOwner)
{
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    const uint16_t udpPort = BindLoopback(udp);
    const uint16_t tcpPort = BindLoopback(tcp);
    ASSERT_EQ(listen(tcp, 1), 0);

    std::vector<sTcpRow> rows;
    ASSERT_TRUE(ReadUdpTable(rows, false));
    const sTcpRow* endpoint = Find(rows, udpPort);
    ASSERT_NE(endpoint, nullptr);
    EXPECT_EQ(endpoint->remoteAddress, "0.0.0.0");
    EXPECT_EQ(endpoint->remotePort, 0);
    EXPECT_EQ(FindSocketOwner(endpoint->inode), getpid());
    EXPECT_EQ(Find(rows, tcpPort), nullptr) << "a TCP listener is no UDP endpoint";

    ASSERT_TRUE(ReadTcpTable(rows, false));
    const sTcpRow* listener = Find(rows, tcpPort);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(TcpTableState(listener->state), 2);
    EXPECT_EQ(FindSocketOwner(listener->inode), getpid());
    close(udp);
    close(tcp);
}

// A listener of that process's own making; returns its inode (0 on failure).
uint64_t ListenerInode(int fd)
{
    const uint16_t port = BindLoopback(fd);
    if (listen(fd, 1) != 0) {
        return 0;
    }
    std::vector<sTcpRow> rows;
    const sTcpRow* row = ReadTcpTable(rows, false) ? Find(rows, port) : nullptr;
    return row != nullptr ? row->inode : 0;
}

// The owner is the same whichever process holds the socket: the asking
// process's parent (looked at before the others) or any other process.
TEST(TcpTable, FindsTheOwnerInTheParentAndAmongTheOthers)
{
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const uint64_t inode = ListenerInode(held);
    ASSERT_NE(inode, 0u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Asked from a child that does not hold it: its parent does.
        close(held);
        _exit(FindSocketOwner(inode) == getppid() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the parent's socket, asked from its child";
    close(held);

    // A socket only a child holds, asked from here: neither this process
    // nor its parent, so the other processes are searched.
    int report[2];
    int release[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(report[0]);
        close(release[1]);
        const int own = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const uint64_t ownInode = ListenerInode(own);
        [[maybe_unused]] ssize_t n = write(report[1], &ownInode, sizeof ownInode);
        char done = 0;
        n = read(release[0], &done, 1); // until the parent closes its end
        _exit(0);
    }
    close(report[1]);
    close(release[0]);
    uint64_t childInode = 0;
    ASSERT_EQ(read(report[0], &childInode, sizeof childInode), static_cast<ssize_t>(sizeof childInode));
    ASSERT_NE(childInode, 0u);
    EXPECT_EQ(FindSocketOwner(childInode), holder);
    close(release[1]);
    close(report[0]);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
}

// One connection asked by both its ends, on IPv4 and on IPv6 loopback: the
// client's socket and the accepted one answer with their own inodes, and a
// remote end no connection has gets no answer (not the listener the
// kernel's lookup falls back to).
TEST(TcpTable, FindsOneConnectionByBothEndsInEitherFamily)
{
    for (const int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(storage);
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof in;
        } else {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
            in6.sin6_family = AF_INET6;
            in6.sin6_addr = in6addr_loopback;
            length = sizeof in6;
        }
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        const int listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || bind(listener, address, length) != 0) {
            close(listener);
            ASSERT_EQ(family, AF_INET6) << "no IPv4 loopback";
            continue; // a machine without IPv6 loopback
        }
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, address, &length), 0);
        const int client = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(client, address, length), 0);
        const int accepted = accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);

        // The ends of a socket in the kernel's form.
        const auto endsOf = [family](int fd) {
            sockaddr_storage local{};
            sockaddr_storage remote{};
            socklen_t size = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
            size = sizeof remote;
            getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &size);
            sTcpSocketId id;
            id.family = family;
            if (family == AF_INET) {
                const auto& l = reinterpret_cast<const sockaddr_in&>(local);
                const auto& r = reinterpret_cast<const sockaddr_in&>(remote);
                id.localAddress[0] = l.sin_addr.s_addr;
                id.localPort = l.sin_port;
                id.remoteAddress[0] = r.sin_addr.s_addr;
                id.remotePort = r.sin_port;
            } else {
                const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
                const auto& r = reinterpret_cast<const sockaddr_in6&>(remote);
                std::memcpy(id.localAddress, &l.sin6_addr, sizeof id.localAddress);
                id.localPort = l.sin6_port;
                std::memcpy(id.remoteAddress, &r.sin6_addr, sizeof id.remoteAddress);
                id.remotePort = r.sin6_port;
            }
            return id;
        };
        const auto inodeOf = [](int fd) {
            struct stat st {};
            return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
        };
        for (const int end : {client, accepted}) {
            const sTcpSocketId id = endsOf(end);
            sTcpRow row;
            ASSERT_TRUE(FindTcpConnection(id, row));
            EXPECT_EQ(row.inode, inodeOf(end));
            EXPECT_EQ(row.localPort, ntohs(id.localPort));
            EXPECT_EQ(row.remotePort, ntohs(id.remotePort));
            EXPECT_EQ(row.ipv6, family == AF_INET6);
            EXPECT_EQ(TcpTableState(row.state), 5); // established
            EXPECT_EQ(row.uid, geteuid());
            if (family == AF_INET) {
                sTcpRow same;
                ASSERT_TRUE(FindTcpConnection(id.localAddress[0], id.localPort, id.remoteAddress[0], id.remotePort,
                                              same));
                EXPECT_EQ(same.inode, row.inode);
            }
        }
        // The listener's end with a remote port nobody connected from.
        sTcpSocketId stranger = endsOf(accepted);
        stranger.remotePort = htons(static_cast<uint16_t>(ntohs(stranger.remotePort) ^ 1));
        sTcpRow none;
        EXPECT_FALSE(FindTcpConnection(stranger, none));
        close(accepted);
        close(client);
        close(listener);
    }
    DropTcpAskSocket();
}

TEST(TcpTable, MapsKernelStatesToTableStates)
{
    struct Case {
        int kernel;
        int table;
    };
    // established, syn-sent, syn-recv, fin-wait-1, fin-wait-2, time-wait,
    // close, close-wait, last-ack, listen, closing, new-syn-recv; unknown.
    const Case cases[] = {{1, 5}, {2, 3}, {3, 4}, {4, 6},  {5, 7},  {6, 11}, {7, 1},
                          {8, 8}, {9, 10}, {10, 2}, {11, 9}, {12, 4}, {0, 0},  {13, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TcpTableState(c.kernel), c.table) << c.kernel;
    }
}

} // namespace
