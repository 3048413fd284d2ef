/*
 * Computes market time afresh on each call from the real time since construction, so nothing
 * ticks; at speed 2, 3 real seconds add 6.
 */
#include "vendor_sim/SimClock.h"

namespace tw::vsim {

CSimClock::CSimClock(SimTime start, double speed)
    : start_(start), speed_(speed < 0 ? 0 : speed), origin_(std::chrono::steady_clock::now())
{
}

SimTime CSimClock::Now() const
{
    auto real = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count();
    return start_ + offset_ + static_cast<int64_t>(static_cast<double>(real) * speed_);
}

} // namespace tw::vsim
