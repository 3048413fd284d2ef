// CRecentFileStore: the recent-files list kept between runs, as the values
// "File1", "File2", ... (most recent first) of one registry key of the
// current user. Reading stops at the first missing or empty value and takes
// at most the list's size; writing replaces the whole list. A key that
// cannot be opened or written is logged and leaves the list as it was.
// Every running copy of a program shares the key: the last list written wins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tw {

class CRecentFileStore {
public:
    CRecentFileStore(std::string keyPath, size_t maxFiles) : m_keyPath(std::move(keyPath)), m_max(maxFiles) {}

    std::vector<std::string> Load() const;
    void Save(const std::vector<std::string>& files) const;

private:
    std::string m_keyPath;
    size_t m_max;
};

} // namespace tw
