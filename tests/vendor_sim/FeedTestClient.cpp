/*
 * Reads a quote server's byte stream over a loopback TCP socket, first as text lines and then as
 * length-prefixed frames, which it decompresses with zlib or LZ4. Received bytes all pass through
 * Fill into one buffer; the readers take complete lines or frames from its front and leave the
 * rest for the next call. ReadUntilSwitch has to run before the frame readers, since it consumes
 * the text phase and leaves the buffer at the first frame's length bytes.
 */
#include "tests/vendor_sim/FeedTestClient.h"

#include <arpa/inet.h>
#include <lz4.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace vsimtest {

FeedTestClient::~FeedTestClient()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FeedTestClient::Connect(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool FeedTestClient::Send(const std::string& text)
{
    // MSG_NOSIGNAL turns a write to a closed peer into a failed return instead of a SIGPIPE that
    // would end the test process. A partial send counts as failure.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool FeedTestClient::Fill(std::chrono::steady_clock::time_point deadline)
{
    if (closed_) {
        return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A remainder under one millisecond truncates to 0 and counts as expired, so poll never gets a
    // negative timeout, which would mean waiting forever.
    if (left.count() <= 0) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return false;
    }
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        // An orderly close (0) and an error (negative) both latch closed_; a timeout leaves it
        // false, and that is how WaitClosed tells them apart.
        closed_ = true;
        return false;
    }
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
}

bool FeedTestClient::ReadUntilSwitch(std::vector<std::string>& textLines, std::chrono::milliseconds timeout)
{
    const std::string sw = "S,BINARY_HEADER1,COMPRESSION_TYPE1";
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        size_t pos = 0;
        while (true) {
            size_t end = buffer_.find_first_of("\r\n", pos);
            if (end == std::string::npos) {
                break;
            }
            std::string line = buffer_.substr(pos, end - pos);
            if (line == sw) {
                // The search stops at CR or LF, so a switch line ended by CR LF has its CR here
                // and fails. Bytes after the LF already belong to the first frame.
                if (buffer_[end] != '\n') {
                    return false; // the switch line must end with exactly one LF
                }
                buffer_.erase(0, end + 1);
                return true;
            }
            // CR LF counts as two terminators with an empty line between them, which is dropped
            // here.
            if (!line.empty()) {
                textLines.push_back(line);
            }
            pos = end + 1;
        }
        buffer_.erase(0, pos);
        if (!Fill(deadline)) {
            return false;
        }
    }
}

bool FeedTestClient::ReadFrame(sFrame& frame, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The little-endian length counts its own two bytes and the type byte: 0x2C 0x01 means 300
    // bytes in all, 297 of them payload.
    while (buffer_.size() < 3 ||
           buffer_.size() < (static_cast<uint8_t>(buffer_[0]) | (static_cast<size_t>(static_cast<uint8_t>(buffer_[1])) << 8))) {
        if (!Fill(deadline)) {
            return false;
        }
    }
    size_t length = static_cast<uint8_t>(buffer_[0]) | (static_cast<size_t>(static_cast<uint8_t>(buffer_[1])) << 8);
    frame = {};
    frame.type = static_cast<uint8_t>(buffer_[2]);
    frame.length = length;
    // Below 3, the unsigned length - 3 would wrap around. The bytes stay buffered, so the next
    // call fails the same way.
    if (length < 3) {
        decodeError = true;
        return false;
    }
    std::string payload = buffer_.substr(3, length - 3);
    buffer_.erase(0, length);
    std::string text;
    if (frame.type == 0) {
        text = payload;
    } else if (frame.type == 1) {
        text.resize(65536);
        uLongf len = text.size();
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &len, reinterpret_cast<const Bytef*>(payload.data()),
                       payload.size()) != Z_OK) {
            // The frame has already left the buffer, so the stream stays aligned and the result is
            // true with no lines; callers have to look at decodeError.
            decodeError = true;
            return true;
        }
        text.resize(len);
    } else if (frame.type == 3) {
        text.resize(65536);
        int len = LZ4_decompress_safe(payload.data(), text.data(), static_cast<int>(payload.size()),
                                      static_cast<int>(text.size()));
        if (len <= 0) {
            decodeError = true;
            return true;
        }
        text.resize(static_cast<size_t>(len));
    } else {
        decodeError = true;
        return true;
    }
    // Lines end with CR/LF; a payload must not end inside a line.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            decodeError = true;
            break;
        }
        frame.lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return true;
}

bool FeedTestClient::WaitForLine(const std::string& prefix, std::string& line, std::vector<std::string>* seen,
                                 std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    sFrame f;
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!ReadFrame(f, left)) {
            return false;
        }
        // Lines behind the match in the same frame are dropped: they reach neither seen nor a
        // later call.
        for (const auto& l : f.lines) {
            if (seen) {
                seen->push_back(l);
            }
            if (l.rfind(prefix, 0) == 0) {
                line = l;
                return true;
            }
        }
    }
    return false;
}

bool FeedTestClient::WaitClosed(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Fill(deadline)) {
    }
    return closed_;
}

} // namespace vsimtest
