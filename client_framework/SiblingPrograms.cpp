/*
 * Holds the fixed tables of the sibling programs and derives names from them. Both tables are
 * function-local statics, built on the first call, so references and pointers into them stay valid
 * until the process shuts down. The two name helpers work on plain strings and do not consult the
 * tables.
 */
#include "client_framework/SiblingPrograms.h"

#include <cctype>
#include <string_view>

namespace tw {

const std::vector<sSiblingProgram>& SiblingProgramTable()
{
    static const std::vector<sSiblingProgram> table = {
        {"TWCharts.exe", "Tidewell Charts"},
        {"TWMarketDepth.exe", "Tidewell Market Depth"},
        {"DUVazu.exe", "Tidewell Zuvu"},
        {"TWOptionChains.exe", "Tidewell Option Chains"},
        {"TWScans.exe", "Tidewell Market Scans"},
        {"TWSnapQuote.exe", "Tidewell SnapQuote"},
        {"TWTimeAndSales.exe", "Tidewell Time & Sales"},
        {"TWWatchlist.exe", "Tidewell Watchlist"},
    };
    return table;
}

const std::vector<sApplicationLink>& ApplicationLinks()
{
    static const std::vector<sApplicationLink> links = {
        {45050, "Watchlist", "TWWatchlist.exe"},       {45051, "Snap Quote", "TWSnapQuote.exe"},
        {45052, "Chart", "TWCharts.exe"},              {45053, "Time and Sales", "TWTimeAndSales.exe"},
        {45054, "Zuvu", "DUVazu.exe"},                 {45055, "Option Chains", "TWOptionChains.exe"},
        {45056, "Market Depth", "TWMarketDepth.exe"},  {45057, "Market Scans", "TWScans.exe"},
    };
    return links;
}

const sApplicationLink* FindApplicationLink(uint32_t command)
{
    if (command < ID_APP_LINK_FIRST || command > ID_APP_LINK_LAST) {
        return nullptr;
    }
    // The command's offset is the index: 45053 - 45050 = 3 gives "Time and Sales". This holds only
    // while the table has one entry per command, in ascending order without gaps.
    return &ApplicationLinks()[command - ID_APP_LINK_FIRST];
}

std::string JumpListTaskTitle(const std::string& displayName)
{
    constexpr std::string_view prefix = "Tidewell ";
    std::string_view name = displayName;
    if (name.substr(0, prefix.size()) == prefix) {
        name.remove_prefix(prefix.size());
    }
    return "Open " + std::string(name);
}

std::string PackagedEntryName(const std::string& exeName)
{
    std::string_view name = exeName;
    // The size test keeps a bare ".exe" from becoming an empty name. The match is case-sensitive,
    // as is the one for "TW" below.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".exe") {
        name.remove_suffix(4);
    }
    if (name.size() > 2 && name.substr(0, 2) == "TW") {
        name.remove_prefix(2);
    }
    std::string entry = "tidewell-";
    for (const char c : name) {
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        entry += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return entry;
}

} // namespace tw
