/*
 * Saves the recent-files list as numbered registry values and loads it back, with both sides
 * counting from File1 up to the same limit.
 */
#include "watchlist/ui/RecentFileStore.h"

#include "platform/Registry.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tw {

namespace {

std::string ValueName(size_t index)
{
    return fmt::format("File{}", index + 1);
}

} // namespace

std::vector<std::string> CRecentFileStore::Load() const
{
    std::vector<std::string> files;
    CRegKey key;
    // A key that cannot be opened, as before the first save, gives an empty list.
    if (!key.Open(HKEY_CURRENT_USER, m_keyPath, KEY_READ)) {
        return files;
    }
    for (size_t i = 0; i < m_max; ++i) {
        RegRead<std::string> path = key.ReadString(ValueName(i));
        if (!path || path->empty()) {
            break;
        }
        files.push_back(std::move(*path));
    }
    return files;
}

void CRecentFileStore::Save(const std::vector<std::string>& files) const
{
    // The whole list or none of it.
    WriteSettingsToldByStore([&] {
        CRegKey key;
        RegResult result = key.Create(HKEY_CURRENT_USER, m_keyPath);
        for (size_t i = 0; result && i < m_max; ++i) {
            if (i < files.size()) {
                result = key.SetStringValue(ValueName(i), files[i]);
            } else {
                // Clears what a longer list left behind: with a limit of 4 and two files, File3
                // and File4 go, or Load would bring the old entries back.
                key.DeleteValue(ValueName(i)); // fails only where nothing is stored
            }
        }
        if (!result) {
            spdlog::warn("Recent files: cannot write \"{}\" (error {})", m_keyPath, result.Number());
        }
        return true;
    });
}

} // namespace tw
