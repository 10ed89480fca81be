/*
 * Wakers and the sleeping frame loop meet through one flag guarded by a mutex, so a wake sent
 * while nobody waits is kept.
 */
#include "engine/FrameWake.h"

#include <condition_variable>
#include <mutex>

namespace engine {
namespace {

struct WakeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
};

WakeState& State() {
    static WakeState state;
    return state;
}

} // namespace

void WakeFrameLoop() {
    WakeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.pending = true;
    }
    state.changed.notify_all();
}

bool SleepUntilOrWoken(std::chrono::steady_clock::time_point deadline) {
    WakeState& state = State();
    std::unique_lock lock(state.mutex);
    bool woken = state.changed.wait_until(lock, deadline, [&] { return state.pending; });
    // Cleared under the same lock, also after a timeout; several wakes before one sleep therefore
    // end only that sleep.
    state.pending = false;
    return woken;
}

} // namespace engine
