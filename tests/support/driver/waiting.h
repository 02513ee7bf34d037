// Waiting in tests and benchmarks: for a condition, by the clock.
#pragma once

#include <chrono>

void sleepSeconds(double s);

// Polls `done` every 20 ms until it holds or `seconds` have passed.
template <class F> bool eventually(double seconds, F done)
{
    // By the clock: a slow `done` (a screenshot) must not stretch the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        sleepSeconds(0.02);
    }
    return done();
}
