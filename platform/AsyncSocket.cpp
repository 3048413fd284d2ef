// Readiness from epoll is level-triggered and raw; the notifications callers
// expect are not. The state below (m_readEnabled, m_sendWanted, ...) turns
// one into the other: it decides which epoll events are asked for at each
// moment, so that nothing is reported that the owner did not ask to hear,
// and nothing is reported over and over while the owner ignores it.
#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tw {

namespace {

thread_local int t_lastError = 0;

// The descriptor limit, shared by every listener of the process.
std::atomic<CAsyncSocket::AcceptGate> g_acceptGate{nullptr};
std::atomic<int64_t> g_lastLimitHit{0}; // steady clock, ns; 0: never
std::atomic<bool> g_limitNoticeDue{false};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long SoftDescriptorLimit()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
               ? static_cast<long>(limit.rlim_cur)
               : LONG_MAX;
}

// A new time at the limit is one after a gap without any.
void NoteLimitHit()
{
    const int64_t now = NowNs();
    const int64_t last = g_lastLimitHit.exchange(now);
    if (last == 0 || now - last > std::chrono::nanoseconds(CAsyncSocket::kLimitEpisodeGap).count()) {
        g_limitNoticeDue = true;
    }
}

// A TCP socket that had a connection (it has a local port and is neither
// listening nor connecting) but whose peer reset it: getpeername no longer
// works on it. Its pending error stays for the owner to collect.
bool IsResetConnection(int handle)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(handle, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state != TCP_CLOSE) {
        return false;
    }
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        return false;
    }
    if (local.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(local).sin_port != 0;
    }
    return local.ss_family == AF_INET6 && reinterpret_cast<const sockaddr_in6&>(local).sin6_port != 0;
}

struct sErrorEntry {
    int code;
    int err;
};

// The one table between errno and socket error codes. Both directions use
// the first matching row, so a code with several errno values (10035)
// lists the one its message should come from first.
constexpr sErrorEntry kErrorTable[] = {
    {WSAEINTR, EINTR},
    {WSAEBADF, EBADF},
    {WSAEACCES, EACCES},
    {WSAEACCES, EPERM},
    {WSAEFAULT, EFAULT},
    {WSAEINVAL, EINVAL},
    {WSAEMFILE, EMFILE},
    {WSAEMFILE, ENFILE},
    {WSAEWOULDBLOCK, EWOULDBLOCK},
    {WSAEWOULDBLOCK, EAGAIN},
    {WSAEWOULDBLOCK, EINPROGRESS}, // a non-blocking connect under way
    {WSAEALREADY, EALREADY},
    {WSAENOTSOCK, ENOTSOCK},
    {WSAEDESTADDRREQ, EDESTADDRREQ},
    {WSAEMSGSIZE, EMSGSIZE},
    {WSAEPROTOTYPE, EPROTOTYPE},
    {WSAENOPROTOOPT, ENOPROTOOPT},
    {WSAEPROTONOSUPPORT, EPROTONOSUPPORT},
    {WSAESOCKTNOSUPPORT, ESOCKTNOSUPPORT},
    {WSAEOPNOTSUPP, EOPNOTSUPP},
    {WSAEPFNOSUPPORT, EPFNOSUPPORT},
    {WSAEAFNOSUPPORT, EAFNOSUPPORT},
    {WSAEADDRINUSE, EADDRINUSE},
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
    {WSAENETDOWN, ENETDOWN},
    {WSAENETUNREACH, ENETUNREACH},
    {WSAENETRESET, ENETRESET},
    {WSAECONNABORTED, ECONNABORTED},
    {WSAECONNRESET, ECONNRESET},
    {WSAECONNRESET, EPIPE}, // sending to a peer that is gone
    {WSAENOBUFS, ENOBUFS},
    {WSAENOBUFS, ENOMEM},
    {WSAEISCONN, EISCONN},
    {WSAENOTCONN, ENOTCONN},
    {WSAESHUTDOWN, ESHUTDOWN},
    {WSAETOOMANYREFS, ETOOMANYREFS},
    {WSAETIMEDOUT, ETIMEDOUT},
    {WSAECONNREFUSED, ECONNREFUSED},
    {WSAELOOP, ELOOP},
    {WSAENAMETOOLONG, ENAMETOOLONG},
    {WSAEHOSTDOWN, EHOSTDOWN},
    {WSAEHOSTUNREACH, EHOSTUNREACH},
};

int Fail(int code)
{
    t_lastError = code;
    return SOCKET_ERROR;
}

bool Refuse(int code)
{
    t_lastError = code;
    return false;
}

bool FailErrno()
{
    t_lastError = SocketErrorFromErrno(errno);
    return false;
}

bool ParseAddress(const char* text, unsigned port, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (!text || !*text) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, text, &out.sin_addr) == 1;
}

bool FormatAddress(const sockaddr_in& in, std::string& address, unsigned& port)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) {
        return FailErrno();
    }
    address = text;
    port = ntohs(in.sin_port);
    return true;
}

} // namespace

int SocketErrorFromErrno(int err)
{
    if (err == 0) {
        return 0;
    }
    for (const auto& row : kErrorTable) {
        if (row.err == err) {
            return row.code;
        }
    }
    return WSASYSCALLFAILURE;
}

std::string SocketErrorMessage(int code)
{
    if (code == WSAHOST_NOT_FOUND) {
        return "No such host is known.";
    }
    if (code == WSANOTINITIALISED) {
        return "This thread has no event loop for socket notifications.";
    }
    for (const auto& row : kErrorTable) {
        if (row.code == code) {
            return std::strerror(row.err);
        }
    }
    return {};
}

// --- alive guard -----------------------------------------------------------

CAsyncSocket::CAliveGuard::CAliveGuard(CAsyncSocket* socket)
    : m_socket(socket)
    , m_next(socket->m_guards)
{
    socket->m_guards = this;
}

CAsyncSocket::CAliveGuard::~CAliveGuard()
{
    // Guards nest like the calls that made them, so the innermost is the
    // head of the list.
    if (m_alive) {
        m_socket->m_guards = m_next;
    }
}

// --- socket ----------------------------------------------------------------

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket()
{
    for (CAliveGuard* guard = m_guards; guard; guard = guard->m_next) {
        guard->m_alive = false;
    }
    CAsyncSocket::Close();
}

int CAsyncSocket::GetLastError()
{
    return t_lastError;
}

void CAsyncSocket::SetLastError(int code)
{
    t_lastError = code;
}

void CAsyncSocket::SetAcceptGate(AcceptGate gate)
{
    g_acceptGate = gate;
}

long CAsyncSocket::RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return SoftDescriptorLimit();
}

bool CAsyncSocket::TakeDescriptorLimitNotice(long& limit)
{
    if (!g_limitNoticeDue.exchange(false)) {
        return false;
    }
    limit = SoftDescriptorLimit();
    return true;
}

void CAsyncSocket::PauseAccepting()
{
    if (m_acceptPaused || m_loop == nullptr) {
        return;
    }
    m_acceptPaused = true;
    UpdateRegistration();
    // One timer per paused listener, named by its address; killed if the
    // socket is closed first.
    const auto id = reinterpret_cast<uintptr_t>(this);
    m_loop->SetTimer(id, kAcceptPause, [this, id](uintptr_t) {
        m_loop->KillTimer(id);
        m_acceptPaused = false;
        UpdateRegistration();
    });
}

void CAsyncSocket::ResetState()
{
    if (m_acceptPaused && m_loop != nullptr) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    m_acceptPaused = false;
    m_state = State::Idle;
    m_readEnabled = true;
    m_readCalled = false;
    m_sendWanted = false;
    m_endOfStream = false;
    m_sendShut = false;
    m_ioError = 0;
    m_pendingAtClose = ~0UL;
}

bool CAsyncSocket::Create(unsigned port, int type, long events, const char* address)
{
    if (m_hSocket != INVALID_SOCKET) {
        return Refuse(WSAEINVAL);
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) {
        return Refuse(WSAESOCKTNOSUPPORT);
    }
    if (events != 0 && !CEventLoop::Current()) {
        return Refuse(WSANOTINITIALISED);
    }
    const SOCKET s = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return FailErrno();
    }
    ResetState();
    m_hSocket = s;
    ++m_handleSerial;
    m_events = events;
    m_loop = CEventLoop::Current();
    if ((port != 0 || (address && *address)) && !Bind(port, address)) {
        const int error = t_lastError;
        Close();
        t_lastError = error;
        return false;
    }
    if (type == SOCK_DGRAM) {
        // Datagram sockets can be read at once; stream sockets only once
        // connected or listening (an idle TCP socket polls as hung up).
        m_state = State::Connected;
        UpdateRegistration();
    }
    return true;
}

bool CAsyncSocket::Bind(unsigned port, const char* address)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    sockaddr_in in{};
    if (port > 65535 || !ParseAddress(address, port, in)) {
        return Refuse(WSAEINVAL);
    }
    if (port != 0) {
        const int on = 1;
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        return FailErrno();
    }
    return true;
}

bool CAsyncSocket::Listen(int backlog)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (::listen(m_hSocket, backlog) != 0) {
        return FailErrno();
    }
    m_state = State::Listening;
    m_readEnabled = true;
    UpdateRegistration();
    return true;
}

bool CAsyncSocket::Accept(CAsyncSocket& connected, sockaddr* address, socklen_t* addressLength)
{
    return AcceptWithEvents(connected, FD_ALL_EVENTS, address, addressLength);
}

bool CAsyncSocket::AcceptWithEvents(CAsyncSocket& connected, long events, sockaddr* address,
                                    socklen_t* addressLength)
{
    m_readCalled = true;
    if (!m_readEnabled) {
        m_readEnabled = true;
        UpdateRegistration();
    }
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (connected.m_hSocket != INVALID_SOCKET || &connected == this) {
        return Refuse(WSAEINVAL);
    }
    const SOCKET s = ::accept4(m_hSocket, address, addressLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0) {
        if (errno == EMFILE || errno == ENFILE) {
            // The connection stays queued and the listener ready: told
            // again only after a pause, not at once for ever.
            const int error = errno;
            NoteLimitHit();
            PauseAccepting();
            errno = error;
        }
        return FailErrno();
    }
    // Descriptors are numbered lowest first: a high one means the process
    // holds about that many. The last few are never taken by a connection
    // (the process still has files to open: its log, its settings, the
    // process table); beyond the shared part only the gate's connections
    // are kept.
    const long limit = SoftDescriptorLimit();
    if (static_cast<long>(s) >= limit - kReservedDescriptors) {
        ::close(s);
        NoteLimitHit();
        PauseAccepting();
        return Refuse(WSAEMFILE);
    }
    const AcceptGate gate = g_acceptGate.load();
    if (gate != nullptr && static_cast<long>(s) >= limit / 4 * kSharedDescriptors && !gate(s)) {
        ::close(s);
        NoteLimitHit();
        return Refuse(WSAEACCES);
    }
    if (!connected.AttachAccepted(s, events)) {
        const int error = t_lastError;
        ::close(s);
        t_lastError = error;
        return false;
    }
    return true;
}

bool CAsyncSocket::Connect(const std::string& host, unsigned port)
{
    if (port > 65535) {
        return Refuse(WSAEINVAL);
    }
    sockaddr_in in{};
    if (host.empty()) {
        return Refuse(WSAEADDRNOTAVAIL);
    }
    if (!ParseAddress(host.c_str(), port, in)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            return Refuse(WSAHOST_NOT_FOUND);
        }
        in.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    return CAsyncSocket::Connect(reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

bool CAsyncSocket::Connect(const sockaddr* address, socklen_t length)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (m_state == State::Connecting) {
        return Refuse(WSAEALREADY);
    }
    const int rc = ::connect(m_hSocket, address, length);
    if (rc != 0 && errno != EINPROGRESS) {
        return FailErrno();
    }
    // Even a connect that completes at once is reported by OnConnect, as
    // owners count on that notification to start talking.
    m_state = State::Connecting;
    UpdateRegistration();
    if (rc != 0) {
        return Refuse(WSAEWOULDBLOCK);
    }
    return true;
}

int CAsyncSocket::Send(const void* data, int length, int flags)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Fail(WSAENOTSOCK);
    }
    if (m_sendShut) {
        return Fail(WSAESHUTDOWN);
    }
    if (length < 0) {
        return Fail(WSAEINVAL);
    }
    const ssize_t n = ::send(m_hSocket, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    if (n < 0) {
        return SendFailed(errno);
    }
    return static_cast<int>(n);
}

int CAsyncSocket::SendFailed(int err)
{
    const int code = SocketErrorFromErrno(err);
    if (code == WSAEWOULDBLOCK) {
        m_sendWanted = true;
        UpdateRegistration();
    } else {
        m_ioError = code;
    }
    return Fail(code);
}

int CAsyncSocket::Receive(void* data, int length, int flags)
{
    m_readCalled = true;
    if (!m_readEnabled) {
        m_readEnabled = true;
        UpdateRegistration();
    }
    if (m_hSocket == INVALID_SOCKET) {
        return Fail(WSAENOTSOCK);
    }
    if (length < 0) {
        return Fail(WSAEINVAL);
    }
    const ssize_t n = ::recv(m_hSocket, data, static_cast<size_t>(length), flags);
    if (n < 0) {
        const int code = SocketErrorFromErrno(errno);
        if (code != WSAEWOULDBLOCK) {
            m_ioError = code;
        }
        return Fail(code);
    }
    if (n == 0 && length > 0 && !(flags & MSG_PEEK) && !m_endOfStream) {
        // End of stream stays readable for ever; stop asking for it.
        m_endOfStream = true;
        UpdateRegistration();
    }
    return static_cast<int>(n);
}

bool CAsyncSocket::ShutDown(int how)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (how < SD_RECEIVE || how > SD_BOTH) {
        return Refuse(WSAEINVAL);
    }
    if (::shutdown(m_hSocket, how) != 0) {
        return FailErrno();
    }
    if (how != SD_RECEIVE) {
        m_sendShut = true;
    }
    if (how != SD_SEND) {
        // Our own shutdown of the receive side polls like a peer's close.
        m_state = State::Finished;
        Unregister();
    }
    return true;
}

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET) {
        return;
    }
    Unregister();
    ::close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    ++m_handleSerial;
    ResetState();
}

bool CAsyncSocket::Attach(SOCKET handle, long events)
{
    if (m_hSocket != INVALID_SOCKET) {
        return Refuse(WSAEINVAL);
    }
    if (handle < 0) {
        return Refuse(WSAENOTSOCK);
    }
    if (events != 0 && !CEventLoop::Current()) {
        return Refuse(WSANOTINITIALISED);
    }
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        return FailErrno();
    }
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        return FailErrno();
    }
    ResetState();
    int listening = 0;
    length = sizeof listening;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) {
        m_state = State::Listening;
    } else if (type == SOCK_DGRAM
               || ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
        m_state = State::Connected;
        m_sendWanted = true; // a connected socket starts out writable
    } else if (type == SOCK_STREAM && IsResetConnection(handle)) {
        // Accepted, then reset by the peer before it got here: it counts as
        // connected, so the loop reports the close and the owner releases the
        // handle, instead of it lying idle for ever.
        m_state = State::Connected;
    }
    return Adopt(handle, events);
}

bool CAsyncSocket::AttachAccepted(SOCKET handle, long events)
{
    if (events != 0 && !CEventLoop::Current()) {
        return Refuse(WSANOTINITIALISED);
    }
    // A connection the peer reset before this accept counts as connected
    // too: the loop then reports its close, as Attach does for one.
    ResetState();
    m_state = State::Connected;
    m_sendWanted = true;
    return Adopt(handle, events);
}

bool CAsyncSocket::Adopt(SOCKET handle, long events)
{
    m_hSocket = handle;
    ++m_handleSerial;
    m_events = events;
    m_loop = CEventLoop::Current();
    UpdateRegistration();
    return true;
}

SOCKET CAsyncSocket::Detach()
{
    const SOCKET handle = m_hSocket;
    if (handle != INVALID_SOCKET) {
        Unregister();
        m_hSocket = INVALID_SOCKET;
        ++m_handleSerial;
        ResetState();
    }
    return handle;
}

bool CAsyncSocket::AsyncSelect(long events)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (events != 0 && !m_loop) {
        m_loop = CEventLoop::Current();
        if (!m_loop) {
            return Refuse(WSANOTINITIALISED);
        }
    }
    m_events = events;
    UpdateRegistration();
    return true;
}

bool CAsyncSocket::IOCtl(long command, unsigned long* argument)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (!argument) {
        return Refuse(WSAEFAULT);
    }
    if (command == static_cast<long>(FIONBIO)) {
        const int flags = ::fcntl(m_hSocket, F_GETFL);
        const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (flags < 0 || ::fcntl(m_hSocket, F_SETFL, wanted) != 0) {
            return FailErrno();
        }
        return true;
    }
    if (command == static_cast<long>(FIONREAD)) {
        int count = 0;
        if (::ioctl(m_hSocket, FIONREAD, &count) != 0) {
            return FailErrno();
        }
        *argument = static_cast<unsigned long>(count);
        return true;
    }
    return Refuse(WSAEINVAL);
}

bool CAsyncSocket::GetPeerName(std::string& address, unsigned& port) const
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        return FailErrno();
    }
    return FormatAddress(in, address, port);
}

bool CAsyncSocket::GetSockName(std::string& address, unsigned& port) const
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
        return FailErrno();
    }
    return FormatAddress(in, address, port);
}

bool CAsyncSocket::SetSockOpt(int option, const void* value, socklen_t length, int level)
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (::setsockopt(m_hSocket, level, option, value, length) != 0) {
        return FailErrno();
    }
    return true;
}

bool CAsyncSocket::GetSockOpt(int option, void* value, socklen_t* length, int level) const
{
    if (m_hSocket == INVALID_SOCKET) {
        return Refuse(WSAENOTSOCK);
    }
    if (::getsockopt(m_hSocket, level, option, value, length) != 0) {
        return FailErrno();
    }
    return true;
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

// --- registration ------------------------------------------------------------

uint32_t CAsyncSocket::WantedEvents() const
{
    uint32_t wanted = 0;
    switch (m_state) {
    case State::Connecting:
        // Writability (or an error) marks the end of the connect.
        wanted = EPOLLOUT;
        break;
    case State::Listening:
        if ((m_events & FD_ACCEPT) && m_readEnabled && !m_acceptPaused) {
            wanted = EPOLLIN;
        }
        break;
    case State::Connected:
        if ((m_events & FD_READ) && m_readEnabled && !m_endOfStream) {
            wanted |= EPOLLIN;
        }
        // Asked for only while OnSend is due: a writable socket is
        // writable nearly always.
        if ((m_events & FD_WRITE) && m_sendWanted) {
            wanted |= EPOLLOUT;
        }
        if (m_events & FD_CLOSE) {
            wanted |= EPOLLRDHUP;
        }
        break;
    default:
        break;
    }
    return wanted;
}

void CAsyncSocket::UpdateRegistration()
{
    // Idle and finished sockets stay out of the epoll set: both poll as
    // hung up for ever, and epoll reports that whatever was asked for.
    const bool wanted = m_hSocket != INVALID_SOCKET && m_events != 0 && m_loop
                        && (m_state == State::Connecting || m_state == State::Listening
                            || m_state == State::Connected);
    if (!wanted) {
        Unregister();
        return;
    }
    const uint32_t events = WantedEvents();
    if (!m_registered) {
        m_registered = m_loop->AddFd(m_hSocket, events, this);
    } else {
        m_loop->ModifyFd(m_hSocket, events);
    }
}

void CAsyncSocket::Unregister()
{
    if (m_registered && m_loop) {
        m_loop->RemoveFd(m_hSocket);
    }
    m_registered = false;
}

void CAsyncSocket::OnLoopClosing()
{
    m_registered = false;
    m_loop = nullptr;
}

int CAsyncSocket::TakeSocketError()
{
    int err = 0;
    socklen_t length = sizeof err;
    ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &length);
    return SocketErrorFromErrno(err);
}

// --- dispatch ---------------------------------------------------------------

void CAsyncSocket::OnFdEvents(uint32_t events)
{
    CAliveGuard guard(this);
    const uint64_t serial = m_handleSerial;
    switch (m_state) {
    case State::Connecting: {
        const int error = TakeSocketError();
        if (error == 0) {
            m_state = State::Connected;
            m_sendWanted = true;
        } else {
            // A failed connect ends with OnConnect alone; the socket can
            // only be closed now.
            m_state = State::Finished;
        }
        UpdateRegistration();
        if (m_events & FD_CONNECT) {
            OnConnect(error);
        }
        break;
    }
    case State::Listening:
        if (events & EPOLLIN) {
            m_readCalled = false;
            OnAccept(0);
            if (guard.Alive() && serial == m_handleSerial && !m_readCalled) {
                m_readEnabled = false;
                UpdateRegistration();
            }
        }
        break;
    case State::Connected:
        DispatchConnected(events, guard);
        break;
    default:
        break;
    }
}

void CAsyncSocket::DispatchConnected(uint32_t events, CAliveGuard& guard)
{
    const uint64_t serial = m_handleSerial;
    auto stillHere = [&] { return guard.Alive() && serial == m_handleSerial && m_state == State::Connected; };

    if ((events & EPOLLIN) && (m_events & FD_READ) && m_readEnabled && !m_endOfStream) {
        m_readCalled = false;
        OnReceive(0);
        if (!stillHere()) {
            return;
        }
        if (!m_readCalled) {
            m_readEnabled = false;
        }
    }
    if ((events & EPOLLOUT) && m_sendWanted && (m_events & FD_WRITE)
        && !(events & (EPOLLHUP | EPOLLERR))) {
        m_sendWanted = false;
        UpdateRegistration();
        OnSend(0);
        if (!stillHere()) {
            return;
        }
    }
    if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        int error = TakeSocketError();
        if (error == 0) {
            error = m_ioError;
        }
        if (error == 0 && (m_events & FD_READ) && m_readEnabled) {
            // Data that came before the peer's close is offered to
            // OnReceive first; the close waits until it has been read, as
            // long as each round reads some of it.
            unsigned long pending = 0;
            if (IOCtl(FIONREAD, &pending) && pending > 0 && pending < m_pendingAtClose) {
                m_pendingAtClose = pending;
                UpdateRegistration();
                return;
            }
        }
        m_state = State::Finished;
        Unregister();
        if (m_events & FD_CLOSE) {
            OnClose(error);
        }
        return;
    }
    UpdateRegistration();
}

} // namespace tw
