// The PC Info page's machine report without the page: user, host and
// address, operating system and kernel, CPU, memory, drives, the install
// folder and the version blocks of the suite's files there. CPCInfo holds
// the three probes of the machine (CPU, drives, operating system), each
// returning its block of text; BuildMachineReport puts the report together.
//
// Reads /etc/os-release, /proc/cpuinfo, /proc/meminfo, /proc/mounts and
// /dev/disk/by-label; a probe that fails leaves its part empty.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace tw::diagnostics {

// The longest line the machine report reads from a system file; the rest of
// a longer line is skipped, so a huge line costs no memory.
inline constexpr size_t kMaxReportLine = 4096;
// One line of in without its line end, at most limit characters of it kept;
// false at the end of the input.
bool ReadBoundedLine(std::istream& in, std::string& line, size_t limit = kMaxReportLine);

class CPCInfo {
public:
    // "Vendor : ...\r\nProcessor : ...\r\nIdentifier : ...\r\nNumber of
    // physical CPU cores: n\r\nCPU MHz : m" (no line end after it).
    std::string GetCPUInfo() const;
    // For "/" and each other mounted /dev/ device: its sizes, label, serial
    // number and file system.
    std::string GetDriveInfo() const;
    // "<PRETTY_NAME>, <machine>\r\nkernel version <release>\r\n\r\n".
    std::string GetOSVersion() const;
};

// The suite's files as the report checks them: the programs, the marker
// "Deprecated", then files the suite no longer ships.
inline constexpr std::array<std::string_view, 22> kSuiteFiles = {
    "twconnect",     "DUVazu",       "TWSnapQuote",   "TWOptionChains", "TWWatchlist",   "TWTimeAndSales",
    "TWCharts",      "TWMarketDepth", "TWScans",      "twlink",         "Deprecated",    "libTWQuoteCom.so",
    "libTWTicker.so", "twlinkstart", "libTWSymLookup.so", "libTWHistLookup.so", "libTWNewsLookup.so",
    "libTWChainLookup.so", "TWQuoteWindow", "TWNewsReader", "TWQuoteList", "TWScanner"};
inline constexpr std::string_view kDeprecatedMarker = "Deprecated";

// "1A2B3C4D" -> "1A2B-3C4D" (eight hex digits, zero-padded).
std::string SerialNumberText(uint32_t serial);

struct sReportSources {
    std::string installFolder;  // with its trailing '/'; empty when none
    bool folderFromRegistry = false;
    std::string installVersion; // empty when none is recorded
    // Reads a file's version block: false when it has none.
    std::function<bool(const std::string& path, std::string& fileVersion, std::string& productVersion)> version;
};

std::string BuildMachineReport(const CPCInfo& info, const sReportSources& sources);

} // namespace tw::diagnostics
