#include "common/PortOwner.h"

#include "platform/TcpTable.h"

#include <vector>

namespace tw {

std::string GetLocalPortOwnerName(uint16_t port)
{
    std::vector<sTcpRow> rows;
    if (!ReadTcpTable(rows, true)) {
        return "Unknown";
    }
    for (const sTcpRow& row : rows) {
        if (row.localPort == port && row.inode != 0) {
            return GetProcessExeName(FindSocketOwner(row.inode));
        }
    }
    return "Unknown";
}

std::string GetProcessExeName(pid_t pid)
{
    return ProcessExeName(pid);
}

} // namespace tw
