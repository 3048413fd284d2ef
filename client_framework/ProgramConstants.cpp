/*
 * Holds the fixed table of display programs and looks entries up in it. The table is built on
 * first use and stays unchanged for the rest of the run, so the references and pointers handed out
 * remain valid. Binary names are not stored: they are derived from an entry's exe name by dropping
 * the final ".exe".
 */
#include "client_framework/ProgramConstants.h"

#include <strings.h>

namespace tw {

std::string StripExeSuffix(std::string_view name)
{
    // The suffix must follow at least one character: "TWCharts.EXE" gives "TWCharts", while a bare
    // ".exe" comes back whole.
    if (name.size() > 4 && ::strncasecmp(name.data() + name.size() - 4, ".exe", 4) == 0) {
        name.remove_suffix(4);
    }
    return std::string(name);
}

std::string ProgramConstants::BinaryName() const
{
    return StripExeSuffix(exeName);
}

const std::vector<ProgramConstants>& AllProgramConstants()
{
    // The scans program picks its own window title; "Tidewell Market Scans"
    // is what the sibling table shows for it.
    static const std::vector<ProgramConstants> all = {
        {"TWCharts.exe", "1.10.3.0", "TWCharts", "TIDEWELL_CHARTS", "Tidewell Charts", "Korvex.Tidewell.Charts",
         "Charts"},
        {"TWWatchlist.exe", "1.8.3.0", "TWWatchlist", "TIDEWELL_WATCHLIST", "Tidewell Watchlist",
         "Korvex.Tidewell.Watchlist", "Watchlist"},
        {"TWOptionChains.exe", "1.9.5.0", "TWOptionChains", "TIDEWELL_CHAINS", "Tidewell Option Chains",
         "Korvex.Tidewell.OptionChains", "OptionChains"},
        {"TWTimeAndSales.exe", "1.12.2.0", "TWTimeAndSales", "TIDEWELL_TIME_AND_SALES", "Tidewell Time & Sales",
         "Korvex.Tidewell.TimeAndSales", "TimeAndSales"},
        {"TWMarketDepth.exe", "1.9.2.0", "TWMarketDepth", "TIDEWELL_MARKETDEPTH", "Tidewell Market Depth",
         "Korvex.Tidewell.MarketDepth", "MarketDepth"},
        {"DUVazu.exe", "1.8.3.0", "DUVazu", "TIDEWELL_ZUVU", "Tidewell Zuvu", "Korvex.Tidewell.Zuvu", "Zuvu"},
        {"TWScans.exe", "1.9.3.0", "TWScans", "TIDEWELL_SCANS", "Tidewell Market Scans", "Korvex.Tidewell.MarketScan",
         "MarketScans"},
        {"TWSnapQuote.exe", "1.8.2.0", "TWSnapQuote", "TIDEWELL_SNAPQUOTE", "Tidewell SnapQuote",
         "Korvex.Tidewell.SnapQuote", "SnapQuote"},
    };
    return all;
}

const ProgramConstants* FindProgramConstants(std::string_view exeName)
{
    for (const auto& program : AllProgramConstants()) {
        // Case counts and the suffix is part of the name: neither "TWCharts" nor "twcharts.exe"
        // finds an entry.
        if (program.exeName == exeName) {
            return &program;
        }
    }
    return nullptr;
}

const ProgramConstants& WatchlistConstants()
{
    // Index 1 is the watchlist's place in the table, so reordering the entries or putting one
    // ahead of it changes what this returns.
    return AllProgramConstants()[1];
}

} // namespace tw
