/*
 * Prepares logging from registry values. OpenLog first fills LogCategoryMask, then tries to open
 * one rotating file sink, and hands that sink to the facade's file logger and to the category
 * loggers it creates. Without a usable sink the loggers still exist but write nowhere, so callers
 * need no special case. A single background thread flushes the registered loggers until the
 * process ends.
 */
#include "twconnect_exe/shell/LogSetup.h"

#include "common/KorvexPorts.h"
#include "common/KorvexRegBase.h"
#include "common/PrivateLogFiles.h"
#include "common/RegValue.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <lz4.h>
#include <mutex>
#include <openssl/opensslv.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <spdlog/version.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace tw {

namespace {

constexpr uint32_t kInformationBit = 1u << LOG_INFORMATION;
// spdlog refuses more files than this (and a size of 0).
constexpr uint32_t kMaxLogFiles = 200000;

std::string StartupValue(std::string_view name)
{
    return std::string(kStartupKeyPath) + "\\" + std::string(name);
}

// Flushes every logger twice a second for the life of the process (spdlog's
// own periodic flush counts in whole seconds only).
class CLogFlusher {
public:
    static void Start()
    {
        // A function-local static is built once, even with several callers, so repeated calls
        // share one thread. Its destructor runs at normal process exit.
        static CLogFlusher flusher;
    }
    ~CLogFlusher()
    {
        {
            // The flag changes under the mutex so that the thread cannot miss the wake-up between
            // testing m_stop and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    CLogFlusher()
        : m_thread([this] {
              std::unique_lock lock(m_mutex);
              // wait_for returns the predicate's value: false after 500 ms without a stop, which
              // runs a flush, and true once m_stop is set, which ends the loop. The lock is held
              // during the flush, so the destructor waits for a running one.
              while (!m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stop; })) {
                  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
              }
          })
    {
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Must stay the last member: members are built in declaration order, and the thread uses the
    // mutex, the condition and the flag as soon as it starts.
    std::thread m_thread;
};

// Fills LogCategoryMask from the "LogLevel" value and returns the levels text.
std::string ApplyLogLevel()
{
    std::string path = StartupValue("LogLevel");
    // Read as signed, so a stored value with the top bit set becomes negative and falls under
    // "logging off" below.
    auto level = static_cast<int32_t>(ReadRegistryDword(path, kDefaultLogLevel));
    LogCategoryMask.reset();
    std::string text;
    if (level <= 0 || level >= 65536) {
        return text;
    }
    if ((level & 1) != 0) {
        for (unsigned id = 1; id < kLogCategoryCount; ++id) {
            LogCategoryMask.set(id);
        }
        return "All";
    }
    // Bit n stands for category n, and names are listed from the highest down. The default 0xA002
    // has bits 15, 13 and 1 set, so those three categories are enabled in that order.
    for (unsigned id = kLogCategoryCount - 1; id >= 1; --id) {
        if ((static_cast<uint32_t>(level) & (1u << id)) != 0) {
            LogCategoryMask.set(id);
            text += LogCategoryTable[id].name;
            text += ',';
        }
    }
    while (!text.empty() && text.back() == ',') {
        text.pop_back();
    }
    // An even level in range has at least one bit from 1 to 15 set, so the text already holds a
    // name and the leading comma fits. The write-back keeps the other bits.
    if (!LogCategoryMask.test(LOG_INFORMATION)) {
        LogCategoryMask.set(LOG_INFORMATION);
        WriteRegistryDword(path, static_cast<uint32_t>(level) | kInformationBit);
        text += ",Information";
    }
    return text;
}

} // namespace

std::string ReadLogPath()
{
    return CLoggingReg().GetLogPath();
}

void OpenLog(CLogMux& mux)
{
    if (mux.m_fileLogger) {
        return;
    }
    mux.m_levelsText = ApplyLogLevel();

    uint32_t files = ReadRegistryDword(StartupValue("LogNumberOfFiles"), kDefaultLogFiles);
    uint32_t maxBytes = ReadRegistryDword(StartupValue("LogMaxFileSizePerFile"), kDefaultLogFileBytes);
    // Values the sink cannot work with would stop the program; use the
    // defaults' limits instead.
    if (maxBytes == 0) {
        maxBytes = kDefaultLogFileBytes;
    }
    if (files > kMaxLogFiles) {
        files = kMaxLogFiles;
    }

    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink;
    std::string folder = ReadLogPath();
    // A log folder that is a link, another user's or open to others' writes
    // gets no log (one line says so): its files could be anyone's.
    if (!folder.empty() && CanHoldLogs(folder)) {
        if (folder.back() != '/') {
            folder += '/';
        }
        try {
            sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                fmt::format("{}{}", folder, CLogMux::kLogFileName), maxBytes, files, true, PrivateLogFiles());
            sink->set_level(spdlog::level::info);
        } catch (const std::exception&) {
            // A file that cannot be opened is treated like an unusable folder: start-up goes on
            // with no sink.
            sink.reset();
        }
    }

    std::vector<spdlog::sink_ptr> sinks;
    if (sink) {
        sinks.push_back(sink);
    }
    // Created even without a sink, because a non-null file logger is what makes a second OpenLog
    // return at once. It is not registered with spdlog.
    mux.m_fileLogger = std::make_shared<spdlog::logger>(CLogMux::kLogFileName, sinks.begin(), sinks.end());
    for (unsigned id = 1; id < kLogCategoryCount; ++id) {
        std::string name(LogCategoryTable[id].name);
        // A logger already registered under this name is kept with its own sinks and level.
        std::shared_ptr<spdlog::logger> logger = spdlog::get(name);
        if (!logger) {
            logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
            logger->set_level(spdlog::level::info);
            try {
                spdlog::register_logger(logger);
            } catch (const std::exception&) {
                // Registered meanwhile under the same name: use that one.
                if (auto existing = spdlog::get(name)) {
                    logger = existing;
                }
            }
        }
        mux.m_categoryLoggers[id] = logger;
    }
    mux.RefreshLoggers();

    spdlog::set_formatter(
        std::make_unique<spdlog::pattern_formatter>(kLogPattern, spdlog::pattern_time_type::local, "\r\n"));
    // spdlog::set_formatter reaches registered loggers only. Setting the sink directly covers it
    // even when the category loggers were all registered earlier with other sinks.
    if (sink) {
        sink->set_formatter(
            std::make_unique<spdlog::pattern_formatter>(kLogPattern, spdlog::pattern_time_type::local, "\r\n"));
    }
    CLogFlusher::Start();

    // The shift by 20 turns bytes into whole MiB: 1073741824 shows as 1024, and sizes under 1 MiB
    // show as 0.
    mux.LogInformation("=== TWConnect Log Opened === Max Size {}MB, Retention {} files", maxBytes >> 20, files);
    mux.LogInformation("Log Levels: {}", mux.m_levelsText);
}

void LogDependencyVersions(CLogMux& mux)
{
    mux.Log(LOG_DEBUG, LOG_STATUS, "Dependency version: fmt {}.", FMT_VERSION);
    mux.Log(LOG_DEBUG, LOG_STATUS, "Dependency version: zlib {}.", ZLIB_VERSION);
    mux.Log(LOG_DEBUG, LOG_STATUS, "Dependency version: lz4 {}.", LZ4_versionString());
    mux.Log(LOG_DEBUG, LOG_STATUS, "Dependency version: OpenSSL {}.", OPENSSL_VERSION_TEXT);
    mux.Log(LOG_DEBUG, LOG_STATUS, "Dependency version: spdlog {}.", SPDLOG_VERSION);
}

} // namespace tw
