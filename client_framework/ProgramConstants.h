// ProgramConstants: what each display program is called where it meets the
// rest of the suite: its exe name (the name the suite's texts and saved
// workspaces use; the binary itself has no ".exe"), version, the client name
// it announces to twconnect, the product id and version it starts twconnect
// with, its window title, its desktop application id and the name of its
// settings profile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct ProgramConstants {
    std::string exeName;       // "TWWatchlist.exe"
    std::string version;       // "1.8.3.0"
    std::string clientName;    // "TWWatchlist"
    std::string productId;     // "TIDEWELL_WATCHLIST"
    std::string productTitle;  // "Tidewell Watchlist"
    std::string applicationId; // "Korvex.Tidewell.Watchlist"
    std::string profileName;   // "Watchlist": key under DisplayApps

    // The binary's name in the install folder: the exe name without ".exe".
    std::string BinaryName() const;
};

// The suite's version and the protocol the programs ask twconnect for.
inline constexpr std::string_view kSuiteName = "Tidewell";
inline constexpr std::string_view kSuiteVersion = "6.2.4.2";
inline constexpr std::string_view kProtocolVersion = "6.2";
// The connection manager's exe name in texts, and its binary.
inline constexpr std::string_view kTwconnectExeName = "twconnect.exe";
inline constexpr std::string_view kTwconnectBinary = "twconnect";

// The eight display programs: charts, watchlist, option chains, time and
// sales, market depth, news, market scans, snapshot quote.
const std::vector<ProgramConstants>& AllProgramConstants();
// By exe name (exact); null when none has it.
const ProgramConstants* FindProgramConstants(std::string_view exeName);
const ProgramConstants& WatchlistConstants();

// name without a final ".exe" (any case).
std::string StripExeSuffix(std::string_view name);

} // namespace tw
