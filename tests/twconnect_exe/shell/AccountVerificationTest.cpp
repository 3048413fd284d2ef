// The account verification application against twvendorsim's web host: a
// copy whose SHA-256 matches the setting is downloaded into a private folder
// and started with the login and product as separate arguments; a wrong
// hash, a missing setting or a file name that is not a bare name starts
// nothing and tells the user.
#include "twconnect_exe/shell/AccountVerification.h"
#include "tests/support/RegReadInto.h"

#include "platform/Registry.h"

#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>
#include "tests/support/Process.h"
#include "tests/support/Wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

using twtest::Home;

using twtest::ReadFile;

// The stub writes each run's lines in one go: waits until the file holds
// exactly text (one run, nothing before it); false when the time is up.
bool WaitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout)
{
    // The file must equal text exactly, so extra lines make this fail at the time limit just as
    // missing ones do. The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadFile(path) != text) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The stub prints one line per argument, so a login split at its space would show up as an extra
// line.
constexpr const char* kMenuRun = "/userID=demo user\n/ProductID=TIDEWELL_WATCHLIST\n";
constexpr const char* kSilentRun = "/userID=demo user\n/ProductID=TIDEWELL_WATCHLIST\n/SILENT\n";

// The ASSERT macros leave just this helper when they fail; the calling test goes on.
void SetWaiver(const char* name, const std::string& value)
{
    tw::CRegKey key;
    ASSERT_EQ(key.Create(tw::HKEY_CURRENT_USER, tw::CRegExchangeWaiver::kKeyPath), tw::RegFault::None);
    ASSERT_EQ(key.SetStringValue(name, value), tw::RegFault::None);
}

std::string GetWaiver(const char* name)
{
    tw::CRegKey key;
    // Stays as it is when the key cannot be opened, which keeps that case apart from an empty
    // value.
    std::string value = "<missing>";
    if (key.Open(tw::HKEY_CURRENT_USER, tw::CRegExchangeWaiver::kKeyPath, tw::KEY_READ).Ok()) {
        tw::test::ReadInto(key.ReadString(name), value);
    }
    return value;
}

// Each test gets its own simulator, settings and notices. The settings are handed over when Run is
// called, so a test may change them, or the registry values, between two runs.
class AccountVerificationSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        stubPath = Home() + "/stub.sh";
        // Records each argument on a line of its own in its working folder,
        // all of one run in one write.
        std::ofstream(stubPath) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> ran.txt\n";
        // The stream above is a temporary and closes at the end of its statement, so the script is
        // complete before the simulator is given its path. Port 0 leaves the choice of a free port
        // open, and the number is asked for afterwards.
        ASSERT_TRUE(sim.Start({"--web-port", "0", "--web-app", stubPath, "--web-app-name", "TWAccountCheck",
                               "--web-app-version", "3.1.0.2"}));
        settings.webServer = "http://127.0.0.1:" + std::to_string(sim.Port("WEB"));
        settings.folder = Home() + "/private/verify";
        settings.totalTimeoutMs = 5000;
    }

    bool Run(bool fromMenu, const std::string& login = "demo user")
    {
        tw::CAccountVerification verification(settings);
        verification.SetNotice([this](const std::string& text) { notices.push_back(text); });
        return verification.RunAccountVerification(login, "TIDEWELL_WATCHLIST", fromMenu);
    }

    size_t Requests(const std::string& prefix)
    {
        auto commands = sim.Commands("WEB");
        // rfind with position 0 tests for a prefix. A space at the end of prefix makes it match
        // the whole request target rather than its beginning.
        return static_cast<size_t>(
            std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::string RanFile() const { return settings.folder + "/ran.txt"; }

    twtest::SimulatorProcess sim;
    std::string stubPath;
    tw::CAccountVerification::sSettings settings;
    std::vector<std::string> notices;
};

TEST_F(AccountVerificationSim, AMatchingCopyRunsWithItsArgumentsAndIsKeptForTheNextRun)
{
    SetWaiver("Enabled", "1");
    SetWaiver("ApplicationSHA256", tw::FileSha256(stubPath));
    ASSERT_TRUE(Run(false));
    EXPECT_TRUE(WaitForText(RanFile(), kSilentRun, 5s)) << ReadFile(RanFile());
    EXPECT_TRUE(notices.empty());
    struct stat st {};
    ASSERT_EQ(::stat(settings.folder.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what is left must give access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // From the menu: no "/SILENT", and the copy of the same version is not fetched again.
    std::filesystem::remove(RanFile());
    // The old ran.txt had to go first: the stub appends to it, and WaitForText would see the lines
    // of both runs.
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(WaitForText(RanFile(), kMenuRun, 5s)) << ReadFile(RanFile());
    // A kept copy saves the download but not the question that comes before it, so this request is
    // counted twice and the download once.
    EXPECT_EQ(Requests("GET /trader/kpr_config.cfm "), 2u);
    EXPECT_EQ(Requests("GET /downloads/download_file.cfm?type=kpr "), 1u);
}

TEST_F(AccountVerificationSim, AWrongHashOrNoHashSettingRunsNothing)
{
    SetWaiver("Enabled", "1");
    // 64 hex digits have the form of a SHA-256, so the copy is fetched and fails at the
    // comparison. The text set further down is no hash at all and ends the run before the
    // download.
    SetWaiver("ApplicationSHA256", std::string(64, 'a'));
    EXPECT_FALSE(Run(false));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("does not match"), std::string::npos) << notices[0];
    // The refused copy is not kept.
    EXPECT_FALSE(std::filesystem::exists(settings.folder + "/TWAccountCheck"));

    SetWaiver("ApplicationSHA256", "not a hash");
    EXPECT_FALSE(Run(true));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(Requests("GET /downloads/"), 1u); // nothing to check against: nothing fetched
    // A run that may start proves the refused ones started nothing: its
    // lines are the only ones written.
    SetWaiver("ApplicationSHA256", tw::FileSha256(stubPath));
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(WaitForText(RanFile(), kMenuRun, 5s)) << ReadFile(RanFile());
}

TEST_F(AccountVerificationSim, AFileNameThatIsNotABareNameIsRefused)
{
    SetWaiver("Enabled", "1");
    SetWaiver("ApplicationSHA256", tw::FileSha256(stubPath));
    for (const char* name : {"../escape", "sub/dir", ".hidden", "/tmp/abs", "a;b", "x..y"}) {
        notices.clear();
        ASSERT_EQ(sim.Control(std::string("SETUP WEB 3.1.0.2 ") + name).front(), "OK");
        EXPECT_FALSE(Run(false)) << name;
        EXPECT_EQ(notices.size(), 1u) << name;
    }
    EXPECT_EQ(Requests("GET /downloads/"), 0u);
    // Taken from private/verify, the name ../escape would lead to this path.
    EXPECT_FALSE(std::filesystem::exists(Home() + "/private/escape"));
    EXPECT_FALSE(std::filesystem::exists(RanFile()));
}

TEST_F(AccountVerificationSim, WithoutTheEnabledValueOnlyTheMenuRuns)
{
    SetWaiver("ApplicationSHA256", tw::FileSha256(stubPath));
    // The missing value stops this run before its first request and is written as 0. The menu run
    // further down starts although the value is now 0.
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(GetWaiver("Enabled"), "0");
    EXPECT_EQ(Requests("GET "), 0u);
    EXPECT_TRUE(Run(true));
    EXPECT_TRUE(WaitForText(RanFile(), kMenuRun, 5s)) << ReadFile(RanFile());
}

TEST_F(AccountVerificationSim, AServerErrorEndsTheRunQuietly)
{
    SetWaiver("Enabled", "1");
    SetWaiver("ApplicationSHA256", tw::FileSha256(stubPath));
    ASSERT_EQ(sim.Control("FAIL WEB 503").front(), "OK");
    EXPECT_FALSE(Run(true));
    EXPECT_TRUE(notices.empty());
    // Nothing is expected to listen on port 1, so here the connection itself fails, where the 503
    // above was an answer from the server.
    settings.webServer = "http://127.0.0.1:1";
    EXPECT_FALSE(Run(true));
}

TEST(AccountVerification, SetupTextsAndNames)
{
    std::string text;
    // The text runs from the end of the label to the next break tag, or to the end of the input
    // when there is none, as with Name:App below.
    EXPECT_TRUE(tw::CAccountVerification::FindSetupText("x Version:1.2<br/>Name:App<br/>", "Version:", text));
    EXPECT_EQ(text, "1.2");
    EXPECT_TRUE(tw::CAccountVerification::FindSetupText("Name:App", "Name:", text));
    EXPECT_EQ(text, "App");
    EXPECT_FALSE(tw::CAccountVerification::FindSetupText("Version:1<br/>", "Name:", text));

    for (const char* good : {"TWAccountCheck", "setup-1.2_x.bin", "A"}) {
        EXPECT_TRUE(tw::CAccountVerification::IsAcceptableName(good)) << good;
    }
    // Single inner dots are accepted, as in setup-1.2_x.bin above, but a leading dot or two in a
    // row are refused, as are path separators, blanks, control characters and bytes outside ASCII.
    for (const char* bad : {"", ".", "..", ".x", "a/b", "a\\b", "a b", "a..b", "a\nb", "ä"}) {
        EXPECT_FALSE(tw::CAccountVerification::IsAcceptableName(bad)) << bad;
    }
    EXPECT_FALSE(tw::CAccountVerification::IsAcceptableName(std::string(65, 'a')));
}

TEST(AccountVerificationWorker, RunsOneJobAtATimeAndDropsRequestsMeanwhile)
{
    // These are declared before the worker, whose job uses them by reference, so they are
    // destroyed after it.
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::vector<int> modes;
    std::mutex m;
    tw::CAccountVerificationWorker worker([&](int mode, const std::string& login, const std::string&) {
        {
            std::lock_guard<std::mutex> lock(m);
            modes.push_back(mode);
        }
        EXPECT_EQ(login, "demo");
        // Holds the first job until release is set, so the second request surely meets a busy
        // worker. The flag stays set, and the later job runs straight through.
        while (!release) {
            std::this_thread::sleep_for(5ms);
        }
        // Counted last, so two runs mean that both modes are already recorded.
        ++runs;
    });
    ASSERT_TRUE(worker.Request(0, "demo", "P"));
    // The refused request is dropped, not queued; the 1 in modes comes from the request made again
    // once the worker is idle.
    EXPECT_FALSE(worker.Request(1, "demo", "P"));
    release = true;
    twtest::WaitUntil([&] { return !worker.Busy(); }, std::chrono::seconds(10));
    EXPECT_FALSE(worker.Busy());
    ASSERT_TRUE(worker.Request(1, "demo", "P"));
    twtest::WaitUntil([&] { return runs >= 2; }, std::chrono::seconds(10));
    EXPECT_EQ(runs, 2);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(modes, (std::vector<int>{0, 1}));
}

} // namespace
