// A watchlist started by a test starts a twconnect of its own, which hands
// its product to the running one and ends; one that starts late, when the
// test's twconnect is already gone, would run on by itself. The tests stop
// every twconnect of their own home (their TIDEWELL_HOME) but the one they
// keep.
#pragma once

#include "tests/support/Process.h"
#include "tests/support/StrayProcesses.h"

#include <chrono>

namespace twtest {

// Ends them (TERM, then KILL after 5 s).
inline void StopStrayTwconnects(pid_t keep)
{
    StopProcessesOfHome(Home(), keep, "twconnect", std::chrono::seconds(5), false);
}

} // namespace twtest
