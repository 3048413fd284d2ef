// The vendor's web pages: addresses on the configured web host with every
// query text URL-encoded, and the desktop opener refusing anything that is
// not a web address or an existing folder (nothing is opened here: every
// case is refused before an opener would start).
#include "twconnect_exe/shell/WebPages.h"

#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

void SetWebServer(const std::string& value)
{
    tw::WriteRegistryString(std::string(tw::kStartupKeyPath) + "\\WebServer", value);
}

TEST(WebPages, AddressesAreBuiltOnTheWebHostWithEncodedQueryTexts)
{
    SetWebServer("https://web.example.test/");
    EXPECT_EQ(tw::BuildRedirectPageUrl("home", "6.2.4.2", "a b&page=download#x"),
              "https://web.example.test/redirect/index.cfm?page=home&twlver=6.2.4.2&login=a%20b%26page%3Ddownload%23x");
    EXPECT_EQ(tw::BuildSupportPageUrl(), "https://web.example.test/index.cfm?displayaction=support&section=download");
    EXPECT_EQ(tw::WebHostName(), "web.example.test");
    SetWebServer("not a web address");
    EXPECT_EQ(tw::WebHostName(), "127.0.0.1:60080"); // the default host replaces it
}

TEST(WebPages, OpenerRefusesWhatIsNoWebAddressOrFolder)
{
    const std::string home = std::getenv("TIDEWELL_HOME") != nullptr ? std::getenv("TIDEWELL_HOME") : "/tmp";
    const std::string file = home + "/plain.txt";
    std::ofstream(file) << "x";
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "",
                                  "https://host/a b", "http://host/\nx"}) {
        EXPECT_EQ(tw::OpenWebPage(url), EINVAL) << url;
    }
    const std::vector<std::string> folders = {"", "relative/folder", "--help", file, home + "/missing"};
    for (const std::string& folder : folders) {
        EXPECT_EQ(tw::OpenFolder(folder), EINVAL) << folder;
    }
}

} // namespace
