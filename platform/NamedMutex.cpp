/*
 * Uses an flock on a per-name file as the mark that a program is running. Create opens the file
 * and keeps the locked descriptor in m_fd, and the destructor closes it, which releases the lock.
 * IsHeldElsewhere tests the same file through a descriptor of its own and leaves no lock behind.
 * The file itself stays on disk, so its presence says nothing; the lock alone counts.
 */
#include "platform/NamedMutex.h"

#include "platform/UserFile.h"
#include "platform/UserPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tw {

std::string SanitizeObjectName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe) {
        // Bytes are judged one at a time, so different names can end up equal: "a b" and "a/b"
        // both give "a_b".
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-' || c == '{' || c == '}';
        if (!ok) {
            c = '_';
        }
    }
    return safe;
}

std::string CNamedMutex::LockFilePath(const std::string& name)
{
    return UserRuntimeFolder() + "/" + SanitizeObjectName(name) + ".lock";
}

CNamedMutex::~CNamedMutex()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CNamedMutex::IsHeldElsewhere(const std::string& name)
{
    std::string why;
    const int fd = OpenUserFile(LockFilePath(name), O_RDONLY, 0, why, FolderLinks::Refuse);
    if (fd < 0) {
        return false;
    }
    // A shared lock is refused only while someone holds the exclusive one;
    // taken, it is let go at once with the descriptor.
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Failures other than a refused lock count as not held.
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

CNamedMutex::Result CNamedMutex::Create(const std::string& name)
{
    // An object keeps its first lock; a further call changes nothing, whatever name it brings.
    if (m_fd >= 0) {
        return Result::Created;
    }
    if (name.empty()) {
        m_error = EINVAL;
        return Result::Failed;
    }
    if (!EnsurePrivateFolder(UserRuntimeFolder())) {
        m_error = errno != 0 ? errno : EACCES;
        return Result::Failed;
    }
    std::string why;
    int fd = OpenUserFile(LockFilePath(name), O_RDWR | O_CREAT, 0600, why, FolderLinks::Refuse);
    if (fd < 0) {
        m_error = errno;
        return Result::Failed;
    }
    int rc;
    do {
        // flock belongs to the open file, not the process, so a second object in this same process
        // is refused too.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved before close, which may change errno.
        m_error = errno;
        ::close(fd);
        return m_error == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    }
    m_fd = fd;
    return Result::Created;
}

} // namespace tw
