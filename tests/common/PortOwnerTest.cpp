#include "common/PortOwner.h"
#include "common/PortOwnerSearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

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

// A listening loopback socket and a client connected to it, the accepted
// end left waiting in the listener's queue.
struct LoopbackConnection {
    Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    Fd client{::socket(AF_INET, SOCK_STREAM, 0)};
    bool connected = false;

    LoopbackConnection()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(listener.get(), 1) != 0) {
            return;
        }
        addr.sin_port = htons(LocalPort(listener.get()));
        connected = ::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
};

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
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.connected);
    Fd& listener = loopback.listener;
    Fd& client = loopback.client;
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

// The search runs on a worker; its answers are taken by the thread that
// asked: by the peer's socket, by the peer's port when the socket is not
// known, "Unknown" for neither. One destroyed with questions outstanding
// stops its worker.
TEST(PortOwnerSearch, AnswersByTheSocketOrThePort)
{
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.connected);
    Fd& listener = loopback.listener;
    Fd& client = loopback.client;
    Fd accepted(::accept(listener.get(), nullptr, nullptr));
    ASSERT_GE(accepted.get(), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(client.get(), &st), 0);
    const uint64_t inode = st.st_ino;

    CPortOwnerSearch search;
    search.Ask({{1, inode, 0}, {2, 0, LocalPort(client.get())}, {3, 0, 0}});
    EXPECT_EQ(search.Outstanding(), 3u);
    std::vector<CPortOwnerSearch::sAnswer> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::vector<CPortOwnerSearch::sAnswer> more = search.TakeAnswers();
        got.insert(got.end(), more.begin(), more.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(search.Outstanding(), 0u);
    for (const auto& answer : got) {
        EXPECT_EQ(answer.name, answer.key == 3 ? std::string("Unknown") : OwnExeName()) << answer.key;
    }

    CPortOwnerSearch gone;
    gone.Ask({{4, inode, 0}});
}
