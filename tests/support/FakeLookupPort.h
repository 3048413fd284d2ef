// A Lookup port played by a test for the reference tables' loads, each of
// which opens a short-lived connection of its own.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/Startup.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace twtest {

// Takes the Lookup port setting and serves every connection in a thread:
// reads the request, writes the reply pieces one by one and keeps the
// connection open (as twconnect does) until the client closes it or the
// server is stopped.
class FakeLookupPort {
public:
    FakeLookupPort(std::vector<std::string> pieces, bool closeAfter = false)
        : m_pieces(std::move(pieces)), m_closeAfter(closeAfter)
    {
        m_listen = ListenLoopback(8, m_port);
        SetStartup("LookupPort", std::to_string(m_port));
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeLookupPort()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Connections() const { return m_connections; }
    std::string Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) {
                continue;
            }
            const int fd = ::accept(m_listen, nullptr, nullptr);
            ++m_connections;
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            {
                std::lock_guard lock(m_mutex);
                m_requests.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            }
            for (const auto& piece : m_pieces) {
                ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // so each piece is a receive of its own
            }
            if (!m_closeAfter) {
                pollfd c{fd, POLLIN, 0};
                while (!m_stop && ::poll(&c, 1, 20) == 0) {
                }
            }
            ::close(fd);
        }
    }

    std::vector<std::string> m_pieces;
    bool m_closeAfter;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::string m_requests;
    std::thread m_thread;
};

} // namespace twtest
