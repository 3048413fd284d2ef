/*
 * Runs the login thread object on its caller's own thread, with a message queue, one timer and one
 * socket link. RunUntil is the loop: it delivers due ticks first, then queued messages, then reads
 * the socket, whose lines go straight to the thread object. Connecting and closing are reported
 * through Post, so their handlers run later from the loop and not inside the link's call. What the
 * thread object posts to windows or other threads is recorded in m_posted, where Posted and
 * CompletionCode look it up.
 */
#include "twconnect_exe/shell/LoginClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// Socket error codes in the numbering the login thread logs.
int SocketError(int err)
{
    switch (err) {
    case EWOULDBLOCK:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case ECONNREFUSED:
        return 10061;
    case ETIMEDOUT:
        return 10060;
    case ECONNRESET:
        return 10054;
    case ECONNABORTED:
        return 10053;
    case ENETUNREACH:
        return 10051;
    case EHOSTUNREACH:
        return 10065;
    case EPIPE:
    case ENOTCONN:
        return 10058;
    case EMSGSIZE:
        return 10040;
    default:
        return 10107;
    }
}

constexpr int kHostNotFound = 11001;

} // namespace

// The TCP link handed to the login thread. The newest link registers itself as m_owner.m_link, the
// one RunUntil reads from.
class CLoginClient::CLink : public ILoginLink {
public:
    explicit CLink(CLoginClient& owner) : m_owner(owner) { m_owner.m_link = this; }
    ~CLink() override
    {
        // A newer link may already have taken the place, and its registration must survive the end
        // of this one.
        if (m_owner.m_link == this) {
            m_owner.m_link = nullptr;
        }
        CloseFd();
    }

    int Connect(const std::string& host, uint16_t port) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
            return kHostNotFound;
        }
        // Non-blocking, so that connect returns at once and the poll below can limit the wait to
        // kConnectTimeout. The name lookup above is not covered by that limit.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            ::freeaddrinfo(found);
            return SocketError(errno);
        }
        int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
        ::freeaddrinfo(found);
        int error = 0;
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, static_cast<int>(kConnectTimeout.count()));
            // A socket also becomes writable when connecting has failed, so SO_ERROR has to be
            // read to learn the outcome.
            socklen_t len = sizeof error;
            if (ready <= 0) {
                error = ETIMEDOUT;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
                error = errno;
            }
        } else if (rc != 0) {
            error = errno;
        }
        if (error != 0) {
            ::close(fd);
            return SocketError(error);
        }
        m_fd = fd;
        m_owner.Post(WM_SOCKET_CONNECTED, 0);
        return 0;
    }

    int Send(std::string_view data) override
    {
        if (m_fd < 0) {
            return 10038;
        }
        size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL makes a connection closed by the peer come back as EPIPE instead of a
            // SIGPIPE, which by default ends the process.
            ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EWOULDBLOCK) {
                pollfd p{m_fd, POLLOUT, 0};
                // The send buffer is full. The 5 seconds apply to each wait, not to the whole
                // text, and after an error part of the text may already have gone out.
                if (::poll(&p, 1, 5000) <= 0) {
                    return SocketError(ETIMEDOUT);
                }
                continue;
            }
            if (n <= 0) {
                return SocketError(errno);
            }
            sent += static_cast<size_t>(n);
        }
        return 0;
    }

    void ShutDown() override
    {
        // The descriptor stays open here: the next Read sees the end of the stream, closes it and
        // posts WM_SOCKET_CLOSED.
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
    }

    void Close() override
    {
        // A link that is already closed posts nothing, so closing twice does not give a second
        // message.
        if (m_fd >= 0) {
            CloseFd();
            m_owner.Post(WM_SOCKET_CLOSED, 0);
        }
    }

    bool IsValid() const override { return m_fd >= 0; }

    // Reads what is there; lines go to the thread. May destroy this object
    // (through the thread's handlers): the caller must not touch it after.
    void Read(std::chrono::milliseconds wait)
    {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
        if (ready <= 0) {
            return;
        }
        char buffer[4096];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            // An orderly end by the peer is posted as 0, a failure as its translated code.
            int error = n == 0 ? 0 : SocketError(errno);
            CloseFd();
            m_owner.Post(WM_SOCKET_CLOSED, static_cast<uintptr_t>(error));
            return;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i = 0; i < m_pending.size(); ++i) {
            // CR and LF each end a line and empty lines are dropped, so CR LF counts as one end.
            // From "AB\r\nCD" the line "AB" is delivered and "CD" stays in m_pending for the next
            // read.
            if (m_pending[i] == '\r' || m_pending[i] == '\n') {
                if (i > start) {
                    lines.push_back(m_pending.substr(start, i - start));
                }
                start = i + 1;
            }
        }
        m_pending.erase(0, start);
        // Measures only the unfinished rest. Complete lines from the same read are still delivered
        // below, before the queued close message.
        bool overlong = m_pending.size() > kMaxLineLength;
        // A line's handler may destroy this link. The loop therefore works with local copies, and
        // compares this with m_link without reading any member.
        CLoginClient& owner = m_owner;
        if (overlong) {
            CloseFd();
            owner.Post(WM_SOCKET_CLOSED, static_cast<uintptr_t>(SocketError(EMSGSIZE)));
        }
        for (const auto& line : lines) {
            if (owner.m_link != this) {
                break; // the thread reset its socket: the rest is not for it
            }
            owner.m_thread->OnSocketLine(line);
        }
    }

private:
    void CloseFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        std::fill(m_pending.begin(), m_pending.end(), '\0');
        m_pending.clear();
    }

    CLoginClient& m_owner;
    int m_fd = -1;
    std::string m_pending;
};

CLoginClient::CLoginClient(std::string readyEventName)
    : m_thread(std::make_unique<CAuthenticationThread>(*this, std::move(readyEventName)))
{
}

CLoginClient::~CLoginClient()
{
    // Goes first, while the other members still exist: a link the thread owns writes m_link in its
    // destructor.
    m_thread.reset();
}

bool CLoginClient::Start()
{
    // The order matters: the store is looked at only after InitInstance has succeeded, and tested
    // for null before use.
    return m_thread->InitInstance() && m_thread->Store() != nullptr && m_thread->Store()->IsRunning();
}

void CLoginClient::Post(uint32_t message, uintptr_t wParam)
{
    std::lock_guard lock(m_mutex);
    m_queue.emplace_back(message, wParam);
}

bool CLoginClient::DeliverOneMessage()
{
    std::pair<uint32_t, uintptr_t> message;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            return false;
        }
        // Copied out so that the lock is released before the handler runs, since handlers may call
        // Post, which takes the same mutex.
        message = m_queue.front();
        m_queue.pop_front();
    }
    m_thread->OnMessage(message.first, message.second);
    return true;
}

bool CLoginClient::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        if (m_timerId != 0 && now >= m_nextTick) {
            // Set before the handler runs, so that a SetTimer made inside it is not overwritten.
            // Counting from now means that late ticks do not pile up.
            m_nextTick = now + m_timerPeriod;
            m_thread->OnMessage(WM_TIMER, m_timerId);
            continue;
        }
        if (DeliverOneMessage()) {
            continue;
        }
        auto wait = std::chrono::milliseconds(20);
        if (m_timerId != 0) {
            // Waits 20 ms at most, or less when a tick is nearer: with 7 ms left it waits 7. This
            // bounds how late done, the deadline and messages posted meanwhile are noticed while
            // idle.
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTick - now));
        }
        if (m_link != nullptr && m_link->IsValid()) {
            m_link->Read(wait);
        } else {
            std::this_thread::sleep_for(wait);
        }
    }
    return true;
}

std::vector<CLoginClient::sPosted> CLoginClient::Posted()
{
    std::lock_guard lock(m_mutex);
    return m_posted;
}

int CLoginClient::CompletionCode()
{
    std::lock_guard lock(m_mutex);
    // The first completion recorded wins; -1 means none has been posted yet.
    for (const auto& p : m_posted) {
        if (p.message == WM_AUTH_COMPLETE) {
            return static_cast<int>(p.wParam);
        }
    }
    return -1;
}

std::unique_ptr<ILoginLink> CLoginClient::CreateLink(int& error)
{
    error = 0;
    // The link's constructor stores itself in m_link, so RunUntil can read from it while the
    // caller owns it.
    return std::make_unique<CLink>(*this);
}

void CLoginClient::PostStatus(uintptr_t window, int step)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back({window, 0, sLoginPost::StatusUpdateMessage(), static_cast<uintptr_t>(step)});
}

void CLoginClient::PostToWindow(uintptr_t window, uint32_t message, uintptr_t wParam)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back({window, 0, message, wParam});
}

void CLoginClient::PostToThread(uint32_t threadId, uint32_t message, uintptr_t wParam)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back({0, threadId, message, wParam});
}

uintptr_t CLoginClient::SetTimer(uintptr_t requestedId, std::chrono::milliseconds period)
{
    // There is room for one timer: a second call replaces the first, and id 0 means none is
    // running.
    m_timerId = requestedId;
    m_timerPeriod = period;
    m_nextTick = std::chrono::steady_clock::now() + period;
    return requestedId;
}

void CLoginClient::KillTimer(uintptr_t id)
{
    if (id == m_timerId) {
        m_timerId = 0;
    }
}

void CLoginClient::Sleep(std::chrono::milliseconds duration)
{
    // Called from a handler, this holds up RunUntil: no ticks, messages or socket data are handled
    // until it returns.
    std::this_thread::sleep_for(duration);
}

} // namespace tw
