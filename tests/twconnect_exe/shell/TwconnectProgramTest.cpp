// The twconnect program end to end: its command line, the registry defaults
// of a fresh profile, the login against twvendorsim, the "S,STATS," line on
// the Admin port, forwarding by a second start, reconnection after the
// vendor went away, and the shut-down countdowns. Real processes over
// loopback; every port is a free one handed over by registry values and
// the simulator's options.
#include "common/KorvexPorts.h"
#include "common/PasswordProtection.h"
#include "platform/DataProtection.h"
#include "common/RegValue.h"
#include "common/TextUtil.h"
#include "twconnect_exe/shell/StartupReg.h"

#include "tests/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using twtest::LineClient;
using twtest::TestProcess;

std::string GetStartup(const std::string& name)
{
    return tw::ReadRegistryString(std::string(tw::kStartupKeyPath) + "\\" + name, "<missing>");
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    tw::SplitString(',', line, fields, true);
    return fields;
}

class TwconnectProgram : public twtest::ProgramHarness {
protected:
    void SetUp() override
    {
        ProgramHarness::SetUp();
        accounts = twtest::WriteDemoAccount(kPassword, 500, "MRKTSCANS CUSTSCANS");
    }

    void StartTwconnect(const std::string& password)
    {
        ASSERT_TRUE(twconnect.StartLoggedIn(password)) << twconnect.Output();
    }

    // The next "S,STATS," line whose status field holds status.
    bool WaitForStatus(LineClient& admin, const std::string& status, std::vector<std::string>& fields,
                       std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!admin.WaitForLine("S,STATS,", line, 3s)) {
                continue;
            }
            fields = Fields(line);
            if (fields.size() > 12 && fields[12] == status) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TwconnectProgram, HelpAndUnknownOptions)
{
    TestProcess help;
    ASSERT_TRUE(help.Start("twconnect", {"-?"}));
    const int status = help.Wait(10s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(help.Output().find("Usage: twconnect [options]\r\n"), std::string::npos);
    EXPECT_NE(help.Output().find("  -password-stdin         Read password from stdin (secure)\r\n"), std::string::npos);

    TestProcess unknown;
    ASSERT_TRUE(unknown.Start("twconnect", {"-product", "APP", "-frobnicate"}));
    const int refused = unknown.Wait(10s);
    ASSERT_TRUE(WIFEXITED(refused));
    EXPECT_EQ(WEXITSTATUS(refused), 2);
    EXPECT_EQ(unknown.Output(), "\r\ntwconnect: invalid option 'frobnicate'\r\n"
                                "Try 'twconnect -help' for more information.\r\n"
                                "Use -ignore-unknown-options to continue despite invalid options.\r\n");
}

TEST_F(TwconnectProgram, FreshProfileGetsTheDefaultsAndTheFirstStatusLine)
{
    // No login host: the program waits for credentials and a product.
    ASSERT_TRUE(twconnect.Start("twconnect", {}));
    ASSERT_TRUE(twtest::WaitForPort(adminPort, 10s)) << twconnect.Output();
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::string line;
    ASSERT_TRUE(admin.WaitForLine("S,STATS,", line, 5s));
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 22u) << line;
    EXPECT_EQ(line.substr(line.size() - 1), ",");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "0");
    EXPECT_EQ(f[5], "0");
    EXPECT_EQ(f[7], "0");
    EXPECT_EQ(f[8], "0");
    EXPECT_EQ(f[9], "0");
    EXPECT_EQ(f[10], "");
    EXPECT_EQ(f[11], "");
    EXPECT_EQ(f[12], "Not Connected");
    EXPECT_EQ(f[13], "6.2.4.2");
    EXPECT_EQ(f[15], "0");
    for (int i = 16; i <= 20; ++i) {
        EXPECT_EQ(f[i], "0.0") << i;
    }
    EXPECT_EQ(f[21], "");

    struct Default {
        const char* name;
        const char* value;
    };
    for (const Default& d : {Default{"Login", ""}, Default{"AutoConnect", "false"}, Default{"SaveLoginPassword", "0"},
                             Default{"LightThreshold", "999999"}, Default{"HeavyThreshold", "999999"},
                             Default{"DataQueueMonitoring", "false"}}) {
        EXPECT_EQ(GetStartup(d.name), d.value) << d.name;
    }
    EXPECT_EQ(GetStartup("RunCount").size(), 10u);
    EXPECT_EQ(GetStartup("SubmitAnonymousStats"), "<missing>");
    EXPECT_TRUE(twconnect.Running());
}

TEST_F(TwconnectProgram, LogsInAndReportsConnectedEverySecond)
{
    StartSim();
    StartTwconnect(kPassword);
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::vector<std::string> f;
    ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();
    EXPECT_EQ(f[2], "127.0.0.1");
    EXPECT_EQ(f[3], std::to_string(sim.Port("LEVEL1")));
    EXPECT_EQ(f[4], "500");
    EXPECT_EQ(f[6], "1");
    EXPECT_EQ(f[14], "demo");
    EXPECT_FALSE(f[10].empty());

    // One line a second.
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(admin.WaitForLine("S,STATS,", line, 3s));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1500ms);
    EXPECT_LE(took, 4500ms);

    // The Lookup port opened after the login.
    EXPECT_TRUE(twtest::WaitForPort(lookupPort, 5s));

    // A second start hands its options over and ends.
    TestProcess second;
    ASSERT_TRUE(second.Start("twconnect", {"-product", "TIDEWELL_CHARTS", "-version", "6.2.4.2"}));
    const int status = second.Wait(15s);
    ASSERT_TRUE(WIFEXITED(status)) << second.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(Wait([&] { return Log().find("S,REGISTER CLIENT APP,(T*****2)") != std::string::npos; }, 5s));
    EXPECT_NE(Log().find("Received product version from 3rd party application: (6.2.4.2)"), std::string::npos);
    EXPECT_TRUE(twconnect.Running());

    // The password never reaches the log or the output.
    admin.Close();
    twconnect.Stop();
    EXPECT_EQ(Log().find(kPassword), std::string::npos);
    EXPECT_EQ(twconnect.Output().find(kPassword), std::string::npos);
    EXPECT_NE(Log().find("TWConnect Exit"), std::string::npos);
}

TEST_F(TwconnectProgram, WrongPasswordIsReportedAndTheProgramStaysResponsive)
{
    StartSim();
    StartTwconnect("not the password");
    ASSERT_TRUE(Wait([&] { return twconnect.Output().find("twconnect: ") != std::string::npos; }, 15s))
        << Log();
    EXPECT_NE(twconnect.Output().find("Invalid login id or password. : 2"), std::string::npos) << twconnect.Output();
    EXPECT_TRUE(Wait([&] { return Log().find("Authentication Complete - Debug value = 2") != std::string::npos; },
                     5s));
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::vector<std::string> f;
    ASSERT_TRUE(WaitForStatus(admin, "Not Connected", f, 5s));
    EXPECT_TRUE(twconnect.Running());
}

TEST_F(TwconnectProgram, ReconnectsAfterTheVendorCameBack)
{
    SetStartup("Reconnection", "2");
    StartSim();
    StartTwconnect(kPassword);
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::vector<std::string> f;
    ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();

    sim.Stop();
    ASSERT_TRUE(WaitForStatus(admin, "Not Connected", f, 10s));
    StartSim();
    ASSERT_TRUE(WaitForStatus(admin, "Connected", f, 40s)) << Log();
    EXPECT_EQ(f[8], "1");
    const std::string log = Log();
    EXPECT_NE(log.find("Reconnecting"), std::string::npos);
    EXPECT_NE(log.find("Connection Initiated"), std::string::npos);
    EXPECT_NE(log.find("Initiating a login of type (2)."), std::string::npos);
}

// Started by hand (no product) with a saved login and auto-connect: it waits
// for a product, and logs in by itself as soon as a program's start hands
// one over.
TEST_F(TwconnectProgram, AStartWithoutAProductLogsInOnceAProductIsHandedOver)
{
    StartSim();
    SetStartup("SaveLoginPassword", "1");
    ASSERT_TRUE(twconnect.StartLoggedIn(kPassword, {"-savelogininfo"})) << twconnect.Output();
    {
        LineClient admin;
        ASSERT_TRUE(admin.Connect(adminPort));
        std::vector<std::string> f;
        ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();
    }
    twconnect.Stop();
    ASSERT_EQ(GetStartup("AutoConnect"), "true");

    ASSERT_TRUE(twconnect.Start("twconnect", {}));
    ASSERT_TRUE(twtest::WaitForPort(adminPort, 30s)) << twconnect.Output();
    LineClient admin;
    ASSERT_TRUE(admin.Connect(adminPort));
    std::vector<std::string> f;
    ASSERT_TRUE(WaitForStatus(admin, "Not Connected", f)) << Log();
    ASSERT_TRUE(Wait([&] { return Log().find("Awaiting product ID and version") != std::string::npos; }, 10s));

    TestProcess second;
    ASSERT_TRUE(second.Start("twconnect", {"-product", "TIDEWELL_CHARTS", "-version", "6.2.4.2"}));
    ASSERT_TRUE(WIFEXITED(second.Wait(15s))) << second.Output();
    ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();
    EXPECT_EQ(f[14], "demo");
}

// The home was restored with another data-protection key, or without one:
// the saved password cannot be read back. A program's start of twconnect
// says so once, removes the value, starts no login that could only wait,
// and a second start that hands a password over on standard input logs in
// with it; the password then saved is one that reads back.
TEST_F(TwconnectProgram, UnreadableSavedPasswordIsSaidOnceAndAHandedOverOneLogsIn)
{
    struct Case {
        const char* name;
        bool anotherKey; // else the key file is missing
        const char* why;
    };
    StartSim();
    for (const Case& c : {Case{"another key", true, "protected under another data-protection key"},
                          Case{"no key", false, "no data-protection key"}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block;
        ASSERT_TRUE(tw::ProtectPassword(kPassword, block));
        {
            tw::CStartupReg reg;
            reg.SetLogin("demo");
            reg.SetPassword(block);
            reg.SetSaveLoginPassword(1);
            reg.SetAutoConnect(true);
        }
        const std::string keyPath = tw::DataProtectionKeyPath();
        ASSERT_EQ(::unlink(keyPath.c_str()), 0);
        if (c.anotherKey) {
            std::ofstream(keyPath, std::ios::binary) << std::string(32, 'k');
            ASSERT_EQ(::chmod(keyPath.c_str(), 0600), 0);
        }
        std::remove((Home() + "/logs/TWConnectLog.txt").c_str());

        ASSERT_TRUE(twconnect.Start("twconnect", {"-product", twtest::TwconnectProcess::kProduct, "-version", "1.0"}));
        ASSERT_TRUE(twtest::WaitForPort(adminPort, 30s)) << twconnect.Output();
        const std::string notice = "twconnect: The saved password could not be read; please enter it again\n";
        ASSERT_TRUE(Wait([&] { return twconnect.Output().find(notice) != std::string::npos; }, 10s))
            << twconnect.Output();
        const std::string why = std::string("The saved password could not be read (") + c.why;
        EXPECT_TRUE(Wait([&] { return Log().find(why) != std::string::npos; }, 5s)) << Log();
        EXPECT_TRUE(tw::CStartupReg().GetPassword().empty());
        // The user's choices stay, for the password given next.
        EXPECT_EQ(GetStartup("SaveLoginPassword"), "1");
        EXPECT_EQ(GetStartup("AutoConnect"), "true");

        TestProcess second;
        ASSERT_TRUE(second.Start("twconnect", {"-login", "demo", "-password-stdin", "-autoconnect"},
                                 std::string(kPassword) + "\n"));
        const int status = second.Wait(15s);
        ASSERT_TRUE(WIFEXITED(status)) << second.Output();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        LineClient admin;
        ASSERT_TRUE(admin.Connect(adminPort));
        std::vector<std::string> f;
        ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();
        EXPECT_EQ(f[14], "demo");

        const std::string log = Log();
        EXPECT_NE(log.find("Using the password saved by another start of the program."), std::string::npos);
        // One login, the one with the handed-over password; the notice was
        // said once.
        size_t logins = 0;
        for (size_t at = log.find("Initiating a login of type"); at != std::string::npos;
             at = log.find("Initiating a login of type", at + 1)) {
            ++logins;
        }
        EXPECT_EQ(logins, 1u) << log;
        const std::string output = twconnect.Output();
        EXPECT_EQ(output.find(notice), output.rfind(notice)) << output;
        tw::CSecureText clear;
        EXPECT_TRUE(tw::UnprotectPassword(tw::CStartupReg().GetPassword(), clear));
        EXPECT_EQ(std::string(clear.view()), kPassword);
        twconnect.Stop();
    }
}

TEST_F(TwconnectProgram, EndsWhenNoClientCameAfterStartUp)
{
    SetStartup("ShutdownDelayStartup", "2");
    StartSim();
    StartTwconnect(kPassword);
    const int status = twconnect.Wait(30s);
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("NO CLIENTS CONNECTED SINCE STARTUP.  SHUTTING DOWN IN 2 SEC."), std::string::npos) << log;
    EXPECT_NE(log.find("SHUTTING DOWN IN 1 SEC."), std::string::npos);
    EXPECT_NE(log.find("SHUTTING DOWN."), std::string::npos);
    // Without "save login" the saved credentials go at the end.
    EXPECT_TRUE(tw::CStartupReg().GetPassword().empty());
    EXPECT_EQ(GetStartup("Login"), "");
}

TEST_F(TwconnectProgram, EndsAfterTheLastClientLeft)
{
    SetStartup("ShutdownDelayLastClient", "1");
    StartSim();
    StartTwconnect(kPassword);
    {
        LineClient admin;
        ASSERT_TRUE(admin.Connect(adminPort));
        std::vector<std::string> f;
        ASSERT_TRUE(WaitForStatus(admin, "Connected", f)) << Log();
    }
    const int status = twconnect.Wait(15s);
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_NE(Log().find("LAST CLIENT DISCONNECTED.  SHUTTING DOWN IN 1 SEC."), std::string::npos);
}

} // namespace

namespace {

// A listening socket on 127.0.0.1:port held by the test process, as any
// other program might hold one of twconnect's ports.
class PortHolder {
public:
    explicit PortHolder(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        holding_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~PortHolder() { Release(); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool Holding() const { return holding_; }
    void Release()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    bool holding_ = false;
};

} // namespace

TEST_F(TwconnectProgram, APortHeldAtTheStartIsTriedAgainAndServedOnceFreed)
{
    StartSim();
    PortHolder admin(adminPort);
    PortHolder level1(level1Port);
    ASSERT_TRUE(admin.Holding() && level1.Holding());
    // Ready once the ports nobody holds listen.
    ASSERT_TRUE(twconnect.StartLoggedIn(kPassword, {}, level2Port)) << twconnect.Output() << Log();
    const std::string holder = fmt::format("({}, uid {})", "pid " + std::to_string(::getpid()), ::geteuid());
    ASSERT_TRUE(Wait([&] { return Log().find("Unable to Listen on Level1 port") != std::string::npos; }, 10s)) << Log();
    for (const std::string& port : {"Admin port (" + std::to_string(adminPort), "Level1 port (" + std::to_string(level1Port)}) {
        const size_t at = Log().find(port);
        ASSERT_NE(at, std::string::npos) << Log();
        // The holder is named with its process id and user.
        const std::string line = Log().substr(at, Log().find('\n', at) - at);
        EXPECT_NE(line.find("Port is in use by process name: "), std::string::npos) << line;
        EXPECT_NE(line.find(holder), std::string::npos) << line;
    }

    // The Admin port freed: it listens within a few seconds, and its status
    // says which port is still missing and who holds it.
    admin.Release();
    LineClient client;
    ASSERT_TRUE(Wait([&] { return client.Connect(adminPort, 1s); }, 10s)) << Log();
    std::string line;
    ASSERT_TRUE(client.WaitForLine("S,PORT UNAVAILABLE,", line, 5s)) << Log();
    EXPECT_EQ(line.rfind(fmt::format("S,PORT UNAVAILABLE,Level1 port {} is held by ", level1Port), 0), 0u) << line;
    EXPECT_NE(line.find(holder), std::string::npos) << line;

    // The Level1 port freed: served within a few seconds, and no longer
    // said to be missing.
    level1.Release();
    ASSERT_TRUE(WaitForLevel1Stream(10s)) << Log();
    EXPECT_TRUE(Wait([&] { return Log().find(fmt::format("Listening on Level1 port ({}).", level1Port)) != std::string::npos; }, 5s))
        << Log();
    // A status broadcast without the line comes (those read first may have
    // left before the port listened).
    bool clear = false;
    std::string previous;
    for (int lines = 0; !clear && lines < 40 && client.ReadLine(line, 5s); ++lines) {
        clear = previous.starts_with("S,STATS,") && line.starts_with("S,STATS,");
        previous = line;
    }
    EXPECT_TRUE(clear) << previous;
    // Each holder was reported once, not at every attempt.
    const std::string log = Log();
    size_t reports = 0;
    for (size_t at = log.find("Unable to Listen on Level1 port"); at != std::string::npos;
         at = log.find("Unable to Listen on Level1 port", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1u);
}
