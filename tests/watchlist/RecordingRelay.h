// A relay between a watchlist and one of twconnect's ports: it passes every
// byte on in both directions and keeps what the watchlist sent, so a test
// reads the lines themselves. One client at a time; a new client replaces
// the old one.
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

// Passes one client's bytes to a port and back, keeping what the client sent.
class RecordingRelay {
public:
    // The port listens before the thread starts, so a client may connect as soon as the
    // constructor returns; the upstream port is not contacted until one does.
    explicit RecordingRelay(int upstreamPort) : m_upstream(upstreamPort)
    {
        m_listen = ListenLoopback(4, m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~RecordingRelay()
    {
        // Run sees the flag within about 20 ms, its poll timeout. The join has to come before the
        // close because Run still polls and accepts on that socket.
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
    void Run()
    {
        int client = -1;
        int server = -1;
        char buffer[65536];
        while (!m_stop) {
            // Rebuilt each round, as client and server change: the listener is entry 0, and the
            // pair follows only while both are connected.
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            if (client >= 0) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (client >= 0) {
                    ::close(client);
                    ::close(server);
                }
                client = ::accept(m_listen, nullptr, nullptr);
                server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(m_upstream));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    ::close(server);
                    ::close(client);
                    client = server = -1;
                }
                // The entries in fds may name sockets just closed, so a fresh list is needed
                // before reading.
                continue;
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // End of stream or an error on either side ends both, and the break keeps the loop
                // from reading the other entry, now closed.
                if (n <= 0) {
                    ::close(client);
                    ::close(server);
                    client = server = -1;
                    break;
                }
                const int to = fds[i].fd == client ? server : client;
                // Recorded before it is passed on, so once the far end answers a request, Sent()
                // already holds it.
                if (to == server) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_sent.append(buffer, static_cast<size_t>(n));
                }
                for (ssize_t done = 0; done < n;) {
                    // A send may take fewer bytes than offered, so the rest follows in further
                    // rounds. MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE
                    // would end the test process.
                    const ssize_t w = ::send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                    if (w <= 0) {
                        break;
                    }
                    done += w;
                }
            }
        }
        if (client >= 0) {
            ::close(client);
            ::close(server);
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
    // Matches do not overlap: "aa" occurs twice in "aaaa". The piece must not be empty, or the
    // search would not move on.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

} // namespace twtest
