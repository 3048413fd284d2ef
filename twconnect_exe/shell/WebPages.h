// The vendor's web pages that the connection manager opens in the user's
// browser (tray menu and main dialog): the redirect page, which leads to
// the home, download and contact pages of the account, and the support
// download page. Addresses are built on the web host of ReadWebServerUrl;
// every text put into a query is URL-encoded, so a login id cannot change
// which page is asked for.
// The pages are opened with OpenWebPage (platform/ShellOpen.h).
#pragma once

#include "platform/ShellOpen.h"

#include <string>
#include <string_view>

namespace tw {

// "<web host>/redirect/index.cfm?page=<page>&twlver=<version>&login=<login>".
std::string BuildRedirectPageUrl(std::string_view page, std::string_view version, std::string_view login);
// "<web host>/index.cfm?displayaction=support&section=download".
std::string BuildSupportPageUrl();
// The web host's name as a person reads it: the address without its scheme
// ("127.0.0.1:60080" for "http://127.0.0.1:60080").
std::string WebHostName();

} // namespace tw
