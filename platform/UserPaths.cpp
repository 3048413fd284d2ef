/*
 * Builds per-user paths from environment variables, the first non-empty one deciding, and leaves
 * creating a folder and judging its privacy to MakeFolder.
 */
#include "platform/UserPaths.h"

#include "platform/UserFile.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tw {

namespace {

// A variable set to nothing reads the same as an unset one, so callers test only for empty.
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
    // The uid keeps users apart in the shared /tmp: uid 1000 gets /tmp/tidewell-1000.
    return "/tmp/tidewell-" + std::to_string(::getuid());
}

bool EnsurePrivateFolder(const std::string& folder)
{
    std::string why;
    return MakeFolder(folder, why, FolderLinks::Refuse) == FolderState::Private;
}

} // namespace tw
