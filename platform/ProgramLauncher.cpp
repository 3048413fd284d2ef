/*
 * Starts programs through posix_spawn, with no shell in between. Launch checks the name, builds
 * the full path and hands it to SpawnProgram, which prepares arguments, environment and
 * descriptors; a child that started then goes to ReapWhenEnded. SpawnProgram called directly makes
 * none of those checks and leaves collecting the child to its caller. The background mark travels
 * in the environment: SpawnProgram writes it and TakeStartInBackground in the child reads and
 * removes it.
 */
#include "platform/ProgramLauncher.h"

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tw {

std::string ExecutableFolder()
{
    char link[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", link, sizeof(link) - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(link, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // For a program directly in the root folder the slash is the whole folder: "/tool" gives "/",
    // while "/opt/x/tool" gives "/opt/x".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool TakeStartInBackground()
{
    const char* value = std::getenv(kStartInBackgroundVariable);
    // Compared before the variable is removed, because value points into the environment.
    const bool background = value != nullptr && std::strcmp(value, "1") == 0;
    ::unsetenv(kStartInBackgroundVariable);
    return background;
}

int SpawnProgram(const std::string& path, const std::vector<std::string>& args, const std::string& workingFolder,
                 pid_t* pid, eWindowStart show)
{
    size_t slash = path.rfind('/');
    std::string argv0 = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(argv0.data());
    // posix_spawn wants writable char pointers, so the arguments are copied. argv points into
    // these copies and into argv0, which must stay alive and unchanged until the spawn returns.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // This process's environment, with the background mark only when asked.
    const std::string mark = std::string(kStartInBackgroundVariable) + "=";
    std::string background = mark + "1";
    std::vector<char*> envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The mark includes the "=", so a variable whose name merely begins the same way is kept.
        // An inherited mark is dropped even for a normal start.
        if (std::strncmp(*entry, mark.c_str(), mark.size()) != 0) {
            envp.push_back(*entry);
        }
    }
    if (show == eWindowStart::Background) {
        envp.push_back(background.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty()) {
        // The folder changes in the child before the program is executed, so a relative path would
        // be looked up from there; this process's own folder stays as it is.
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    // The program gets the standard three and nothing else of the starter's:
    // no log file, lock or socket of ours outlives us in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = -1;
    // The error comes back as the return value, not in errno.
    int rc = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0 && pid != nullptr) {
        *pid = child;
    }
    return rc;
}

CProgramLauncher::CProgramLauncher(std::set<std::string> allowed, std::string installFolder)
    : m_allowed(std::move(allowed)), m_folder(std::move(installFolder))
{
}

CProgramLauncher::~CProgramLauncher() = default;

void ReapWhenEnded(pid_t pid)
{
    // A blocking wait on a thread that ends with the child: a signal
    // handler or a poll of our own would touch children that other parts of
    // the program (or a library) start and wait for themselves.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child has ended; giving up then would leave a
        // zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool CProgramLauncher::IsBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

int CProgramLauncher::Launch(std::string_view name, const std::vector<std::string>& args, pid_t* pid,
                             eWindowStart show)
{
    // The name must pass this before it is joined to the folder: a "/" could lead elsewhere, and a
    // NUL would cut the path short in the system calls.
    if (!IsBareName(name)) {
        return kErrorNotBareName;
    }
    if (m_allowed.count(std::string(name)) == 0) {
        return kErrorNotAllowed;
    }
    // With no folder the joined path would be "/name", a file in the root folder.
    if (m_folder.empty()) {
        return kErrorNotExecutable;
    }
    std::string path = m_folder + "/" + std::string(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        return kErrorNotExecutable;
    }
    pid_t child = -1;
    int rc = SpawnProgram(path, args, m_folder, &child, show);
    if (rc == 0) {
        // From here the thread owns the wait. Once it has collected the child, the system may give
        // the id to another process.
        ReapWhenEnded(child);
        if (pid != nullptr) {
            *pid = child;
        }
    }
    return rc;
}

std::string CProgramLauncher::ErrorText(int error)
{
    // Launch's own codes start at 100001, far above errno values, so the two kinds share one int
    // without clashing.
    switch (error) {
    case 0:
        return "started";
    case kErrorNotBareName:
        return "not a bare program name";
    case kErrorNotAllowed:
        return "not a program of this installation";
    case kErrorNotExecutable:
        return "no such program in the install folder";
    default:
        return std::strerror(error);
    }
}

} // namespace tw
