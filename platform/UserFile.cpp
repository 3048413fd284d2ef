#include "platform/UserFile.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// A refusal is logged the first time it comes up: a program that tries the
// same file again (a log rotating, an export repeated) says it once.
void LogRefusal(const std::string& why)
{
    static auto* mutex = new std::mutex;
    static auto* logged = new std::set<std::string>;
    constexpr size_t kMaxRemembered = 1024;
    std::lock_guard lock(*mutex);
    if (logged->size() < kMaxRemembered && logged->insert(why).second) {
        spdlog::error("{}", why);
    }
}

std::string Refused(const std::string& path, const std::string& reason)
{
    return fmt::format("\"{}\" was not opened: {}", path, reason);
}

// A file only read may also be the system's (a sound the settings name):
// root's folders are as safe from other users as this user's own.
bool TrustedOwner(uid_t owner, bool reading)
{
    return owner == ::getuid() || (reading && owner == 0);
}

// The owner and mode of a folder already open, checked.
bool CheckFolder(int fd, const std::string& folder, bool reading, std::string& why)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = fmt::format("\"{}\" is not a folder", folder);
        return false;
    }
    if (!TrustedOwner(st.st_uid, reading)) {
        why = fmt::format("the folder \"{}\" belongs to another user", folder);
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = fmt::format("others may write to the folder \"{}\" (mode {:04o})", folder, st.st_mode & 07777);
        return false;
    }
    return true;
}

// The folders above one (as the links in its path lead): each this user's
// or root's, none open to others' writes unless sticky (as /tmp is), so
// nobody else can move the folder away and put another in its place.
bool CheckAncestors(const std::string& folder, std::string& why)
{
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        why = fmt::format("the folder \"{}\" cannot be found: {}", folder, std::strerror(errno));
        return false;
    }
    std::string level = resolved;
    std::free(resolved);
    while (level.size() > 1) {
        const size_t slash = level.rfind('/');
        level = slash == 0 ? "/" : level.substr(0, slash);
        struct stat st {};
        if (::stat(level.c_str(), &st) != 0) {
            why = fmt::format("the folder \"{}\" cannot be checked: {}", level, std::strerror(errno));
            return false;
        }
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
        if (!TrustedOwner(st.st_uid, true) || othersWrite) {
            why = fmt::format("\"{}\" lies in \"{}\", which another user can change", folder, level);
            return false;
        }
    }
    return true;
}

int OpenFolder(std::string folder, FolderLinks links, bool reading, std::string& why)
{
    // A trailing "/" would make open follow a link at the last level.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == FolderLinks::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(folder.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        why = error == ELOOP || (error == ENOTDIR && links == FolderLinks::Refuse)
                  ? fmt::format("\"{}\" is a link or not a folder", folder)
                  : fmt::format("the folder \"{}\" cannot be opened: {}", folder, std::strerror(error));
        errno = error;
        return -1;
    }
    if (!CheckFolder(fd, folder, reading, why) || !CheckAncestors(folder, why)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace

bool IsPrivateFolder(const std::string& folder, std::string& why, FolderLinks links)
{
    const int fd = OpenFolder(folder, links, false, why);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

FolderState MakeFolder(const std::string& folder, std::string& why, FolderLinks links)
{
    if (folder.empty()) {
        why = "no folder was named";
        return FolderState::Missing;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        for (size_t pos = 1; pos <= folder.size(); ++pos) {
            if (pos != folder.size() && folder[pos] != '/') {
                continue;
            }
            const std::string level = folder.substr(0, pos);
            if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
                why = fmt::format("the folder \"{}\" cannot be made: {}", level, std::strerror(errno));
                return FolderState::Missing;
            }
        }
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = fmt::format("\"{}\" is not a folder", folder);
            return FolderState::Missing;
        }
    }
    return IsPrivateFolder(folder, why, links) ? FolderState::Private : FolderState::Shared;
}

int OpenUserFile(const std::string& path, int flags, mode_t mode, std::string& why, FolderLinks links)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        why = Refused(path, "it names a folder, not a file");
        LogRefusal(why);
        return -1;
    }
    const bool reading = (flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0;
    const int folderFd = OpenFolder(folder, links, reading, why);
    if (folderFd < 0) {
        // A folder that is not there yet is no refusal worth a line.
        const int error = errno;
        why = Refused(path, why);
        if (error != ENOENT) {
            LogRefusal(why);
        }
        errno = error;
        return -1;
    }
    // Truncated only once it is known to be ours.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd = ::openat(folderFd, name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    const int openError = errno;
    ::close(folderFd);
    if (fd < 0) {
        if (openError == ELOOP) {
            why = Refused(path, "it is a link");
            LogRefusal(why);
        } else if (openError == ENXIO) {
            // O_NONBLOCK's answer for a FIFO without a reader.
            why = Refused(path, "it is not a regular file");
            LogRefusal(why);
        } else {
            why = fmt::format("\"{}\" cannot be opened: {}", path, std::strerror(openError));
            if (openError != ENOENT) {
                LogRefusal(why);
            }
        }
        errno = openError;
        return -1;
    }
    struct stat st {};
    std::string reason;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "it is not a regular file";
    } else if (!TrustedOwner(st.st_uid, reading)) {
        reason = "it belongs to another user";
    } else if (truncate && ::ftruncate(fd, 0) != 0) {
        reason = fmt::format("it cannot be emptied: {}", std::strerror(errno));
    }
    if (!reason.empty()) {
        ::close(fd);
        why = Refused(path, reason);
        LogRefusal(why);
        errno = EPERM;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenUserStream(const std::string& path, const char* mode, std::string& why, mode_t permissions)
{
    const std::string text = mode != nullptr ? mode : "";
    const bool plus = text.find('+') != std::string::npos;
    int flags = 0;
    switch (text.empty() ? '\0' : text[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        why = fmt::format("\"{}\": unknown open mode \"{}\"", path, text);
        return nullptr;
    }
    const int fd = OpenUserFile(path, flags, permissions, why);
    if (fd < 0) {
        return nullptr;
    }
    std::string streamMode(1, text[0]);
    if (plus) {
        streamMode += '+';
    }
    std::FILE* file = ::fdopen(fd, streamMode.c_str());
    if (file == nullptr) {
        why = fmt::format("\"{}\" cannot be opened: {}", path, std::strerror(errno));
        ::close(fd);
    }
    return file;
}

bool ReadUserFile(const std::string& path, size_t maxBytes, std::string& text, std::string& why)
{
    const int fd = OpenUserFile(path, O_RDONLY, 0, why);
    if (fd < 0) {
        return false;
    }
    text.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = fmt::format("\"{}\" cannot be read: {}", path, std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            why = fmt::format("\"{}\" is larger than {} bytes", path, maxBytes);
            ok = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, std::string_view text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool WriteUserFile(const std::string& path, std::string_view text, bool append, std::string& why, mode_t permissions)
{
    const int fd = OpenUserFile(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), permissions, why);
    if (fd < 0) {
        return false;
    }
    if (!WriteAll(fd, text)) {
        why = fmt::format("\"{}\" could not be written: {}", path, std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        why = fmt::format("\"{}\" could not be written: {}", path, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace tw
