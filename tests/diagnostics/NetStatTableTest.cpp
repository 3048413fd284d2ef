// The Net Stat rows: the colour rules over a small table, and the machine's
// own table with the real twconnect listening and a client connected to it.
#include "diagnostics/engine/NetStatTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/diagnostics/RunningTwconnect.h"

using namespace tw;
using namespace tw::diagnostics;

namespace {

// The state is the Linux kernel's number, not the one TcpStateName takes: 10 is LISTEN here but
// LAST-ACK there, and 5 is FIN-WAIT-2 here but ESTABLISHED there. BuildNetStatRows has to convert
// between the two.
sTcpRow Row(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort, int kernelState,
            uint64_t inode)
{
    sTcpRow row;
    row.localAddress = local;
    row.localPort = localPort;
    row.remoteAddress = remote;
    row.remotePort = remotePort;
    row.state = kernelState;
    row.inode = inode;
    return row;
}

// inode 1 is twconnect's, 2 another program's, 0 nobody's that can be seen.
sSocketOwner Owner(const sTcpRow& row)
{
    // Takes the place of the machine's process lookup, so that the pid and name cells of the small
    // tables are known beforehand. An inode without an owner still gives a row, with pid 0.
    switch (row.inode) {
    case 1:
        return {42, "twconnect"};
    case 2:
        return {43, "TWWatchlist"};
    default:
        return {0, "UnknownProcess"};
    }
}

TEST(NetStatTable, ColoursRowsByTheRulesInOrder)
{
    // The cases count on 5009, 9100, 9200 and 9400 being among these defaults; changing one of
    // them changes the expected colours.
    const sSuitePorts ports; // the defaults
    const std::vector<std::string> login = {"10.1.2.3"};
    struct Case {
        const char* name;
        sTcpRow row;
        uint32_t colour;
    };
    const Case tcp[] = {
        {"nothing of ours", Row("192.168.1.5", 40000, "93.184.216.34", 443, 1, 2), kNetStatDefault},
        {"a suite port listening", Row("127.0.0.1", 5009, "0.0.0.0", 0, 10, 1), kNetStatRed},
        {"connected to a suite port", Row("127.0.0.1", 40001, "127.0.0.2", 9100, 1, 2), kNetStatOrange},
        {"suite port on both ends: remote wins", Row("127.0.0.1", 9300, "127.0.0.2", 9200, 1, 2), kNetStatOrange},
        {"to the login host's network", Row("192.168.1.5", 40002, "10.1.2.77", 443, 1, 2), kNetStatBlue},
        {"login network beats a suite port", Row("192.168.1.5", 5009, "10.1.2.77", 9400, 1, 1), kNetStatBlue},
        {"another network of the same first octets", Row("192.168.1.5", 40003, "10.1.3.3", 443, 1, 2),
         kNetStatDefault},
        {"twconnect's own, nothing else", Row("192.168.1.5", 40004, "93.184.216.34", 80, 1, 1), kNetStatGreen},
    };
    for (const Case& c : tcp) {
        EXPECT_EQ(TcpRowColour(c.row, Owner(c.row).name, ports, login), c.colour) << c.name;
    }
    // UdpRowColour is given no login hosts, so the last row stays green although its remote
    // address is the login host itself.
    const Case udp[] = {
        {"udp of nothing", Row("0.0.0.0", 5353, "0.0.0.0", 0, 7, 2), kNetStatDefault},
        {"udp on a suite port", Row("127.0.0.1", 9400, "0.0.0.0", 0, 7, 1), kNetStatRed},
        {"udp of twconnect", Row("0.0.0.0", 6000, "10.1.2.3", 0, 7, 1), kNetStatGreen},
    };
    for (const Case& c : udp) {
        EXPECT_EQ(UdpRowColour(c.row, Owner(c.row).name, ports), c.colour) << c.name;
    }
}

TEST(NetStatTable, NamesStatesAndNetworks)
{
    const char* names[] = {"UNKNOWN", "CLOSED", "LISTEN", "SYN-SENT", "SYN-RECEIVED", "ESTABLISHED", "FIN-WAIT-1",
                           "FIN-WAIT-2 ", "CLOSE-WAIT", "CLOSING", "LAST-ACK", "TIME-WAIT", "DELETE-TCB", "UNKNOWN"};
    // Only 1 to 12 are states; 0 and 13 check that a number on either side gives UNKNOWN. The
    // space at the end of "FIN-WAIT-2 " belongs to the expected text.
    for (int state = 0; state <= 13; ++state) {
        EXPECT_EQ(TcpStateName(state), names[state]) << state;
    }
    // An address is cut before its third dot. Text with fewer dots, such as the message of a
    // failed lookup, comes back whole.
    EXPECT_EQ(NetworkPrefix("10.1.2.3"), "10.1.2");
    EXPECT_EQ(NetworkPrefix("10.1"), "10.1");
    EXPECT_EQ(NetworkPrefix("Failed to resolve x with error: 11001\n"), "Failed to resolve x with error: 11001\n");
}

TEST(NetStatTable, ListsTcpFirstThenUdpAndKeepsOnlyColouredRowsWhenAsked)
{
    // A red row, one without colour and an orange one, in this order, so that the filtered list
    // below has to skip the middle one. The third has no visible owner and gets its colour from
    // the remote port alone.
    const std::vector<sTcpRow> tcp = {Row("127.0.0.1", 5009, "0.0.0.0", 0, 10, 1),
                                      Row("192.168.1.5", 40000, "93.184.216.34", 443, 5, 2),
                                      Row("127.0.0.1", 40001, "127.0.0.1", 5009, 6, 0)};
    // On a suite port and owned by twconnect, this row would be coloured if it were listed. Five
    // rows go in and four come out: the IPv6 one is left out.
    sTcpRow v6 = Row("::1", 5009, "::", 0, 10, 1);
    v6.ipv6 = true;
    const std::vector<sTcpRow> udp = {Row("0.0.0.0", 5353, "0.0.0.0", 0, 7, 2), v6};
    const auto all = BuildNetStatRows(tcp, udp, {}, {"10.9.9.9"}, false, Owner);
    ASSERT_EQ(all.size(), 4u);
    using Cells = std::array<std::string, NetStatColumnCount>;
    EXPECT_EQ(all[0].cells, (Cells{"TCP", "127.0.0.1:5009", "0.0.0.0:0", "LISTEN", "42", "twconnect"}));
    EXPECT_EQ(all[1].cells, (Cells{"TCP", "192.168.1.5:40000", "93.184.216.34:443", "FIN-WAIT-2 ", "43", "TWWatchlist"}));
    EXPECT_EQ(all[2].cells, (Cells{"TCP", "127.0.0.1:40001", "127.0.0.1:5009", "TIME-WAIT", "0", "UnknownProcess"}));
    // A UDP row has no remote end to show, and its state cell holds a fixed text in place of a TCP
    // state.
    EXPECT_EQ(all[3].cells, (Cells{"UDP", "0.0.0.0:5353", "", "PortBound:-1", "43", "TWWatchlist"}));

    // Leaving out the uncoloured rows keeps the order of the others, so the second row here is the
    // third of the full list.
    const auto related = BuildNetStatRows(tcp, udp, {}, {"10.9.9.9"}, true, Owner);
    ASSERT_EQ(related.size(), 2u);
    EXPECT_EQ(related[0].cells, all[0].cells);
    EXPECT_EQ(related[0].colour, kNetStatRed);
    EXPECT_EQ(related[1].cells, all[2].cells);
    EXPECT_EQ(related[1].colour, kNetStatOrange);
}

TEST(NetStatTable, ShowsTheRunningTwconnectAndAClientOfIt)
{
    twtest::RunningTwconnect running;
    // A fatal failure inside Start returns only from Start; the macro ends this test too.
    ASSERT_NO_FATAL_FAILURE(running.Start());
    const twtest::TwconnectProcess& twconnect = running.twconnect;
    const std::string& clientEnd = running.clientEnd;
    const std::string& level1 = running.level1;

    const sSuitePorts ports = sSuitePorts::FromRegistry();
    // The colours below are worked out from the registry's ports, so they mean something only if
    // twconnect listens on the same ones.
    ASSERT_EQ(ports.level1, twconnect.level1Port);
    for (bool relatedOnly : {false, true}) {
        const auto rows = ReadNetStatRows(ports, "127.0.0.1", relatedOnly);
        // Both point into this pass's rows and start again as null, so a row found in the first
        // pass cannot satisfy the second.
        const sNetStatRow* listener = nullptr;
        const sNetStatRow* mine = nullptr;
        for (const sNetStatRow& row : rows) {
            // Holds for any row in the first pass; only the second, with relatedOnly set, tests
            // the colour.
            EXPECT_TRUE(!relatedOnly || row.colour != kNetStatDefault);
            // The state is needed to tell the listener from twconnect's end of the client
            // connection, which has the same local address and port.
            if (row.cells[ColType] == "TCP" && row.cells[ColLocal] == level1 && row.cells[ColState] == "LISTEN") {
                listener = &row;
            }
            // A closed connection that had the same local port (to another
            // remote port) may still be listed in TIME-WAIT.
            if (row.cells[ColLocal] == clientEnd && row.cells[ColRemote] == level1) {
                mine = &row;
            }
        }
        // Fatal, because the pointer is used right below.
        ASSERT_NE(listener, nullptr) << relatedOnly;
        EXPECT_EQ(listener->cells[ColRemote], "0.0.0.0:0");
        EXPECT_EQ(listener->cells[ColPid], std::to_string(twconnect.Pid()));
        EXPECT_EQ(listener->cells[ColProcess], "twconnect");
        EXPECT_EQ(listener->colour, kNetStatRed);
        ASSERT_NE(mine, nullptr) << relatedOnly;
        EXPECT_EQ(mine->cells[ColState], "ESTABLISHED");
        // The client end was opened by this test's own process.
        EXPECT_EQ(mine->cells[ColPid], std::to_string(getpid()));
        // Connected to a suite port, and the login host 127.0.0.1 shares its network.
        EXPECT_EQ(mine->colour, kNetStatBlue);
    }
}

} // namespace
