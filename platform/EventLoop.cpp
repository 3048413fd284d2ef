// One epoll set per loop holds three kinds of descriptors: an eventfd that
// posters write when a queue goes from empty to non-empty, a timerfd armed
// at the earliest timer, and the descriptors of the handlers. Keeping the
// wake-ups inside the epoll set (rather than as a poll timeout) is what lets
// a foreign main loop watch the single epoll descriptor and still see
// timers and posted messages become due.
#include "platform/EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <unordered_map>

namespace tw {

namespace {

constexpr uint64_t kWakeToken = ~uint64_t{0};
constexpr uint64_t kTimerToken = ~uint64_t{0} - 1;
constexpr int kMaxEventsPerPump = 64;

// Thread id -> loop, for PostThreadMessage. Posting holds this lock while
// it queues, so a loop being destroyed (which unregisters under the same
// lock first) is never posted to.
std::mutex g_registryMutex;
std::unordered_map<ThreadId, CEventLoop*> g_loops;

thread_local CEventLoop* t_current = nullptr;

uint64_t FdToken(int fd, uint32_t serial)
{
    return (static_cast<uint64_t>(fd) << 32) | serial;
}

} // namespace

ThreadId GetCurrentThreadId()
{
    thread_local const ThreadId id = static_cast<ThreadId>(::gettid());
    return id;
}

CEventLoop* CEventLoop::Current()
{
    return t_current;
}

CEventLoop::CEventLoop()
    : m_threadId(GetCurrentThreadId())
{
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    bool ok = m_epollFd >= 0 && m_wakeFd >= 0 && m_timerFd >= 0;
    if (ok) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeToken;
        ok = ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &ev) == 0;
        ev.data.u64 = kTimerToken;
        ok = ok && ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_timerFd, &ev) == 0;
    }
    if (!ok) {
        for (int* fd : {&m_epollFd, &m_wakeFd, &m_timerFd}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        return;
    }
    m_previous = t_current;
    t_current = this;
    std::lock_guard lock(g_registryMutex);
    g_loops[m_threadId] = this;
}

CEventLoop::~CEventLoop()
{
    if (!IsValid()) {
        return;
    }
    {
        std::lock_guard lock(g_registryMutex);
        auto it = g_loops.find(m_threadId);
        if (it != g_loops.end() && it->second == this) {
            if (m_previous) {
                it->second = m_previous;
            } else {
                g_loops.erase(it);
            }
        }
    }
    if (t_current == this) {
        t_current = m_previous;
    }
    // Handlers still registered must forget this loop before it goes; they
    // may call RemoveFd from OnLoopClosing, so walk by index.
    for (size_t fd = 0; fd < m_fds.size(); ++fd) {
        if (m_fds[fd].serial != 0 && m_fds[fd].handler) {
            CFdHandler* handler = m_fds[fd].handler;
            m_fds[fd] = {};
            handler->OnLoopClosing();
        }
    }
    ::close(m_timerFd);
    ::close(m_wakeFd);
    ::close(m_epollFd);
}

bool CEventLoop::IsOwnerThread() const
{
    return GetCurrentThreadId() == m_threadId;
}

bool CEventLoop::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsValid()) {
        return false;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.size() >= kMaxPostedMessages) {
            return false;
        }
        // Only the first message of a batch needs to wake the loop: it
        // takes the whole queue at once.
        wake = m_queue.empty();
        m_queue.push_back({message, wParam, lParam});
    }
    if (wake) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    return true;
}

bool CEventLoop::SetTimer(uintptr_t id, std::chrono::milliseconds period, TimerCallback callback)
{
    if (!IsValid() || !IsOwnerThread()) {
        return false;
    }
    period = std::max(period, kMinimumTimerPeriod);
    sTimer& timer = m_timers[id];
    timer.period = period;
    timer.due = std::chrono::steady_clock::now() + period;
    timer.callback = std::move(callback);
    timer.serial = m_nextTimerSerial++;
    ArmTimerFd();
    return true;
}

bool CEventLoop::KillTimer(uintptr_t id)
{
    if (!IsValid() || !IsOwnerThread() || m_timers.erase(id) == 0) {
        return false;
    }
    ArmTimerFd();
    return true;
}

bool CEventLoop::AddFd(int fd, uint32_t events, CFdHandler* handler)
{
    if (!IsValid() || !IsOwnerThread() || fd < 0 || !handler) {
        return false;
    }
    if (static_cast<size_t>(fd) >= m_fds.size()) {
        m_fds.resize(static_cast<size_t>(fd) + 1);
    }
    sFdEntry& entry = m_fds[fd];
    if (entry.serial != 0) {
        return false;
    }
    // A fresh serial per registration: an event collected for an earlier
    // registration of the same descriptor number is recognised and dropped.
    uint32_t serial = m_nextFdSerial++;
    if (serial == 0) {
        serial = m_nextFdSerial++;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = FdToken(fd, serial);
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        return false;
    }
    entry = {handler, serial, events};
    return true;
}

bool CEventLoop::ModifyFd(int fd, uint32_t events)
{
    if (!IsValid() || !IsOwnerThread() || fd < 0 || static_cast<size_t>(fd) >= m_fds.size()) {
        return false;
    }
    sFdEntry& entry = m_fds[fd];
    if (entry.serial == 0) {
        return false;
    }
    if (entry.events == events) {
        return true;
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = FdToken(fd, entry.serial);
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &ev) != 0) {
        return false;
    }
    entry.events = events;
    return true;
}

bool CEventLoop::RemoveFd(int fd)
{
    if (!IsValid() || !IsOwnerThread() || fd < 0 || static_cast<size_t>(fd) >= m_fds.size()
        || m_fds[fd].serial == 0) {
        return false;
    }
    m_fds[fd] = {};
    return ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr) == 0;
}

void CEventLoop::Drain(int fd)
{
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
}

void CEventLoop::ArmTimerFd()
{
    using namespace std::chrono;
    steady_clock::time_point earliest{};
    for (const auto& [id, timer] : m_timers) {
        if (earliest == steady_clock::time_point{} || timer.due < earliest) {
            earliest = timer.due;
        }
    }
    if (earliest == m_armedFor) {
        return;
    }
    itimerspec spec{};
    if (earliest != steady_clock::time_point{}) {
        // steady_clock is CLOCK_MONOTONIC, so its epoch is the timerfd's.
        const auto ns = duration_cast<nanoseconds>(earliest.time_since_epoch()).count();
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) {
            spec.it_value.tv_nsec = 1; // zero would disarm
        }
    }
    ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_armedFor = earliest;
}

bool CEventLoop::DeliverMessages()
{
    {
        // Most rounds have no message: they make no batch (an empty deque
        // allocates).
        std::lock_guard lock(m_queueMutex);
        if (m_queue.empty()) {
            return true;
        }
    }
    std::deque<sThreadMessage> batch;
    {
        // Take the whole queue: messages posted while this batch runs
        // (also by the handlers themselves) wait for the next pump, so a
        // handler that keeps posting cannot starve descriptors and timers.
        std::lock_guard lock(m_queueMutex);
        batch.swap(m_queue);
    }
    // A copy, so a handler may replace the handler while it runs.
    const MessageHandler handler = m_handler;
    while (!batch.empty()) {
        const sThreadMessage msg = batch.front();
        batch.pop_front();
        if (msg.message == WM_QUIT) {
            m_exitCode = static_cast<int>(msg.wParam);
            std::lock_guard lock(m_queueMutex);
            m_queue.insert(m_queue.begin(), batch.begin(), batch.end());
            return false;
        }
        if (handler) {
            handler(msg);
        }
    }
    return true;
}

void CEventLoop::DeliverTimers()
{
    if (m_timers.empty()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<uintptr_t, uint64_t>> due;
    for (const auto& [id, timer] : m_timers) {
        if (timer.due <= now) {
            due.emplace_back(id, timer.serial);
        }
    }
    for (const auto& [id, serial] : due) {
        // Earlier callbacks may have killed or re-set this timer; a timer
        // set again during this round starts its period afresh and must not
        // fire at once, hence the serial check.
        auto it = m_timers.find(id);
        if (it == m_timers.end() || it->second.serial != serial) {
            continue;
        }
        sTimer& timer = it->second;
        timer.due += timer.period;
        if (timer.due <= now) {
            timer.due = now + timer.period;
        }
        // Copied: the callback may kill its own timer.
        const TimerCallback callback = timer.callback;
        if (callback) {
            callback(id);
        } else if (m_handler) {
            const MessageHandler handler = m_handler;
            handler({WM_TIMER, id, 0});
        }
    }
    ArmTimerFd();
}

bool CEventLoop::PumpOnce(std::chrono::milliseconds timeout)
{
    if (!IsValid() || !IsOwnerThread()) {
        return true;
    }
    int waitMs = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), INT32_MAX));
    {
        // Messages left behind a WM_QUIT have already consumed their wake-up.
        std::lock_guard lock(m_queueMutex);
        if (!m_queue.empty()) {
            waitMs = 0;
        }
    }
    epoll_event events[kMaxEventsPerPump];
    int n = ::epoll_wait(m_epollFd, events, kMaxEventsPerPump, waitMs);
    if (n < 0) {
        n = 0; // EINTR: deliver what is due anyway
    }
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kWakeToken) {
            Drain(m_wakeFd);
        } else if (events[i].data.u64 == kTimerToken) {
            Drain(m_timerFd);
            m_armedFor = {};
        }
    }
    if (!DeliverMessages()) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const uint64_t token = events[i].data.u64;
        if (token == kWakeToken || token == kTimerToken) {
            continue;
        }
        // Looked up again for every event: an earlier handler in this batch
        // may have removed this descriptor, or closed it and registered a
        // new one under the same number.
        const size_t fd = static_cast<size_t>(token >> 32);
        const uint32_t serial = static_cast<uint32_t>(token);
        if (fd < m_fds.size() && m_fds[fd].serial == serial && m_fds[fd].handler) {
            m_fds[fd].handler->OnFdEvents(events[i].events);
        }
    }
    DeliverTimers();
    if (m_beforeSleep) {
        // A copy, so the hook may replace or clear itself.
        const std::function<void()> hook = m_beforeSleep;
        hook();
    }
    return true;
}

bool CEventLoop::RunFor(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration;
    do {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (!PumpOnce(std::max(left, milliseconds(0)))) {
            return false;
        }
    } while (steady_clock::now() < deadline);
    return true;
}

int CEventLoop::Run()
{
    while (PumpOnce(std::chrono::milliseconds(-1))) {
    }
    return m_exitCode;
}

bool PostThreadMessage(ThreadId threadId, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard lock(g_registryMutex);
    auto it = g_loops.find(threadId);
    return it != g_loops.end() && it->second->Post(message, wParam, lParam);
}

bool PostQuitMessage(int exitCode)
{
    CEventLoop* loop = CEventLoop::Current();
    return loop && loop->PostQuit(exitCode);
}

} // namespace tw
