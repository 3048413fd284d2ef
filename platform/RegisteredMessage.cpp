/*
 * Turns names into message ids by their line position in a shared table file, and moves messages
 * between processes as fixed-size datagrams over Unix sockets. The two halves meet in the id
 * range: a receiver posts a datagram to its loop only when the id lies in the range the table
 * hands out. A receiver's socket file is its whole registration: Start creates it,
 * BroadcastMessage finds it by listing the folder, and Stop, a closing loop or a refused send
 * removes it. The descriptor m_fd ties the receiver's methods together, with -1 meaning not
 * started.
 */
#include "platform/RegisteredMessage.h"

#include "platform/UserFile.h"
#include "platform/UserPaths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tw {

namespace {

constexpr uint32_t kDatagramMagic = 0x54574D31; // "TWM1"

// Sent as raw memory, so sender and receiver must agree on this layout: 4 + 4 + 8 + 8 = 24 bytes
// without padding. The parameters have fixed 64-bit types so that the size does not depend on the
// width of a pointer in either program.
struct sDatagram {
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// Folds only A to Z, by hand, so that the answer does not depend on a process's locale: two
// programs must find the same line for the same name. Other bytes, UTF-8 included, must match
// exactly.
bool SameNameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// False when the path and its terminating NUL do not fit in sun_path; a truncated path would name
// another socket.
bool MakeAddress(const std::string& path, sockaddr_un& addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

uint32_t RegisterWindowMessage(std::string_view name)
{
    // A line end inside a name would make two table lines of it and shift the ids of the names
    // after it. The view is given its length, 3, because the NUL in the literal would otherwise
    // end it.
    if (name.empty() || name.size() > 255 || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return 0;
    }
    const std::string folder = UserRuntimeFolder();
    if (!EnsurePrivateFolder(folder)) {
        return 0;
    }
    const std::string path = folder + "/registered-messages";
    std::string why;
    int fd = OpenUserFile(path, O_RDWR | O_CREAT, 0600, why, FolderLinks::Refuse);
    if (fd < 0) {
        return 0;
    }
    uint32_t id = 0;
    // The lock spans both the read and the append; without it two processes could give the same
    // line, and so the same id, to different names. If it cannot be had, id stays 0.
    if (::flock(fd, LOCK_EX) == 0) {
        std::string table;
        char buffer[4096];
        ssize_t n;
        // Room for 16384 ids with 257 bytes each, where the longest line takes 256 (255 and its
        // line end). It bounds the memory a huge file can take.
        constexpr size_t kMaxTable = (kLastRegisteredMessage - kFirstRegisteredMessage + 1) * 257;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && table.size() < kMaxTable) {
            table.append(buffer, static_cast<size_t>(n));
        }
        // index counts the complete lines passed and start is the byte after them, which is where
        // a new name goes. With "Foo\nBar\n" in the table, "bar" stops at index 1 and gets 0xC001;
        // a new name ends with index 2 and start 8, and gets 0xC002.
        uint32_t index = 0;
        size_t start = 0;
        while (start < table.size()) {
            size_t end = table.find('\n', start);
            if (end == std::string::npos) {
                break; // a line cut short by a writer that failed; it is rewritten below
            }
            if (SameNameNoCase(std::string_view(table).substr(start, end - start), name)) {
                id = kFirstRegisteredMessage + index;
                break;
            }
            ++index;
            start = end + 1;
        }
        // A full table has index 16384, which would give 0x10000, past the last id; the name then
        // gets 0.
        if (id == 0 && kFirstRegisteredMessage + index <= kLastRegisteredMessage) {
            std::string line = std::string(name) + "\n";
            // The file is cut at start first, or the tail of a longer unfinished line would stay
            // behind the new one and run into the next name. The id is given only when the whole
            // line was written.
            if (::ftruncate(fd, static_cast<off_t>(start)) == 0 &&
                ::pwrite(fd, line.data(), line.size(), static_cast<off_t>(start)) == static_cast<ssize_t>(line.size())) {
                id = kFirstRegisteredMessage + index;
            }
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return id;
}

std::string MessageSocketFolder()
{
    return UserRuntimeFolder() + "/messages";
}

// The count is of sockets that took the datagram, not of programs that acted on it. A missing
// folder means that there are no receivers, which is 0 and not a failure.
int BroadcastMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const std::string folder = MessageSocketFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return errno == ENOENT ? 0 : -1;
    }
    // The names are gathered before anything is sent, so the folder is not changed by the unlink
    // below while it is being listed.
    std::vector<std::string> sockets;
    constexpr size_t kMaxReceivers = 4096;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && sockets.size() < kMaxReceivers) {
            sockets.push_back(folder + "/" + name);
        }
    }
    ::closedir(dir);

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sDatagram datagram{kDatagramMagic, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    int reached = 0;
    for (const std::string& path : sockets) {
        sockaddr_un addr{};
        if (!MakeAddress(path, addr)) {
            continue;
        }
        // A full queue fails with EAGAIN under MSG_DONTWAIT: that receiver is not counted, but its
        // socket file stays. Only a refused connection removes the file.
        ssize_t n = ::sendto(fd, &datagram, sizeof datagram, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (n == static_cast<ssize_t>(sizeof datagram)) {
            ++reached;
        } else if (n < 0 && errno == ECONNREFUSED) {
            ::unlink(path.c_str()); // nobody reads it any more
        }
    }
    ::close(fd);
    return reached;
}

CMessageBroadcastReceiver::CMessageBroadcastReceiver() = default;

CMessageBroadcastReceiver::~CMessageBroadcastReceiver()
{
    Stop();
}

// Calling it again replaces the earlier socket. The members are set only after both bind and AddFd
// succeeded, so a failed start leaves nothing for Stop to undo.
bool CMessageBroadcastReceiver::Start(CEventLoop& loop)
{
    Stop();
    const std::string folder = MessageSocketFolder();
    if (!EnsurePrivateFolder(UserRuntimeFolder()) || !EnsurePrivateFolder(folder)) {
        return false;
    }
    // Several receivers may live in one process (one per UI thread).
    static std::atomic<unsigned> s_serial{0};
    // The process id separates programs and the serial separates receivers within one: process 812
    // makes "812-0.sock", then "812-1.sock".
    std::string path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(s_serial++) + ".sock";
    sockaddr_un addr{};
    if (!MakeAddress(path, addr)) {
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ::unlink(path.c_str()); // a socket left by an earlier process with the same id
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !loop.AddFd(fd, EPOLLIN, this)) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    m_fd = fd;
    m_loop = &loop;
    m_path = std::move(path);
    return true;
}

void CMessageBroadcastReceiver::Stop()
{
    if (m_fd < 0) {
        return;
    }
    // The loop lets go of the descriptor before it is closed, because the system may give a closed
    // number to another file at once.
    if (m_loop != nullptr) {
        m_loop->RemoveFd(m_fd);
    }
    ::close(m_fd);
    ::unlink(m_path.c_str());
    m_fd = -1;
    m_loop = nullptr;
    m_path.clear();
}

// Reads until recv finds nothing more or the bound is reached, so that a flood of datagrams cannot
// hold up the rest of the loop.
void CMessageBroadcastReceiver::OnFdEvents(uint32_t /*events*/)
{
    for (int i = 0; i < kMaxPerEvent && m_fd >= 0; ++i) {
        sDatagram datagram{};
        ssize_t n = ::recv(m_fd, &datagram, sizeof datagram, MSG_DONTWAIT);
        if (n < 0) {
            return;
        }
        if (n != static_cast<ssize_t>(sizeof datagram) || datagram.magic != kDatagramMagic ||
            datagram.message < kFirstRegisteredMessage || datagram.message > kLastRegisteredMessage) {
            continue; // not a registered message: dropped, so no peer can post e.g. a quit
        }
        m_loop->Post(datagram.message, static_cast<uintptr_t>(datagram.wParam), static_cast<intptr_t>(datagram.lParam));
    }
}

// The loop is going away, so it is not asked to remove the descriptor. Clearing m_fd makes a later
// Stop, such as the destructor's, return without touching the dead loop.
void CMessageBroadcastReceiver::OnLoopClosing()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
        m_fd = -1;
        m_loop = nullptr;
    }
}

} // namespace tw
