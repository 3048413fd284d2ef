/*
 * Keeps log files to their user alone: one function vets a folder, and a hook that runs before the
 * sink opens a file makes or checks that file itself, then narrows its older siblings.
 */
#include "common/PrivateLogFiles.h"

#include "platform/UserFile.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr mode_t kLogFileMode = 0600;

// Files an older run left (the current one and those rotated away) that
// others could read.
void NarrowOlderLogFiles(const std::filesystem::path& current)
{
    const std::string stem = current.stem().string();
    const std::string extension = current.extension().string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(current.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // For "app.log" the stem "app" and extension ".log" also match a rotated "app.1.log", but
        // not "app.txt".
        if (name.rfind(stem, 0) != 0 || entry.path().extension().string() != extension) {
            continue;
        }
        struct stat st {};
        // lstat describes a link itself rather than its target, so S_ISREG passes over links. Mode
        // 0644 & 0077 gives 0044, so such a file is narrowed.
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 0077) != 0) {
            ::chmod(entry.path().c_str(), kLogFileMode);
        }
    }
}

} // namespace

bool CanHoldLogs(const std::string& folder)
{
    std::string why;
    if (IsPrivateFolder(folder, why, FolderLinks::Refuse)) {
        return true;
    }
    spdlog::error("No log is written in \"{}\": {}", folder, why);
    return false;
}

spdlog::file_event_handlers PrivateLogFiles()
{
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        std::string why;
        // The mode passed with O_CREAT counts only for a new file; the fchmod below also sets it
        // on one that existed.
        const int fd = OpenUserFile(name, O_WRONLY | O_CREAT | O_APPEND, kLogFileMode, why, FolderLinks::Refuse);
        if (fd < 0) {
            throw CRefusedLogFile(why);
        }
        ::fchmod(fd, kLogFileMode);
        ::close(fd);
        NarrowOlderLogFiles(name);
    };
    return handlers;
}

} // namespace tw
