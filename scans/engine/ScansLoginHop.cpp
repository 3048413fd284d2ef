/*
 * Finds the scans server by asking the login server, in a blocking form and in one driven by the
 * event loop. Both open the socket with OpenHopSocket, read the connect's outcome with
 * ConnectError and judge the single receive with TakeReceive, so they report failures alike. The
 * result carries the raw reply; turning it into an address is left to DecodeScansLoginReply. In
 * the task, the socket events and the timer both end in Finish, which cleans up before it calls
 * the receiver.
 */
#include "scans/engine/ScansLoginHop.h"

#include "common/LoginScramble.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/epoll.h>

#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

namespace tw::scans {

namespace {

constexpr const char* kRestartLine = "\nPlease restart the app or contact customer service.";

// A text of digits only as a number no larger than maximum; -1 otherwise.
int Number(const std::string& text, int maximum)
{
    // Nine characters at most, so the value fits an int; the end check below refuses trailing text
    // such as 12x.
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= maximum ? value : -1;
}

void CloseHopSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Owns the blocking hop's socket, so that each return closes it. It cannot be copied, as a second
// owner would close the same number again; a negative number means there is nothing to close.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) {
            CloseHopSocket(m_fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Milliseconds left for poll. A deadline already past gives 0, which polls once without waiting; a
// negative number would make poll wait without limit.
int Remaining(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

// Each blank separates, so two blanks in a row make an empty third part and the field is refused.
// A port that is not a number stays 0 and still returns true; OpenHopSocket refuses it later.
bool ParseLoginServerField(std::string_view field, sScansAddress& address)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= field.size()) {
        const size_t blank = field.find(' ', start);
        parts.push_back(field.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) {
            break;
        }
        start = blank + 1;
    }
    if (parts.size() != 2) {
        return false;
    }
    int port = 0;
    std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), port);
    address = {std::string(parts[0]), port};
    return true;
}

// The reply has fixed places: three characters each at 0, 4, 8 and 12 for the address groups, with
// the character after each group skipped, and the port from 16 to the end. The address is written
// only after all five numbers have passed.
eHopReply DecodeScansLoginReply(std::string_view reply, sScansAddress& address)
{
    reply = reply.substr(0, reply.find('\0'));
    if (reply.size() <= 18) {
        return eHopReply::TooShort;
    }
    namespace ls = loginscramble;
    std::string octets[4];
    for (size_t slot = 0; slot < 4; ++slot) {
        std::string group = ls::UnscrambleText(reply.substr(slot * 4, 3));
        // Leading zeros go, so 007 becomes 7; a group of zeros alone, which would leave nothing,
        // becomes 0.
        const size_t digit = group.find_first_not_of('0');
        group = digit == std::string::npos ? std::string("0") : group.substr(digit);
        if (Number(group, 255) < 0) {
            return eHopReply::Malformed;
        }
        // The groups do not arrive in address order: kGroupOrder gives the octet that each slot
        // holds.
        octets[ls::kGroupOrder[slot]] = group;
    }
    const int port = Number(ls::UnscrambleText(reply.substr(16)), 65535);
    if (port < 1) {
        return eHopReply::Malformed;
    }
    address = {fmt::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]), port};
    return eHopReply::Decoded;
}

namespace {

// A non-blocking socket with its connect under way (connected set when it
// completed at once), or -1 with the failure in result.
int OpenHopSocket(const sScansAddress& loginServer, sHopResult& result, bool& connected)
{
    connected = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        result.kind = sHopResult::NoSocket;
        result.error = errno;
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(loginServer.port));
    // The host must be a dotted IPv4 address. Names are not looked up, so no lookup can block the
    // caller here.
    if (loginServer.port <= 0 || loginServer.port > 65535 ||
        ::inet_pton(AF_INET, loginServer.host.c_str(), &peer.sin_addr) != 1) {
        ::close(fd);
        result.kind = sHopResult::ConnectFailed;
        result.error = EADDRNOTAVAIL;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        connected = true;
    } else if (errno != EINPROGRESS) {
        result.kind = sHopResult::ConnectFailed;
        result.error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The connect's outcome once the socket turned writable: 0 or its error.
int ConnectError(int fd)
{
    // A socket turns writable when its connect fails too, so only SO_ERROR tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
    }
    return error;
}

// The one receive's outcome in result; false when it must be tried again.
bool TakeReceive(const char* buffer, ssize_t got, int error, sHopResult& result)
{
    // A wakeup without data is no outcome; the caller waits again under the same deadline.
    if (got < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK)) {
        return false;
    }
    if (got < 0) {
        result.error = error;
        result.received = -1;
    } else {
        result.received = static_cast<int>(got);
        result.reply.assign(buffer, static_cast<size_t>(got));
    }
    // Fewer than 22 bytes fail the hop, which takes in 0, when the server closed without an
    // answer, and -1. A short answer keeps its bytes in reply, and error stays 0.
    if (result.received < kMinHopReply) {
        result.kind = sHopResult::CommunicationFailed;
    }
    return true;
}

// Waited too long: for the connect, or for the answer.
sHopResult TimedOut(bool connected)
{
    sHopResult result;
    result.kind = connected ? sHopResult::CommunicationFailed : sHopResult::ConnectFailed;
    result.error = ETIMEDOUT;
    return result;
}

} // namespace

sHopResult RunScansLoginHop(const sScansAddress& loginServer, std::chrono::milliseconds limit)
{
    sHopResult result;
    bool connected = false;
    CFd fd(OpenHopSocket(loginServer, result, connected));
    if (fd.Get() < 0) {
        return result;
    }
    auto end = std::chrono::steady_clock::now() + limit;
    if (!connected) {
        pollfd wait{fd.Get(), POLLOUT, 0};
        const int error = ::poll(&wait, 1, Remaining(end)) == 1 ? ConnectError(fd.Get()) : ETIMEDOUT;
        if (error != 0) {
            result.kind = sHopResult::ConnectFailed;
            result.error = error;
            return result;
        }
    }
    // One receive, as the server answers on connect: waiting for it to
    // close would let a server hold the window as long as it likes.
    end = std::chrono::steady_clock::now() + limit;
    char buffer[kHopReceiveSize];
    // The deadline is set before the loop, so repeated tries do not lengthen the wait.
    for (;;) {
        pollfd wait{fd.Get(), POLLIN, 0};
        if (::poll(&wait, 1, Remaining(end)) != 1) {
            return TimedOut(true);
        }
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (TakeReceive(buffer, got, errno, result)) {
            return result;
        }
    }
}

// ---- the hop on the event loop ----

CLoginHopTask::~CLoginHopTask()
{
    Stop();
}

// After true, the outcome comes through the timer or a socket event. A failure met here is parked
// in m_result with m_finished set; that keeps Running() true, so a second Start is refused until
// the first outcome has been told.
bool CLoginHopTask::Start(const sScansAddress& loginServer, std::chrono::milliseconds limit, Done done)
{
    CEventLoop* loop = CEventLoop::Current();
    if (Running() || loop == nullptr || !done) {
        return false;
    }
    m_loop = loop;
    m_limit = limit;
    m_done = std::move(done);
    m_result = {};
    m_fd = OpenHopSocket(loginServer, m_result, m_connected);
    if (m_fd < 0) {
        // Failed at once: told from the loop all the same, never from
        // inside Start.
        m_finished = true;
        ArmTimer(CEventLoop::kMinimumTimerPeriod);
        return true;
    }
    // Writable signals the end of the connect; a connect that completed at once goes straight to
    // waiting for the answer.
    if (!m_loop->AddFd(m_fd, m_connected ? EPOLLIN : EPOLLOUT, this)) {
        // Closed here and m_fd reset, so that Stop does not try to remove a descriptor the loop
        // did not take.
        CloseHopSocket(m_fd);
        m_fd = -1;
        m_result.kind = sHopResult::NoSocket;
        m_finished = true;
        ArmTimer(CEventLoop::kMinimumTimerPeriod);
        return true;
    }
    ArmTimer(m_limit);
    return true;
}

// The task's address is the timer's id, which lets Stop name it and keeps two tasks apart. One
// callback serves both uses: it tells a parked failure when m_finished is set, and otherwise
// reports a timeout of the connect or of the answer, as m_connected says.
void CLoginHopTask::ArmTimer(std::chrono::milliseconds after)
{
    m_timerArmed = m_loop->SetTimer(reinterpret_cast<uintptr_t>(this), after, [this](uintptr_t) {
        Finish(m_finished ? std::move(m_result) : TimedOut(m_connected));
    });
}

// The first event settles the connect, later ones the answer. The event bits are not needed, since
// ConnectError and recv bring out any error themselves.
void CLoginHopTask::OnFdEvents(uint32_t)
{
    if (!m_connected) {
        const int error = ConnectError(m_fd);
        if (error != 0) {
            sHopResult result;
            result.kind = sHopResult::ConnectFailed;
            result.error = error;
            Finish(std::move(result));
            return;
        }
        // The answer gets the whole limit from the connect on.
        m_connected = true;
        m_loop->ModifyFd(m_fd, EPOLLIN);
        ArmTimer(m_limit);
        return;
    }
    char buffer[kHopReceiveSize];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    sHopResult result;
    if (TakeReceive(buffer, got, errno, result)) {
        Finish(std::move(result));
    }
}

// The loop is going away, so its pointer is dropped first and nothing is removed from it; a later
// Stop then makes no call on it. The receiver is dropped without being called.
void CLoginHopTask::OnLoopClosing()
{
    m_loop = nullptr;
    m_timerArmed = false;
    if (m_fd >= 0) {
        CloseHopSocket(m_fd);
        m_fd = -1;
    }
    m_finished = false;
    m_done = nullptr;
}

void CLoginHopTask::Stop()
{
    if (m_loop != nullptr && m_timerArmed) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
    m_timerArmed = false;
    if (m_fd >= 0) {
        if (m_loop != nullptr) {
            // Removed while the descriptor is still open: once closed, its number may be given to
            // another socket.
            m_loop->RemoveFd(m_fd);
        }
        CloseHopSocket(m_fd);
        m_fd = -1;
    }
    m_finished = false;
}

// Stop comes first, so that Running() is false and a Start from inside done is accepted. The
// result is held by value because that Start resets m_result.
void CLoginHopTask::Finish(sHopResult result)
{
    Stop();
    // Taken out first: the receiver may start the next hop.
    const Done done = std::exchange(m_done, nullptr);
    if (done) {
        done(result);
    }
}

std::string HopConnectError(int error)
{
    return fmt::format("Error connecting to scans login server.  Error Code:{}{}", error, kRestartLine);
}

// A 10 byte answer without a socket error reads 0:10 after the code label.
std::string HopCommunicationError(int error, int received)
{
    return fmt::format("Error communicating with scans login server.  Error Code:{}:{}{}", error, received, kRestartLine);
}

} // namespace tw::scans
