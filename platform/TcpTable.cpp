#include "platform/TcpTable.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace tw {

namespace {

// "0100007F:1F90": the address as the kernel's 32-bit words in hex (network
// byte order as stored in memory), the port in host order.
bool ParseEndpoint(const std::string& text, bool ipv6, std::string& address, uint16_t& port)
{
    size_t colon = text.find(':');
    size_t hexLength = ipv6 ? 32 : 8;
    if (colon != hexLength || text.size() != colon + 5) {
        return false;
    }
    unsigned char raw[16] = {};
    for (size_t word = 0; word < hexLength / 8; ++word) {
        char* end = nullptr;
        std::string hex = text.substr(word * 8, 8);
        uint32_t value = static_cast<uint32_t>(std::strtoul(hex.c_str(), &end, 16));
        if (end != hex.c_str() + 8) {
            return false;
        }
        std::memcpy(raw + word * 4, &value, 4);
    }
    char buffer[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(ipv6 ? AF_INET6 : AF_INET, raw, buffer, sizeof(buffer)) == nullptr) {
        return false;
    }
    address = buffer;
    char* end = nullptr;
    std::string hexPort = text.substr(colon + 1);
    unsigned long value = std::strtoul(hexPort.c_str(), &end, 16);
    if (end != hexPort.c_str() + 4) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool ReadTable(const char* path, bool ipv6, std::vector<sTcpRow>& rows)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    std::getline(in, line); // column titles
    while (rows.size() < kMaxTcpRows && std::getline(in, line)) {
        char local[64] = {};
        char remote[64] = {};
        unsigned state = 0;
        unsigned long long inode = 0;
        unsigned long uid = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %lu %*s %llu", local, remote, &state, &uid,
                        &inode) != 5) {
            continue;
        }
        sTcpRow row;
        row.ipv6 = ipv6;
        row.state = static_cast<int>(state);
        row.inode = inode;
        row.uid = static_cast<uid_t>(uid);
        if (ParseEndpoint(local, ipv6, row.localAddress, row.localPort) &&
            ParseEndpoint(remote, ipv6, row.remoteAddress, row.remotePort)) {
            rows.push_back(std::move(row));
        }
    }
    return true;
}

bool IsNumber(const char* text)
{
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

bool ProcessHoldsSocket(const std::string& pid, const std::string& target)
{
    std::string folder = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    char link[64];
    while (!found) {
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        std::string path = folder + "/" + entry->d_name;
        ssize_t n = ::readlink(path.c_str(), link, sizeof(link) - 1);
        if (n > 0) {
            link[n] = '\0';
            found = target == link;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool ReadTcpTable(std::vector<sTcpRow>& rows, bool includeIpv6)
{
    rows.clear();
    if (!ReadTable("/proc/net/tcp", false, rows)) {
        return false;
    }
    if (includeIpv6) {
        ReadTable("/proc/net/tcp6", true, rows);
    }
    return true;
}

pid_t FindSocketOwner(uint64_t inode)
{
    if (inode == 0) {
        return 0;
    }
    std::string target = "socket:[" + std::to_string(inode) + "]";
    // The own process first: the common case in a program that talks to
    // itself, and cheap.
    std::string self = std::to_string(::getpid());
    if (ProcessHoldsSocket(self, target)) {
        return ::getpid();
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    pid_t owner = 0;
    while (owner == 0) {
        dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        if (IsNumber(entry->d_name) && self != entry->d_name && ProcessHoldsSocket(entry->d_name, target)) {
            owner = static_cast<pid_t>(std::atol(entry->d_name));
        }
    }
    ::closedir(proc);
    return owner;
}

std::string ProcessExeName(pid_t pid)
{
    if (pid <= 0) {
        return {};
    }
    std::string base = "/proc/" + std::to_string(pid);
    char link[4096];
    ssize_t n = ::readlink((base + "/exe").c_str(), link, sizeof(link) - 1);
    if (n > 0) {
        std::string path(link, static_cast<size_t>(n));
        // A replaced executable reads "<path> (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
            path.resize(path.size() - kDeleted.size());
        }
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::ifstream comm(base + "/comm");
    std::string name;
    if (comm && std::getline(comm, name)) {
        return name;
    }
    return {};
}

} // namespace tw
