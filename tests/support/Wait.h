// The one wait loop of the tests: a condition checked again after every
// step until it holds or the time is up.
#pragma once

#include <chrono>
#include <thread>

namespace twtest {

// Runs step() until pred() is true; false when limit passes first. For
// fixtures whose one round is more than a pause (a pump of an event loop).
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

// Checks done every step until it holds; false when timeout passes first.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(20))
{
    return RunUntil([step] { std::this_thread::sleep_for(step); }, done, timeout);
}

} // namespace twtest
