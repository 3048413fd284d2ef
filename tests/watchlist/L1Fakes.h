// The level 1 store with its test stand-ins, as a watchlist document test
// builds its document on it.
#pragma once

#include "tests/client_framework/marketdata/L1Fakes.h"
#include "watchlist/engine/WatchlistSettings.h"

namespace tw::watchlist::test {

using namespace tw::marketdata;

using namespace tw::marketdata;
using namespace tw::marketdata::test;

// What a document test builds its document on: the store over the fakes, a
// level 1 and a lookup connection, and settings kept in memory. A fixture
// derives from it beside ::testing::Test and declares its document after.
struct DocFakes {
    FakeNames names;
    FakePoster poster;
    FakeConnection level1;
    FakeConnection lookup;
    CL1DataStore store{poster, names};
    MemoryWatchlistSettings settings;
};

} // namespace tw::watchlist::test
