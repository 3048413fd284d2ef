// A relay between a display program and one of twconnect's ports: it passes
// every byte on in both directions and keeps what the program sent (over all
// its connections, in the order read), so a test reads the lines themselves.
// Each client gets its own connection upstream.
#pragma once

#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

// Passes clients' bytes to a port and back, keeping what the clients sent.
class RecordingRelay {
public:
    explicit RecordingRelay(int upstreamPort) : m_upstream(upstreamPort)
    {
        m_listen = ListenLoopback(4, m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~RecordingRelay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    std::string Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    struct sPair {
        int client;
        int server;
    };

    void Run()
    {
        std::vector<sPair> pairs;
        char buffer[65536];
        const auto closePair = [](const sPair& p) {
            ::close(p.client);
            ::close(p.server);
        };
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const sPair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(m_upstream));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    closePair({client, server});
                } else {
                    pairs.push_back({client, server});
                }
                continue;
            }
            std::vector<size_t> ended;
            for (size_t k = 0; k < pairs.size(); ++k) {
                for (const bool fromClient : {true, false}) {
                    const pollfd& fd = fds[1 + 2 * k + (fromClient ? 0 : 1)];
                    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                        continue;
                    }
                    const ssize_t n = ::recv(fd.fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        ended.push_back(k);
                        break;
                    }
                    if (fromClient) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_sent.append(buffer, static_cast<size_t>(n));
                    }
                    const int to = fromClient ? pairs[k].server : pairs[k].client;
                    for (ssize_t done = 0; done < n;) {
                        const ssize_t w = ::send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                        if (w <= 0) {
                            break;
                        }
                        done += w;
                    }
                }
            }
            for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
                closePair(pairs[*it]);
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
        for (const sPair& p : pairs) {
            closePair(p);
        }
    }

    int m_upstream;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_sent;
    std::thread m_thread;
};

// How often piece occurs in text.
inline size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

} // namespace twtest
