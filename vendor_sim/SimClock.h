// CSimClock: the simulated market's clock. It starts at a chosen date and
// time and runs at a chosen speed (market seconds per real second; 0 keeps
// it still, which makes every output reproducible). Tests can move it on
// with Advance. Single-threaded use.
#pragma once

#include "vendor_sim/SimTime.h"

#include <chrono>

namespace tw::vsim {

class CSimClock {
public:
    CSimClock(SimTime start, double speed);

    SimTime Now() const;
    double Speed() const { return speed_; }
    void Advance(int64_t micros) { offset_ += micros; }

private:
    SimTime start_;
    double speed_;
    int64_t offset_ = 0;
    std::chrono::steady_clock::time_point origin_;
};

} // namespace tw::vsim
