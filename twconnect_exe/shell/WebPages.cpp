#include "twconnect_exe/shell/WebPages.h"

#include "common/LogMux.h"
#include "platform/HttpClient.h"
#include "platform/ProgramLauncher.h"
#include "twconnect_exe/shell/AccountVerification.h"

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tw {

std::string BuildRedirectPageUrl(std::string_view page, std::string_view version, std::string_view login)
{
    return ReadWebServerUrl() + "/redirect/index.cfm?page=" + UrlEncode(page) + "&twlver=" + UrlEncode(version) +
           "&login=" + UrlEncode(login);
}

std::string BuildSupportPageUrl()
{
    return ReadWebServerUrl() + "/index.cfm?displayaction=support&section=download";
}

bool OpenWebPage(const std::string& url)
{
    CLogMux log;
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || url.find_first_of(" \t\r\n") != std::string::npos) {
        log.Log(LOG_INFORMATION, LOG_STATUS, "Not opening {}: not a web address.", url);
        return false;
    }
    // The desktop's standard opener, from the system's own folders only.
    for (const char* opener : {"/usr/bin/xdg-open", "/bin/xdg-open"}) {
        if (::access(opener, X_OK) == 0) {
            pid_t pid = -1;
            int rc = SpawnProgram(opener, {url}, {}, &pid);
            if (rc == 0) {
                std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach(); // the opener ends at once
                return true;
            }
            log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to open {}. Error:{}", url, rc);
            return false;
        }
    }
    log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to open {}: no web browser opener is installed.", url);
    return false;
}

} // namespace tw
