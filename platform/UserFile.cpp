#include "platform/UserFile.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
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

namespace {

// The folder part of path ("." for a bare name, "/" for a name at the root).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary of a file is the file's name, "." and six letters or digits.
constexpr size_t kTempSuffix = 6;

bool IsTemporaryOf(std::string_view entry, std::string_view base)
{
    if (entry.size() != base.size() + 1 + kTempSuffix || entry.substr(0, base.size()) != base ||
        entry[base.size()] != '.') {
        return false;
    }
    return std::all_of(entry.end() - kTempSuffix, entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string TemporaryName(const std::string& path)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = path + ".";
    for (size_t i = 0; i < kTempSuffix; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

// Removes the temporaries of path that a writer killed before its rename
// left behind. A writer holds an exclusive lock on its named temporary, so
// one that can be locked belongs to nobody; only regular files of this user
// are touched, and only while the name still leads to the file locked.
void RemoveLeftoverTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, base)) {
            continue;
        }
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlinkat(dirFd, entry->d_name, 0) == 0) {
            spdlog::info("Removed \"{}/{}\", left by a save that did not finish", folder, entry->d_name);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A descriptor for the new text of path: a file without a name in path's
// folder (O_TMPFILE), so that a kill while it is written leaves nothing;
// where the file system cannot make one, a named temporary (mkstemp), locked
// at once so that a clean-up knows it is in use. temp is empty for the
// former.
int OpenTemporary(const std::string& path, std::string& temp)
{
    temp.clear();
    int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    temp = path + ".XXXXXX";
    fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
    } else {
        temp.clear();
    }
    return fd;
}

// Gives the complete, unnamed temporary the name target (keepExisting) or a
// free temporary name beside path, locked first so that a clean-up leaves
// it alone.
bool NameTemporary(int fd, const std::string& path, bool atTarget, std::string& temp)
{
    ::flock(fd, LOCK_EX);
    const std::string self = fmt::format("/proc/self/fd/{}", fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = atTarget ? path : TemporaryName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
            return true;
        }
        if (errno != EEXIST || atTarget) {
            break;
        }
    }
    return false;
}

// Syncs the folder, so that the rename itself outlives a crash. The new
// file is in place either way: a failure here is only logged.
void SyncFolder(const std::string& path)
{
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || ::fsync(dirFd) != 0) {
        spdlog::warn("The folder of \"{}\" could not be synced: {}", path, std::strerror(errno));
    }
    if (dirFd >= 0) {
        ::close(dirFd);
    }
}

} // namespace

bool ReplaceUserFile(const std::string& path, std::string_view text, std::string& why, const ReplaceOptions& options)
{
    if (path.empty() || path.back() == '/') {
        why = fmt::format("\"{}\" names no file", path);
        errno = EINVAL;
        return false;
    }
    if (options.privateFolder) {
        std::string reason;
        if (!IsPrivateFolder(FolderOf(path), reason)) {
            why = fmt::format("\"{}\" was not written: {}", path, reason);
            errno = EPERM;
            return false;
        }
    }
    if (options.removeLeftovers) {
        RemoveLeftoverTemporaries(path);
    }
    std::string temp;
    const int fd = OpenTemporary(path, temp);
    if (fd < 0) {
        const int error = errno;
        why = fmt::format("cannot create a file beside \"{}\": {}", path, std::strerror(error));
        errno = error;
        return false;
    }
    auto fail = [&](const char* what) {
        const int error = errno;
        why = fmt::format("cannot {} \"{}\": {}", what, path, std::strerror(error));
        ::close(fd);
        if (!temp.empty()) {
            ::unlink(temp.c_str());
        }
        errno = error;
        return false;
    };
    // The permissions of the file replaced (never those of a link's target,
    // never its set-id bits), else the ones asked for.
    mode_t mode = options.permissions;
    struct stat existing {};
    if (!options.forcePermissions && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 0777;
    }
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, text) || ::fsync(fd) != 0) {
        return fail("write");
    }
    if (options.keepExisting) {
        // Linked into place, never over a file already there.
        bool linked = false;
        if (temp.empty()) {
            linked = NameTemporary(fd, path, true, temp);
            temp.clear();
        } else {
            linked = ::link(temp.c_str(), path.c_str()) == 0;
            const int error = errno;
            ::unlink(temp.c_str());
            temp.clear();
            errno = error;
        }
        if (!linked) {
            return fail("create");
        }
    } else {
        if (temp.empty() && !NameTemporary(fd, path, false, temp)) {
            return fail("write");
        }
        // The lock stays until the rename is done: the descriptor closes last.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            return fail("replace");
        }
    }
    SyncFolder(path);
    if (::close(fd) != 0) {
        // The data was synced before the rename: nothing is lost.
        spdlog::warn("Closing \"{}\" after it was written: {}", path, std::strerror(errno));
    }
    return true;
}

} // namespace tw
