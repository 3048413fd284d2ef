#include "platform/UserPaths.h"

#include "platform/UserFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

std::string EnvOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string TidewellHomeFolder()
{
    std::string home = EnvOrEmpty("TIDEWELL_HOME");
    if (!home.empty()) {
        return home;
    }
    std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    if (!config.empty()) {
        return config + "/tidewell";
    }
    return EnvOrEmpty("HOME") + "/.config/tidewell";
}

std::string UserRuntimeFolder()
{
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        return runtime + "/tidewell";
    }
    return "/tmp/tidewell-" + std::to_string(::getuid());
}

bool EnsurePrivateFolder(const std::string& folder)
{
    if (folder.empty()) {
        return false;
    }
    // Create each level; only the last one is made private, the parents may
    // be shared folders such as /tmp.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') {
            continue;
        }
        std::string level = folder.substr(0, pos);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::string why;
    return IsPrivateFolder(folder, why, FolderLinks::Refuse);
}

} // namespace tw
