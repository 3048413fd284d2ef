// The server end of a test link: a listener on a free loopback port and the
// one connection it accepted, written and read raw. Tests use it where they
// play a vendor server byte by byte.
#pragma once

#include "tests/support/Process.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace twtest {

class LoopbackPeer {
public:
    LoopbackPeer() : m_listen(ListenLoopback(4, m_port)) {}
    ~LoopbackPeer()
    {
        CloseConnection();
        if (m_listen >= 0) {
            ::close(m_listen);
        }
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // 0 when the listener could not be set up.
    int Port() const { return m_port; }
    int Fd() const { return m_fd; }

    // Takes the next connection (closing the one before); false on time-out.
    bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        CloseConnection();
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
            return false;
        }
        m_fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return m_fd >= 0;
    }
    void Write(std::string_view bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    // Each line with the vendor's CR LF.
    void WriteLines(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const auto& line : lines) {
            bytes += line + "\r\n";
        }
        Write(bytes);
    }
    // Everything readable now, without waiting.
    std::string ReadAvailable()
    {
        std::string out;
        char chunk[65536];
        while (m_fd >= 0) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            out.append(chunk, static_cast<size_t>(n));
        }
        return out;
    }
    void CloseConnection()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_port = 0;
    int m_listen = -1;
    int m_fd = -1;
};

} // namespace twtest
