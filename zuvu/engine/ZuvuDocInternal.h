// Helpers the news document's sources share; only they include this.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tw::zuvu {

// Each code once, at its first place.
inline std::vector<std::string> UniqueCodes(const std::vector<std::string>& codes)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& c : codes) {
        if (seen.insert(c).second) {
            out.push_back(c);
        }
    }
    return out;
}

inline bool IsSearchKey(const std::string& key)
{
    return key.rfind("Search", 0) == 0;
}

} // namespace tw::zuvu
