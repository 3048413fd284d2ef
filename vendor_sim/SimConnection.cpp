/*
 * Moves bytes between a non-blocking style socket and the server's line handler, driven by the
 * event loop. Input collects in in_, from which HandleLines cuts complete lines; output collects
 * in out_, with outPos_ marking how much the socket has taken. UpdateInterest turns this state
 * into the epoll flags, so a full socket buffer waits for EPOLLOUT. Each way of closing ends in
 * CloseNow, and any handler call may lead there, so fd_ is tested again afterwards.
 */
#include "vendor_sim/SimConnection.h"

#include <cerrno>
#include <cstdio>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::vsim {

CSimConnection::CSimConnection(CSimEventLoop& loop, int fd, uint64_t id, std::string serverName)
    : loop_(loop), fd_(fd), id_(id), serverName_(std::move(serverName))
{
}

CSimConnection::~CSimConnection()
{
    // Dropped first so that destruction does not call back into the server.
    onClose_ = nullptr;
    CloseNow();
}

bool CSimConnection::Start(std::function<void(const std::string&)> onLine, std::function<void()> onClose)
{
    onLine_ = std::move(onLine);
    onClose_ = std::move(onClose);
    interest_ = EPOLLIN | EPOLLRDHUP;
    // Token 0 means registration failed; the object still owns the descriptor, and its destructor
    // closes it.
    token_ = loop_.Add(fd_, interest_, [this](uint32_t ev) { OnEvents(ev); });
    return token_ != 0;
}

void CSimConnection::Send(std::string_view bytes)
{
    if (fd_ < 0 || closing_ || bytes.empty()) {
        return;
    }
    if (Pending() + bytes.size() > kMaxOutput) {
        std::fprintf(stderr, "%s: connection %llu does not read its data; closing it\n", serverName_.c_str(),
                     static_cast<unsigned long long>(id_));
        CloseNow();
        return;
    }
    // Everything was sent, so the buffer restarts at 0 instead of growing behind outPos_.
    if (outPos_ > 0 && outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
    }
    out_.append(bytes);
    WriteSome();
}

void CSimConnection::Hold(bool on)
{
    held_ = on;
    if (!on) {
        WriteSome();
    }
}

void CSimConnection::CloseAfterFlush()
{
    if (fd_ < 0) {
        return;
    }
    closing_ = true;
    if (Pending() == 0) {
        CloseNow();
    } else {
        UpdateInterest();
    }
}

void CSimConnection::CloseNow()
{
    if (fd_ < 0) {
        return;
    }
    // Deregistering needs the descriptor still open, so it comes before close. fd_ turns -1 before
    // the callback, which makes a nested CloseNow return at once.
    loop_.Remove(token_);
    ::close(fd_);
    fd_ = -1;
    if (onClose_) {
        auto cb = std::move(onClose_);
        onClose_ = nullptr;
        cb();
    }
}

void CSimConnection::OnEvents(uint32_t events)
{
    if (events & EPOLLOUT) {
        WriteSome();
    }
    // epoll reports EPOLLHUP and EPOLLERR even when they were not asked for, so they arrive
    // although a closing connection no longer reads.
    if (fd_ >= 0 && closing_ && (events & (EPOLLHUP | EPOLLERR))) {
        CloseNow(); // the peer went away before taking the rest
        return;
    }
    if (fd_ >= 0 && !closing_ && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
        ReadSome();
    }
}

void CSimConnection::ReadSome()
{
    char buf[65536];
    // At most four reads, 256 KiB, per event, so that one busy sender cannot hold up the loop;
    // epoll reports what is left again.
    for (int round = 0; round < 4 && fd_ >= 0 && !linesWaiting_; ++round) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return;
            }
            CloseNow();
            return;
        }
        if (n == 0) {
            CloseNow();
            return;
        }
        in_.append(buf, static_cast<size_t>(n));
        if (!HandleLines() || TailTooLong()) {
            return;
        }
    }
}

void CSimConnection::HandleWaitingLines()
{
    if (!linesWaiting_ || fd_ < 0) {
        return;
    }
    // Cleared before the call because HandleLines sets it again when this slice runs out too.
    linesWaiting_ = false;
    if (HandleLines() && !TailTooLong()) {
        UpdateInterest(); // reading again
    }
}

bool CSimConnection::HandleLines()
{
    const auto deadline = std::chrono::steady_clock::now() + kLineTimeSlice;
    size_t start = 0;
    for (size_t i = 0; i < in_.size() && fd_ >= 0 && !closing_; ++i) {
        // By default the CR of "A\r\nB\n" ends "A", and the LF then yields an empty line, which is
        // skipped.
        if (in_[i] == '\n' || (in_[i] == '\r' && !blankLines_)) {
            std::string line = in_.substr(start, i - start);
            start = i + 1;
            if (blankLines_ && !line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if ((!line.empty() || blankLines_) && onLine_) {
                onLine_(line);
                // Waiting is flagged only if another complete line remains; an unfinished tail
                // needs more input, not another slice.
                if (std::chrono::steady_clock::now() >= deadline &&
                    in_.find_first_of(blankLines_ ? "\n" : "\r\n", start) != std::string::npos) {
                    linesWaiting_ = true;
                    break;
                }
            }
        }
    }
    if (fd_ < 0) {
        return false;
    }
    // Consumed lines leave in one erase after the loop, which keeps the indexes valid while
    // handlers run.
    in_.erase(0, start);
    if (linesWaiting_) {
        UpdateInterest(); // nothing is read until the waiting lines are handed on
        return false;
    }
    return !closing_;
}

bool CSimConnection::TailTooLong()
{
    // With the complete lines gone, in_ holds just the unfinished one: 8192 bytes pass, 8193
    // close.
    if (fd_ < 0 || linesWaiting_ || in_.size() <= kMaxLine) {
        return false;
    }
    std::fprintf(stderr, "%s: connection %llu sent a line longer than %zu bytes; closing it\n", serverName_.c_str(),
                 static_cast<unsigned long long>(id_), kMaxLine);
    CloseNow();
    return true;
}

void CSimConnection::WriteSome()
{
    if (held_) {
        return;
    }
    while (fd_ >= 0 && Pending() > 0) {
        ssize_t n = ::send(fd_, out_.data() + outPos_, Pending(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            CloseNow();
            return;
        }
        outPos_ += static_cast<size_t>(n);
        bytesSent_ += static_cast<uint64_t>(n);
    }
    if (fd_ < 0) {
        return;
    }
    if (Pending() == 0) {
        out_.clear();
        outPos_ = 0;
        if (closing_) {
            CloseNow();
            return;
        }
    } else if (outPos_ > (1u << 20) && outPos_ > out_.size() / 2) { // amortized: move little, seldom
        // With 3 MiB buffered and 2 MiB sent, 1 MiB moves to the front.
        out_.erase(0, outPos_);
        outPos_ = 0;
    }
    UpdateInterest();
}

void CSimConnection::UpdateInterest()
{
    // A closing connection reads nothing more; it only waits to write. One
    // with lines waiting reads nothing until they are handed on.
    uint32_t interest = (closing_ || linesWaiting_ ? 0u : static_cast<uint32_t>(EPOLLIN | EPOLLRDHUP)) |
                        (Pending() > 0 ? EPOLLOUT : 0u);
    if (interest != interest_ && fd_ >= 0) {
        interest_ = interest;
        loop_.Modify(token_, interest);
    }
}

} // namespace tw::vsim
