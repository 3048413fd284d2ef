// The vendor's web pages that the connection manager opens in the user's
// browser (tray menu and main dialog): the redirect page, which leads to
// the home, download and contact pages of the account, and the support
// download page. Addresses are built on the web host of ReadWebServerUrl;
// every text put into a query is URL-encoded, so a login id cannot change
// which page is asked for.
//
// OpenWebPage hands an http:// or https:// address, and OpenFolder an
// existing folder given by its absolute path, to the desktop's opener as one
// argument (no shell); anything else is refused. Both return 0 when the
// opener was started, else an errno value (EINVAL refused, ENOENT no opener).
#pragma once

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

int OpenWebPage(const std::string& url);
int OpenFolder(const std::string& folder);

} // namespace tw
