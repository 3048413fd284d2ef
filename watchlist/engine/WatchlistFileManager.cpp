#include "watchlist/engine/WatchlistFileManager.h"

#include "platform/UserFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "client_framework/marketdata/FeedNumbers.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace tw::watchlist {

using namespace tw::marketdata;

namespace {

const char* Bool(bool on)
{
    return on ? "TRUE" : "FALSE";
}

// The text up to the next ";" (all of it when there is none); rest moves past it.
std::string_view NextField(std::string_view& rest)
{
    const size_t semi = rest.find(';');
    const std::string_view field = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    return field;
}

} // namespace

std::string CWatchlistFileManager::FormatWatchlist(const WindowPlacement& placement) const
{
    const CWatchlistDoc& d = m_doc;
    std::string text;
    text += fmt::format("Window={};{};{};{};{};{}\r\n", placement.rect.left, placement.rect.top, placement.rect.width,
                        placement.rect.height, Bool(placement.maximized), Bool(placement.alwaysOnTop));
    text += fmt::format("TrailingRows={}\r\n", d.trailingRows);
    text += fmt::format("LockedColumns={}\r\n", d.lockedColumns);
    text += fmt::format("ShowRowNumbers={}\r\n", Bool(d.showRowNumbers));
    text += fmt::format("ShowToolBar={}\r\n", Bool(d.showToolBar));
    text += fmt::format("ShowEllipsis={}\r\n", Bool(m_settings.GetBool("ShowEllipsis")));
    text += fmt::format("ShowGridLines={}\r\n", Bool(m_settings.GetBool("ShowGridLines")));
    text += fmt::format("UseGridPrecision={}\r\n", Bool(d.m_formatting.GetUseGridPrecision()));
    text += fmt::format("UseDefaultAlignment={}\r\n", Bool(d.useDefaultAlignment));
    text += fmt::format("Sort={};{};{};{}\r\n", d.sortColumn, Bool(d.sortAscending), Bool(d.autoSort),
                        d.autoSortIntervalMs / 1000);
    text += "Columns=";
    const CColumnMap& columns = d.m_columns;
    for (int p = 1; p < columns.GetDisplayCount(); ++p) {
        const sColumnInfo* info = columns.ByPosition(p);
        if (info->width > 0 && info->name != " ") {
            text += fmt::format("{}:{};", info->name, info->width * 10);
        }
    }
    text += "\r\n";
    text += "Symbols=" + m_doc.m_invalid.BuildSymbolsValue() + "\r\n";
    text += "Annotations=" + m_doc.m_invalid.BuildAnnotationsValue() + "\r\n";
    text += "Alerts=" + d.m_alerts.GetAlertsText() + "\r\n";
    text += "Notes=" + FormatNotesValue(d.m_notes) + "\r\n";
    text += "Formatting=" + d.m_formatting.FormatAll() + "\r\n";
    return text;
}

void CWatchlistFileManager::ParseLine(std::string_view line)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    CWatchlistDoc& d = m_doc;
    if (key == "Columns") {
        std::string columns(value);
        if (value.empty()
            || (value.size() >= 7 && value.substr(0, 7) != "Symbol:" && value.find(";Symbol:") == std::string_view::npos)) {
            columns.insert(0, "Symbol:1000;");
        }
        d.m_columns.LoadColumns(columns);
    } else if (key == "Symbols") {
        // The document rebuilds the row index once the whole file is read.
        m_rowsPastLimit += d.m_symbols.SetSymbolsText(value, false);
    } else if (key == "Annotations") {
        d.m_invalid.LoadAnnotationsValue(value);
    } else if (key == "Alerts") {
        d.m_alerts.LoadAlertsText(value);
    } else if (key == "Notes") {
        LoadNotesValue(d.m_notes, value);
    } else if (key == "Formatting") {
        d.m_formatting.Parse(value);
    } else if (key == "Window") {
        WindowPlacement placement;
        placement.rect.left = ReadInt(NextField(value));
        placement.rect.top = ReadInt(NextField(value));
        placement.rect.width = ReadInt(NextField(value));
        placement.rect.height = ReadInt(NextField(value));
        placement.maximized = NextField(value) == "TRUE";
        placement.alwaysOnTop = value == "TRUE";
        d.m_placement = placement;
    } else if (key == "TrailingRows") {
        d.trailingRows = std::clamp(ReadInt(value), 0, CWatchlistDoc::kMaxTrailingRows);
    } else if (key == "LockedColumns") {
        d.lockedColumns = std::max(ReadInt(value), 0);
    } else if (key == "ShowRowNumbers") {
        d.showRowNumbers = value == "TRUE";
    } else if (key == "ShowToolBar") {
        d.showToolBar = value == "TRUE";
    } else if (key == "UseGridPrecision") {
        d.m_formatting.SetUseGridPrecision(value == "TRUE");
    } else if (key == "UseDefaultAlignment") {
        d.useDefaultAlignment = value == "TRUE";
    } else if (key == "ShowEllipsis" || key == "ShowGridLines") {
        m_settings.SetBool(std::string(key), value == "TRUE");
    } else if (key == "Sort") {
        d.sortColumn = ReadInt(NextField(value));
        d.sortAscending = NextField(value) == "TRUE";
        d.autoSort = NextField(value) == "TRUE";
        d.autoSortIntervalMs = std::clamp(ReadInt(NextField(value)), 0, CWatchlistDoc::kMaxAutoSortSeconds) * 1000;
    }
}

bool CWatchlistFileManager::ReadFile(const std::string& path, std::string& text, std::string& error)
{
    // Opened without waiting (a FIFO would hold the open until a writer
    // came), not through a link, and read only when it is a regular file in
    // a folder nobody else can write.
    if (ReadUserFile(path, kMaxFileBytes, text, error)) {
        return true;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        error = fmt::format("\"{}\" is not a watchlist file", path);
    }
    return false;
}

namespace {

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

// Removes the temporaries of path that a save killed before its rename left
// behind. A save in progress holds an exclusive lock on its temporary, so a
// temporary that can be locked belongs to nobody; only regular files of this
// user are touched, and only while the name still leads to the file locked.
void RemoveStaleTemporaries(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
            spdlog::info("Watchlist: removed \"{}/{}\", left by a save that did not finish", folder, entry->d_name);
        }
        ::close(fd);
    }
    ::closedir(dir);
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

// A descriptor for the new text of path: a file without a name in path's
// folder (O_TMPFILE), so that a kill while it is written leaves nothing;
// where the file system cannot make one, a named temporary (mkstemp), locked
// at once so that the next save knows it is not stale. temp is empty for
// the former.
int OpenTemporary(const std::string& path, std::string& temp)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    temp.clear();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    temp = path + ".XXXXXX";
    fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
    }
    return fd;
}

// Gives the complete, unnamed temporary a name beside path, locked first so
// that another save's clean-up leaves it alone.
bool NameTemporary(int fd, const std::string& path, std::string& temp)
{
    ::flock(fd, LOCK_EX);
    const std::string self = fmt::format("/proc/self/fd/{}", fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = TemporaryName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    temp.clear();
    return false;
}

} // namespace

bool CWatchlistFileManager::WriteFileReplacing(const std::string& path, std::string_view text, std::string& error)
{
    // A file ReadFile would refuse is not written: the old one stays.
    if (text.size() > kMaxFileBytes) {
        error = fmt::format("\"{}\" not saved: the watchlist would be larger than {} bytes", path, kMaxFileBytes);
        return false;
    }
    RemoveStaleTemporaries(path);
    std::string temp;
    const int fd = OpenTemporary(path, temp);
    if (fd < 0) {
        error = fmt::format("cannot create a file beside \"{}\": {}", path, std::strerror(errno));
        return false;
    }
    auto fail = [&](const char* what) {
        error = fmt::format("cannot {} \"{}\": {}", what, path, std::strerror(errno));
        ::close(fd);
        if (!temp.empty()) {
            ::unlink(temp.c_str());
        }
        return false;
    };
    // Keep the permissions of the file being replaced (or the usual ones).
    struct stat existing {};
    ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    if (!WriteAll(fd, text)) {
        return fail("write");
    }
    if (::fsync(fd) != 0) {
        return fail("write");
    }
    if (temp.empty() && !NameTemporary(fd, path, temp)) {
        return fail("write");
    }
    // The lock stays until the rename is done: the descriptor closes last.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return fail("replace");
    }
    if (::close(fd) != 0) {
        // The data was synced before the rename: nothing is lost.
        spdlog::warn("Watchlist: closing \"{}\" after the save: {}", path, std::strerror(errno));
    }
    return true;
}

} // namespace tw::watchlist
