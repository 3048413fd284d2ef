// A socket of another user's process: a child that drops to the user
// "nobody" (uid 65534) and then either listens on a loopback port, counting
// what each connection sends it, or connects to one and stays. Needs root;
// Available() says whether the test may use it.
//
// The child does nothing but system calls after the fork, so a test process
// with threads may start it. It is killed when the object goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace twtest {

class ForeignPeer {
public:
    static constexpr uid_t kUid = 65534;

    static bool Available() { return ::geteuid() == 0; }

    // Listens on 127.0.0.1:port (0: a free one, Port() tells).
    static ForeignPeer Listener(int port = 0) { return ForeignPeer(true, port); }
    // Connects to 127.0.0.1:port and keeps the connection.
    static ForeignPeer Client(int port) { return ForeignPeer(false, port); }

    ForeignPeer(ForeignPeer&& other) noexcept
        : m_pid(other.m_pid), m_port(other.m_port), m_report(other.m_report)
    {
        other.m_pid = -1;
        other.m_report = -1;
    }
    ForeignPeer& operator=(ForeignPeer&&) = delete;
    ~ForeignPeer() { Stop(); }

    // True once the child listens or is connected.
    bool Ready() const { return m_port > 0; }
    int Port() const { return m_port; }

    // The bytes the next connection that ended had sent the listener;
    // nothing when none ended within the timeout.
    std::optional<uint32_t> NextConnectionBytes(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        uint32_t bytes = 0;
        if (!ReadExactly(m_report, &bytes, sizeof bytes, timeout)) {
            return std::nullopt;
        }
        return bytes;
    }

    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_report >= 0) {
            ::close(m_report);
            m_report = -1;
        }
    }

private:
    ForeignPeer(bool listen, int port)
    {
        int ready[2];
        int report[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(report, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            RunChild(listen, port, ready[1], report[1]);
        }
        ::close(ready[1]);
        ::close(report[1]);
        m_report = report[0];
        uint16_t got = 0;
        if (m_pid > 0 && ReadExactly(ready[0], &got, sizeof got, std::chrono::seconds(5))) {
            m_port = got;
        }
        ::close(ready[0]);
    }

    [[noreturn]] static void RunChild(bool listen, int port, int ready, int report)
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0) {
            ::_exit(2);
        }
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (!listen) {
            if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::_exit(3);
            }
            const uint16_t ok = static_cast<uint16_t>(port);
            (void)!::write(ready, &ok, sizeof ok);
            for (;;) {
                ::pause();
            }
        }
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        socklen_t length = sizeof address;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::_exit(4);
        }
        const uint16_t bound = ntohs(address.sin_port);
        (void)!::write(ready, &bound, sizeof bound);
        for (;;) {
            const int c = ::accept(s, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            uint32_t total = 0;
            char buffer[4096];
            for (ssize_t n; (n = ::read(c, buffer, sizeof buffer)) > 0;) {
                total += static_cast<uint32_t>(n);
            }
            ::close(c);
            (void)!::write(report, &total, sizeof total);
        }
    }

    static bool ReadExactly(int fd, void* data, size_t size, std::chrono::milliseconds timeout)
    {
        auto* out = static_cast<char*>(data);
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (done < size && fd >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) != 1) {
                return false;
            }
            const ssize_t n = ::read(fd, out + done, size - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return done == size;
    }

    pid_t m_pid = -1;
    int m_port = 0;
    int m_report = -1;
};

} // namespace twtest
