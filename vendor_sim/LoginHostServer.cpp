/*
 * Runs the listener, the accept thread and one thread per connection, and gives derived classes
 * line-based reading and writing. AcceptLoop adds a Worker for each connection and reaps the
 * finished ones between polls. Blocked threads learn of a stop through the shared flag, which they
 * check at least once per poll slice, and through the shutdown of their socket. A Worker's
 * descriptor is closed after its thread has been joined, so its number cannot be reused while the
 * thread still works with it.
 */
#include "vendor_sim/LoginHostServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::vsim {

namespace {

constexpr int kPollSliceMs = 100; // how often blocked threads look at the stop flag

} // namespace

CLoginHostServer::~CLoginHostServer()
{
    // The derived part is already gone here, and Serve with it, so the derived destructor must
    // have stopped the threads before. A second Stop finds nothing left to do.
    Stop();
}

bool CLoginHostServer::Start(const std::string& bindAddress, uint16_t port)
{
    if (m_listenFd >= 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Takes a numeric IPv4 address; a host name such as "localhost" fails.
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) {
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // getsockname writes the bound address back into addr, which is how port 0 turns into the real
    // port number.
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_port = ntohs(addr.sin_port);
    // Must be cleared before the thread starts, or after an earlier Stop the accept loop would end
    // at once.
    m_stopping = false;
    m_acceptThread = std::thread(&CLoginHostServer::AcceptLoop, this);
    return true;
}

void CLoginHostServer::Stop()
{
    // The accept thread is joined first: after that no worker can be added and nobody polls the
    // listener, so it can be closed.
    m_stopping = true;
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    std::list<Worker> workers;
    {
        // The shutdown wakes threads waiting in recv or send. The list is then swapped out so that
        // the joins below run without the lock; a swap leaves the list nodes in place, so the
        // references held by the threads stay valid.
        std::lock_guard lock(m_mutex);
        for (auto& w : m_workers) {
            ::shutdown(w.fd, SHUT_RDWR);
        }
        workers.swap(m_workers);
    }
    for (auto& w : workers) {
        if (w.thread.joinable()) {
            w.thread.join();
        }
        ::close(w.fd);
    }
}

void CLoginHostServer::ReapFinished()
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            it->thread.join();
            ::close(it->fd);
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void CLoginHostServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        int rc = ::poll(&p, 1, kPollSliceMs);
        // Reaping before the accept frees the places of finished connections before they are
        // counted against the limit.
        ReapFinished();
        if (rc <= 0) {
            continue;
        }
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (static_cast<int>(m_workers.size()) >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // The thread keeps a reference to this element, which a std::list does not move when
        // others are added or erased.
        Worker& w = m_workers.emplace_back();
        w.fd = fd;
        w.thread = std::thread([this, &w] {
            CConnection connection(w.fd, m_stopping);
            Serve(connection);
            ::shutdown(w.fd, SHUT_RDWR);
            // Set last, since the reaper may join the thread and erase the Worker from then on.
            // The shutdown before it lets the peer see the end without waiting for the reaper.
            w.done = true;
        });
    }
}

bool CLoginHostServer::CConnection::SendLine(std::string_view text)
{
    std::string data(text);
    data += "\r\n";
    size_t sent = 0;
    while (sent < data.size()) {
        // May take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CLoginHostServer::CConnection::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    // One deadline for the whole line, so a peer sending a byte at a time does not extend it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Text after the LF is kept for the next call: "a\r\nb\n" received at once gives "a" now
        // and "b" next time, without another recv.
        size_t eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            line = m_pending.substr(0, eol);
            m_pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        if (m_pending.size() > kMaxLineLength || m_stopping) {
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{m_fd, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kPollSliceMs)));
        if (rc < 0 && errno != EINTR) {
            return false;
        }
        if (rc <= 0) {
            continue;
        }
        char buffer[1024];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

bool CLoginHostServer::CConnection::WaitForClose(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_fd, POLLIN, 0};
        int rc = ::poll(&p, 1, kPollSliceMs);
        if (rc <= 0) {
            continue;
        }
        // Whatever still arrives is read and thrown away; just the end of the stream or an error
        // counts as a close.
        char buffer[512];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

} // namespace tw::vsim
