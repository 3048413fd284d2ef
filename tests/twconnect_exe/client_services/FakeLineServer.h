// A small loopback line server for tests: it stands in for one of
// twconnect's own ports (Level1, Lookup) so a service that is a client of
// them can be tested over real sockets. It runs on its own thread, records
// every line each connection sends, and can answer lines (a reply function
// called on the server thread) or push text to every connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

// One thread accepts, reads and answers, while test threads look at the results. mutex_ guards the
// connections, the accept count and the received lines, and changed_ is signalled after each
// change to them.
class FakeLineServer {
public:
    // Called on the server thread for each line; what it returns is sent
    // back to that connection as it is (empty: nothing).
    using Reply = std::function<std::string(const std::string& line)>;

    // port 0: any free port.
    explicit FakeLineServer(Reply reply = {}, std::string greeting = {}, int port = 0)
        : reply_(std::move(reply)), greeting_(std::move(greeting))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 64);
        // With port 0 the system picks the port at bind time, so the real number has to be read
        // back from the socket.
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::pipe(wake_);
        // The thread starts last because Serve() uses the listening socket and the wake pipe at
        // once.
        thread_ = std::thread([this] { Serve(); });
    }

    ~FakeLineServer()
    {
        // The flag is set before the byte is written, so the woken thread sees it. Without the
        // byte, poll could sleep on for up to a second.
        stop_ = true;
        char c = 0;
        (void)::write(wake_[1], &c, 1);
        // After the join no other thread uses the descriptors or the map, so the closing below
        // needs no lock.
        thread_.join();
        for (auto& [fd, buffer] : connections_) {
            ::close(fd);
        }
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    int Port() const { return port_; }

    // Sends text to every open connection.
    void Broadcast(const std::string& text)
    {
        // Holding the lock while sending keeps Serve() from closing a descriptor in use and from
        // mixing an answer into this text.
        std::lock_guard lock(mutex_);
        for (auto& [fd, buffer] : connections_) {
            SendAll(fd, text);
        }
    }

    size_t OpenConnections()
    {
        std::lock_guard lock(mutex_);
        return connections_.size();
    }
    // Counts every connection ever accepted and does not fall when one closes, so a test can tell
    // a reconnect from a connection that stayed open.
    size_t AcceptedConnections()
    {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Waits until a received line begins with prefix.
    bool WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        // Lines received before the call count too, because the condition is checked first and
        // lines_ is never emptied. To wait for a repeated line, use WaitFor with a count.
        return changed_.wait_for(lock, timeout, [&] {
            for (const auto& line : lines_) {
                if (line.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            return false;
        });
    }

    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        // pred runs with mutex_ held, so it must use its arguments and not call Lines() or
        // OpenConnections(), which would lock again.
        return changed_.wait_for(lock, timeout, [&] { return pred(connections_.size(), lines_); });
    }

private:
    static void SendAll(int fd, const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error result where SIGPIPE would end the test program.
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    void Serve()
    {
        while (!stop_) {
            // Rebuilt on each pass: slot 0 is the wake pipe, slot 1 the listener, and connections
            // start at slot 2, which the read loop below relies on.
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            {
                std::lock_guard lock(mutex_);
                for (auto& [fd, buffer] : connections_) {
                    fds.push_back({fd, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 1000) <= 0) {
                continue;
            }
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept(listen_, nullptr, nullptr);
                if (fd >= 0) {
                    std::lock_guard lock(mutex_);
                    connections_[fd];
                    ++accepted_;
                    if (!greeting_.empty()) {
                        // Sent under the same lock that adds the connection, so a Broadcast cannot
                        // get in ahead of the greeting.
                        SendAll(fd, greeting_);
                    }
                    changed_.notify_all();
                }
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                // Hang-ups and errors also set revents and go on to recv, which then reports them
                // as n <= 0.
                if (fds[i].revents == 0) {
                    continue;
                }
                char data[4096];
                const ssize_t n = ::recv(fds[i].fd, data, sizeof data, 0);
                std::lock_guard lock(mutex_);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    connections_.erase(fds[i].fd);
                    changed_.notify_all();
                    continue;
                }
                std::string& buffer = connections_[fds[i].fd];
                buffer.append(data, static_cast<size_t>(n));
                size_t end;
                // CR and LF each end a line and empty pieces are skipped, so "A\r\nB" gives A and
                // leaves B in the buffer until its own line end arrives.
                while ((end = buffer.find_first_of("\r\n")) != std::string::npos) {
                    std::string line = buffer.substr(0, end);
                    buffer.erase(0, end + 1);
                    if (line.empty()) {
                        continue;
                    }
                    lines_.push_back(line);
                    if (reply_) {
                        // The reply function runs with mutex_ held; calling back into this server
                        // from it would deadlock.
                        const std::string answer = reply_(line);
                        if (!answer.empty()) {
                            SendAll(fds[i].fd, answer);
                        }
                    }
                }
                changed_.notify_all();
            }
        }
    }

    Reply reply_;
    std::string greeting_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Maps each open descriptor to the text received since its last line end.
    std::map<int, std::string> connections_;
    size_t accepted_ = 0;
    std::vector<std::string> lines_;
};

} // namespace twtest
