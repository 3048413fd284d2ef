// twconnect's log set-up, run once at start-up on the application's own
// CLogMux before any other thread of the program exists.
//
// OpenLog reads the Startup value "LogLevel" (REG_DWORD, default 0xA002)
// into LogCategoryMask: a value from 1 to 65535 enables categories (an odd
// value all of 1 to 15, shown as "All"); "Information" is always forced on,
// and "LogLevel" written back with its bit when it was off; any other value
// switches all logging off. It then opens the rotating file
// "TWConnectLog.txt" in the folder of the "LogPath" value ("LogNumberOfFiles"
// files, default 10, of "LogMaxFileSizePerFile" bytes, default 1 GiB; the
// current file is rotated away at every opening), with lines
// "%Y-%m-%d %H:%M:%S.%e\t%t\t%n\t%v" in local time ended by CR LF, flushed
// every 500 ms; registers one spdlog logger per category name on that file
// (later CLogMux objects find them by name); fills the facade's file logger,
// category loggers and levels text; and logs the two opening lines.
//
// Nothing is reported: a folder or file that cannot be made leaves the
// loggers without a file. A facade that already has a file logger is left
// as it is.
#pragma once

#include "common/LogMux.h"

#include <string>

namespace tw {

inline constexpr uint32_t kDefaultLogLevel = 0xA002;
inline constexpr uint32_t kDefaultLogFiles = 10;
inline constexpr uint32_t kDefaultLogFileBytes = 1073741824;
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S.%e\t%t\t%n\t%v";

void OpenLog(CLogMux& mux);

// The log folder: "LogPath" (the default folder when missing or empty),
// written back and created.
std::string ReadLogPath();

// One Debug line per library built in: fmt, zlib, lz4, OpenSSL, spdlog.
void LogDependencyVersions(CLogMux& mux);

} // namespace tw
