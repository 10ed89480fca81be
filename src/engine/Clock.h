#pragma once
// Clocks that drive the frame loop: the steady system clock for the host, a manual clock for tests.

#include <mutex>

namespace engine {

/// A monotonic source of seconds and a way to wait for them.
class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since an arbitrary fixed point; never goes backwards.
    virtual double Now() const = 0;
    /// Waits until Now() >= deadline (returns at once when already there).
    virtual void SleepUntil(double deadline) = 0;
};

/// std::chrono::steady_clock with a real sleep.
class SteadyClock final : public Clock {
public:
    double Now() const override;
    void SleepUntil(double deadline) override;
};

/// Time moves only when told: tests advance it, and a paced loop's sleep jumps straight to its deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : m_now(start) {}
    double Now() const override;
    void SleepUntil(double deadline) override;
    void Advance(double seconds);
    void Set(double now);

private:
    mutable std::mutex m_mutex; // worker threads may read the clock too
    double m_now;
};

} // namespace engine
