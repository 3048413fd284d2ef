// The real twvendorsim and twconnect on free loopback ports, for tests of
// the watchlist's window in this process on the offscreen platform: boxes go
// through the record switch, and the programs (and any twconnect the window
// started itself) are stopped when the test ends.
#pragma once

#include "client_framework/SettingsStore.h"
#include "platform/EventLoop.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiMessageBox.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/Pump.h"
#include "tests/watchlist/StrayTwconnects.h"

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
    void TearDown() override
    {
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
};

} // namespace twtest
