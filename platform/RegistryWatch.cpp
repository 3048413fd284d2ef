// A look at the store's folder through inotify, never at the store itself;
// see RegistryWatch.h.
#include "platform/RegistryWatch.h"

#include "platform/Registry.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

namespace tw {

CRegistryWatch::CRegistryWatch()
{
    Start();
}

void CRegistryWatch::Start()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_path = RegistryDatabasePath();
    const std::filesystem::path database = m_path;
    m_file = database.filename().string();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    // The folder, not the files: the write-ahead log comes and goes, and a
    // damaged store is replaced by a new file.
    const uint32_t events = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (::inotify_add_watch(m_fd, database.parent_path().c_str(), events) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CRegistryWatch::~CRegistryWatch()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CRegistryWatch::Changed()
{
    if (RegistryDatabasePath() != m_path) {
        // The store is another one now (its folder is read from the
        // environment): watched anew.
        Start();
        m_first = false;
        return true;
    }
    if (m_fd < 0) {
        return true;
    }
    bool changed = m_first;
    m_first = false;
    // Every event waiting is read; those of the store's files count (the
    // folder holds other files, which change all the time).
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            const std::string_view text(name, event.len != 0 ? ::strnlen(name, event.len) : 0);
            // The database, its write-ahead log and its journal.
            if ((event.mask & IN_Q_OVERFLOW) != 0 || text.substr(0, m_file.size()) == m_file) {
                changed = true;
            }
            at += sizeof(inotify_event) + event.len;
        }
    }
    return changed;
}

} // namespace tw
