#pragma once
// Waiting in tests for what another thread makes true. The limits are safety nets for a broken build,
// never timing assertions.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

/// Runs `step` (a frame, a poll) until `done` holds, checking before each step; false once `limit`
/// has passed. Sleeps a millisecond between steps, so work on other threads can go on.
inline bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (step)
            step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Polls a condition that another thread makes true.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return StepUntil(nullptr, done, limit);
}

} // namespace testsupport
