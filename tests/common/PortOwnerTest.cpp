#include "common/PortOwner.h"
#include "common/PortOwnerSearch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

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
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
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
    sConnectionPair ends;
    ASSERT_TRUE(GetConnectionPair(accepted.get(), ends));
    ASSERT_EQ(ends.peer.port, ntohs(peer.sin_port));

    EXPECT_EQ(GetLocalPortOwnerName(ends.peer, ends.ours), OwnExeName());
    EXPECT_EQ(GetProcessExeName(::getpid()), OwnExeName());

    // Once the client has closed, no socket holds its port any more.
    client.Reset();
    accepted.Reset();
    EXPECT_EQ(GetLocalPortOwnerName(ends.peer, ends.ours), "Unknown");
}

TEST(PortOwner, UnknownPortsAndProcesses)
{
    // Port 0 is never a local port of a connection.
    EXPECT_EQ(GetLocalPortOwnerName({"127.0.0.1", 0, false}, {"127.0.0.1", 9300, false}), "Unknown");
    EXPECT_EQ(GetProcessExeName(0), "");
    EXPECT_EQ(GetProcessExeName(-5), "");
}

// Owners by inode, with the process kept: a socket of this process and one
// only a child holds are named with their own pids; inode 0 and a socket no
// process holds any more have none. The names alone say "Unknown" for 0.
TEST(PortOwner, SocketOwnersKeepThePidBesideTheName)
{
    const auto inodeOf = [](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
    };
    Fd mine(::socket(AF_INET, SOCK_STREAM, 0));
    const uint64_t own = inodeOf(mine.get());
    Fd closed(::socket(AF_INET, SOCK_STREAM, 0));
    const uint64_t gone = inodeOf(closed.get());
    closed.Reset();
    int report[2];
    int release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes a socket of its own and holds it until the parent lets go.
        ::close(report[0]);
        ::close(release[1]);
        const int held = ::socket(AF_INET, SOCK_STREAM, 0);
        struct stat st {};
        const uint64_t inode = ::fstat(held, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
        [[maybe_unused]] ssize_t n = ::write(report[1], &inode, sizeof inode);
        char done = 0;
        n = ::read(release[0], &done, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    uint64_t childs = 0;
    ASSERT_EQ(::read(report[0], &childs, sizeof childs), static_cast<ssize_t>(sizeof childs));
    ::close(report[0]);

    const std::vector<uint64_t> inodes = {own, 0, childs, gone, own};
    const std::vector<sSocketOwner> owners = GetSocketOwners(inodes);
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(owners.size(), inodes.size());
    const std::pair<pid_t, std::string> expected[] = {
        {::getpid(), OwnExeName()}, {0, ""}, {child, OwnExeName()}, {0, ""}, {::getpid(), OwnExeName()}};
    for (size_t i = 0; i < inodes.size(); ++i) {
        EXPECT_EQ(owners[i].pid, expected[i].first) << i;
        EXPECT_EQ(owners[i].name, expected[i].second) << i;
    }
    EXPECT_EQ(GetSocketOwnerNames({own, 0, gone}), (std::vector<std::string>{OwnExeName(), "Unknown", ""}));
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

    sConnectionPair ends;
    ASSERT_TRUE(GetConnectionPair(accepted.get(), ends));
    CPortOwnerSearch search;
    search.Ask({{1, inode, {}}, {2, 0, ends}, {3, 0, {}}});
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
    gone.Ask({{4, inode, {}}});
}

// The peer's socket of a connection is the row with both its ends: two
// clients on different loopback addresses with the same port number are
// told apart, a connection whose peer has gone has none, and one read of
// the table answers them all.
TEST(PortOwner, PeerSocketsAreFoundByBothEnds)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 8), 0);
    addr.sin_port = htons(LocalPort(listener.get()));

    // Two clients bound to the same port number on 127.0.0.2 and 127.0.0.3.
    const auto clientFrom = [&](const char* source, uint16_t port) {
        Fd client(::socket(AF_INET, SOCK_STREAM, 0));
        const int on = 1;
        ::setsockopt(client.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(port);
        ::inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(client.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            client.Reset();
        }
        return client;
    };
    Fd first = clientFrom("127.0.0.2", 0);
    ASSERT_GE(first.get(), 0);
    const uint16_t shared = LocalPort(first.get());
    Fd second = clientFrom("127.0.0.3", shared);
    ASSERT_GE(second.get(), 0);
    Fd gone = clientFrom("127.0.0.4", 0);
    ASSERT_GE(gone.get(), 0);

    std::vector<Fd> accepted;
    std::vector<sConnectionPair> pairs;
    for (int i = 0; i < 3; ++i) {
        accepted.emplace_back(::accept(listener.get(), nullptr, nullptr));
        ASSERT_GE(accepted.back().get(), 0);
        pairs.emplace_back();
        ASSERT_TRUE(GetConnectionPair(accepted.back().get(), pairs.back()));
    }
    const auto inodeOf = [](const Fd& fd) {
        struct stat st {};
        return ::fstat(fd.get(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
    };
    // The accepts may come in any order: each pair's peer is the client on
    // its address.
    std::vector<uint64_t> expected;
    for (const sConnectionPair& pair : pairs) {
        expected.push_back(pair.peer.address == "127.0.0.2"   ? inodeOf(first)
                           : pair.peer.address == "127.0.0.3" ? inodeOf(second)
                                                              : 0);
    }
    gone.Reset(); // its row no longer has a socket
    EXPECT_EQ(FindPeerInodes(pairs), expected);

    // A pair with no peer (a client that left before it was looked at).
    pairs.push_back({});
    expected.push_back(0);
    EXPECT_EQ(FindPeerInodes(pairs), expected);
}

// A question taken back while it waits gets no answer and costs no search;
// the others are answered.
TEST(PortOwnerSearch, QuestionsTakenBackAreNotAnswered)
{
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.connected);
    struct stat st {};
    ASSERT_EQ(::fstat(loopback.client.get(), &st), 0);

    // Gathered long enough for the questions to be taken back meanwhile.
    CPortOwnerSearch search(std::chrono::seconds(2));
    std::vector<CPortOwnerSearch::sQuestion> questions;
    for (int64_t key = 1; key <= 100; ++key) {
        questions.push_back({key, st.st_ino, {}});
    }
    search.Ask(questions);
    // All but key 50 are taken back while they wait.
    for (int64_t key = 1; key <= 100; ++key) {
        if (key != 50) {
            search.Forget(key);
        }
    }
    EXPECT_EQ(search.Outstanding(), 1u);
    std::vector<CPortOwnerSearch::sAnswer> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (search.Outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<CPortOwnerSearch::sAnswer> more = search.TakeAnswers();
        got.insert(got.end(), more.begin(), more.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, 50);
    EXPECT_EQ(got[0].name, OwnExeName());
}
