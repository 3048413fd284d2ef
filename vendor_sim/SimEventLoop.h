// CSimEventLoop: the simulator's single-threaded event loop. Sockets are
// registered with a handler and run in the loop's thread when ready; a tick
// callback runs at least every tick interval. Each registration gets a
// token of its own, so a handler is never called for a socket that was
// removed, even when the operating system reuses its descriptor at once.
// Not thread-safe, except RequestStop, which may be called from anywhere
// (a signal handler included).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tw::vsim {

class CSimEventLoop {
public:
    using Handler = std::function<void(uint32_t events)>;

    CSimEventLoop();
    ~CSimEventLoop();
    CSimEventLoop(const CSimEventLoop&) = delete;
    CSimEventLoop& operator=(const CSimEventLoop&) = delete;

    bool Valid() const { return epoll_ >= 0; }
    // events are epoll flags (EPOLLIN, EPOLLOUT...). Returns 0 on failure.
    uint64_t Add(int fd, uint32_t events, Handler handler);
    bool Modify(uint64_t token, uint32_t events);
    // Safe inside a handler, also the handler's own registration.
    void Remove(uint64_t token);

    // Runs until RequestStop; onTick runs about every tickMs milliseconds.
    void Run(const std::function<void()>& onTick, int tickMs);
    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }

private:
    struct sEntry {
        int fd;
        std::shared_ptr<Handler> handler;
    };
    int epoll_ = -1;
    uint64_t nextToken_ = 1;
    std::unordered_map<uint64_t, sEntry> entries_;
    std::atomic<bool> stop_{false};
};

} // namespace tw::vsim
