#include "common/PortOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tw;

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

uint16_t LocalPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

std::string OwnExeName()
{
    char link[4096];
    ssize_t n = ::readlink("/proc/self/exe", link, sizeof(link) - 1);
    std::string path(link, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(PortOwner, NamesTheProgramOwningALoopbackPeer)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    addr.sin_port = htons(LocalPort(listener.get()));

    Fd client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    Fd accepted(::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &len));
    ASSERT_GE(accepted.get(), 0);
    uint16_t peerPort = ntohs(peer.sin_port);

    EXPECT_EQ(GetLocalPortOwnerName(peerPort), OwnExeName());
    EXPECT_EQ(GetProcessExeName(::getpid()), OwnExeName());

    // Once the client has closed, no socket holds its port any more.
    client.Reset();
    accepted.Reset();
    EXPECT_EQ(GetLocalPortOwnerName(peerPort), "Unknown");
}

TEST(PortOwner, UnknownPortsAndProcesses)
{
    // Port 0 is never a local port of a connection.
    EXPECT_EQ(GetLocalPortOwnerName(0), "Unknown");
    EXPECT_EQ(GetProcessExeName(0), "");
    EXPECT_EQ(GetProcessExeName(-5), "");
}
