#include "platform/TcpTable.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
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

// The IPv4 table, then the IPv6 one when asked; false when the first cannot be read.
bool ReadTables(const char* ipv4, const char* ipv6, bool includeIpv6, std::vector<sTcpRow>& rows)
{
    rows.clear();
    if (!ReadTable(ipv4, false, rows)) {
        return false;
    }
    if (includeIpv6) {
        ReadTable(ipv6, true, rows);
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

// How long one pass over the processes' sockets answers for sockets it saw.
constexpr std::chrono::milliseconds kSocketOwnersFresh{1000};

// Every socket a process holds, by inode, into owners.
void AddSocketsOf(const char* pid, std::unordered_map<uint64_t, pid_t>& owners)
{
    const std::string folder = std::string("/proc/") + pid + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const pid_t owner = static_cast<pid_t>(std::atol(pid));
    constexpr std::string_view kPrefix = "socket:[";
    char link[64];
    while (dirent* entry = ::readdir(dir)) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const ssize_t n = ::readlink(path.c_str(), link, sizeof(link) - 1);
        if (n > static_cast<ssize_t>(kPrefix.size()) && std::string_view(link, kPrefix.size()) == kPrefix) {
            link[n] = '\0';
            owners.emplace(std::strtoull(link + kPrefix.size(), nullptr, 10), owner);
        }
    }
    ::closedir(dir);
}

// Every socket this process holds, by inode, into owners: its descriptors
// are asked directly (fstat), which costs a fraction of reading each one's
// link under /proc, and a server holding thousands of connections is looked
// at first in every search. A descriptor closed or reused meanwhile by
// another thread is still this process's.
void AddOwnSockets(std::unordered_map<uint64_t, pid_t>& owners)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return;
    }
    const int listing = ::dirfd(dir);
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(dir)) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        if (fd != listing && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
            owners.emplace(static_cast<uint64_t>(st.st_ino), self);
        }
    }
    ::closedir(dir);
}

} // namespace

bool ReadTcpTable(std::vector<sTcpRow>& rows, bool includeIpv6)
{
    return ReadTables("/proc/net/tcp", "/proc/net/tcp6", includeIpv6, rows);
}

bool ReadUdpTable(std::vector<sTcpRow>& rows, bool includeIpv6)
{
    return ReadTables("/proc/net/udp", "/proc/net/udp6", includeIpv6, rows);
}

int TcpTableState(int kernelState)
{
    // Indexed by the kernel's numbers (include/net/tcp_states.h): 1
    // established .. 11 closing, 12 a request socket of a half-open
    // connection.
    static constexpr int kTable[] = {0, 5, 3, 4, 6, 7, 11, 1, 8, 10, 2, 9, 4};
    if (kernelState < 0 || kernelState >= static_cast<int>(std::size(kTable))) {
        return 0;
    }
    return kTable[kernelState];
}

bool SameTcpSocket(const sTcpSocketId& a, const sTcpSocketId& b)
{
    const size_t size = a.family == AF_INET ? 4 : 16;
    return a.family == b.family && a.localPort == b.localPort && a.remotePort == b.remotePort &&
           std::memcmp(a.localAddress, b.localAddress, size) == 0 &&
           std::memcmp(a.remoteAddress, b.remoteAddress, size) == 0;
}

namespace {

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
eTcpAsk ReadDiagReply(int fd, uint32_t sequence, sTcpSocketState& answer)
{
    constexpr int kStaleRepliesPassedOver = 8;
    alignas(nlmsghdr) char reply[8192];
    for (int tries = 0; tries <= kStaleRepliesPassedOver; ++tries) {
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n <= 0) {
            return eTcpAsk::CannotAsk;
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
                           ? eTcpAsk::NoSuchSocket
                           : eTcpAsk::CannotAsk;
            }
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                inet_diag_msg m{};
                std::memcpy(&m, NLMSG_DATA(h), sizeof m);
                answer.id.family = m.idiag_family;
                answer.id.localPort = m.id.idiag_sport;
                answer.id.remotePort = m.id.idiag_dport;
                std::memcpy(answer.id.localAddress, m.id.idiag_src, sizeof answer.id.localAddress);
                std::memcpy(answer.id.remoteAddress, m.id.idiag_dst, sizeof answer.id.remoteAddress);
                answer.state = m.idiag_state;
                answer.inode = m.idiag_inode;
                answer.uid = static_cast<uid_t>(m.idiag_uid);
                return eTcpAsk::Answered;
            }
        }
#pragma GCC diagnostic pop
        if (!stale) {
            return eTcpAsk::CannotAsk;
        }
    }
    return eTcpAsk::CannotAsk;
}

} // namespace

eTcpAsk AskTcpSocket(const sTcpSocketId& id, sTcpSocketState& answer)
{
    const int fd = t_diag.Get();
    if (fd < 0) {
        return eTcpAsk::CannotAsk;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump
    ask.header.nlmsg_seq = t_diag.NextSequence();
    ask.request.sdiag_family = static_cast<uint8_t>(id.family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = id.localPort;
    ask.request.id.idiag_dport = id.remotePort;
    std::memcpy(ask.request.id.idiag_src, id.localAddress, sizeof id.localAddress);
    std::memcpy(ask.request.id.idiag_dst, id.remoteAddress, sizeof id.remoteAddress);
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask)) {
        t_diag.Drop();
        return eTcpAsk::CannotAsk;
    }
    const eTcpAsk result = ReadDiagReply(fd, ask.header.nlmsg_seq, answer);
    if (result == eTcpAsk::CannotAsk) {
        t_diag.Drop();
    }
    return result;
}

void DropTcpAskSocket()
{
    t_diag.Drop();
}

bool FindTcpConnection(const sTcpSocketId& id, sTcpRow& row)
{
    sTcpSocketState answer;
    // Only the connection itself is an answer, not the listener the
    // kernel's lookup may fall back to.
    if (AskTcpSocket(id, answer) != eTcpAsk::Answered || !SameTcpSocket(answer.id, id)) {
        return false;
    }
    row.localPort = ntohs(id.localPort);
    row.remotePort = ntohs(id.remotePort);
    row.state = answer.state;
    row.inode = answer.inode;
    row.uid = answer.uid;
    row.ipv6 = id.family == AF_INET6;
    return true;
}

bool FindTcpConnection(uint32_t localAddress, uint16_t localPort, uint32_t remoteAddress, uint16_t remotePort,
                       sTcpRow& row)
{
    sTcpSocketId id;
    id.family = AF_INET;
    id.localAddress[0] = localAddress;
    id.localPort = localPort;
    id.remoteAddress[0] = remoteAddress;
    id.remotePort = remotePort;
    return FindTcpConnection(id, row);
}

std::unordered_map<uint64_t, pid_t> FindSocketOwners(const std::unordered_set<uint64_t>& inodes)
{
    std::unordered_map<uint64_t, pid_t> found;
    if (inodes.empty()) {
        return found;
    }
    size_t left = inodes.size();
    std::unordered_map<uint64_t, pid_t> sockets;
    const auto take = [&](const char* pid) {
        sockets.clear();
        if (pid == nullptr) {
            AddOwnSockets(sockets);
        } else {
            AddSocketsOf(pid, sockets);
        }
        for (const auto& [inode, owner] : sockets) {
            if (inodes.count(inode) != 0 && found.emplace(inode, owner).second) {
                --left;
            }
        }
    };
    const std::string self = std::to_string(::getpid());
    const pid_t parentPid = ::getppid();
    const std::string parent = parentPid > 1 ? std::to_string(parentPid) : std::string();
    take(nullptr);
    if (left > 0 && !parent.empty()) {
        take(parent.c_str());
    }
    DIR* proc = left > 0 ? ::opendir("/proc") : nullptr;
    if (proc != nullptr) {
        while (left > 0) {
            dirent* entry = ::readdir(proc);
            if (entry == nullptr) {
                break;
            }
            if (IsNumber(entry->d_name) && self != entry->d_name && parent != entry->d_name) {
                take(entry->d_name);
            }
        }
        ::closedir(proc);
    }
    return found;
}

pid_t FindSocketOwner(uint64_t inode)
{
    if (inode == 0) {
        return 0;
    }
    // The own process first: the common case in a program that talks to
    // itself, and cheap.
    const std::string self = std::to_string(::getpid());
    {
        std::unordered_map<uint64_t, pid_t> own;
        AddOwnSockets(own);
        if (own.count(inode) != 0) {
            return ::getpid();
        }
    }
    // Other processes, searched as before until the owner is found, but
    // every socket of every process looked at is remembered for a while: a
    // burst of connections from one client program is named after one
    // search.
    static std::mutex guard;
    static std::unordered_map<uint64_t, pid_t> owners;
    static std::chrono::steady_clock::time_point takenAt;
    std::lock_guard lock(guard);
    const auto now = std::chrono::steady_clock::now();
    if (now - takenAt >= kSocketOwnersFresh) {
        owners.clear();
        takenAt = now;
    }
    if (const auto found = owners.find(inode); found != owners.end()) {
        return found->second;
    }
    // The parent next: a program that starts the server it uses is that
    // server's first client, and looking at one process costs little where
    // looking at every process of a busy machine takes milliseconds.
    const pid_t parentPid = ::getppid();
    const std::string parent = parentPid > 1 ? std::to_string(parentPid) : std::string();
    if (!parent.empty()) {
        AddSocketsOf(parent.c_str(), owners);
        if (const auto found = owners.find(inode); found != owners.end()) {
            return found->second;
        }
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    pid_t owner = 0;
    while (owner == 0) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        if (IsNumber(entry->d_name) && self != entry->d_name && parent != entry->d_name) {
            AddSocketsOf(entry->d_name, owners);
            if (const auto found = owners.find(inode); found != owners.end()) {
                owner = found->second;
            }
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
