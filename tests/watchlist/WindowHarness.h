// The real twvendorsim and twconnect on free loopback ports, for tests of
// the watchlist's window in this process on the offscreen platform: boxes go
// through the record switch, and the programs (and any twconnect the window
// started itself) are stopped when the test ends. OpenWindow puts the
// watchlist's frame and window on a file.
#pragma once

#include "client_framework/KorvexWinAppEx.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/ui/KorvexFrameWnd.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/support/StrayTwconnects.h"
#include "watchlist/engine/MainFrame.h"
#include "watchlist/ui/WatchlistUi.h"
#include "watchlist/ui/WatchlistView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace twtest {

class WatchlistWindowHarness : public ProgramHarness {
protected:
    // The simulator with its extra options, twconnect logged in to it, the
    // Lookup port listening and the level 1 stream running.
    void StartPrograms(std::vector<std::string> simulatorOptions)
    {
        tw::SettingsStore::Instance().Reset();
        records = Home() + "/boxes.txt";
        tw::SetMessageBoxRecordFile(records);
        ASSERT_NO_FATAL_FAILURE(StartSim(std::move(simulatorOptions)));
        ASSERT_NO_FATAL_FAILURE(StartTwconnect(adminPort));
        ASSERT_TRUE(WaitForPort(lookupPort, std::chrono::seconds(20))) << Log();
        ASSERT_TRUE(WaitForLevel1Stream()) << Log();
    }
    // The watchlist's frame and window on the file, as the program opens a
    // file named on its command line (none: a new watchlist); twconnect is
    // the build's own.
    void OpenWindow(const std::string& file)
    {
        app.SetInstallFolder(BinDir());
        frame = std::make_unique<tw::CMainFrame>(&app);
        window = std::make_unique<tw::CKorvexFrameWnd>(*frame);
        ASSERT_EQ(window->Create(), 0);
        window->show();
        app.CommandLine().ParseCommandLine(file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file});
        frame->ApplyCommandLinePlacement(app.CommandLine());
        parts = dynamic_cast<tw::CWatchlistUi*>(frame->Ui());
        ASSERT_NE(parts, nullptr);
        view = parts->View();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        frame.reset();
        tw::SetMessageBoxRecordFile({});
        StopStrayTwconnects(twconnect.Pid());
    }

    template <typename Pred>
    bool PumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return RunUntil([&] { ui.PumpFor(loop, std::chrono::milliseconds(10)); }, pred, limit);
    }

    tw::CUiApplication ui{tw::CUiApplication::Mode::Offscreen};
    tw::CEventLoop loop;
    std::string records;
    // OpenWindow's program, gone again when the test ends.
    tw::CKorvexWinAppEx app{tw::WatchlistConstants()};
    std::unique_ptr<tw::CMainFrame> frame;
    std::unique_ptr<tw::CKorvexFrameWnd> window;
    tw::CWatchlistUi* parts = nullptr;
    tw::CWatchlistView* view = nullptr;
};

} // namespace twtest
