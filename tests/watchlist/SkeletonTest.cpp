// The watchlist skeleton in this process, against loopback peers that play
// twconnect's Admin, Lookup and Level1 ports: what each connection sends,
// when the data connections open, and the box when Admin never answers.
// Its window is drawn offscreen and photographed.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Startup.h"
#include "watchlist/MainFrame.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

namespace {

using namespace tw;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Only the status text varies; the other fields are fixed filler. The closing \r\n ends the
// message, so two results can be joined into one write and still arrive as two lines.
std::string StatsLine(const std::string& status)
{
    return fmt::format("S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,{},6.2.4.2,demo,"
                       "0,0,0,0,0,0,\r\n",
                       status);
}

class SkeletonTest : public ::testing::Test {
protected:
    // The peers are members, so they already have their ports when this body runs. The body must
    // write those ports to the startup settings before a test makes its CMainFrame.
    SkeletonTest() : ui(CUiApplication::Mode::Offscreen), app(WatchlistConstants())
    {
        // The store is one instance for the whole process, so values left by an earlier test would
        // otherwise show up here.
        SettingsStore::Instance().Reset();
        // An install folder without twconnect: its start fails with a box.
        const fs::path install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        records = twtest::Home() + "/boxes.txt";
        // A record left by an earlier test would upset the box counts, which the tests compare
        // exactly.
        fs::remove(records);
        SetMessageBoxRecordFile(records);
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }
    ~SkeletonTest() override { SetMessageBoxRecordFile({}); }

    // Waits by running the event loop in 10 ms slices instead of sleeping, because the frame under
    // test lives on this same thread. The condition is tested before the deadline, so the last
    // slice still counts; false means the limit passed.
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            ui.PumpFor(loop, 10ms);
        }
        return true;
    }
    // What a peer received once it holds at least size bytes.
    std::string Read(twtest::LoopbackPeer& peer, size_t size)
    {
        // Bytes may come in several pieces, so they are added up until there are enough. After a
        // timeout the partial text is returned, and the caller's comparison shows how far the peer
        // got.
        std::string got;
        PumpUntil([&] {
            got += peer.ReadAvailable();
            return got.size() >= size;
        });
        return got;
    }
    bool Accept(twtest::LoopbackPeer& peer)
    {
        // A zero wait keeps the peer from blocking the thread; the event loop runs between tries
        // so that the frame can connect.
        bool accepted = false;
        PumpUntil([&] { return accepted = peer.Accept(0ms); });
        return accepted;
    }

    // Members are built in this order and destroyed in reverse, so the UI application is there
    // before the rest and goes last.
    CUiApplication ui;
    CEventLoop loop;
    CKorvexWinAppEx app;
    std::string records;
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
};

TEST_F(SkeletonTest, AdminFirstThenLookupAndLevel1OnceTheFeedIsConnected)
{
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    ASSERT_TRUE(Accept(admin));
    // Each of the three connections opens with these two lines, so the text is compared again for
    // Lookup and Level1 below.
    const std::string hello = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWWatchlist\n";
    EXPECT_EQ(Read(admin, hello.size()), hello);

    // A status line that is not "Connected" opens nothing.
    admin.Write(StatsLine("Not Connected"));
    // Waiting until the statistics are valid proves that the line was handled. Without it the null
    // checks below could pass just because nothing had been read yet.
    ASSERT_TRUE(PumpUntil([&] { return frame.GetFeedStats().valid; }));
    EXPECT_EQ(frame.GetSocket(kLookupConnection), nullptr);
    EXPECT_EQ(frame.GetSocket(kLevel1Connection), nullptr);

    admin.Write(StatsLine("Connected"));
    ASSERT_TRUE(Accept(lookup));
    ASSERT_TRUE(Accept(level1));
    EXPECT_EQ(Read(lookup, hello.size()), hello);
    // Level1 alone adds its field selection after the greeting, in the same stream.
    const std::string fields = hello + "S,SELECT UPDATE FIELDS," + CMainFrame::UpdateFieldList() + "\n";
    EXPECT_EQ(Read(level1, fields.size()), fields);
    EXPECT_NE(fields.find(",Symbol,Exchange ID,Change,"), std::string::npos);
    EXPECT_NE(fields.find(",Last Date,Most Recent Trade Aggressor\n"), std::string::npos);

    // Going back to "Connected" later opens nothing new.
    CTidewellClientAppSocket* lookupSocket = frame.GetSocket(kLookupConnection);
    CTidewellClientAppSocket* level1Socket = frame.GetSocket(kLevel1Connection);
    admin.Write(StatsLine("Not Connected") + StatsLine("Connected") + "S,END\r\n");
    // Five messages are the two status lines sent earlier plus the three written here, so S,END is
    // the fifth and both status changes before it have been handled.
    ASSERT_TRUE(PumpUntil([&] { return frame.GetSocket(kAdminConnection)->GetStats()->MessagesReceived.Value >= 5; }));
    EXPECT_EQ(frame.GetSocket(kLookupConnection), lookupSocket);
    EXPECT_EQ(frame.GetSocket(kLevel1Connection), level1Socket);
    // An unchanged pointer would not reveal a reconnect on the same socket object; the attempt
    // count does.
    EXPECT_EQ(lookupSocket->Attempts(), 1);

    // twconnect was not in the install folder: its box, and the start went on.
    const auto boxes = ReadMessageBoxRecord(records);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Unable to launch twconnect.exe.  Error Code: 100003 hInst: 0");

    // The settings the skeleton registers, in the watchlist's profile.
    EXPECT_EQ(SettingsStore::Instance().GetInt("Search Type"), 1);
    EXPECT_EQ(window.GetTitle(), "Tidewell Watchlist");
    EXPECT_EQ(window.GetPaneText(ID_STATUS_PANE), "Ready...");
    ASSERT_NE(window.Ribbon().FindCategory("Home"), nullptr);
    EXPECT_NE(window.Ribbon().FindCategory("Home")->FindPanel("Application Links"), nullptr);
    window.resize(960, 400);
    // Gives the resize time to be laid out and painted before the picture is taken.
    ui.PumpFor(loop, 50ms);
    const fs::path shots = fs::path(twtest::BinDir()).parent_path() / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(window.SaveImage((shots / "watchlist_skeleton.png").string()));
}

TEST_F(SkeletonTest, AdminPortClosedElevenAttemptsThenOneRecordedBox)
{
    // Listening and closing at once yields a port number that nothing listens on, so the
    // connection attempts fail.
    int closed = 0;
    ::close(twtest::ListenLoopback(1, closed));
    // Replaces the port set by the fixture, and so has to come before the frame is made.
    twtest::SetStartup("AdminPort", std::to_string(closed));
    CMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    // The first box is the failed twconnect start, the second the connection failure. The longer
    // limit leaves room for all the attempts that come before it.
    ASSERT_TRUE(PumpUntil([&] { return ReadMessageBoxRecord(records).size() == 2; }, 10s));
    EXPECT_EQ(frame.GetSocket(kAdminConnection)->Attempts(), 11);
    const auto boxes = ReadMessageBoxRecord(records);
    EXPECT_EQ(boxes[1].first, "TWWatchlist");
    EXPECT_EQ(boxes[1].second, "TWWatchlist is unable to connect to Tidewell.\nPlease restart the application.\nIf the "
                               "error persists, please contact customer service.\nError Code: 10061");
    // No status line ever arrived, so the data connections were not opened.
    EXPECT_EQ(frame.GetSocket(kLookupConnection), nullptr);
}

} // namespace
