// A full disk for a test: a small tmpfs mounted in a mount namespace of the
// test process alone (it goes when the process ends, also when it crashes;
// programs the test starts see it too), then filled to the last byte.
// Mounting needs root (CI runs as root); elsewhere the test is skipped.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twtest {

// Mounts a tmpfs of bytes at folder (made when missing), private to this
// user; false with why when the system does not allow it.
inline bool MountSmallDisk(const std::string& folder, size_t bytes, std::string& why)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("no mount namespace: ") + std::strerror(errno);
        return false;
    }
    // Mounts made from here on stay in this process's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("mounts cannot be made private: ") + std::strerror(errno);
        return false;
    }
    ::mkdir(folder.c_str(), 0700);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = std::string("no tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the file system of folder until a write fails for want of space.
// The program output of a test whose home is that disk belongs elsewhere:
// set TW_TEST_OUTPUT_DIR.
inline bool FillDisk(const std::string& folder)
{
    // A file of its own each time: space freed since is taken up again.
    int fd = -1;
    for (int n = 1; fd < 0 && n < 100; ++n) {
        fd = ::open((folder + "/filler." + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return false;
    }
    static const char block[4096] = {};
    size_t size = sizeof block;
    bool full = false;
    while (!full) {
        const ssize_t n = ::write(fd, block, size);
        if (n < 0 && errno == ENOSPC) {
            // The last partial block, byte by byte.
            full = size == 1;
            size = 1;
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return full;
}

// A write that fails as on a full disk, without root: while the object
// lives, no file of this process grows past bytes (the write fails with
// EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

} // namespace twtest
