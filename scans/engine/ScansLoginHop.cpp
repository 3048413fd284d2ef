#include "scans/engine/ScansLoginHop.h"

#include "common/LoginScramble.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace tw::scans {

namespace {

constexpr const char* kRestartLine = "\nPlease restart the app or contact customer service.";

// A text of digits only as a number no larger than maximum; -1 otherwise.
int Number(const std::string& text, int maximum)
{
    if (text.empty() || text.size() > 9) {
        return -1;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= maximum ? value : -1;
}

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            ::close(m_fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

int Remaining(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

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
        const size_t digit = group.find_first_not_of('0');
        group = digit == std::string::npos ? std::string("0") : group.substr(digit);
        if (Number(group, 255) < 0) {
            return eHopReply::Malformed;
        }
        octets[ls::kGroupOrder[slot]] = group;
    }
    const int port = Number(ls::UnscrambleText(reply.substr(16)), 65535);
    if (port < 1) {
        return eHopReply::Malformed;
    }
    address = {fmt::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]), port};
    return eHopReply::Decoded;
}

sHopResult RunScansLoginHop(const sScansAddress& loginServer, std::chrono::milliseconds limit)
{
    sHopResult result;
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0) {
        result.kind = sHopResult::NoSocket;
        result.error = errno;
        return result;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(loginServer.port));
    if (loginServer.port <= 0 || loginServer.port > 65535 ||
        ::inet_pton(AF_INET, loginServer.host.c_str(), &peer.sin_addr) != 1) {
        result.kind = sHopResult::ConnectFailed;
        result.error = EADDRNOTAVAIL;
        return result;
    }
    auto end = std::chrono::steady_clock::now() + limit;
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            result.kind = sHopResult::ConnectFailed;
            result.error = errno;
            return result;
        }
        pollfd wait{fd.Get(), POLLOUT, 0};
        int error = ETIMEDOUT;
        if (::poll(&wait, 1, Remaining(end)) == 1) {
            socklen_t size = sizeof error;
            ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
        }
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
    for (;;) {
        pollfd wait{fd.Get(), POLLIN, 0};
        if (::poll(&wait, 1, Remaining(end)) != 1) {
            result.error = ETIMEDOUT;
            break;
        }
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            result.error = errno;
            result.received = -1;
        } else {
            result.received = static_cast<int>(got);
        }
        break;
    }
    if (result.received > 0) {
        result.reply.assign(buffer, static_cast<size_t>(result.received));
    }
    if (result.received < kMinHopReply) {
        result.kind = sHopResult::CommunicationFailed;
    }
    return result;
}

std::string HopConnectError(int error)
{
    return fmt::format("Error connecting to scans login server.  Error Code:{}{}", error, kRestartLine);
}

std::string HopCommunicationError(int error, int received)
{
    return fmt::format("Error communicating with scans login server.  Error Code:{}:{}{}", error, received, kRestartLine);
}

} // namespace tw::scans
