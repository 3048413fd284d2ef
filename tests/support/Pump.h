// Drives a test thread's event loop until a condition holds.
#pragma once

#include "platform/EventLoop.h"

#include <chrono>

namespace twtest {

// Pumps loop in small steps until pred() is true; false when limit passes first.
template <typename Pred>
bool PumpUntil(tw::CEventLoop& loop, Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        loop.PumpOnce(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs step() until pred() is true; false when limit passes first. For
// fixtures whose one round is more than a pump of the loop.
template <typename Step, typename Pred>
bool RunUntil(Step step, Pred pred, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
    }
    return true;
}

} // namespace twtest
