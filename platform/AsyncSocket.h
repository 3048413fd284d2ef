// CAsyncSocket: a non-blocking IPv4 socket whose notifications (OnReceive,
// OnSend, OnAccept, OnConnect, OnClose) arrive as virtual calls in the event
// loop of the thread that created or attached it (CEventLoop::Current() at
// that time). Errors are return values; the code of the last failure is the
// calling thread's GetLastError(), in the numbering below (10035 would
// block, 10048 address in use, 10054 reset, 10061 refused, ...).
//
// Notifications behave like the message-based ones callers were written
// for, not like raw readiness:
//  - OnReceive/OnAccept repeat while data/connections wait, but only if the
//    handler called Receive/Accept; a handler that does not is not called
//    again until Receive/Accept is called (no busy loop).
//  - OnSend comes once when a connection is made or attached, and once when
//    the socket can take data again after a Send that would block.
//  - OnConnect(error) comes once when a non-blocking connect finishes.
//  - OnClose(error) comes once when the peer closes (0) or the connection
//    fails (10054, ...), after the data that arrived before the close has
//    been offered to OnReceive; the socket then gets no more notifications
//    but stays open until Close. End of stream never raises OnReceive.
//  - Out-of-band data (FD_OOB) is accepted in a mask but never notified.
//
// A socket is used only on its loop's thread. To serve a connection in
// another thread: Detach (no notification is lost or duplicated; nothing
// is read), hand the handle over, and Attach it there. The destructor
// closes an open handle without calling OnClose. A handler may delete its
// own object inside a notification.
#pragma once

#include <cerrno>
#include <climits>

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/EventLoop.h"

namespace tw {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// Notification mask bits.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// ShutDown directions.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// Socket error codes.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093; // the thread has no event loop
constexpr int WSASYSCALLFAILURE = 10107; // any other system error
constexpr int WSAHOST_NOT_FOUND = 11001;

// errno -> socket error code (0 stays 0).
int SocketErrorFromErrno(int err);
// The system's text for a socket error code; empty when it has none.
std::string SocketErrorMessage(int code);

class CAsyncSocket : private CFdHandler {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // The calling thread's last socket error.
    static int GetLastError();
    static void SetLastError(int code);

    SOCKET GetSocketHandle() const { return m_hSocket; }
    long GetEventMask() const { return m_events; }

    // Makes the socket (type SOCK_STREAM or SOCK_DGRAM) and binds it when a
    // port or an address (dotted IPv4) is given. A non-zero mask needs an
    // event loop on the calling thread (else 10093).
    bool Create(unsigned port = 0, int type = SOCK_STREAM, long events = FD_ALL_EVENTS,
                const char* address = nullptr);
    // Binding a non-zero port allows reuse of the address of connections
    // still in TIME_WAIT (a restarted server can listen again at once);
    // a port another socket listens on still fails with 10048.
    bool Bind(unsigned port, const char* address = nullptr);
    // The default takes the system's limit on pending connections (a
    // larger request is cut to it): a burst of clients must not be dropped
    // by the kernel before the loop gets to accept them.
    static constexpr int kMaxListenBacklog = INT_MAX;
    bool Listen(int backlog = kMaxListenBacklog);
    // At the process's limit of open descriptors (accept fails with 10024)
    // a listener stops being told of pending connections for kAcceptPause
    // and then tries again: the connections wait in the kernel's queue,
    // and the loop does not spin on a listener that is always ready.
    static constexpr std::chrono::milliseconds kAcceptPause{100};
    // The last descriptors below the limit are left for the process's
    // files: a connection that would take one is closed at once (and the
    // listener pauses) as if the limit had been met.
    static constexpr long kReservedDescriptors = 32;
    // Once the process holds more than kSharedDescriptors parts in 4 of
    // its limit, each accepted connection is shown to the gate (set once
    // at start, before any thread; none: all pass); one it refuses is
    // closed at once and the accept fails with 10013. The rest is kept
    // for the connections the gate lets through.
    static constexpr int kSharedDescriptors = 3;
    using AcceptGate = bool (*)(SOCKET accepted);
    static void SetAcceptGate(AcceptGate gate);
    // Raises the soft limit of open descriptors to the hard limit; returns
    // the soft limit now in force.
    static long RaiseDescriptorLimit();
    // True once per time the limit was met (accept failed with 10024, or
    // the gate refused), for the owner to say once; limit is the soft
    // limit. Another time is counted after kLimitEpisodeGap without one.
    static constexpr std::chrono::seconds kLimitEpisodeGap{10};
    static bool TakeDescriptorLimitNotice(long& limit);

    // Takes one pending connection into connected (which must hold no
    // handle); it is attached with all notifications.
    virtual bool Accept(CAsyncSocket& connected, sockaddr* address = nullptr,
                        socklen_t* addressLength = nullptr);
    // The same, with the connection attached with the given notifications
    // from the start: a server that wants fewer need not change them after.
    bool AcceptWithEvents(CAsyncSocket& connected, long events, sockaddr* address = nullptr,
                          socklen_t* addressLength = nullptr);
    // Non-blocking: false with 10035 while the connect is under way, then
    // OnConnect(error). Host: dotted IPv4 or a name (resolved, blocking).
    virtual bool Connect(const std::string& host, unsigned port);
    virtual bool Connect(const sockaddr* address, socklen_t length);
    // Bytes taken, or SOCKET_ERROR. Never raises SIGPIPE.
    virtual int Send(const void* data, int length, int flags = 0);
    // Send(data, length) for a caller that sends to many sockets in a row
    // (a server's output to its clients): the same result, error and
    // notices, inline and with the system call made directly. The C
    // library's send is a cancellation point, and in a process with
    // threads its bookkeeping for that costs more than the rest of a small
    // send; no thread of ours is ever cancelled. Not virtual: a derived
    // class's Send is passed by.
    [[gnu::always_inline]] int SendNow(const void* data, int length)
    {
        if (m_hSocket == INVALID_SOCKET || m_sendShut || length < 0) [[unlikely]] {
            return CAsyncSocket::Send(data, length);
        }
        const long n = RawSend(m_hSocket, data, static_cast<size_t>(length));
        if (n < 0) [[unlikely]] {
            return SendFailed(static_cast<int>(-n));
        }
        // The kernel takes at most what it was given: the count fits in an
        // int and is never SOCKET_ERROR, which spares the callers' tests.
        if (n > length) {
            __builtin_unreachable();
        }
        return static_cast<int>(n);
    }
    // Bytes read, 0 at end of stream, or SOCKET_ERROR.
    virtual int Receive(void* data, int length, int flags = 0);
    // Shutting the receive side down also ends the notifications.
    bool ShutDown(int how = SD_SEND);
    virtual void Close();

    bool Attach(SOCKET handle, long events = FD_ALL_EVENTS);
    // Gives up the handle without closing it; INVALID_SOCKET when none.
    SOCKET Detach();
    // Changes the notification mask (0: none).
    bool AsyncSelect(long events = FD_ALL_EVENTS);
    // FIONBIO (argument non-zero: non-blocking) and FIONREAD.
    bool IOCtl(long command, unsigned long* argument);

    bool GetPeerName(std::string& address, unsigned& port) const;
    bool GetSockName(std::string& address, unsigned& port) const;
    bool SetSockOpt(int option, const void* value, socklen_t length, int level = SOL_SOCKET);
    bool GetSockOpt(int option, void* value, socklen_t* length, int level = SOL_SOCKET) const;

    // Notifications; the base versions do nothing.
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnAccept(int error);
    virtual void OnConnect(int error);
    virtual void OnClose(int error);

protected:
    // Lets code that calls out (and may see this object deleted) check
    // afterwards whether it still exists.
    class CAliveGuard {
    public:
        explicit CAliveGuard(CAsyncSocket* socket);
        ~CAliveGuard();
        CAliveGuard(const CAliveGuard&) = delete;
        CAliveGuard& operator=(const CAliveGuard&) = delete;
        bool Alive() const { return m_alive; }

    private:
        friend class CAsyncSocket;
        CAsyncSocket* m_socket;
        CAliveGuard* m_next;
        bool m_alive = true;
    };

    // Changes whenever the handle is closed, detached, created or attached.
    uint64_t HandleSerial() const { return m_handleSerial; }

private:
    enum class State { Idle, Connecting, Listening, Connected, Finished };

    // Attach for a handle accept4 just made (non-blocking, a connected
    // stream socket): nothing about it needs asking.
    bool AttachAccepted(SOCKET handle, long events);
    // The last step of both: takes handle with its state already set and
    // registers it with the thread's loop.
    bool Adopt(SOCKET handle, long events);
    void OnFdEvents(uint32_t events) override;
    void OnLoopClosing() override;
    void DispatchConnected(uint32_t events, CAliveGuard& guard);
    uint32_t WantedEvents() const;
    void UpdateRegistration();
    void Unregister();
    void ResetState();
    void PauseAccepting();
    int TakeSocketError();
    // What a send that failed with the errno value err leaves (the socket
    // error, a wanted OnSend or the error for OnClose); SOCKET_ERROR.
    [[gnu::noinline]] int SendFailed(int err);
    // send(2) without blocking and without SIGPIPE: bytes taken, or the
    // negated errno value. On x86-64 the system call is made in place (the
    // kernel's convention: number in rax, arguments in rdi, rsi, rdx, r10,
    // r8, r9; rcx and r11 are overwritten); elsewhere through syscall(2).
    // The call reads the length bytes at data and writes no memory of
    // ours (no address is asked back), so the compiler is told exactly
    // that instead of that all memory may change: what a caller holds in
    // registers across a run of sends stays there. (The operand's type is
    // as long as any length SendNow passes; only the bytes sent are read.)
    static long RawSend(int fd, const void* data, size_t length)
    {
        constexpr int kFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
#if defined(__x86_64__) && defined(__linux__)
        long result = SYS_sendto;
        register long flags asm("r10") = kFlags;
        register long address asm("r8") = 0;
        register long addressLength asm("r9") = 0;
        asm volatile("syscall"
                     : "+a"(result)
                     : "D"(static_cast<long>(fd)), "S"(data), "d"(length), "r"(flags), "r"(address),
                       "r"(addressLength), "m"(*static_cast<const char(*)[INT_MAX]>(data))
                     : "rcx", "r11");
        return result;
#else
        const long result = ::syscall(SYS_sendto, fd, data, length, kFlags, nullptr, 0);
        return result < 0 ? -errno : result;
#endif
    }

    SOCKET m_hSocket = INVALID_SOCKET;
    long m_events = 0;
    CEventLoop* m_loop = nullptr;
    bool m_registered = false;
    State m_state = State::Idle;
    bool m_readEnabled = true;   // OnReceive/OnAccept may come
    bool m_readCalled = false;   // Receive/Accept was called
    bool m_acceptPaused = false; // at the descriptor limit: no accept notices until the pause ends
    bool m_sendWanted = false;   // OnSend is due when writable
    bool m_endOfStream = false;  // a Receive returned 0
    bool m_sendShut = false;
    int m_ioError = 0;           // last hard error of Send/Receive, for OnClose
    unsigned long m_pendingAtClose = ~0UL; // unread bytes when the close was last put off
    uint64_t m_handleSerial = 0;
    CAliveGuard* m_guards = nullptr;
};

} // namespace tw
