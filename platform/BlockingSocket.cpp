/*
 * A TCP client for the local machine that offers calls with timeouts on top of a non-blocking
 * descriptor. ConnectLoopback makes the descriptor, SendAll and Receive use it, and WaitFor does
 * the waiting for all three through poll. Failed system calls and timeouts leave their code in
 * m_lastError, in the numbering of AsyncSocket.h.
 */
#include "platform/BlockingSocket.h"

#include "platform/AsyncSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

CBlockingSocket::~CBlockingSocket()
{
    Close();
}

// The deadline is fixed once, so signals do not stretch the wait: 500 ms interrupted after 200
// polls again for about 300. The clamp to 0 matters because poll takes a negative timeout as no
// limit.
bool CBlockingSocket::WaitFor(short events, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        // Errors and hang-ups wake poll too, so true means only that there is something to learn
        // from the next call.
        if (n > 0) {
            return true;
        }
        if (n == 0) {
            m_lastError = WSAETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            m_lastError = SocketErrorFromErrno(errno);
            return false;
        }
    }
}

bool CBlockingSocket::ConnectLoopback(unsigned port, std::chrono::milliseconds timeout)
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        m_lastError = SocketErrorFromErrno(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            m_lastError = SocketErrorFromErrno(errno);
            Close();
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writable says the connect has finished, not that it worked; SO_ERROR holds the outcome.
        // On a timeout error stays 0 and the code set by WaitFor stands.
        if (!WaitFor(POLLOUT, timeout) || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            if (error != 0) {
                m_lastError = SocketErrorFromErrno(error);
            }
            const int kept = m_lastError;
            Close();
            m_lastError = kept;
            return false;
        }
    }
    m_lastError = 0;
    return true;
}

bool CBlockingSocket::SendAll(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t done = 0;
    while (m_fd >= 0 && done < text.size()) {
        // A send may take only part of the text, hence the offset. Without MSG_NOSIGNAL a peer
        // that has gone would raise SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = SocketErrorFromErrno(errno);
            return false;
        }
        // The send buffer is full. The wait gets only what is left of the one deadline for the
        // whole text.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitFor(POLLOUT, left)) {
            m_lastError = WSAETIMEDOUT;
            return false;
        }
    }
    // Empty text succeeds on an open socket without sending anything.
    return m_fd >= 0;
}

// Returns what the first successful read yields, which may be less than capacity or than the
// peer's whole message; 0 means the peer has ended its stream.
int CBlockingSocket::Receive(char* buffer, int capacity, std::chrono::milliseconds timeout)
{
    if (m_fd < 0 || capacity <= 0) {
        m_lastError = WSAENOTSOCK;
        return -1;
    }
    if (!WaitFor(POLLIN, timeout)) {
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(capacity), 0);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            m_lastError = SocketErrorFromErrno(errno);
            return -1;
        }
    }
}

void CBlockingSocket::Close()
{
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // Marks the socket as closed, so a repeated Close, such as the destructor's, cannot hit a
        // descriptor number reused elsewhere.
        m_fd = -1;
    }
}

} // namespace tw
