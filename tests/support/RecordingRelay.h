// A relay between a display program and one of twconnect's ports: it passes
// every byte on in both directions and keeps what the program sent (over all
// its connections, in the order read), so a test reads the lines themselves.
// Each client gets its own connection upstream. A test may also change the
// lines going to the program (SetDownstreamLines, before the program
// connects) and put its own text between them (Inject): both act on whole
// lines only, so what the program reads stays line by line. Hold keeps what
// goes to the program back (read from upstream all the same) until Release,
// as lines still on their way.
#pragma once

#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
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
    // What the upstream side sent to the clients, as it came.
    std::string Received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // Each line going to a client (with its line end) is replaced by what
    // change returns for it. Set before any client connects.
    void SetDownstreamLines(std::function<std::string(const std::string&)> change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_change = std::move(change);
    }
    // text goes to every client connected, between two whole lines of what
    // the upstream side sends; sent from the relay's thread.
    void Inject(std::string text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inject.push_back(std::move(text));
    }
    // The injected texts not yet sent.
    size_t InjectionsWaiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inject.size() + (m_injecting ? 1 : 0);
    }
    // From here on what goes to the clients is kept back, in order.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
    }
    // What was kept back goes on to the clients, then everything after it.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_held.clear();
    }
    // What is kept back since Hold (over every client, as it came).
    std::string Held() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }

private:
    struct sPair {
        int client;
        int server;
        std::string partial{};   // a line to the client not yet whole (with a change set)
        bool atLineStart = true; // the client's stream is between two lines
        std::string held{};      // kept back from the client while holding
    };

    static void SendAll(int to, const char* data, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t w = ::send(to, data + done, size - done, MSG_NOSIGNAL);
            if (w <= 0) {
                break;
            }
            done += static_cast<size_t>(w);
        }
    }
    // What goes on to the client of the bytes the server sent.
    std::string Downstream(sPair& pair, const char* data, size_t size)
    {
        std::function<std::string(const std::string&)> change;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(data, size);
            change = m_change;
        }
        if (!change) {
            if (size != 0) {
                pair.atLineStart = data[size - 1] == '\n';
            }
            return std::string(data, size);
        }
        pair.partial.append(data, size);
        std::string out;
        size_t start = 0;
        for (size_t end; (end = pair.partial.find('\n', start)) != std::string::npos; start = end + 1) {
            out += change(pair.partial.substr(start, end + 1 - start));
        }
        pair.partial.erase(0, start);
        pair.atLineStart = pair.partial.empty();
        return out;
    }
    // Passes out on to the client, or keeps it back while holding; what
    // was kept back goes first once the hold ends.
    void ToClient(sPair& pair, const std::string& out)
    {
        bool holding = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            holding = m_holding;
            if (holding) {
                m_held += out;
            }
        }
        if (holding) {
            pair.held += out;
            return;
        }
        if (!pair.held.empty()) {
            SendAll(pair.client, pair.held.data(), pair.held.size());
            pair.held.clear();
        }
        SendAll(pair.client, out.data(), out.size());
    }
    // The texts Inject queued, to every client between two lines.
    void SendInjected(std::vector<sPair>& pairs)
    {
        for (;;) {
            std::string text;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_inject.empty() || pairs.empty()) {
                    return;
                }
                for (const sPair& p : pairs) {
                    if (!p.atLineStart) {
                        return;
                    }
                }
                text = std::move(m_inject.front());
                m_inject.pop_front();
                m_injecting = true;
            }
            for (const sPair& p : pairs) {
                SendAll(p.client, text.data(), text.size());
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_injecting = false;
        }
    }

    void Run()
    {
        std::vector<sPair> pairs;
        char buffer[65536];
        const auto closePair = [](const sPair& p) {
            ::close(p.client);
            ::close(p.server);
        };
        while (!m_stop) {
            for (sPair& p : pairs) {
                if (!p.held.empty()) {
                    ToClient(p, std::string()); // released with nothing new to follow
                }
            }
            SendInjected(pairs);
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
                    pairs.push_back(sPair{client, server});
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
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_sent.append(buffer, static_cast<size_t>(n));
                        }
                        SendAll(pairs[k].server, buffer, static_cast<size_t>(n));
                    } else {
                        ToClient(pairs[k], Downstream(pairs[k], buffer, static_cast<size_t>(n)));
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
    std::string m_received;
    std::function<std::string(const std::string&)> m_change;
    std::deque<std::string> m_inject;
    bool m_injecting = false;
    bool m_holding = false;
    std::string m_held; // everything kept back since Hold, over every client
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
