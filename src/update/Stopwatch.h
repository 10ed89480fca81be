#pragma once
// A stopwatch on the steady clock: start and stop without losing the time shown, reset, restart.

#include <chrono>

namespace hall {

/// Elapsed time across start/stop periods. Not thread-safe: callers hold their own lock.
class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts counting from the time shown (no effect while running).
    void Start() {
        if (!m_running) {
            m_running = true;
            m_since = Clock::now();
        }
    }
    /// Stops counting; the time shown stays.
    void Stop() {
        if (m_running) {
            m_elapsed += Clock::now() - m_since;
            m_running = false;
        }
    }
    /// Stops and shows zero.
    void Reset() {
        m_running = false;
        m_elapsed = Clock::duration::zero();
    }
    /// Counts from zero, running.
    void Restart() {
        m_elapsed = Clock::duration::zero();
        m_running = true;
        m_since = Clock::now();
    }
    bool IsRunning() const { return m_running; }
    Clock::duration Elapsed() const { return m_running ? m_elapsed + (Clock::now() - m_since) : m_elapsed; }

private:
    bool m_running = false;
    Clock::time_point m_since{};
    Clock::duration m_elapsed{};
};

} // namespace hall
