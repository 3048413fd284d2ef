// End-to-end support for the symbol, option chain, news and market summary
// lookups: the real twvendorsim process, and a one-shot raw vendor server for
// answers the simulator never gives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SimulatorProcess.h"

namespace twtest {

// twvendorsim on a fixed market day with a still clock and one extra symbol file.
class LookupSim : public SimulatorProcess {
public:
    bool Start(const std::string& symbolFile)
    {
        return SimulatorProcess::Start({"--speed", "0", "--date", "20240115", "--time", "12:00:00", "--symbols",
                                        symbolFile});
    }
};

// Accepts one connection on a free loopback port, keeps what arrives until
// the request's line end, answers with fixed bytes and closes (with a reset
// when asked, so that the client's read fails).
class OneShotServer {
public:
    OneShotServer(std::string answer, bool reset = false) : m_answer(std::move(answer)), m_reset(reset)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~OneShotServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    std::string Request()
    {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            ++m_accepted;
            std::string request;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (request.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) {
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(m_mutex);
                m_request = request;
            }
            ::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            if (m_reset) {
                linger l{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            ::close(c);
        }
    }

    std::string m_answer;
    bool m_reset;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::string m_request;
    std::thread m_thread;
};

} // namespace twtest
