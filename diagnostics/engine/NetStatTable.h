// The Net Stat page's rows without the page: the machine's IPv4 TCP
// connections and UDP endpoints with their owning process, each coloured
// by what it is to the suite (its local ports, connections to them, the
// login host's network, twconnect's own sockets). Colours are COLORREF
// values (0x00BBGGRR); kNetStatDefault stands for the system's window text
// colour, which only the page knows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "common/PortOwner.h"
#include "platform/TcpTable.h"

namespace tw::diagnostics {

inline constexpr uint32_t kNetStatDefault = 0xFFFFFFFF;
inline constexpr uint32_t kNetStatRed = 0x0000FF;    // a local port of the suite
inline constexpr uint32_t kNetStatOrange = 0x008CFF; // connected to a suite port
inline constexpr uint32_t kNetStatBlue = 0xFF3232;   // to the login host's network
inline constexpr uint32_t kNetStatGreen = 0x00FF00;  // twconnect's, and nothing of the above

// The process name that marks twconnect's own sockets.
inline constexpr std::string_view kTwconnectProcessName = "twconnect";
// The name shown when a socket's owner cannot be seen (another user's, or
// one no process holds any more).
inline constexpr std::string_view kUnknownProcess = "UnknownProcess";

struct sSuitePorts {
    uint16_t admin = 9300;
    uint16_t level1 = 5009;
    uint16_t level2 = 9200;
    uint16_t derivative = 9400;
    uint16_t lookup = 9100;

    bool Contains(uint16_t port) const;
    // The five ports as the registry has them (a missing value is written
    // back with its default).
    static sSuitePorts FromRegistry();
};

enum eNetStatColumn { ColType, ColLocal, ColRemote, ColState, ColPid, ColProcess, NetStatColumnCount };

struct sNetStatRow {
    std::array<std::string, NetStatColumnCount> cells;
    uint32_t colour = kNetStatDefault;
};

using OwnerLookup = std::function<sSocketOwner(const sTcpRow&)>;
// The owners as the system tells them, of the rows of these tables: the
// process holding a row's socket and its executable's name, kUnknownProcess
// when none can be seen. The processes are searched once for all the rows
// (a row's own search would look at every process again for each socket
// that closed meanwhile or belongs to another user).
OwnerLookup SystemSocketOwners(const std::vector<sTcpRow>& tcp, const std::vector<sTcpRow>& udp);

// "CLOSED" .. "DELETE-TCB" for the table's states 1 to 12 ("FIN-WAIT-2 "
// with its trailing blank), "UNKNOWN" for anything else.
std::string TcpStateName(int tableState);

// The text before the address's third '.'; the whole text when it has fewer.
std::string NetworkPrefix(std::string_view address);

// The colour rules in order, each later one overriding: red for a local
// suite port, orange for a remote one, blue for a remote address in the
// network of one of the login host's addresses; green only for a row still
// uncoloured whose process is twconnect. UDP rows take red and green only.
uint32_t TcpRowColour(const sTcpRow& row, const std::string& process, const sSuitePorts& ports,
                      const std::vector<std::string>& loginAddresses);
uint32_t UdpRowColour(const sTcpRow& row, const std::string& process, const sSuitePorts& ports);

// The listed rows: IPv4 TCP rows first (table order), then IPv4 UDP rows;
// with relatedOnly the uncoloured ones are left out.
std::vector<sNetStatRow> BuildNetStatRows(const std::vector<sTcpRow>& tcp, const std::vector<sTcpRow>& udp,
                                          const sSuitePorts& ports, const std::vector<std::string>& loginAddresses,
                                          bool relatedOnly, const OwnerLookup& owner);

// The same from the machine's tables, the login host resolved for the blue rule.
std::vector<sNetStatRow> ReadNetStatRows(const sSuitePorts& ports, const std::string& loginHost, bool relatedOnly);

} // namespace tw::diagnostics
