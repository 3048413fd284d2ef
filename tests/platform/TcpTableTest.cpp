// The connection tables: UDP endpoints beside TCP connections, with owners,
// and the kernel's TCP states in the table's numbering.
#include "platform/TcpTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
