// A named auto-reset event shared by all processes of this user: the
// stand-in for named kernel events (one process creates it, others open it
// by name and set it; a waiter that wakes consumes the signal).
//
// Built on a POSIX named semaphore whose name carries the user id and a hash
// of UserRuntimeFolder(), so two users, or two test homes, never meet. Set
// leaves the semaphore at 1 at most, which gives the event's "signalled or
// not" state (two setters racing may leave one extra signal; the events of
// the suite have one setter each). The process that created the semaphore
// removes its name when it closes it; handles opened elsewhere stay usable.
#pragma once

#include <chrono>
#include <semaphore.h>
#include <string>

namespace tw {

class CNamedEvent {
public:
    enum class WaitResult { Signalled, Timeout, Failed };

    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the event not signalled, or opens it when it already exists
    // (AlreadyExisted then tells). False on failure (errno in LastError).
    bool Create(const std::string& name);
    // Opens an existing event only; false when there is none.
    bool Open(const std::string& name);
    bool Set();
    WaitResult Wait(std::chrono::milliseconds timeout);
    void Close();

    bool IsOpen() const { return m_sem != SEM_FAILED; }
    bool AlreadyExisted() const { return m_existed; }
    int LastError() const { return m_error; }

    // The system-wide semaphore name used for a given event name.
    static std::string SystemName(const std::string& name);

private:
    sem_t* m_sem = SEM_FAILED;
    std::string m_systemName;
    bool m_created = false;
    bool m_existed = false;
    int m_error = 0;
};

} // namespace tw
