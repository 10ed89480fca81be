#pragma once
// The main-thread event queue of the update driver (GameManager.AddEvent): any thread adds, the
// driver's per-frame step drains it into facade messages. It lives below the driver so that the worker,
// which the driver itself depends on, can report into it without a dependency circle.

#include <any>
#include <cstddef>
#include <functional>
#include <string>

namespace hall {

/// One event waiting for the main thread: a facade message, or a script callback to run there.
struct GameEvent {
    std::string name;
    std::any data;
    /// When set, the event is this call instead of a message (worker reports to script functions).
    std::function<void()> call;
};

/// Process-wide queue of GameEvent, created on first use and kept to the end of the process.
class GameEvents {
public:
    /// Bounds one drain, so a handler that re-adds an event forever cannot stall the frame.
    static constexpr std::size_t kMaxDrainRounds = 10000;

    using Sender = std::function<void(const std::string& name, const std::any& data)>;

    /// Appends (name, data). Any thread; never fails for lack of space.
    static void Add(std::string name, std::any data);
    /// Appends a call to run on the main thread in queue order. Any thread.
    static void AddCall(std::function<void()> call);

    /// Main thread. Takes the queued events out under the lock, releases it and delivers them in
    /// order, repeating until the queue is empty, so events added during delivery go out in the same
    /// drain. A failing handler (script error or exception) is logged and the next event is sent.
    /// Returns the number of events delivered.
    static std::size_t Drain(const Sender& send);
    /// Drain into the application facade (SendMessageCommand).
    static std::size_t Drain();

    static std::size_t Size();
    /// Drops every queued event (tests, orderly shutdown).
    static void Clear();
};

} // namespace hall
