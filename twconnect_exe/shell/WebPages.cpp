#include "twconnect_exe/shell/WebPages.h"

#include "common/LogMux.h"
#include "platform/HttpClient.h"
#include "platform/ProgramLauncher.h"
#include "twconnect_exe/shell/AccountVerification.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// Starts the desktop's standard opener, from the system's own folders only.
int StartOpener(const std::string& target)
{
    CLogMux log;
    for (const char* opener : {"/usr/bin/xdg-open", "/bin/xdg-open"}) {
        if (::access(opener, X_OK) == 0) {
            pid_t pid = -1;
            const int rc = SpawnProgram(opener, {target}, {}, &pid);
            if (rc == 0) {
                std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach(); // the opener ends at once
                return 0;
            }
            log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to open {}. Error:{}", target, rc);
            return rc;
        }
    }
    log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to open {}: no desktop opener is installed.", target);
    return ENOENT;
}

bool HasBlanks(const std::string& text)
{
    return text.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos;
}

} // namespace

std::string BuildRedirectPageUrl(std::string_view page, std::string_view version, std::string_view login)
{
    return ReadWebServerUrl() + "/redirect/index.cfm?page=" + UrlEncode(page) + "&twlver=" + UrlEncode(version) +
           "&login=" + UrlEncode(login);
}

std::string BuildSupportPageUrl()
{
    return ReadWebServerUrl() + "/index.cfm?displayaction=support&section=download";
}

std::string WebHostName()
{
    std::string url = ReadWebServerUrl();
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        url.erase(0, scheme + 3);
    }
    return url.substr(0, url.find('/'));
}

int OpenWebPage(const std::string& url)
{
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || HasBlanks(url)) {
        CLogMux().Log(LOG_INFORMATION, LOG_STATUS, "Not opening {}: not a web address.", url);
        return EINVAL;
    }
    return StartOpener(url);
}

int OpenFolder(const std::string& folder)
{
    struct stat st{};
    // An absolute path, so the opener cannot take it for an option or an address.
    if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos ||
        ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        CLogMux().Log(LOG_INFORMATION, LOG_STATUS, "Not opening {}: not an existing folder.", folder);
        return EINVAL;
    }
    return StartOpener(folder);
}

} // namespace tw
