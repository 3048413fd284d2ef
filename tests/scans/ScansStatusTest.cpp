// The market scans window's status texts against loopback peers in
// twconnect's place (and a scans login server's): each text that says a
// connection is under way goes once it is up, once the feed is back with
// the connections still open, or once the connection gave up.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "scans/ui/ScansUi.h"
#include "tests/scans/ScansLoginReply.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Startup.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QStatusBar>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tw::scans;

std::string Stats(const char* status)
{
    return fmt::format("S,STATS,10.0.0.1,5009,500,0,2,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,{},6.2.4.2,demo,"
                       "1.5,2.5,3.5,4.5,5.5,6.5,",
                       status);
}

class ScansStatus : public ::testing::Test {
protected:
    ScansStatus() : ui(tw::CUiApplication::Mode::Offscreen), app(*tw::FindProgramConstants("TWScans.exe"))
    {
        tw::SettingsStore::Instance().Reset();
        // No twconnect in the install folder: its start fails with a box.
        const std::filesystem::path install = std::filesystem::path(twtest::Home()) / "install";
        std::filesystem::create_directories(install);
        app.SetInstallFolder(install.string());
        records = twtest::Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }
    ~ScansStatus() override
    {
        window.reset();
        frame.reset();
        tw::SetMessageBoxRecordFile({});
        tw::SettingsStore::Instance().Reset();
    }

    void Open()
    {
        frame = std::make_unique<CScansMainFrame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        window->resize(900, 600);
        ASSERT_EQ(window->Create(), 0);
        window->show();
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, done, limit);
    }
    std::string Status() const { return window->statusBar()->currentMessage().toStdString(); }
    bool Shot(const std::string& name)
    {
        ui.PumpFor(loop, 50ms);
        return window->grab().save(QString::fromStdString(twtest::ScreenshotPath(name)));
    }

    tw::CUiApplication ui;
    tw::CEventLoop loop;
    tw::CKorvexWinAppEx app;
    std::string records;
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
    std::unique_ptr<CScansMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;
};

TEST_F(ScansStatus, ConnectingTextsGoOnceTheConnectionsAreUpAndWhenTheFeedIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Status(), "Waiting on Tidewell connection...");
    ASSERT_TRUE(admin.Accept());
    admin.WriteLines({Stats("Connected")});
    ASSERT_TRUE(PumpUntil([&] { return frame->Links().GetSocket(tw::kLevel1Connection) != nullptr; }));
    EXPECT_EQ(Status(), "Connecting to Tidewell Level1 port...");
    ASSERT_TRUE(lookup.Accept());
    ASSERT_TRUE(level1.Accept());

    // The greeting names a scans login server, which answers; the customer
    // line carries no token, so no scans login follows.
    twtest::LoopbackPeer login;
    std::thread server([&] {
        if (login.Accept()) {
            login.Write(twtest::ScansLoginReply({127, 0, 0, 1}, 7000));
            login.CloseConnection();
        }
    });
    level1.WriteLines({fmt::format("S,IP,a 1,b 2,c 3,d 4,e 5,f 6,g 7,h 8,i 9,127.0.0.1 {},l 12,", login.Port()),
                       "S,CUST,real_time,127.0.0.1,5009,,x,y,z,w,v,u,t,"});
    EXPECT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kConnectedText; })) << Status();
    server.join();
    EXPECT_TRUE(window->isVisible());

    // The feed drops and comes back; the connections stayed open.
    admin.WriteLines({Stats("Not Connected")});
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Tidewell Disconnected."; })) << Status();
    admin.WriteLines({Stats("Connected")});
    EXPECT_TRUE(PumpUntil([&] { return Status() == CMainFrame::kConnectedText; })) << Status();
    EXPECT_TRUE(Shot("scans_status_connected.png"));
}

TEST_F(ScansStatus, AnAdminPortThatNeverAnswersEndsTheWait)
{
    // Below the range ports taken as "any port" come from, so that no
    // other test's listener can be given it meanwhile.
    const int closed = twtest::FreePort();
    twtest::SetStartup("AdminPort", std::to_string(closed));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Status(), "Waiting on Tidewell connection...");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "TWScans is unable to connect to Tidewell."; })) << Status();
    bool boxed = false;
    for (const auto& box : tw::ReadMessageBoxRecord(records)) {
        boxed = boxed || box.second.starts_with("TWScans is unable to connect to Tidewell.\nPlease restart");
    }
    EXPECT_TRUE(boxed);
    EXPECT_TRUE(Shot("scans_status_admin_failed.png"));
}

} // namespace
