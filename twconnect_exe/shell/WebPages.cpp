/*
 * Joins paths and encoded query values to the address that ReadWebServerUrl returns at each call;
 * nothing is kept between calls.
 */
#include "twconnect_exe/shell/WebPages.h"

#include "platform/HttpClient.h"
#include "twconnect_exe/shell/AccountVerification.h"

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

std::string WebHostName()
{
    std::string url = ReadWebServerUrl();
    const size_t scheme = url.find("://");
    // Without "://" nothing is cut in front; without a later slash, find gives npos and substr
    // keeps the whole rest.
    if (scheme != std::string::npos) {
        url.erase(0, scheme + 3);
    }
    return url.substr(0, url.find('/'));
}

} // namespace tw
