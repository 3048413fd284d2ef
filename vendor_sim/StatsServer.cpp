/*
 * Collects one report per connection, from accept to file. Accept registers a peer under its
 * descriptor, Read appends bytes until the peer closes or fails, and Finish removes the peer,
 * counts a non-empty report and writes it out. The callbacks carry the descriptor and not a
 * pointer, so Read and Finish look the peer up again and do nothing if it is gone.
 */
#include "vendor_sim/StatsServer.h"
#include "vendor_sim/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::vsim {

CStatsServer::CStatsServer(CSimEventLoop& loop, std::string folder) : loop_(loop), folder_(std::move(folder)) {}

CStatsServer::~CStatsServer()
{
    // Reports still arriving at this point are discarded, not written.
    for (auto& [fd, peer] : peers_) {
        loop_.Remove(peer.token);
        ::close(fd);
    }
    if (listenFd_ >= 0) {
        loop_.Remove(listenToken_);
        ::close(listenFd_);
    }
}

bool CStatsServer::Listen(int port)
{
    listenFd_ = OpenLoopbackListener(port, true, 16, port_);
    if (listenFd_ < 0) {
        return false;
    }
    listenToken_ = loop_.Add(listenFd_, EPOLLIN, [this](uint32_t) { Accept(); });
    return listenToken_ != 0;
}

void CStatsServer::Accept()
{
    for (int i = 0; i < 16; ++i) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (peers_.size() >= kMaxConnections) {
            std::fprintf(stderr, "STATS: too many connections; refusing one\n");
            ::close(fd);
            continue;
        }
        sPeer& peer = peers_[fd];
        peer.fd = fd;
        peer.token = loop_.Add(fd, EPOLLIN | EPOLLRDHUP, [this, fd](uint32_t) { Read(fd); });
        if (peer.token == 0) {
            peers_.erase(fd);
            ::close(fd);
        }
    }
}

void CStatsServer::Read(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end()) {
        return;
    }
    sPeer& peer = it->second;
    char buffer[65536];
    // 64 reads of 64 KiB make 4 MiB at most per wakeup, so a fast sender cannot hold the loop for
    // long; the rest waits for the next event.
    for (int i = 0; i < 64; ++i) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            // data never grows past kMaxReport, so this cannot wrap. Once room is 0 the bytes are
            // still read and dropped, which lets the sender finish normally.
            size_t room = kMaxReport - peer.data.size();
            if (static_cast<size_t>(n) > room) {
                peer.cut = true;
                n = static_cast<ssize_t>(room);
            }
            peer.data.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        Finish(fd); // end of the report, or the peer failed
        return;
    }
}

void CStatsServer::Finish(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end()) {
        return;
    }
    // Taken out of the map before close, since the next accepted socket may get the same
    // descriptor number.
    sPeer peer = std::move(it->second);
    peers_.erase(it);
    loop_.Remove(peer.token);
    ::close(fd);
    if (peer.data.empty()) {
        return;
    }
    ++reports_;
    std::fprintf(stderr, "STATS: report %d of %zu bytes%s\n", reports_, peer.data.size(), peer.cut ? " (cut)" : "");
    if (folder_.empty()) {
        return;
    }
    const std::string path = folder_ + "/report-" + std::to_string(reports_) + ".xml";
    const std::string temp = path + ".tmp";
    if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
        bool ok = std::fwrite(peer.data.data(), 1, peer.data.size(), f) == peer.data.size();
        // fclose must run even after a short write, and its own result counts because buffered
        // data may fail to reach the file only then.
        ok = std::fclose(f) == 0 && ok;
        if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "STATS: cannot write %s\n", path.c_str());
            std::remove(temp.c_str());
        }
    }
}

} // namespace tw::vsim
