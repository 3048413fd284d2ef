// The vendor's web pages that the connection manager opens in the user's
// browser (tray menu and main dialog): the redirect page, which leads to
// the home, download and contact pages of the account, and the support
// download page. Addresses are built on the web host of ReadWebServerUrl;
// every text put into a query is URL-encoded, so a login id cannot change
// which page is asked for.
//
// OpenWebPage hands an http:// or https:// address to the desktop's URL
// opener as one argument (no shell); anything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// "<web host>/redirect/index.cfm?page=<page>&twlver=<version>&login=<login>".
std::string BuildRedirectPageUrl(std::string_view page, std::string_view version, std::string_view login);
// "<web host>/index.cfm?displayaction=support&section=download".
std::string BuildSupportPageUrl();

// True when the opener was started.
bool OpenWebPage(const std::string& url);

} // namespace tw
