/*
 * Turns socket tables into coloured text rows. ReadNetStatRows gathers the inputs (login
 * addresses, both tables, socket owners) and passes them to BuildNetStatRows, which reads nothing
 * from the system itself and asks the given owner lookup for each IPv4 row's process. The process
 * name feeds both the row's last cell and its colour, and the colour then decides whether the row
 * survives the related-only filter.
 */
#include "diagnostics/engine/NetStatTable.h"

#include <fmt/format.h>

#include <memory>
#include <unordered_map>

#include "common/KorvexPorts.h"
#include "common/NetProbes.h"

namespace tw::diagnostics {

bool sSuitePorts::Contains(uint16_t port) const
{
    return port == admin || port == level1 || port == level2 || port == derivative || port == lookup;
}

sSuitePorts sSuitePorts::FromRegistry()
{
    CKorvexPorts registry;
    sSuitePorts ports;
    ports.admin = registry.GetAdminPort();
    ports.level1 = registry.GetLevel1Port();
    ports.level2 = registry.GetLevel2Port();
    ports.derivative = registry.GetDerivativePort();
    ports.lookup = registry.GetLookupPort();
    return ports;
}

// Collects the nonzero inodes of both tables, resolves them in one call and keeps the named owners
// in a map. The returned function only searches that map, so it knows no socket outside these two
// tables.
OwnerLookup SystemSocketOwners(const std::vector<sTcpRow>& tcp, const std::vector<sTcpRow>& udp)
{
    std::vector<uint64_t> inodes;
    for (const std::vector<sTcpRow>* table : {&tcp, &udp}) {
        for (const sTcpRow& row : *table) {
            if (row.inode != 0) {
                inodes.push_back(row.inode);
            }
        }
    }
    // The loop below pairs found[i] with inodes[i], so the result must hold one entry per inode in
    // the same order.
    const std::vector<sSocketOwner> found = GetSocketOwners(inodes);
    auto owners = std::make_shared<std::unordered_map<uint64_t, sSocketOwner>>();
    for (size_t i = 0; i < inodes.size(); ++i) {
        if (!found[i].name.empty()) {
            owners->try_emplace(inodes[i], found[i]);
        }
    }
    // The lambda shares ownership of the map, so the lookup outlives this call and its copies
    // don't duplicate the map. A row with inode 0 was never entered and gets pid 0 and
    // kUnknownProcess.
    return [owners](const sTcpRow& row) {
        const auto found = owners->find(row.inode);
        return found != owners->end() ? found->second : sSocketOwner{0, std::string(kUnknownProcess)};
    };
}

std::string TcpStateName(int tableState)
{
    static constexpr const char* kNames[] = {"CLOSED",      "LISTEN",   "SYN-SENT", "SYN-RECEIVED",
                                             "ESTABLISHED", "FIN-WAIT-1", "FIN-WAIT-2 ", "CLOSE-WAIT",
                                             "CLOSING",     "LAST-ACK", "TIME-WAIT", "DELETE-TCB"};
    // The table is indexed by state minus one, so 5 gives kNames[4], "ESTABLISHED"; the bounds
    // must change together with the number of names.
    if (tableState < 1 || tableState > 12) {
        return "UNKNOWN";
    }
    return kNames[tableState - 1];
}

std::string NetworkPrefix(std::string_view address)
{
    size_t dot = std::string_view::npos;
    for (int i = 0; i < 3; ++i) {
        dot = address.find('.', dot == std::string_view::npos ? 0 : dot + 1);
        if (dot == std::string_view::npos) {
            return std::string(address);
        }
    }
    return std::string(address.substr(0, dot));
}

uint32_t TcpRowColour(const sTcpRow& row, const std::string& process, const sSuitePorts& ports,
                      const std::vector<std::string>& loginAddresses)
{
    uint32_t colour = kNetStatDefault;
    if (ports.Contains(row.localPort)) {
        colour = kNetStatRed;
    }
    // Tested after the local port, so a connection with suite ports at both ends ends up orange.
    if (ports.Contains(row.remotePort)) {
        colour = kNetStatOrange;
    }
    const std::string remote = NetworkPrefix(row.remoteAddress);
    for (const std::string& login : loginAddresses) {
        if (NetworkPrefix(login) == remote) {
            colour = kNetStatBlue;
            break;
        }
    }
    if (colour == kNetStatDefault && process == kTwconnectProcessName) {
        colour = kNetStatGreen;
    }
    return colour;
}

uint32_t UdpRowColour(const sTcpRow& row, const std::string& process, const sSuitePorts& ports)
{
    if (ports.Contains(row.localPort)) {
        return kNetStatRed;
    }
    return process == kTwconnectProcessName ? kNetStatGreen : kNetStatDefault;
}

std::vector<sNetStatRow> BuildNetStatRows(const std::vector<sTcpRow>& tcp, const std::vector<sTcpRow>& udp,
                                          const sSuitePorts& ports, const std::vector<std::string>& loginAddresses,
                                          bool relatedOnly, const OwnerLookup& owner)
{
    std::vector<sNetStatRow> rows;
    // Filters on the finished colour, so a row's colour has to be set before it is handed over.
    auto add = [&rows, relatedOnly](sNetStatRow row) {
        if (!relatedOnly || row.colour != kNetStatDefault) {
            rows.push_back(std::move(row));
        }
    };
    for (const sTcpRow& t : tcp) {
        if (t.ipv6) {
            continue;
        }
        const sSocketOwner who = owner(t);
        sNetStatRow row;
        row.cells = {"TCP",
                     fmt::format("{}:{}", t.localAddress, t.localPort),
                     fmt::format("{}:{}", t.remoteAddress, t.remotePort),
                     TcpStateName(TcpTableState(t.state)),
                     std::to_string(who.pid),
                     who.name};
        row.colour = TcpRowColour(t, who.name, ports, loginAddresses);
        add(std::move(row));
    }
    for (const sTcpRow& u : udp) {
        if (u.ipv6) {
            continue;
        }
        const sSocketOwner who = owner(u);
        sNetStatRow row;
        // Every endpoint the kernel lists is bound to a port of its own.
        row.cells = {"UDP", fmt::format("{}:{}", u.localAddress, u.localPort), "",
                     fmt::format("PortBound:{}", u.localPort != 0 ? -1 : 0), std::to_string(who.pid), who.name};
        row.colour = UdpRowColour(u, who.name, ports);
        add(std::move(row));
    }
    return rows;
}

std::vector<sNetStatRow> ReadNetStatRows(const sSuitePorts& ports, const std::string& loginHost, bool relatedOnly)
{
    std::vector<std::string> loginAddresses;
    // The result isn't checked: without any login address no row turns blue, and the port and
    // process rules still apply.
    ResolveHost(loginHost, loginAddresses);
    std::vector<sTcpRow> tcp;
    std::vector<sTcpRow> udp;
    // A table that cannot be read lists nothing for its protocol.
    if (!ReadTcpTable(tcp, false)) {
        tcp.clear();
    }
    if (!ReadUdpTable(udp, false)) {
        udp.clear();
    }
    // The owners are looked up from the same vectors the rows are built from, so every nonzero
    // inode listed was part of the search.
    return BuildNetStatRows(tcp, udp, ports, loginAddresses, relatedOnly, SystemSocketOwners(tcp, udp));
}

} // namespace tw::diagnostics
