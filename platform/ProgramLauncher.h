// Starting other programs without a shell: the stand-in for the platform's
// "execute this file" service.
//
// SpawnProgram starts one executable by its full path with an argument
// vector (never parsed by a shell), optionally in a working folder, with this
// process's environment. CProgramLauncher is the guarded form used for
// sibling programs: it starts only a bare program name (no folder part) that
// is on its list of allowed names and names an executable regular file
// directly inside its install folder, by default the folder of the running
// executable. Whatever the caller passes, nothing outside that folder runs.
//
// Children are not waited for by the caller: each one started is collected
// by a small waiting thread of its own as soon as it ends, so no ended child
// lingers as a zombie however long the starter runs (a forwarding start of
// another program often ends within a second). The caller must not wait for
// a launched child itself. One launcher belongs to one thread at a time.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tw {

// The folder of the running program's executable, without a trailing "/";
// empty when it cannot be found.
std::string ExecutableFolder();

// How a started program brings up its windows: as it always does, or in
// the background, out of the user's way (the stand-in for the platform's
// show command of a start). A program reads it once with
// TakeStartInBackground.
enum class eWindowStart { Normal, Background };

// The environment variable that carries eWindowStart::Background to the
// child. Every start sets or removes it, so it never passes on to a
// program's own children.
inline constexpr const char* kStartInBackgroundVariable = "TIDEWELL_START_IN_BACKGROUND";

// Whether this process was started with eWindowStart::Background; removes
// the mark from the environment. Call once, before any thread starts.
bool TakeStartInBackground();

// Starts path with argv[0] = its last path element followed by args; the
// child inherits standard input, output and error only. 0 on success (the
// child's id in *pid when given), else an errno value.
int SpawnProgram(const std::string& path, const std::vector<std::string>& args, const std::string& workingFolder = {},
                 pid_t* pid = nullptr, eWindowStart show = eWindowStart::Normal);

class CProgramLauncher {
public:
    // Error values of Launch besides those of SpawnProgram.
    static constexpr int kErrorNotBareName = 100001;  // empty, ".", "..", or has a folder part
    static constexpr int kErrorNotAllowed = 100002;   // not on the list of allowed names
    static constexpr int kErrorNotExecutable = 100003; // missing, not a regular file, or not executable

    // allowed: the program names that may be started (compared exactly).
    explicit CProgramLauncher(std::set<std::string> allowed, std::string installFolder = ExecutableFolder());
    ~CProgramLauncher();
    CProgramLauncher(const CProgramLauncher&) = delete;
    CProgramLauncher& operator=(const CProgramLauncher&) = delete;

    // Starts installFolder/name with args, working folder the install folder.
    // 0 on success, else one of the errors above or an errno value. The
    // child's id, when asked for, is for looking at it (kill(pid, 0) is 0
    // while it runs), not for waiting.
    int Launch(std::string_view name, const std::vector<std::string>& args, pid_t* pid = nullptr,
               eWindowStart show = eWindowStart::Normal);

    // A short text for an error value of Launch.
    static std::string ErrorText(int error);

    const std::string& InstallFolder() const { return m_folder; }

    // A name without a folder part: not empty, not "." or "..", no "/" and
    // no NUL.
    static bool IsBareName(std::string_view name);

private:
    std::set<std::string> m_allowed;
    std::string m_folder;
};

// Collects child pid once it ends, on a thread of its own, so that the
// caller need not wait for it. Nothing else may wait for that child.
void ReapWhenEnded(pid_t pid);

} // namespace tw
