// The time and sales frame in this process, against loopback peers that
// play twconnect's Admin, Lookup and Level1 ports: the lines each connection
// gets for a command-line minute load, the replies of a superseded load
// kept out, and a lost Lookup connection that lets the next load start.
#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/Startup.h"
#include "tests/support/Wait.h"
#include "time_and_sales/engine/TNSConstants.h"
#include "time_and_sales/ui/TimeAndSalesFormView.h"
#include "time_and_sales/ui/TimeAndSalesMainFrame.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

namespace {

using namespace tw;
using namespace tw::tns;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string StatsLine(const std::string& status)
{
    return fmt::format("S,STATS,127.0.0.1,5009,500,0,1,0,0,0,Dec 14 9:30AM,Dec 14 10:05AM,{},6.2.4.2,demo,"
                       "0,0,0,0,0,0,\r\n",
                       status);
}

class TNSFrameLines : public ::testing::Test {
protected:
    TNSFrameLines() : ui(CUiApplication::Mode::Offscreen), app(*FindProgramConstants("TWTimeAndSales.exe"))
    {
        SettingsStore::Instance().Reset();
        const fs::path install = fs::path(twtest::Home()) / "install";
        fs::create_directories(install);
        app.SetInstallFolder(install.string());
        SetMessageBoxRecordFile(twtest::Home() + "/boxes.txt");
        twtest::SetStartup("AdminPort", std::to_string(admin.Port()));
        twtest::SetStartup("LookupPort", std::to_string(lookup.Port()));
        twtest::SetStartup("Level1Port", std::to_string(level1.Port()));
    }
    ~TNSFrameLines() override
    {
        SetMessageBoxRecordFile({});
        SettingsStore::Instance().Reset();
    }

    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 10s)
    {
        return twtest::RunUntil([&] { ui.PumpFor(loop, 10ms); }, pred, limit);
    }
    // Everything a peer received until it holds text (or the time is up).
    std::string ReadUntil(twtest::LoopbackPeer& peer, std::string& got, const std::string& text)
    {
        PumpUntil([&] {
            got += peer.ReadAvailable();
            return got.find(text) != std::string::npos;
        });
        return got;
    }
    bool Accept(twtest::LoopbackPeer& peer)
    {
        bool accepted = false;
        PumpUntil([&] { return accepted = peer.Accept(0ms); });
        return accepted;
    }

    CUiApplication ui;
    CEventLoop loop;
    CKorvexWinAppEx app;
    twtest::LoopbackPeer admin;
    twtest::LoopbackPeer lookup;
    twtest::LoopbackPeer level1;
};

TEST_F(TNSFrameLines, CommandLineMinuteLoadThenASupersededReplyAndALostLookup)
{
    CTimeAndSalesMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    app.CommandLine().ParseCommandLine({"-symbol", "KRNX", "-type", "Minute", "-interval", "5-Minute"});
    ASSERT_TRUE(Accept(admin));
    admin.Write(StatsLine("Connected"));
    ASSERT_TRUE(Accept(lookup));
    ASSERT_TRUE(Accept(level1));
    const std::string hello = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWTimeAndSales\n";
    const std::string fields =
        "S,SELECT UPDATE FIELDS,Symbol,Total Volume,Most Recent Trade Size,High,Low,Bid,Ask,Bid Size,Ask Size,"
        "Most Recent Trade Time,Open Interest,Open,Close,Most Recent Trade Date,Most Recent Trade,"
        "Fraction Display Code,TickID,Most Recent Trade Market Center,Bid Market Center,Ask Market Center,"
        "Message Contents,Most Recent Trade Conditions,Most Recent Trade Aggressor,Most Recent Trade Day Code\n";
    std::string onLevel1;
    ReadUntil(level1, onLevel1, "Day Code\n");
    EXPECT_EQ(onLevel1, hello + fields);
    std::string onLookup;
    ReadUntil(lookup, onLookup, hello);

    // The greeting applies the command line: the minute request and the watch.
    level1.Write("S,IP,127.0.0.1\r\n");
    ReadUntil(lookup, onLookup, "Lookup3");
    EXPECT_EQ(onLookup, hello + "HIX,KRNX,300,10000,1,Lookup3,,s,1\n");
    ReadUntil(level1, onLevel1, "wKRNX");
    EXPECT_TRUE(onLevel1.ends_with("wKRNX\n")) << onLevel1;

    // Another symbol before the reply ends: its request waits for KRNX's end
    // line, and KRNX's lines stay out of its rows.
    CTimeAndSalesFormView& view = *frame.FormView();
    SettingsStore::Instance().SetString("CurrentSymbol", "VTRA");
    frame.LoadCurrentSymbol();
    ASSERT_TRUE(PumpUntil([&] { return frame.Engine().RequestWaiting(); }));
    lookup.Write("Lookup3,LH,2024-03-15 09:35:00,188,187,187.5,187.8,5000,300,\r\nLookup3,!ENDMSG!,\r\n");
    ReadUntil(lookup, onLookup, "HIX,VTRA");
    EXPECT_TRUE(onLookup.ends_with("HIX,VTRA,300,10000,1,Lookup3,,s,1\n")) << onLookup;
    lookup.Write("Lookup3,E,!NO_DATA!,,\r\n");
    ASSERT_TRUE(PumpUntil([&] { return frame.Engine().StaleLinesDropped() >= 2; }));
    EXPECT_EQ(frame.Store().GetRecordCount(), 0);
    EXPECT_TRUE(view.IsLoading());

    // The Lookup connection drops: the load ends, the next one starts.
    lookup.CloseConnection();
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    EXPECT_EQ(frame.Engine().OutstandingReplies(), 0);
    EXPECT_EQ(window.GetTitle(), "Tidewell Time & Sales - VTRA");
}

// A "-symbol" that would change the request line (";" starts another
// request, a control character ends the line, twconnect takes no symbol of
// that length) is refused with the symbol box's text; nothing is asked.
TEST_F(TNSFrameLines, ACommandLineSymbolNoRequestCanCarryIsRefused)
{
    CTimeAndSalesMainFrame frame(&app);
    CKorvexFrameWnd window(frame);
    ASSERT_EQ(window.Create(), 0);
    window.show();
    app.CommandLine().ParseCommandLine({"-symbol", "A;B:C=D", "-type", "Tick"});
    ASSERT_TRUE(Accept(admin));
    admin.Write(StatsLine("Connected"));
    ASSERT_TRUE(Accept(lookup));
    ASSERT_TRUE(Accept(level1));
    std::string onLookup;
    ReadUntil(lookup, onLookup, "S,SET CLIENT NAME,TWTimeAndSales\n");
    level1.Write("S,IP,127.0.0.1\r\n");
    ASSERT_TRUE(PumpUntil([&] { return window.GetPaneText(ID_STATUS_MAIN) == "Symbols cannot contain any commas."; }))
        << window.GetPaneText(ID_STATUS_MAIN);
    EXPECT_TRUE(app.CommandLine().m_symbol.empty());
    // A request made now is the first line after the hello.
    SettingsStore::Instance().SetString("CurrentSymbol", "KRNX");
    frame.LoadCurrentSymbol();
    ReadUntil(lookup, onLookup, ",KRNX,");
    const std::string hello = "S,SET PROTOCOL,6.2\nS,SET CLIENT NAME,TWTimeAndSales\nH";
    EXPECT_EQ(onLookup.substr(0, hello.size()), hello) << onLookup;
    EXPECT_EQ(onLookup.find("A;B"), std::string::npos) << onLookup;
}

} // namespace
