// The eight display programs as siblings of one another: the table the
// jump list is built from (in this order) and the ribbon's "Application
// Links" commands with their labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct sSiblingProgram {
    std::string exeName;
    std::string displayName;
};

// Charts, Market Depth, Zuvu, Option Chains, Market Scans, SnapQuote,
// Time & Sales, Watchlist.
const std::vector<sSiblingProgram>& SiblingProgramTable();

struct sApplicationLink {
    uint32_t command;
    std::string label;
    std::string exeName;
};

inline constexpr uint32_t ID_APP_LINK_FIRST = 45050;
inline constexpr uint32_t ID_APP_LINK_LAST = 45057;
inline constexpr const char* kApplicationLinksPanel = "Application Links";

// Commands 45050 to 45057 in order.
const std::vector<sApplicationLink>& ApplicationLinks();
// The link of a command; null outside the range.
const sApplicationLink* FindApplicationLink(uint32_t command);

// "Open " and the display name without its leading "Tidewell ".
std::string JumpListTaskTitle(const std::string& displayName);

// The name of a program's packaged desktop entry and icon (as the package
// names its launcher): "tidewell-" and the program's name without ".exe",
// without a leading "TW", in lower case ("TWTimeAndSales.exe" gives
// "tidewell-timeandsales", "DUVazu" "tidewell-duvazu").
std::string PackagedEntryName(const std::string& exeName);

} // namespace tw
