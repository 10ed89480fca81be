#pragma once
// The engine's table of running routines: which frame or condition each waits for, and resuming them
// at the right stage of the frame. Owned by Engine; components reach it through StartRoutine.

#include "engine/Routine.h"
#include "engine/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class RoutineScheduler;

enum class RoutineWaitKind { None, NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Condition };

/// One top-level routine and what it waits for.
struct RoutineTask {
    RoutineId id = 0;
    Component* owner = nullptr;
    RoutineScheduler* scheduler = nullptr;
    Routine root;
    Routine::Handle current; // innermost frame to resume (differs from root while nested)
    RoutineWaitKind wait = RoutineWaitKind::None;
    std::uint64_t frame = 0; // resume no earlier than this frame
    double until = 0;        // for the seconds waits
    std::function<bool()> condition;
    bool conditionHolds = true; // WaitUntil resumes when the condition equals this
    bool running = false;
    bool stopped = false;
};

class RoutineScheduler {
public:
    explicit RoutineScheduler(const TimeState& time) : m_time(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Runs the routine to its first wait; returns its id, or 0 when it already finished.
    RoutineId Start(Component* owner, Routine routine);
    void Stop(RoutineId id);
    void StopAll(const Component* owner);
    /// Resumes routines waiting for the next frame, for seconds or for a condition.
    void RunFrameWaits();
    /// Resumes routines waiting for the end of the frame.
    void RunEndOfFrame();
    /// Frees every routine (engine shutdown).
    void Clear();
    std::size_t Count() const;
    bool IsRunning(RoutineId id) const;

    // Called by the awaitables.
    void SuspendNextFrame(RoutineTask& task);
    void SuspendEndOfFrame(RoutineTask& task);
    void SuspendSeconds(RoutineTask& task, double seconds, bool realtime);
    void SuspendCondition(RoutineTask& task, std::function<bool()> condition, bool until);

private:
    bool Ready(RoutineTask& task, bool endOfFramePhase);
    void Resume(RoutineTask& task);
    void Finish(RoutineTask& task);
    void Compact();
    std::string Describe(const RoutineTask& task) const;

    const TimeState& m_time;
    std::vector<std::unique_ptr<RoutineTask>> m_tasks;
    RoutineId m_nextId = 1;
    int m_walkDepth = 0; // > 0 while a phase walks m_tasks: entries are only marked, never removed
};

} // namespace engine
