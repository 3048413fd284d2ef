// CWorkspaceSave: one display program window saving itself into a
// workspace when twconnect broadcasts "TIDEWELL_SAVE_WORKSPACE". It writes
// the window's command line under the first free "<exe>/<n>" of the
// workspace, waits (on a timer of the thread's event loop, so the window
// goes on) and reads the value back: should another window of the same
// program have written the same name meanwhile, this one writes again under
// the next free number. Choosing the number and writing it happen under a
// lock shared by the user's programs, so two windows saving at once (even
// with equal command lines) take two numbers.
//
// Bounded: at most kMaxAttempts writes; a command line of kMaxCommandLine
// bytes or more is refused (it could never be stored and read back).
// Giving up, and a workspace key that cannot be opened, are logged and
// shown in the workspace error box.
//
// The job must outlive its timer: the owner keeps it until Done(), and
// destroying it stops the timer. UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tw {

class CEventLoop;
class CProgramLog;

class CWorkspaceSave {
public:
    using Notice = std::function<void(const std::string& text, const std::string& caption)>;

    static constexpr int kMaxAttempts = 5;
    static constexpr size_t kMaxCommandLine = 512;
    static constexpr std::chrono::milliseconds kReadBackDelay{1000};

    // log may be null; notice shows the error box.
    CWorkspaceSave(CProgramLog* log, Notice notice, std::chrono::milliseconds readBackDelay = kReadBackDelay);
    ~CWorkspaceSave();
    CWorkspaceSave(const CWorkspaceSave&) = delete;
    CWorkspaceSave& operator=(const CWorkspaceSave&) = delete;

    // Starts saving; false (and done at once) when the index names no
    // workspace or the program name is empty.
    bool Start(int workspaceIndex, const std::string& program, const std::string& commandLine);
    bool Done() const { return m_done; }
    bool Saved() const { return m_saved; }
    const std::string& ValueName() const { return m_valueName; }
    int Attempts() const { return m_attempts; }

private:
    void Attempt();
    void ReadBack();
    void GiveUp(long error);
    void Finish(bool saved);

    CProgramLog* m_log;
    Notice m_notice;
    std::chrono::milliseconds m_delay;
    CEventLoop* m_loop = nullptr;
    std::string m_workspace;
    std::string m_program;
    std::string m_commandLine;
    std::string m_valueName;
    int m_attempts = 0;
    bool m_timerSet = false;
    bool m_done = false;
    bool m_saved = false;
};

} // namespace tw
