/*
 * Saves one program's command line into a workspace by writing it, waiting and reading it back.
 * Start checks the input and calls Attempt, which writes under a lock and arms a timer; the timer
 * runs ReadBack, which ends the job on a match or goes back to Attempt. The job ends in Finish,
 * directly or through GiveUp, and that sets what Done and Saved report. Success calls nobody, so
 * the owner has to ask.
 */
#include "client_framework/WorkspaceSave.h"

#include "client_framework/ProgramLog.h"
#include "common/WorkspaceRegistry.h"
#include "platform/EventLoop.h"
#include "platform/NamedMutex.h"
#include "platform/UserFile.h"
#include "platform/UserPaths.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tw {

namespace {

// Held while a window picks its number and writes it, so windows of one
// program saving at the same moment (also with equal command lines, which
// the read-back cannot tell apart) never choose the same number. The lock
// is a moment long; a lock that cannot be had leaves the read-back to it.
class CSaveLock {
public:
    // A step that fails leaves m_fd at -1, and the save goes on without the lock instead of
    // failing.
    CSaveLock()
    {
        if (!EnsurePrivateFolder(UserRuntimeFolder())) {
            return;
        }
        const std::string path = CNamedMutex::LockFilePath("TidewellWorkspaceSave");
        std::string why;
        m_fd = OpenUserFile(path, O_RDWR | O_CREAT, 0600, why, FolderLinks::Refuse);
        int rc = -1;
        // A signal may interrupt the wait for the lock, so EINTR alone repeats it; another error
        // falls through to the close below.
        while (m_fd >= 0 && (rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0 && rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CSaveLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd); // drops the lock
        }
    }
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

private:
    int m_fd = -1;
};

constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorRetry = 1237;

} // namespace

CWorkspaceSave::CWorkspaceSave(CProgramLog* log, Notice notice, std::chrono::milliseconds readBackDelay)
    : m_log(log), m_notice(std::move(notice)), m_delay(readBackDelay), m_loop(CEventLoop::Current())
{
}

CWorkspaceSave::~CWorkspaceSave()
{
    // The timer's callback holds this, so it must not outlive the object.
    if (m_timerSet && m_loop) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
    }
}

bool CWorkspaceSave::Start(int workspaceIndex, const std::string& program, const std::string& commandLine)
{
    CWorkspaceRegistry registry;
    m_workspace = registry.GetNameAt(workspaceIndex);
    m_program = program;
    m_commandLine = commandLine;
    if (!registry.Exists(m_workspace) || program.empty()) {
        Finish(false);
        return false;
    }
    if (m_log) {
        m_log->LogInfo("Received broadcast save workspace message in {}.", program);
    }
    // With the added one, 511 bytes pass and 512 are refused. Start still returns true then, with
    // Done set and Saved false.
    if (commandLine.size() + 1 > kMaxCommandLine) {
        GiveUp(kErrorInvalidParameter);
        return true;
    }
    Attempt();
    return true;
}

void CWorkspaceSave::Attempt()
{
    if (m_attempts >= kMaxAttempts) {
        GiveUp(kErrorRetry);
        return;
    }
    // Failed writes count too, which bounds the direct recursion below to kMaxAttempts writes.
    ++m_attempts;
    RegResult rc;
    {
        // The inner block gives the lock back as soon as the write is over, so other windows do
        // not wait through the read-back delay.
        CSaveLock lock;
        rc = CWorkspaceRegistry::WriteProgramValue(m_workspace, m_program, m_commandLine, m_valueName);
    }
    if (rc == RegFault::NotFound || (!rc && m_valueName.empty())) {
        // The workspace key itself cannot be opened: the error box, no retry.
        const std::string text = fmt::format("Unable to open workspace with name {} in application {}. Error:{}",
                                             m_workspace, m_program, rc.Number());
        if (m_log) {
            m_log->LogInfo("{}", text);
        }
        if (m_notice) {
            m_notice(text, CWorkspaceRegistry::kErrorCaption);
        }
        Finish(false);
        return;
    }
    if (!rc) {
        Attempt();
        return;
    }
    // Without an event loop there is no timer to wait on, so the check follows at once.
    if (!m_loop) {
        ReadBack();
        return;
    }
    m_timerSet = m_loop->SetTimer(reinterpret_cast<uintptr_t>(this), m_delay, [this](uintptr_t) { ReadBack(); });
    if (!m_timerSet) {
        ReadBack();
    }
}

void CWorkspaceSave::ReadBack()
{
    // Stopped first, because Attempt may arm a timer again under the same id.
    if (m_timerSet && m_loop) {
        m_loop->KillTimer(reinterpret_cast<uintptr_t>(this));
        m_timerSet = false;
    }
    std::string stored;
    if (CWorkspaceRegistry::ReadProgramValue(m_workspace, m_valueName, stored) && stored == m_commandLine) {
        Finish(true);
        return;
    }
    Attempt();
}

void CWorkspaceSave::GiveUp(long error)
{
    const std::string text = fmt::format("Unable to save workspace with name {} in application {}. Error:{}",
                                         m_workspace, m_program, error);
    if (m_log) {
        m_log->LogInfo("{}", text);
    }
    if (m_notice) {
        m_notice(text, CWorkspaceRegistry::kErrorCaption);
    }
    Finish(false);
}

void CWorkspaceSave::Finish(bool saved)
{
    m_done = true;
    m_saved = saved;
}

} // namespace tw
