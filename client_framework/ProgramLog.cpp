/*
 * Gives a display program its own log file: it names the file after the program and process id,
 * settles on a folder, clears out files of processes that are gone, then builds a rotating logger.
 * SetName, and SetFolder or SetSizeLimits where wanted, must come before Open, which works from
 * what they left in the object. A set m_logger is the sign of success: while it is null, writes do
 * nothing and FilePath is empty. A failed Open leaves it null, so Open can be tried again.
 */
#include "client_framework/ProgramLog.h"

#include "common/KorvexRegBase.h"
#include "common/PrivateLogFiles.h"
#include "common/RegValue.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr std::string_view kPreserveValue = "Software\\Korvex\\Tidewell\\Startup\\PreserveDisplayAppLogs";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           ::strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// A process we may not signal still runs: its log is kept rather than
// deleted under it.
bool ProcessRuns(uint32_t pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
    // exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

CProgramLog::~CProgramLog()
{
    if (m_logger) {
        m_logger->flush();
    }
}

// Must run before Open: afterwards it would change the name FilePath reports, but not the file
// being written.
void CProgramLog::SetName(std::string_view exeName)
{
    m_programName = std::string(exeName);
    if (m_programName.size() > 4 && EndsWithNoCase(m_programName, ".exe")) {
        m_programName.resize(m_programName.size() - 4);
    }
    m_fileName = fmt::format("{}Log_{}.txt", m_programName, ::getpid());
}

void CProgramLog::SetSizeLimits(size_t maxFileBytes, size_t maxFiles)
{
    // A cap of zero bytes is raised to one, so the sink is not given an empty size limit.
    m_maxFileBytes = std::max<size_t>(maxFileBytes, 1);
    m_maxFiles = maxFiles;
}

void CProgramLog::SetFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    m_folder = std::move(folder);
    // Set even for an empty folder: Open then gives up instead of falling back to the folder from
    // the registry.
    m_folderGiven = true;
}

std::string CProgramLog::FilePath() const
{
    return m_logger ? m_folder + m_fileName : std::string();
}

void CProgramLog::Open()
{
    if (m_logger || m_fileName.empty()) {
        return;
    }
    if (!m_folderGiven) {
        std::string folder = CLoggingReg().GetLogPath();
        if (folder.empty()) {
            return;
        }
        if (folder.back() != '/') {
            folder += '/';
        }
        m_folder = folder;
    }
    // Neither written nor cleaned up in a folder that is a link, another
    // user's or open to others' writes (one line says so).
    if (m_folder.empty() || !CanHoldLogs(m_folder)) {
        return;
    }
    // Cleaning comes after the folder check, so nothing is deleted in a folder that was turned
    // down, and before the sink creates this process's file.
    if (ReadRegistryDword(kPreserveValue, 0) == 0) {
        DeleteStaleLogs();
    }
    try {
        // Past its size the file is renamed "<name>.1.txt" (the older ones
        // move up, the oldest goes) and a new one begins.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(m_folder + m_fileName, m_maxFileBytes,
                                                                           m_maxFiles, true, PrivateLogFiles());
        sink->set_level(spdlog::level::info);
        auto logger = std::make_shared<spdlog::logger>(m_programName, sink);
        logger->set_level(spdlog::level::info);
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%e\t%P\t%t\t%v");
        logger->flush_on(spdlog::level::info);
        // Handed over only once level, pattern and flushing are set, so a non-null m_logger is
        // ready for use. The opening line below needs it, as LogInfo is silent without it.
        m_logger = std::move(logger);
    } catch (const CRefusedLogFile&) {
        return;
    } catch (const spdlog::spdlog_ex& e) {
        spdlog::warn("Program log {} cannot be opened: {}", m_folder + m_fileName, e.what());
        return;
    }
    LogInfo("=== {} Log Opened (PID: {}) ===", m_programName, ::getpid());
}

void CProgramLog::Write(const std::string& message)
{
    if (m_logger) {
        m_logger->info(message);
    }
}

uint32_t CProgramLog::PidFromFileName(std::string_view fileName) const
{
    const std::string prefix = m_programName + "Log_";
    constexpr std::string_view suffix = ".txt";
    // The "<=" asks for at least one character between prefix and suffix, which also keeps the
    // substr length below from wrapping around.
    if (fileName.size() <= prefix.size() + suffix.size() || !StartsWithNoCase(fileName, prefix) ||
        !EndsWithNoCase(fileName, suffix)) {
        return 0;
    }
    std::string_view digits = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    // A rotated file: "<program>Log_<pid>.<n>.txt".
    if (const size_t dot = digits.find('.'); dot != std::string_view::npos) {
        const std::string_view number = digits.substr(dot + 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
            return 0;
        }
        digits = digits.substr(0, dot);
    }
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit sum cannot overflow, however long the name is.
        if (value > 0xFFFFFFFFull) {
            return 0;
        }
    }
    return static_cast<uint32_t>(value);
}

void CProgramLog::DeleteStaleLogs()
{
    if (m_folder.empty() || m_programName.empty()) {
        return;
    }
    std::error_code error;
    const auto self = static_cast<uint32_t>(::getpid());
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const std::string name = entry.path().filename().string();
        const uint32_t pid = PidFromFileName(name);
        // Zero must be ruled out before ProcessRuns: it marks a name that is not one of this
        // program's logs, and kill with pid 0 addresses the caller's own process group.
        if (pid == 0 || pid == self || ProcessRuns(pid) || !entry.is_regular_file(error)) {
            continue;
        }
        std::filesystem::remove(entry.path(), error);
    }
}

} // namespace tw
