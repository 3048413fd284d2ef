// End-to-end support for the symbol, option chain, news and market summary
// lookups: the real twvendorsim process (ports from its startup lines, its
// control port for the commands its servers received), and a one-shot raw
// vendor server for answers the simulator never gives.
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

namespace twtest {

class LookupSim {
public:
    // Starts twvendorsim on a fixed market day, with one extra symbol file.
    bool Start(const std::string& symbolFile)
    {
        if (!m_process.Start("twvendorsim", {"--speed", "0", "--date", "20240115", "--time", "12:00:00",
                                             "--news-interval", "0", "--symbols", symbolFile, "--control-port", "0"})) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = m_process.Output();
            if (out.find("READY\n") != std::string::npos) {
                std::istringstream in(out);
                for (std::string line; std::getline(in, line);) {
                    std::istringstream words(line);
                    std::string name, word;
                    int port = 0;
                    if (words >> name >> word >> port && word == "PORT") {
                        m_ports[name] = port;
                    }
                }
                return true;
            }
            if (!m_process.Running()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int Port(const std::string& server) const
    {
        auto it = m_ports.find(server);
        return it == m_ports.end() ? 0 : it->second;
    }

    // The commands a server received, oldest first, without their
    // connection numbers.
    std::vector<std::string> Commands(const std::string& server)
    {
        std::vector<std::string> lines;
        LineClient c;
        if (!c.Connect(Port("CONTROL")) || !c.Send("COMMANDS " + server + "\n")) {
            return lines;
        }
        std::string line;
        while (c.ReadLine(line, std::chrono::seconds(10)) && line != "END") {
            const size_t blank = line.find(' ');
            lines.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
        }
        return lines;
    }

private:
    TestProcess m_process;
    std::map<std::string, int> m_ports;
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
