// CProgramLog: a display program's own text log, one file per running
// process ("<program>Log_<pid>.txt") in the log folder twconnect uses too
// (Startup value "LogPath"). Opening it first deletes the logs of earlier
// processes of the same program that no longer run, unless the Startup
// value "PreserveDisplayAppLogs" asks to keep them.
//
// Every message is written at information level and flushed at once, with
// the pattern "date time.ms<TAB>pid<TAB>thread<TAB>message". The logger is
// the object's own, not in spdlog's registry. The file is capped at
// kMaxFileBytes: past it, it rotates as twconnect's log does, keeping the
// kMaxFiles latest ("<program>Log_<pid>.<n>.txt", 1 the newest), so a flood
// of lines cannot fill the disk. Until Open succeeds (no name,
// or no log folder), LogInfo does nothing. Writes from any thread are
// serialised by the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace tw {

class CProgramLog {
public:
    static constexpr size_t kMaxFileBytes = 10 * 1024 * 1024;
    static constexpr size_t kMaxFiles = 3;

    CProgramLog() = default;
    ~CProgramLog();
    CProgramLog(const CProgramLog&) = delete;
    CProgramLog& operator=(const CProgramLog&) = delete;

    // The program name is exeName without a final ".exe" (any case); the
    // file name "<program>Log_<pid>.txt" follows from it.
    void SetName(std::string_view exeName);
    // Does nothing when already open or without a name.
    void Open();
    bool IsOpen() const { return m_logger != nullptr; }

    template <typename... Args>
    void LogInfo(fmt::format_string<Args...> format, Args&&... args)
    {
        if (m_logger) {
            Write(fmt::format(format, std::forward<Args>(args)...));
        }
    }
    void Write(const std::string& message);

    // Deletes folder/<program>Log_<pid>.txt of every pid that is not this
    // process and does not run.
    void DeleteStaleLogs();
    // The pid in "<program>Log_<digits>.txt" (names compared without regard
    // to case); 0 for any other name or digits beyond 32 bits.
    uint32_t PidFromFileName(std::string_view fileName) const;

    const std::string& ProgramName() const { return m_programName; }
    const std::string& FileName() const { return m_fileName; }
    const std::string& Folder() const { return m_folder; }
    // Folder + file name; empty until opened.
    std::string FilePath() const;

    // Lets tests and callers point the log elsewhere before Open (no
    // registry read then). Ends with "/".
    void SetFolder(std::string folder);
    // Other limits than kMaxFileBytes and kMaxFiles (before Open).
    void SetSizeLimits(size_t maxFileBytes, size_t maxFiles);

private:
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_fileName;
    std::string m_programName;
    std::string m_folder;
    bool m_folderGiven = false;
    size_t m_maxFileBytes = kMaxFileBytes;
    size_t m_maxFiles = kMaxFiles;
};

} // namespace tw
