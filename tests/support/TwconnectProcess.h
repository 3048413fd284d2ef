// The one way tests start the real twconnect as a program. Making the object
// gives its five local ports and the login host's port free numbers in the
// test's registry (none is a default), puts its log under the test's home
// and lets it wait a minute for its first client. A test may change any
// start-up setting (SetStartup) before StartLoggedIn, which logs in at once
// as "demo" with the password handed over on standard input.
//
// The vendor side is twvendorsim with LoginHostArgs: its login host on the
// port twconnect asks, and the account file WriteDemoAccount wrote. The
// process is always ended when the object goes (see TestProcess).
#pragma once

#include "tests/support/Process.h"
#include "tests/support/Startup.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

// Writes the simulator's account file with the one user "demo" (its
// password, symbol limit and scan kinds); returns the file's path.
inline std::string WriteDemoAccount(const std::string& password, int symbolLimit = 500,
                                    const std::string& scans = "MRKTSCANS")
{
    const std::string path = Home() + "/accounts.txt";
    std::ofstream(path) << "demo\t" << password << "\t" << symbolLimit << "\t" << scans << "\t4242\n";
    return path;
}

// twconnect's local ports and the login host's port it asks.
struct sTwconnectPorts {
    int adminPort = 0;
    int level1Port = 0;
    int level2Port = 0;
    int lookupPort = 0;
    int derivativePort = 0;
    int loginPort = 0;
};

class TwconnectProcess : public TestProcess, public sTwconnectPorts {
public:
    static constexpr const char* kProduct = "TIDEWELL_WATCHLIST";

    TwconnectProcess()
    {
        for (auto& [name, port] : std::vector<std::pair<const char*, int*>>{{"AdminPort", &adminPort},
                                                                           {"Level1Port", &level1Port},
                                                                           {"Level2Port", &level2Port},
                                                                           {"LookupPort", &lookupPort},
                                                                           {"DerivativePort", &derivativePort},
                                                                           {"LoginPort", &loginPort}}) {
            *port = FreePort();
            SetStartup(name, std::to_string(*port));
        }
        SetStartup("ShutdownDelayStartup", "60");
        SetStartup("LogPath", Home() + "/logs");
    }

    // twvendorsim's options that make it this program's login host, with
    // the accounts of the given file.
    std::vector<std::string> LoginHostArgs(const std::string& accounts) const
    {
        return {"--login-port", std::to_string(loginPort), "--accounts", accounts};
    }

    // Starts twconnect logging in at once for product and version (extra
    // options follow); true once it listens on readyPort (0: the Admin port).
    bool StartLoggedIn(const std::string& password, std::vector<std::string> extra = {}, int readyPort = 0,
                       const std::string& product = kProduct, const std::string& version = "1.0")
    {
        std::vector<std::string> args = {"-login",   "demo",  "-password-stdin", "-autoconnect",
                                         "-product", product, "-version",        version};
        args.insert(args.end(), extra.begin(), extra.end());
        return Start("twconnect", args, password + "\n") && WaitForPort(readyPort != 0 ? readyPort : adminPort,
                                                                   std::chrono::seconds(30));
    }

    // True once a new Level1 client's greeting says "S,SERVER CONNECTED":
    // logged in, with the level 1 stream running.
    bool WaitForLevel1Stream(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return WaitUntil(
            [&] {
                LineClient probe;
                std::string line;
                return probe.Connect(level1Port, std::chrono::seconds(1)) &&
                       probe.WaitForLine("S,SERVER ", line, std::chrono::seconds(3)) && line == "S,SERVER CONNECTED";
            },
            timeout, std::chrono::milliseconds(50));
    }

    // The program's log file as it is now.
    std::string Log() const { return ReadFile(Home() + "/logs/TWConnectLog.txt"); }
};

} // namespace twtest
