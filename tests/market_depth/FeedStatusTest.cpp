// The market depth window against a twconnect of the test's own (loopback
// peers writing what twconnect would): the feed's drop shows in the status
// pane and its text goes again when the feed is back.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "market_depth/ui/MarketDepthUi.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/Startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace tw;
using namespace tw::market_depth;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Only the status field varies, so two lines with different arguments differ in the feed's state
// alone. The line ends in "\r\n", as the peer writes it to the socket unchanged.
std::string StatsLine(const char* status)
{
    return std::string("S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,") + status +
           ",6.2.4.2,demo,0,0,0,0,0,0,\r\n";
}

class DepthFeedStatus : public ::testing::Test {
protected:
    // Settings, install folder and ports must all be in place before a test makes its frame, so
    // the frame is left to the test body. The peer is a member and already has its port here.
    DepthFeedStatus() : ui(CUiApplication::Mode::Offscreen), app(*FindProgramConstants("TWMarketDepth.exe"))
    {
        SettingsStore::Instance().Reset();
        const fs::path install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        std::ofstream(install / "twconnect") << "#!/bin/sh\nexit 0\n"; // twconnect runs already
        // The script needs its execute bit to be startable; it exits at once with 0 and leaves the
        // test's own peer to answer.
        fs::permissions(install / "twconnect", fs::perms::owner_all);
        app.SetInstallFolder(install.string());
        SetMessageBoxRecordFile(twtest::Home() + "/boxes.txt");
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        // Data ports nobody answers: only the Admin connection matters here.
        twtest::SetStartup("LookupPort", std::to_string(admin.Port()));
        twtest::SetStartup("Level1Port", std::to_string(admin.Port()));
        twtest::SetStartup("Level2Port", std::to_string(admin.Port()));
    }
    // Window before frame, as the window was built on a reference to it. Both go before the
    // settings are reset, so neither is alive while the shared store is emptied.
    ~DepthFeedStatus() override
    {
        window.reset();
        frame.reset();
        SetMessageBoxRecordFile({});
        SettingsStore::Instance().Reset();
    }
    template <typename Pred>
    bool PumpUntil(Pred pred)
    {
        // Frame and peer share this thread: each 10 ms turn lets the frame handle what the peer
        // wrote, and after 10 s the wait is given up.
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, 10s);
    }

    CUiApplication ui;
    CEventLoop loop;
    CKorvexWinAppEx app;
    twtest::LoopbackPeer admin;
    std::unique_ptr<CMarketDepthMainFrame> frame;
    std::unique_ptr<CKorvexFrameWnd> window;
};

TEST_F(DepthFeedStatus, TheDropTextGoesWhenTheFeedIsBack)
{
    frame = std::make_unique<CMarketDepthMainFrame>(&app);
    window = std::make_unique<CKorvexFrameWnd>(*frame);
    ASSERT_EQ(window->Create(), 0);
    window->show();
    bool accepted = false;
    // A zero wait only polls; a blocking accept would hold up the loop the frame runs on.
    ASSERT_TRUE(PumpUntil([&] { return accepted = admin.Accept(0ms); }));
    admin.Write(StatsLine("Connected"));
    // Waiting for valid stats first makes sure the next line is a change from connected to down,
    // not the first state read.
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetFeedStats().valid; }));
    admin.Write(StatsLine("Not Connected"));
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().IsFeedDown(); }));
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), kFeedDownText);
    admin.Write(StatsLine("Connected"));
    ASSERT_TRUE(PumpUntil([&] { return !frame->Links().IsFeedDown(); }));
    EXPECT_NE(window->GetPaneText(ID_STATUS_PANE), kFeedDownText);
    // The absence of the drop text alone would also pass with an empty pane, so the connected text
    // is checked too.
    EXPECT_EQ(window->GetPaneText(ID_STATUS_PANE), "Connected to Tidewell...");
}

} // namespace
