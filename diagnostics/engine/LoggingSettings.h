// The "Logging" page without its window: the log categories it offers with
// their mask bits, the boxes a stored mask checks, the "S,SET LOG LEVELS"
// command and mask that checked boxes give, and the short exchange that
// hands the command to the running twconnect on its Level1 port.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::diagnostics {

struct sLogCategory {
    std::string_view box;      // the check box's text
    std::string_view category; // the name sent to twconnect
    uint32_t bit;
};

inline constexpr size_t kLogCategoryCount = 12;
inline constexpr std::array<sLogCategory, kLogCategoryCount> kLogCategories = {{
    {"Level 1 Data", "L1Data", 0x4},
    {"Level 1 Requests", "L1Request", 0x8},
    {"Level 1 System", "L1System", 0x10},
    {"Level 1 Error", "L1Error", 0x20},
    {"Level 2 Data", "L2Data", 0x40},
    {"Level 2 Requests", "L2Request", 0x80},
    {"Level 2 System", "L2System", 0x100},
    {"Level 2 Error", "L2Error", 0x200},
    {"Lookup Data", "LookupData", 0x400},
    {"Lookup Requests", "LookupRequest", 0x800},
    {"Lookup Error", "LookupError", 0x1000},
    {"Debug", "Debug", 0x4000},
}};

// "Admin", "Information" and "Connectivity": always on, in every mask.
inline constexpr uint32_t kAlwaysOnMask = 0xA002;
// The mask stored when everything is logged.
inline constexpr uint32_t kAllLoggingMask = 1;
inline constexpr std::string_view kLogLevelValue = "Software\\Korvex\\Tidewell\\Startup\\LogLevel";
inline constexpr std::string_view kLogFileName = "TWConnectLog.txt";

// The group boxes and the category boxes (indexes into kLogCategories) each
// one sets to its own state.
struct sLogGroup {
    std::string_view box;
    std::vector<size_t> members;
};
const std::vector<sLogGroup>& LogGroups();
// The indexes of the three Data boxes.
inline constexpr std::array<size_t, 3> kDataBoxes = {0, 4, 8};

using LogChecks = std::array<bool, kLogCategoryCount>;

struct sLogBoxes {
    bool allLogging = false;
    LogChecks checks{};
};

// The boxes a stored mask checks: an odd mask checks "All Logging" alone; a
// mask from 1 to 65535 checks the box of each set bit; anything else none.
sLogBoxes BoxesFromMask(uint32_t mask);

struct sLogCommand {
    std::string command; // "S,SET LOG LEVELS,...\r\n"
    uint32_t mask = 0;
};

// allLogging: "All Logging" was checked and its warning confirmed; when it
// was declined, pass allLoggingDeclined (the command turns logging off).
sLogCommand BuildLogCommand(bool allLogging, bool allLoggingDeclined, const LogChecks& checks);

// The exchange's limits: no receive waits longer than kReceiveWait, the
// whole exchange (connect included) no longer than kExchangeLimit.
inline constexpr std::chrono::milliseconds kReceiveWait{2000};
inline constexpr std::chrono::milliseconds kExchangeLimit{5000};
inline constexpr int kMaxReceives = 10;

// Sends command to twconnect on 127.0.0.1:port and reads the reply until it
// holds "S,CURRENT LOG LEVELS" (true), the connection ends or a limit is
// reached (false). reply, when given, gets what arrived.
bool SendLogCommand(unsigned port, std::string_view command, std::string* reply = nullptr);

// The log file in folder.
std::string LogFilePath(const std::string& folder);

} // namespace tw::diagnostics
