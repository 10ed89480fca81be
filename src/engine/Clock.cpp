/*
 * Implements a real clock that sleeps and a manual one whose sleep just moves its time to the
 * deadline.
 */
#include "engine/Clock.h"

#include "engine/FrameWake.h"

#include <chrono>
#include <thread>

namespace engine {

double SteadyClock::Now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepUntil(double deadline) {
    double remaining = deadline - Now();
    if (remaining > 0) {
        // The cast is needed because fractional seconds do not convert implicitly to the clock's
        // integer ticks.
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(remaining));
        SleepUntilOrWoken(until);
    }
}

double ManualClock::Now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::SleepUntil(double deadline) {
    std::lock_guard lock(m_mutex);
    // A past deadline changes nothing, so time never runs back: at 5, SleepUntil(3) leaves 5.
    if (deadline > m_now) {
        m_now = deadline;
    }
}

void ManualClock::Advance(double seconds) {
    std::lock_guard lock(m_mutex);
    if (seconds > 0) {
        m_now += seconds;
    }
}

void ManualClock::Set(double now) {
    std::lock_guard lock(m_mutex);
    // Earlier times are ignored too.
    if (now > m_now) {
        m_now = now;
    }
}

} // namespace engine
