/*
 * Checks a web address, a folder or a file path and then hands it to xdg-open in a child process.
 * The three public functions differ only in their checks: a target that passes goes to
 * StartOpener, whose result becomes theirs, and a refusal returns before any process is started.
 */
#include "platform/ShellOpen.h"

#include "platform/ProgramLauncher.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

// Starts the desktop's standard opener, from the system's own folders only.
int StartOpener(const std::string& target)
{
    // The first executable path decides: when its start fails, that error is returned and the
    // second path is not tried.
    for (const char* opener : {"/usr/bin/xdg-open", "/bin/xdg-open"}) {
        if (::access(opener, X_OK) == 0) {
            pid_t pid = -1;
            const int rc = SpawnProgram(opener, {target}, {}, &pid);
            if (rc == 0) {
                ReapWhenEnded(pid); // the opener ends at once
                return 0;
            }
            spdlog::info("Unable to open {}. Error:{}", target, rc);
            return rc;
        }
    }
    spdlog::info("Unable to open {}: no desktop opener is installed.", target);
    return ENOENT;
}

bool HasBlanks(const std::string& text)
{
    // The length 5 keeps the final NUL in the set; from a plain C string the search would take
    // only the four characters before it.
    return text.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos;
}

} // namespace

int OpenWebPage(const std::string& url)
{
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || HasBlanks(url)) {
        spdlog::info("Not opening {}: not a web address.", url);
        return EINVAL;
    }
    return StartOpener(url);
}

int OpenFolder(const std::string& folder)
{
    struct stat st{};
    // An absolute path, so the opener cannot take it for an option or an address.
    if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos ||
        ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        spdlog::info("Not opening {}: not an existing folder.", folder);
        return EINVAL;
    }
    return StartOpener(folder);
}

int OpenDocument(const std::string& file)
{
    struct stat st{};
    // c_str() ends at the first NUL, so without the NUL test stat could check a shorter path than
    // the string holds.
    if (file.empty() || file.front() != '/' || file.find('\0') != std::string::npos || ::stat(file.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        spdlog::info("Not opening {}: not an existing file.", file);
        return EINVAL;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset; either one alone is enough.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        spdlog::info("Not opening {}: no display to show it on.", file);
        return ENXIO;
    }
    return StartOpener(file);
}

} // namespace tw
