// A display program's frame and window in the test process, against the
// real twconnect and twvendorsim: the simulator and twconnect started for
// the demo account (with the scans services the test names), the program's
// Admin and Level1 connections through relays that keep what it sent, its
// boxes recorded to a file, the offscreen UI and the thread's event loop.
// Open makes the frame (Frame, built on the application) and its window as
// the program does, then applies the command line given.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/RecordingRelay.h"
#include "tests/support/StrayTwconnects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

template <class Frame>
class DisplayWindowHarness : public ProgramHarness {
protected:
    DisplayWindowHarness(const char* exeName, std::string scans = "MRKTSCANS")
        : app(*tw::FindProgramConstants(exeName)), m_scans(std::move(scans))
    {
    }

    void SetUp() override
    {
        using namespace std::chrono_literals;
        ProgramHarness::SetUp();
        accounts = WriteDemoAccount(kPassword, 500, m_scans);
        tw::SettingsStore::Instance().Reset();
        records = Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(StartSim());
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(WaitForPort(lookupPort, 20s)) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
        admin = std::make_unique<RecordingRelay>(adminPort);
        level1 = std::make_unique<RecordingRelay>(level1Port);
        SetStartup("AdminPort", std::to_string(admin->Port()));
        SetStartup("Level1Port", std::to_string(level1->Port()));
    }
    void TearDown() override
    {
        window.reset();
        frame.reset();
        tw::ClearCommonDialogAnswers();
        tw::SetMessageBoxRecordFile({});
        StopStrayTwconnects(twconnect.Pid());
    }

    void Open(const std::vector<std::string>& args = {})
    {
        app.SetInstallFolder(BinDir());
        frame = std::make_unique<Frame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        app.CommandLine().ParseCommandLine(args);
        frame->ApplyCommandLinePlacement(app.CommandLine());
    }
    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return RunUntil([&] { ui.PumpFor(loop, std::chrono::milliseconds(10)); }, pred, limit);
    }
    // What the boxes shown so far recorded.
    std::string Boxes() const
    {
        std::ifstream in(records);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    std::string records;
    std::unique_ptr<RecordingRelay> admin;
    std::unique_ptr<RecordingRelay> level1;
    tw::CKorvexWinAppEx app;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;

private:
    std::string m_scans;
};

} // namespace twtest
