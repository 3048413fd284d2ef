// Drives a test thread's event loop until a condition holds.
#pragma once

#include "platform/EventLoop.h"
#include "tests/support/Wait.h"

#include <chrono>

namespace twtest {

// Pumps loop in small steps until pred() is true; false when limit passes first.
template <typename Pred>
bool PumpUntil(tw::CEventLoop& loop, Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    return RunUntil([&loop] { loop.PumpOnce(std::chrono::milliseconds(10)); }, pred, limit);
}

} // namespace twtest
