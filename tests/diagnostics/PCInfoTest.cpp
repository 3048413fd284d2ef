// The machine report: its parts in order with this machine's own values,
// and the suite's files as found in the install folder.
#include "diagnostics/engine/PCInfo.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace tw::diagnostics;

namespace {

// Returns the text after the first line that begins with key and separator, or an empty string
// when the file cannot be read or has no such line. The tail trim takes k and B along with blanks
// and quotes, so "MemTotal:  2049 kB" gives "2049" and PRETTY_NAME="X 1" gives X 1.
std::string ValueOf(const char* path, const std::string& key, char separator)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Looking for key and separator together at position 0 keeps a key from matching a longer
        // one that begins the same way, as VERSION would match VERSION_ID.
        if (line.rfind(key + separator, 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(" \""));
            // If only trimmed characters are left, npos + 1 wraps to 0 and the whole value is
            // erased.
            value.erase(value.find_last_not_of(" \"kB") + 1);
            return value;
        }
    }
    return {};
}

TEST(PCInfo, ShowsSerialNumbersAsTwoGroupsOfFourHexDigits)
{
    // The high 16 bits come first, and each group keeps its leading zeros: 0x1234 has an empty
    // high half and still shows four digits there.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x1A2B3C4D, "1A2B-3C4D"}, {0x1234, "0000-1234"}, {0, "0000-0000"}, {0xFFFFFFFF, "FFFF-FFFF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SerialNumberText(c.first), c.second);
    }
}

TEST(PCInfo, AHugeLineOfASystemFileIsReadOnlyInPart)
{
    // The short second line shows that the rest of the cut line is skipped, not handed out as
    // further lines. The last line has no newline and must still be returned before the end is
    // reported.
    std::istringstream in(std::string(10 * 1024 * 1024, 'x') + "\nnext\n" + std::string(5, 'y'));
    std::string line;
    ASSERT_TRUE(ReadBoundedLine(in, line));
    EXPECT_EQ(line.size(), kMaxReportLine);
    ASSERT_TRUE(ReadBoundedLine(in, line));
    EXPECT_EQ(line, "next");
    ASSERT_TRUE(ReadBoundedLine(in, line));
    EXPECT_EQ(line, "yyyyy");
    EXPECT_FALSE(ReadBoundedLine(in, line));
}

TEST(PCInfo, ReportsThisMachineInItsParts)
{
    const std::string report = BuildMachineReport(CPCInfo(), {});
    size_t at = 0;
    for (const char* heading :
         {"--- Machine Info ---\r\nComputer Name: ", "\r\nIP Address: ", "\r\nUser Name: root\r\n\r\n",
          "--- OS Info ---\r\n", "\r\nkernel version ", "\r\n\r\n--- CPU Info ---\r\nVendor : ", "\r\nProcessor : ",
          "\r\nIdentifier : ", "\r\nNumber of physical CPU cores: ", "\r\nCPU MHz : ",
          "\r\n\r\n--- Memory Info ---\r\nInstalled RAM: ", " MB\r\nMemory Available: ", " MB\r\nUsed RAM: %",
          "\r\nFree RAM: %", "\r\n\r\n--- Drive Info ---\r\n*** Hard Disk: (/) ***\r\nTotal size: ",
          "\r\nSerial Number: ", "\r\nFile System: ",
          "\r\n\r\nChecking version info for Tidewell files in install directory\r\n"}) {
        // The heading with the user name root can only match when the test runs as uid 0; for
        // other users it is left out and the search goes on from the same place.
        if (std::string(heading).find("root") != std::string::npos && getuid() != 0) {
            continue;
        }
        const size_t next = report.find(heading, at);
        ASSERT_NE(next, std::string::npos) << heading << "\n" << report;
        // One character past the start of the match, not past its end: the next heading may
        // overlap this one but cannot come before it.
        at = next + 1;
    }
    EXPECT_NE(report.find("--- OS Info ---\r\n" + ValueOf("/etc/os-release", "PRETTY_NAME", '=') + ", "),
              std::string::npos);
    EXPECT_NE(report.find("Number of physical CPU cores: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "\r\n"),
              std::string::npos);
    const long totalKb = std::stol(ValueOf("/proc/meminfo", "MemTotal", ':'));
    // Kilobytes are rounded up to whole megabytes: 2049 kB gives 3072 / 1024 = 3 MB.
    EXPECT_NE(report.find("Installed RAM: " + std::to_string((totalKb + 1023) / 1024) + " MB"), std::string::npos);
}

TEST(PCInfo, ListsTheSuiteFilesFoundAndMissing)
{
    sReportSources sources;
    // Ends with a slash because the file name is appended directly, which gives the paths used as
    // keys below.
    sources.installFolder = "/opt/tidewell/";
    sources.folderFromRegistry = true;
    sources.installVersion = "6.2";
    const std::map<std::string, std::pair<std::string, std::string>> present = {
        {"/opt/tidewell/twconnect", {"6.2.4.2", "6.2"}}, {"/opt/tidewell/TWQuoteWindow", {"1.0.0.1", "1.0"}}};
    // Returning false makes the report say "Not Found". The map is captured by reference, so it
    // has to live until the report is built.
    sources.version = [&present](const std::string& path, std::string& file, std::string& product) {
        const auto it = present.find(path);
        if (it == present.end()) {
            return false;
        }
        file = it->second.first;
        product = it->second.second;
        return true;
    };
    const std::string report = BuildMachineReport(CPCInfo(), sources);
    // Cuts off the part that differs between machines. If the text is missing, substr gets npos
    // and throws, which fails the test.
    const std::string files = report.substr(report.find("Tidewell install location"));
    EXPECT_EQ(files,
              "Tidewell install location from registry: /opt/tidewell/\r\n"
              "Tidewell install version from registry: 6.2\r\n"
              "\r\n\r\nChecking version info for Tidewell files in install directory\r\n"
              "Found    : twconnect\r\n  Version: 6.2.4.2  Release: 6.2\r\n\r\n"
              "Not Found: DUVazu\r\n\r\nNot Found: TWSnapQuote\r\n\r\nNot Found: TWOptionChains\r\n\r\n"
              "Not Found: TWWatchlist\r\n\r\nNot Found: TWTimeAndSales\r\n\r\nNot Found: TWCharts\r\n\r\n"
              "Not Found: TWMarketDepth\r\n\r\nNot Found: TWScans\r\n\r\nNot Found: twlink\r\n\r\n"
              "Found Deprecated   : TWQuoteWindow\r\n  Version: 1.0.0.1  Release: 1.0\r\n\r\n");
}

} // namespace
