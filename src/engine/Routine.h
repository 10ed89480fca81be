#pragma once
// Frame-stepped routines: C++20 coroutines owned by a component and resumed by the engine's frame loop.
//
//   engine::Routine Blink(MyComponent* self) {
//       while (true) {
//           co_await engine::WaitForSeconds{0.5};
//           self->Toggle();
//       }
//   }
//   component->StartRoutine(Blink(component));
//
// A routine runs synchronously up to its first co_await when started. Awaiting another Routine runs it
// to completion first (its exception, if any, continues in the caller). A routine's frame is freed when
// it finishes, when it is stopped, and when its owner is destroyed or its object deactivated; it is
// never resumed after that. An exception that leaves a routine is logged and ends that routine.
//
// A lambda's captures live in the lambda object, not in the coroutine frame: start a routine from a
// named function (or a lambda that outlives the routine) and pass its state as parameters.
// g++ 12 frees the captures of a lambda built inside a co_await expression twice when they own
// something (`co_await WaitUntil{[p = shared] {...}}`): make such a wait a named local first
// (`WaitUntil done{...}; co_await done;`).
//
// Other subsystems make their own waits awaitable by giving them an `operator co_await` that returns
// one of the waits below (usually WaitUntil over their "done" flag).

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

struct RoutineTask;

/// The coroutine type of a frame-stepped routine. Lazily started; owns its frame until started.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr; // the top-level routine this frame runs under
        Handle continuation;         // the routine awaiting this one, if nested
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    /// Awaiting a routine from another routine runs it nested, to completion.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const;
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(m_handle); }
    bool Done() const { return !m_handle || m_handle.done(); }
    Handle GetHandle() const { return m_handle; }

    NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{m_handle}; }
    NestedAwaiter operator co_await() & noexcept { return NestedAwaiter{m_handle}; }

private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    void Reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

/// Resumes in the routine phase of the next frame (after Update, before LateUpdate).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Resumes after LateUpdate of the current frame (or of the next one when called after that point).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Resumes once this many seconds of scaled time have passed (at least one frame later).
struct WaitForSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Resumes once this many seconds of unscaled time have passed (at least one frame later).
struct WaitForSecondsRealtime {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Continues at once when the condition already holds; otherwise checked once per frame.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const;
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Continues at once when the condition is already false; otherwise checked once per frame.
struct WaitWhile {
    std::function<bool()> condition;
    bool await_ready() const;
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Identifies a started routine for StopRoutine; 0 means "none".
using RoutineId = std::uint64_t;

} // namespace engine
