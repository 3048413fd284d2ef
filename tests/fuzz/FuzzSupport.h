// What the fuzz programs share: a private TIDEWELL_HOME for the whole run,
// connected socket pairs whose far end the program reads and writes, a
// loopback listener, and the compressors that let an input describe a
// compressed frame by its plain contents.
#pragma once

#include <lz4.h>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

// Registry, logs and lock files of the run go to a fresh folder that is
// removed at exit, never to the user's own setup.
inline void UseTemporaryHome()
{
    static std::string home;
    if (!home.empty()) {
        return;
    }
    char pattern[] = "/tmp/tw_fuzz_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    home = pattern;
    ::setenv("TIDEWELL_HOME", home.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
}

// Once per run: a private home, and the log lines that refused input causes
// kept quiet (they would only slow the run down).
inline void QuietRun()
{
    UseTemporaryHome();
    spdlog::set_level(spdlog::level::off);
}

inline void SetNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// With TW_FUZZ_SHOW set, what the program under test answered is copied to
// stderr (to see what a harness reaches when replaying one input).
inline void Show(std::string_view text)
{
    static const bool show = std::getenv("TW_FUZZ_SHOW") != nullptr;
    if (show) {
        [[maybe_unused]] const ssize_t ignored = ::write(2, text.data(), text.size());
    }
}

// Reads and drops whatever has arrived on fd without waiting; returns the
// byte count (so a harness can bound what a peer produced).
inline size_t Drain(int fd)
{
    char chunk[65536];
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) {
            return total;
        }
        total += static_cast<size_t>(n);
        Show(std::string_view(chunk, static_cast<size_t>(n)));
    }
}

// Writes all of text to a blocking or non-blocking fd, draining drainFd
// (when given) whenever the socket is full so neither side stalls.
inline bool WriteAll(int fd, std::string_view text, int drainFd = -1)
{
    size_t done = 0;
    int stalls = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            stalls = 0;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 100) {
            if (drainFd >= 0) {
                Drain(drainFd);
            }
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        return false;
    }
    return true;
}

// A connected pair of stream sockets: the program under test gets one end
// (server, handed over and then owned by it), the harness keeps the other.
struct SocketPair {
    int server = -1;
    int peer = -1;

    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            std::abort();
        }
        server = fds[0];
        peer = fds[1];
    }
    ~SocketPair()
    {
        if (peer >= 0) {
            ::close(peer);
        }
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};

// A listening TCP socket on 127.0.0.1 at a port the system picks.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 64) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::abort();
        }
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_fd); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Fd() const { return m_fd; }
    int Port() const { return m_port; }

    // A blocking connect and its accepted end: {connected, accepted}.
    std::pair<int, int> ConnectedPair() const
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::abort();
        }
        const int accepted = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            std::abort();
        }
        return {client, accepted};
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

inline std::string Deflate(std::string_view plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                 static_cast<uLong>(plain.size())) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

inline std::string Lz4Compress(std::string_view plain)
{
    std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(plain.size()))), '\0');
    const int n = LZ4_compress_default(plain.data(), out.data(), static_cast<int>(plain.size()),
                                       static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

inline void AppendU16(std::string& out, size_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Splits text at every occurrence of separator (the separator dropped).
template <typename F>
void ForEachPart(std::string_view text, std::string_view separator, F&& onPart)
{
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            onPart(text.substr(start));
            return;
        }
        onPart(text.substr(start, end - start));
        start = end + separator.size();
    }
}

// Calls each with every line of the input (ended by LF; a CR before it stays).
template <typename Each>
void ForEachLine(const uint8_t* data, size_t size, Each each)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        each(text.substr(start, stop - start));
        start = stop + 1;
    }
}

// A program's main frame without a window: boxes take their default
// answer, and Route hands a line to the frame through the framework's table
// of first bytes, as the frame's connections do.
template <typename Frame>
class LineRoutingFrame : public Frame {
public:
    LineRoutingFrame() : Frame(nullptr) {}

    int MessageBox(const std::string&, const std::string&, unsigned) override { return 1; }

    void Route(std::string_view line)
    {
        this->Links().Route(-1, line);
    }
};

} // namespace fuzz
