#include "common/KorvexRegBase.h"

#include "common/RegValue.h"
#include "platform/UserFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tw {

namespace {

std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool CreateDirectoryTree(const std::string& folder)
{
    // A folder that is there counts, private or not: these are the folders
    // the settings name (logs, saved lists), and the files opened in them
    // refuse one that others can change, each with its own message.
    std::string why;
    return MakeFolder(folder, why) != FolderState::Missing;
}

std::string LocalAppDataFolder()
{
    if (std::string home = EnvText("TIDEWELL_HOME"); !home.empty()) {
        return home;
    }
    if (std::string data = EnvText("XDG_DATA_HOME"); !data.empty()) {
        return data;
    }
    std::string home = EnvText("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            home = pw->pw_dir;
        }
    }
    return home.empty() ? std::string() : home + "/.local/share";
}

CKorvexRegBase::CKorvexRegBase() : m_appDataFolder(LocalAppDataFolder())
{
    m_defaultFolder = m_appDataFolder + "/Korvex";
}

std::string CKorvexRegBase::GetFolderSetting(std::string_view valuePath, std::string_view subFolder)
{
    std::string folder = m_defaultFolder + std::string(subFolder);
    CreateDirectoryTree(folder);
    return ReadRegistryString(valuePath, folder);
}

std::string CLoggingReg::GetLogPath()
{
    std::string folder = ReadRegistryString(kLogPathValue, m_defaultFolder);
    if (folder.empty()) {
        folder = m_defaultFolder;
    }
    WriteRegistryString(kLogPathValue, folder);
    CreateDirectoryTree(folder);
    return folder;
}

std::string CWatchlistReg::GetFolder()
{
    std::string folder = GetFolderSetting(kFolderValue, "");
    size_t first = 0;
    while (first < folder.size() && IsBlank(folder[first])) {
        ++first;
    }
    size_t last = folder.size();
    while (last > first && IsBlank(folder[last - 1])) {
        --last;
    }
    folder = folder.substr(first, last - first);
    // A blank setting would put the watchlists in the file system's root.
    if (folder.empty()) {
        folder = m_defaultFolder;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    WriteRegistryString(kFolderValue, folder);
    return folder;
}

} // namespace tw
