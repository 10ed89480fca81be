#pragma once
// Lets another thread cut short the paced frame loop's sleep between frames, so that work waiting on
// a completion (a web answer, a finished download list) goes on at once instead of a frame later.

#include <chrono>

namespace engine {

/// Asks the frame loop to start its next frame now. A wake that arrives while no sleep is under way
/// ends the next sleep at once. Any thread.
void WakeFrameLoop();

/// Sleeps until `deadline` or a wake, whichever comes first; true when a wake ended it. Clears the
/// pending wake.
bool SleepUntilOrWoken(std::chrono::steady_clock::time_point deadline);

} // namespace engine
