/*
 * Maps an event name onto a POSIX semaphore and keeps one handle to it in the object. Create and
 * Open build the same system name through SystemName, which is how separate processes meet; Set
 * posts the semaphore and Wait takes the post away again. Both openers first call Close, so a
 * reused object drops its old event even when the new name is then refused.
 */
#include "platform/NamedEvent.h"

#include "platform/NamedMutex.h"
#include "platform/UserPaths.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace tw {

namespace {

// 64-bit FNV-1a. It turns a folder path of whatever length, slashes included, into a number that
// SystemName prints as 16 hex digits.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

std::string CNamedEvent::SystemName(const std::string& name)
{
    return fmt::format("/tidewell.{}.{:016x}.{}", ::getuid(), Fnv1a(UserRuntimeFolder()), SanitizeObjectName(name));
}

CNamedEvent::~CNamedEvent()
{
    Close();
}

bool CNamedEvent::Create(const std::string& name)
{
    Close();
    std::string systemName = SystemName(name);
    // Linux stores the semaphore as a file with "sem." put before its name, hence the four
    // characters kept free of NAME_MAX.
    if (name.empty() || systemName.size() > NAME_MAX - 4) {
        m_error = EINVAL;
        return false;
    }
    // O_EXCL shows whether this call made the semaphore. Close relies on that, through m_created,
    // to decide whether to unlink the name.
    m_sem = ::sem_open(systemName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (m_sem != SEM_FAILED) {
        m_created = true;
    } else if (errno == EEXIST) {
        m_sem = ::sem_open(systemName.c_str(), 0);
        m_existed = m_sem != SEM_FAILED;
    }
    if (m_sem == SEM_FAILED) {
        m_error = errno;
        return false;
    }
    m_systemName = systemName;
    return true;
}

bool CNamedEvent::Open(const std::string& name)
{
    Close();
    std::string systemName = SystemName(name);
    if (name.empty() || systemName.size() > NAME_MAX - 4) {
        m_error = EINVAL;
        return false;
    }
    m_sem = ::sem_open(systemName.c_str(), 0);
    if (m_sem == SEM_FAILED) {
        m_error = errno;
        return false;
    }
    m_existed = true;
    m_systemName = systemName;
    return true;
}

bool CNamedEvent::Set()
{
    if (m_sem == SEM_FAILED) {
        m_error = EBADF;
        return false;
    }
    int value = 0;
    // Already signalled: posting again would let two waits through for one event.
    if (::sem_getvalue(m_sem, &value) == 0 && value > 0) {
        return true;
    }
    if (::sem_post(m_sem) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

CNamedEvent::WaitResult CNamedEvent::Wait(std::chrono::milliseconds timeout)
{
    if (m_sem == SEM_FAILED) {
        m_error = EBADF;
        return WaitResult::Failed;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    long long ms = timeout.count() < 0 ? 0 : timeout.count();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    // tv_nsec must stay below one second or the wait fails with EINVAL. With 1500 ms added to 10 s
    // and 700000000 ns, the sum 11 s and 1200000000 ns becomes 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    do {
        // The deadline is absolute, so a retry after a signal does not lengthen the wait, and
        // setting the wall clock does not move it.
        rc = ::sem_clockwait(m_sem, CLOCK_MONOTONIC, &deadline);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return WaitResult::Signalled;
    }
    m_error = errno;
    return m_error == ETIMEDOUT ? WaitResult::Timeout : WaitResult::Failed;
}

void CNamedEvent::Close()
{
    if (m_sem != SEM_FAILED) {
        ::sem_close(m_sem);
        if (m_created) {
            ::sem_unlink(m_systemName.c_str());
        }
    }
    m_sem = SEM_FAILED;
    m_systemName.clear();
    m_created = false;
    m_existed = false;
}

} // namespace tw
