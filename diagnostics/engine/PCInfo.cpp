/*
 * Collects facts about the machine from /proc, /etc and system calls and formats them as text with
 * \r\n line ends. BuildMachineReport runs the probes in a fixed order, appends each block to one
 * string, then checks the suite's files through the caller's version reader. The /proc and
 * os-release readers share ReadBoundedLine, and the key/value ones also ReadKeyValues. Failures
 * are absorbed where they happen, as an empty text, a zero or an error sentence, so the report is
 * still completed.
 */
#include "diagnostics/engine/PCInfo.h"

#include <arpa/inet.h>
#include <climits>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <netdb.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace tw::diagnostics {

// Reads character by character and drops what exceeds the limit while still consuming it, so the
// next call starts at the next line. With limit 3, "abcdef\n" gives "abc".
bool ReadBoundedLine(std::istream& in, std::string& line, size_t limit)
{
    line.clear();
    // Tells an empty line from the end of input: a last line without '\n' still returns true, and
    // only a call that reads nothing returns false.
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') {
            return true;
        }
        if (line.size() < limit) {
            line += static_cast<char>(c);
        }
    }
    return any;
}

namespace {

// "key : value" or "KEY=value" lines of a file, the first of each key.
std::map<std::string, std::string> ReadKeyValues(const char* path, char separator, size_t limit = 4096)
{
    // A file that can't be opened yields no lines, so callers get an empty map and use their own
    // defaults.
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    for (size_t n = 0; n < limit && ReadBoundedLine(in, line); ++n) {
        if (line.empty()) {
            break; // /proc/cpuinfo: the first processor's block only
        }
        // Only the first separator splits the line, so the value may contain further ones.
        const size_t at = line.find(separator);
        if (at == std::string::npos) {
            continue;
        }
        // Quotes are stripped along with blanks and tabs, so PRETTY_NAME="Some Linux" is stored as
        // Some Linux. Text made only of these characters becomes empty.
        auto trim = [](std::string s) {
            const size_t first = s.find_first_not_of(" \t\"");
            const size_t last = s.find_last_not_of(" \t\"");
            return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
        };
        // emplace leaves an existing key alone, which is what makes the first occurrence win.
        values.emplace(trim(line.substr(0, at)), trim(line.substr(at + 1)));
    }
    return values;
}

std::string MachineName()
{
    utsname names{};
    return ::uname(&names) == 0 ? names.machine : "";
}

struct sMount {
    std::string device;
    std::string folder;
    std::string type;
};

std::vector<sMount> ReadMounts()
{
    std::vector<sMount> mounts;
    std::ifstream in("/proc/mounts");
    std::string line;
    // The count is tested before reading, which bounds the list at 4096 mounts. Lines with fewer
    // than three fields are skipped.
    while (mounts.size() < 4096 && ReadBoundedLine(in, line)) {
        std::istringstream fields(line);
        sMount m;
        if (fields >> m.device >> m.folder >> m.type) {
            mounts.push_back(std::move(m));
        }
    }
    return mounts;
}

// Finds a volume label by resolving the device and each link in /dev/disk/by-label to real paths
// and comparing them; the name of the matching link is the label. A device that is no path, such
// as "tmpfs", normally fails to resolve and has no label.
std::string LabelOf(const std::string& device)
{
    std::error_code error;
    const auto target = std::filesystem::canonical(device, error);
    if (error) {
        return {};
    }
    // With the error argument a missing by-label folder gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        std::error_code e;
        if (std::filesystem::canonical(entry.path(), e) == target && !e) {
            return entry.path().filename().string();
        }
    }
    return {};
}

std::string DriveBlock(const sMount& mount)
{
    struct statvfs stats{};
    if (::statvfs(mount.folder.c_str(), &stats) != 0) {
        return {};
    }
    // Widened before multiplying so that the byte count isn't cut to a narrower type. 262144
    // blocks of 4096 bytes make 1073741824 bytes, and the shift by 20 prints 1024.
    const unsigned long long total = static_cast<unsigned long long>(stats.f_blocks) * stats.f_frsize;
    // f_bfree includes blocks reserved for privileged users, so this can exceed what an ordinary
    // user could still write.
    const unsigned long long free = static_cast<unsigned long long>(stats.f_bfree) * stats.f_frsize;
    std::string text = fmt::format("*** Hard Disk: ({}) ***\r\n", mount.folder);
    text += fmt::format("Total size: {} (MB)\r\n", total >> 20);
    text += fmt::format("Used: {} (MB)\r\n", (total - free) >> 20);
    text += fmt::format("Free: {} (MB)\r\n", free >> 20);
    text += fmt::format("Volume Label: {}\r\n", LabelOf(mount.device));
    text += "Serial Number: " + SerialNumberText(static_cast<uint32_t>(stats.f_fsid)) + "\r\n";
    text += fmt::format("File System: {}\r\n\r\n", mount.type);
    return text;
}

std::string UserLine()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_name == nullptr) {
        return "Error: Cannot recognize user name.";
    }
    return fmt::format("User Name: {}", entry->pw_name);
}

std::string HostName()
{
    // Zero-filled and passed one byte short, so the name stays terminated even if gethostname
    // truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string FirstAddressOf(const std::string& host)
{
    addrinfo hints{};
    // Restricts the results to IPv4, which the cast to sockaddr_in and the size of the text buffer
    // below depend on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

long MemoryKb(const std::map<std::string, std::string>& values, const char* key)
{
    const auto it = values.find(key);
    // atol stops at the first non-digit, so "16000000 kB" gives 16000000; a missing key gives 0.
    return it == values.end() ? 0 : std::atol(it->second.c_str());
}

} // namespace

std::string SerialNumberText(uint32_t serial)
{
    // The padding to eight digits guarantees two halves of four: 0x1F becomes "0000-001F".
    const std::string hex = fmt::format("{:08X}", serial);
    return hex.substr(0, 4) + "-" + hex.substr(4);
}

std::string CPCInfo::GetCPUInfo() const
{
    const auto cpu = ReadKeyValues("/proc/cpuinfo", ':');
    // A key absent from cpuinfo, as happens on some processor types, prints as empty text, and
    // atol turns it into 0 for the MHz line.
    auto value = [&cpu](const char* key) {
        const auto it = cpu.find(key);
        return it == cpu.end() ? std::string() : it->second;
    };
    const std::string identifier = fmt::format("{} Family {} Model {} Stepping {}", MachineName(),
                                               value("cpu family"), value("model"), value("stepping"));
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long mhz = std::atol(value("cpu MHz").c_str()); // truncated
    return fmt::format("Vendor : {}\r\nProcessor : {}\r\nIdentifier : {}\r\nNumber of physical CPU cores: {}\r\n"
                       "CPU MHz : {}",
                       value("vendor_id"), value("model name"), identifier, cores, mhz);
}

std::string CPCInfo::GetDriveInfo() const
{
    const std::vector<sMount> mounts = ReadMounts();
    std::vector<sMount> drives;
    // Used as it stands when no mount on "/" is listed: the sizes still come from the folder,
    // while label and file system stay empty.
    sMount root{"", "/", ""};
    // The last mount on "/" is the one that shows.
    for (const sMount& m : mounts) {
        if (m.folder == "/") {
            root = m;
        }
    }
    drives.push_back(root);
    // Starting the set with the root's device keeps it from being listed again under another
    // folder. Any other device mounted several times appears once, with its first mount.
    std::set<std::string> seen{root.device};
    for (const sMount& m : mounts) {
        if (m.device.rfind("/dev/", 0) == 0 && seen.insert(m.device).second) {
            drives.push_back(m);
        }
    }
    std::string text;
    for (const sMount& m : drives) {
        text += DriveBlock(m);
    }
    return text;
}

std::string CPCInfo::GetOSVersion() const
{
    const auto release = ReadKeyValues("/etc/os-release", '=');
    const auto name = release.find("PRETTY_NAME");
    // Zero-initialised, so machine and release print as empty text if uname fails.
    utsname names{};
    ::uname(&names);
    return fmt::format("{}, {}\r\nkernel version {}\r\n\r\n", name == release.end() ? "Linux" : name->second,
                       names.machine, names.release);
}

std::string BuildMachineReport(const CPCInfo& info, const sReportSources& sources)
{
    const std::string host = HostName();
    const std::string computer =
        host.empty() ? std::string("Error: Cannot recognize computer name.") : "Computer Name: " + host;
    std::string report = fmt::format("--- Machine Info ---\r\n{}\r\nIP Address: {}\r\n{}\r\n\r\n", computer,
                                     FirstAddressOf(host), UserLine());
    report += "--- OS Info ---\r\n" + info.GetOSVersion();
    report += "--- CPU Info ---\r\n" + info.GetCPUInfo() + "\r\n\r\n";

    const auto memory = ReadKeyValues("/proc/meminfo", ':');
    const long totalKb = MemoryKb(memory, "MemTotal");
    const long availableKb = MemoryKb(memory, "MemAvailable");
    // Percent in whole numbers: 16000000 kB total with 4000000 available gives 75 used and so 25
    // free. The test for zero avoids a division by zero when meminfo couldn't be read.
    const long load = totalKb > 0 ? (totalKb - availableKb) * 100 / totalKb : 0;
    // Installed memory is rounded up to whole MB and available memory down: 1025 kB counts as 2
    // installed but as 1 available.
    report += fmt::format("--- Memory Info ---\r\nInstalled RAM: {} MB\r\nMemory Available: {} MB\r\nUsed RAM: %{}"
                          "\r\nFree RAM: %{}\r\n\r\n",
                          (totalKb + 1023) / 1024, availableKb / 1024, load, 100 - load);
    report += "--- Drive Info ---\r\n" + info.GetDriveInfo();

    if (!sources.installFolder.empty() && sources.folderFromRegistry) {
        report += fmt::format("Tidewell install location from registry: {}\r\n", sources.installFolder);
    }
    if (!sources.installVersion.empty()) {
        report += fmt::format("Tidewell install version from registry: {}\r\n", sources.installVersion);
    }
    report += "\r\n\r\nChecking version info for Tidewell files in install directory\r\n";
    bool deprecated = false;
    for (std::string_view file : kSuiteFiles) {
        // The marker is a switch, not a file: entries after it are reported only when found, so
        // the order of kSuiteFiles matters.
        if (file == kDeprecatedMarker) {
            deprecated = true;
            continue;
        }
        std::string fileVersion;
        std::string productVersion;
        const std::string path = sources.installFolder + std::string(file);
        // An empty version function is tested first because calling it would throw; each file then
        // counts as not found.
        if (sources.version && sources.version(path, fileVersion, productVersion)) {
            report += fmt::format("Found {}   : {}\r\n  Version: {}  Release: {}\r\n\r\n",
                                  deprecated ? "Deprecated" : "", file, fileVersion, productVersion);
        } else if (!deprecated) {
            report += fmt::format("Not Found: {}\r\n\r\n", file);
        }
    }
    return report;
}

} // namespace tw::diagnostics
