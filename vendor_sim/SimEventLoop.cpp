#include "vendor_sim/SimEventLoop.h"

#include <cerrno>
#include <chrono>
#include <sys/epoll.h>
#include <unistd.h>

namespace tw::vsim {

CSimEventLoop::CSimEventLoop() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

CSimEventLoop::~CSimEventLoop()
{
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

uint64_t CSimEventLoop::Add(int fd, uint32_t events, Handler handler)
{
    uint64_t token = nextToken_++;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        return 0;
    }
    entries_[token] = {fd, std::make_shared<Handler>(std::move(handler))};
    return token;
}

bool CSimEventLoop::Modify(uint64_t token, uint32_t events)
{
    auto it = entries_.find(token);
    if (it == entries_.end()) {
        return false;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    return ::epoll_ctl(epoll_, EPOLL_CTL_MOD, it->second.fd, &ev) == 0;
}

void CSimEventLoop::Remove(uint64_t token)
{
    auto it = entries_.find(token);
    if (it == entries_.end()) {
        return;
    }
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    entries_.erase(it);
}

void CSimEventLoop::Run(const std::function<void()>& onTick, int tickMs)
{
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now();
    epoll_event events[64];
    while (!stop_.load()) {
        auto now = Clock::now();
        if (now >= nextTick) {
            if (onTick) {
                onTick();
            }
            nextTick = now + std::chrono::milliseconds(tickMs);
            continue; // a tick may have asked to stop
        }
        int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count()) + 1;
        int n = ::epoll_wait(epoll_, events, 64, wait);
        if (n < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            // epoll_event is packed: its token is copied out, since a
            // reference to it (find takes one) would be misaligned.
            const uint64_t token = events[i].data.u64;
            auto it = entries_.find(token);
            if (it == entries_.end()) {
                continue; // removed by an earlier handler of this round
            }
            auto handler = it->second.handler; // keeps it alive if the handler removes itself
            (*handler)(events[i].events);
        }
    }
}

} // namespace tw::vsim
