/*
 * Connects coroutine suspension to the frame loop. An awaitable finds its task through the
 * coroutine's promise, records the innermost frame there and has the scheduler note what to wait
 * for. The two phase walks then test each task and resume those that are due, and a finished
 * nested routine hands control straight back to its parent. Stopping only marks a table entry and
 * frees its coroutine; the entry itself is erased once no walk is in progress.
 */
#include "engine/Routine.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineScheduler.h"

#include <algorithm>

namespace engine {

namespace {

// Records h as the frame to resume, which is the nested routine's own frame when the wait happens
// inside one.
RoutineTask* TaskOf(Routine::Handle h) {
    RoutineTask* task = h ? h.promise().task : nullptr;
    if (task) {
        task->current = h;
    } else {
        // Only a routine started through StartRoutine has a task; anything else would never resume.
        log::Error("A routine awaited outside of StartRoutine; it will not be resumed");
    }
    return task;
}

// Tells whether a new end-of-frame wait has to go to the next frame because this frame's phase has
// begun or passed; Idle counts as passed.
bool IsAfterEndOfFrame(FrameStage stage) {
    return stage == FrameStage::Idle || stage == FrameStage::EndOfFrame || stage == FrameStage::Destruction ||
           stage == FrameStage::FrameEnd;
}

} // namespace

// Returning the parent's handle continues it within the same Resume call, with no frame lost. A
// top-level routine has no parent and stays suspended at its end, so Resume can see Done() and
// Finish can read the exception.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
    promise_type& p = finished.promise();
    if (p.continuation) {
        if (p.task) {
            // The child's frame may be freed as soon as the parent goes on, so the task must stop
            // pointing at it.
            p.task->current = p.continuation;
        }
        return p.continuation;
    }
    return std::noop_coroutine();
}

// Runs the child at once under the parent's task. If A awaits B and B waits for seconds, current
// is B; the timer resumes B, and B's end continues A.
std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
    RoutineTask* task = parent.promise().task;
    child.promise().task = task;
    child.promise().continuation = parent;
    if (task) {
        task->current = child;
    }
    return child;
}

// Rethrows inside the parent, which may catch it. Uncaught, it lands in the parent's promise and
// climbs on until Finish logs it.
void Routine::NestedAwaiter::await_resume() const {
    if (child && child.promise().exception) {
        std::rethrow_exception(child.promise().exception);
    }
}

void NextFrame::await_suspend(Routine::Handle h) const {
    if (RoutineTask* task = TaskOf(h)) {
        task->scheduler->SuspendNextFrame(*task);
    }
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
    if (RoutineTask* task = TaskOf(h)) {
        task->scheduler->SuspendEndOfFrame(*task);
    }
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
    if (RoutineTask* task = TaskOf(h)) {
        task->scheduler->SuspendSeconds(*task, seconds, false);
    }
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    if (RoutineTask* task = TaskOf(h)) {
        task->scheduler->SuspendSeconds(*task, seconds, true);
    }
}

bool WaitUntil::await_ready() const {
    // An empty condition counts as fulfilled, so the routine goes on without suspending.
    return !condition || condition();
}

void WaitUntil::await_suspend(Routine::Handle h) {
    if (RoutineTask* task = TaskOf(h)) {
        // The task takes over the condition because the scheduler polls it in later frames.
        task->scheduler->SuspendCondition(*task, std::move(condition), true);
    }
}

bool WaitWhile::await_ready() const {
    return !condition || !condition();
}

void WaitWhile::await_suspend(Routine::Handle h) {
    if (RoutineTask* task = TaskOf(h)) {
        task->scheduler->SuspendCondition(*task, std::move(condition), false);
    }
}

RoutineScheduler::~RoutineScheduler() {
    Clear();
}

RoutineId RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.Valid() || routine.Done()) {
        return 0;
    }
    auto owned = std::make_unique<RoutineTask>();
    RoutineTask& task = *owned;
    task.id = m_nextId++;
    task.owner = owner;
    task.scheduler = this;
    task.current = routine.GetHandle();
    // Must be set before the first resume, since the first co_await looks the task up here.
    task.current.promise().task = &task;
    task.root = std::move(routine);
    // Listed before it runs, so that the routine's own code can already stop it by owner. The task
    // lives on the heap, so the reference stays valid if the body starts other routines and the
    // vector grows.
    m_tasks.push_back(std::move(owned));
    Resume(task);
    return task.stopped ? 0 : task.id;
}

void RoutineScheduler::Stop(RoutineId id) {
    if (id == 0) {
        return;
    }
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        if (task.id == id && !task.stopped) {
            task.stopped = true;
            // A running coroutine cannot be destroyed under itself; Resume frees it once it
            // suspends.
            if (!task.running) {
                task.root = Routine(); // frees the frame (and every nested frame it holds)
            }
            return;
        }
    }
}

void RoutineScheduler::StopAll(const Component* owner) {
    // Index walk: freeing a frame runs destructors that may start or stop other routines.
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        if (task.owner == owner && !task.stopped) {
            task.stopped = true;
            if (!task.running) {
                task.root = Routine();
            }
        }
    }
}

void RoutineScheduler::RunFrameWaits() {
    ++m_walkDepth;
    // Walks by index because a resumed routine may append new ones. Those are reached in this same
    // walk, but their waits name a later frame or the other phase, so they are not resumed yet.
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        if (Ready(task, false)) {
            Resume(task);
        }
    }
    --m_walkDepth;
    Compact();
}

void RoutineScheduler::RunEndOfFrame() {
    ++m_walkDepth;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        if (Ready(task, true)) {
            Resume(task);
        }
    }
    --m_walkDepth;
    Compact();
}

void RoutineScheduler::Clear() {
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        task.stopped = true;
        if (!task.running) {
            task.root = Routine();
        }
    }
    // Tasks still running keep their entries, because Resume uses them after the coroutine
    // returns.
    if (m_walkDepth == 0) {
        std::erase_if(m_tasks, [](const auto& t) { return !t->running; });
    }
}

std::size_t RoutineScheduler::Count() const {
    return static_cast<std::size_t>(
        std::count_if(m_tasks.begin(), m_tasks.end(), [](const auto& t) { return !t->stopped; }));
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    // Stopped entries can linger until the next Compact, so the id alone is not enough.
    return std::any_of(m_tasks.begin(), m_tasks.end(),
                       [id](const auto& t) { return t->id == id && !t->stopped; });
}

void RoutineScheduler::SuspendNextFrame(RoutineTask& task) {
    task.wait = RoutineWaitKind::NextFrame;
    task.frame = m_time.frameCount + 1;
}

void RoutineScheduler::SuspendEndOfFrame(RoutineTask& task) {
    task.wait = RoutineWaitKind::EndOfFrame;
    // In frame 10, a wait made before the end-of-frame phase gets 10 and resumes that same frame;
    // one made during or after it gets 11, so a routine looping on this wait runs once per frame.
    task.frame = IsAfterEndOfFrame(m_time.stage) ? m_time.frameCount + 1 : m_time.frameCount;
}

void RoutineScheduler::SuspendSeconds(RoutineTask& task, double seconds, bool realtime) {
    task.wait = realtime ? RoutineWaitKind::RealSeconds : RoutineWaitKind::ScaledSeconds;
    task.frame = m_time.frameCount + 1;
    double now = realtime ? m_time.unscaledTime : m_time.time;
    // A NaN or negative wait means "at once", which still is the next frame.
    task.until = (seconds > 0) ? now + seconds : now;
}

void RoutineScheduler::SuspendCondition(RoutineTask& task, std::function<bool()> condition, bool until) {
    task.wait = RoutineWaitKind::Condition;
    task.frame = m_time.frameCount + 1;
    task.condition = std::move(condition);
    // True for WaitUntil, false for WaitWhile; Ready compares the condition's result with it.
    task.conditionHolds = until;
}

bool RoutineScheduler::Ready(RoutineTask& task, bool endOfFramePhase) {
    // Tested before the condition is called, so a condition is not polled again in the frame that
    // began the wait.
    if (task.stopped || task.running || m_time.frameCount < task.frame) {
        return false;
    }
    switch (task.wait) {
    case RoutineWaitKind::None:
        return false;
    case RoutineWaitKind::EndOfFrame:
        return endOfFramePhase;
    case RoutineWaitKind::NextFrame:
        return !endOfFramePhase;
    // The tolerance absorbs rounding in summed frame times (ten frames of 0.1 s are one second).
    case RoutineWaitKind::ScaledSeconds:
        return !endOfFramePhase && m_time.time + 1e-7 >= task.until;
    case RoutineWaitKind::RealSeconds:
        return !endOfFramePhase && m_time.unscaledTime + 1e-7 >= task.until;
    case RoutineWaitKind::Condition:
        if (endOfFramePhase) {
            return false;
        }
        try {
            return !task.condition || task.condition() == task.conditionHolds;
        } catch (const std::exception& e) {
            log::Exception(Describe(task) + " ended: its wait condition threw: " + e.what());
        } catch (...) {
            log::Exception(Describe(task) + " ended: its wait condition threw an unknown exception");
        }
        // The routine ends without being resumed, so its code cannot catch this exception; only
        // its locals are destroyed.
        task.stopped = true;
        task.root = Routine();
        return false;
    }
    return false;
}

void RoutineScheduler::Resume(RoutineTask& task) {
    // The old wait is cleared before resuming, because the coroutine registers its next one during
    // resume() and clearing later would erase it.
    task.wait = RoutineWaitKind::None;
    task.condition = nullptr;
    task.running = true;
    task.current.resume(); // exceptions stay in the promise; resume itself does not throw
    task.running = false;
    if (task.stopped) {
        task.root = Routine(); // stopped from inside itself: free now that it is suspended
        return;
    }
    if (task.root.Done()) {
        Finish(task);
    }
}

void RoutineScheduler::Finish(RoutineTask& task) {
    // Copied out first, because the promise holding it is destroyed with the frame.
    std::exception_ptr error = task.root.GetHandle().promise().exception;
    task.stopped = true;
    task.root = Routine();
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::Exception(Describe(task) + " ended by an exception: " + e.what());
    } catch (...) {
        log::Exception(Describe(task) + " ended by an unknown exception");
    }
}

void RoutineScheduler::Compact() {
    // Erasing during a walk would shift entries under its index and skip some, so nested calls
    // leave the work to the outermost walk.
    if (m_walkDepth == 0) {
        std::erase_if(m_tasks, [](const auto& t) { return t->stopped && !t->running; });
    }
}

// Reads through the owner, which must still be alive here.
std::string RoutineScheduler::Describe(const RoutineTask& task) const {
    if (!task.owner) {
        return "Routine";
    }
    std::string text = "Routine of " + task.owner->TypeName();
    if (GameObject* go = task.owner->gameObject()) {
        text += " on \"" + go->Name() + "\"";
    }
    return text;
}

} // namespace engine
