// A named single-instance mark shared by all processes of this user: the
// stand-in for a named mutex used to find out whether another instance runs.
//
// Create takes an exclusive flock on "<name>.lock" in UserRuntimeFolder()
// and keeps it until the object is destroyed (or the process ends, which
// also covers a crash: the kernel drops the lock). A second process asking
// for the same name gets AlreadyExists while the first one lives.
// Characters of the name outside [A-Za-z0-9._{}-] become '_' in the file
// name, so a name never reaches outside the folder.
#pragma once

#include <string>

namespace tw {

class CNamedMutex {
public:
    enum class Result { Created, AlreadyExists, Failed };

    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Failed when the folder or file cannot be used (errno in LastError).
    Result Create(const std::string& name);
    bool IsHeld() const { return m_fd >= 0; }
    int LastError() const { return m_error; }

    static std::string LockFilePath(const std::string& name);
    // Whether a process holds the mark now. Creates nothing; a mark never
    // made, or left by a process that ended, is not held.
    static bool IsHeldElsewhere(const std::string& name);

private:
    int m_fd = -1;
    int m_error = 0;
};

// Name made safe for use as one file or object name.
std::string SanitizeObjectName(const std::string& name);

} // namespace tw
