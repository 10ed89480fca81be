/*
 * Turns clock readings into scaled frame time and fixed steps, and drives components, hooks and
 * routines from them. Run repeats RunFrame on a frame-rate schedule, and RunFrame moves
 * m_time.stage through the phases of a frame, which is how InFrame and nested calls know that one
 * is running. Guarded raises m_callbackDepth around calls out, so callbacks are recognised outside
 * a frame too. The free functions and the Time helpers at the end forward to the engine in
 * g_current, and do nothing or return a default when there is none.
 */
#include "engine/Engine.h"

#include "engine/Application.h"
#include "engine/CallbackErrors.h"
#include "engine/CaptureTime.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneManager.h"
#include "engine/web/WebService.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
Engine* g_current = nullptr;
}

Engine::Engine(std::unique_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_unique<SteadyClock>()) {
    m_startTime = m_clock->Now();
    m_lastFrameTime = m_startTime;
    m_registry = std::make_unique<ComponentRegistry>();
    m_routines = std::make_unique<RoutineScheduler>(m_time);
    m_scenes = std::make_unique<SceneManager>(*this);
    // Engines form a stack: if B is built while A is current, destroying B makes A current again.
    m_previous = g_current;
    g_current = this;
    Application::ClearQuitRequest();
}

Engine::~Engine() {
    // Runs while the web service still exists and before g_current is changed, so OnDisable and
    // OnDestroy can still use both.
    Shutdown();
    m_web.reset(); // cancels open transfers and joins the network thread
    if (g_current == this) {
        g_current = m_previous;
    }
}

WebService& Engine::Web() {
    if (!m_web)
        m_web = std::make_unique<WebService>();
    return *m_web;
}

Engine* Engine::Current() {
    return g_current;
}

void Engine::SetTimeScale(double scale) {
    // The isfinite test is needed for NaN, which compares false with everything and would pass the
    // range check alone.
    if (!std::isfinite(scale) || scale < 0) {
        log::Error("Time scale must be a finite number >= 0; kept " + std::to_string(m_time.timeScale));
        return;
    }
    m_time.timeScale = scale;
}

void Engine::SetFixedDeltaTime(double seconds) {
    // The lower bound keeps the step above zero: RunFrame divides by it and subtracts it until the
    // accumulator runs out.
    if (!std::isfinite(seconds) || seconds < 0.0001) {
        log::Error("Fixed delta time must be at least 0.0001 s; kept " +
                   std::to_string(m_time.fixedDeltaTime));
        return;
    }
    m_time.fixedDeltaTime = seconds;
}

void Engine::SetMaximumDeltaTime(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        log::Error("Maximum delta time must be > 0; kept " + std::to_string(m_time.maximumDeltaTime));
        return;
    }
    m_time.maximumDeltaTime = seconds;
}

double Engine::RealtimeSinceStartup() const {
    return m_clock->Now() - m_startTime;
}

void Engine::RunFrame() {
    // A nested frame would overwrite the stage and delta time that the outer frame is still using.
    if (InFrame() || m_callbackDepth > 0) {
        log::Error("RunFrame called from inside a frame or callback; ignored");
        return;
    }
    double now = m_clock->Now();
    // The first frame has no predecessor and gets a delta of 0; a clock that steps backwards also
    // gives 0, not a negative delta.
    double unscaled = m_time.frameCount == 0 ? 0.0 : std::max(0.0, now - m_lastFrameTime);
    m_lastFrameTime = now;
    ++m_time.frameCount;
    m_time.unscaledDeltaTime = unscaled;
    m_time.unscaledTime += unscaled;
    // The cap applies before the scale: a 2 s stall with a maximum of 0.1 and a time scale of 2
    // gives 0.2 s of game time.
    double scaled = std::min(unscaled, m_time.maximumDeltaTime) * m_time.timeScale;
    // While capturing, game time ignores the clock: at rate 25 and scale 1 each frame advances
    // 0.04 s, however long it took. The unscaled times still follow the clock, and frame 1 keeps
    // its zero delta.
    if (const int captureRate = CaptureTime::Framerate(); captureRate > 0 && m_time.frameCount > 1)
        scaled = m_time.timeScale / captureRate;
    m_time.deltaTime = scaled;
    m_time.time += scaled;

    m_time.stage = FrameStage::FrameStart;
    m_posted.Drain([this](std::function<void()> task) { Guarded(nullptr, "posted task", task); });
    if (m_web)
        Guarded(nullptr, "web completions", [this] { m_web->Poll(); });
    RunHooks(FramePhase::FrameStart);

    m_time.stage = FrameStage::Start;
    StartPending();

    m_time.stage = FrameStage::FixedUpdate;
    // Time left over from earlier frames counts too: with a 0.02 step, two frames of 0.015 give no
    // step and then one, with 0.01 carried on.
    m_fixedAccumulator += scaled;
    // After a stall, catch up at most the capped delta; the rest of the backlog is dropped.
    int maxSteps =
        std::max(1, static_cast<int>(std::ceil(m_time.maximumDeltaTime * std::max(1.0, m_time.timeScale) /
                                               m_time.fixedDeltaTime)));
    int steps = 0;
    // The tolerance keeps a frame of exactly one step (as measured by a clock in doubles) from
    // missing its step by a rounding error.
    const double tolerance = m_time.fixedDeltaTime * 1e-6;
    while (m_fixedAccumulator + tolerance >= m_time.fixedDeltaTime) {
        // At the limit only the part below one step is kept, so 0.07 left with a step of 0.02
        // becomes 0.01 and the next frame does not inherit the backlog.
        if (steps++ >= maxSteps) {
            m_fixedAccumulator = std::fmod(m_fixedAccumulator, m_time.fixedDeltaTime);
            break;
        }
        // The tolerance can admit a step slightly larger than the accumulator, so the remainder is
        // clamped at zero.
        m_fixedAccumulator = std::max(0.0, m_fixedAccumulator - m_time.fixedDeltaTime);
        m_time.fixedTime += m_time.fixedDeltaTime;
        m_time.inFixedStep = true;
        // FixedUpdate and the FixedStep hooks see the step length as deltaTime; the frame's own
        // value is put back after each step for Update and the later phases.
        m_time.deltaTime = m_time.fixedDeltaTime;
        CallEach(&Component::FixedUpdate, "FixedUpdate");
        RunHooks(FramePhase::FixedStep);
        m_time.inFixedStep = false;
        m_time.deltaTime = scaled;
    }

    m_time.stage = FrameStage::Update;
    CallEach(&Component::Update, "Update");
    RunHooks(FramePhase::AfterUpdate);

    m_time.stage = FrameStage::Routines;
    m_routines->RunFrameWaits();

    m_time.stage = FrameStage::LateUpdate;
    CallEach(&Component::LateUpdate, "LateUpdate");
    RunHooks(FramePhase::AfterLateUpdate);

    m_time.stage = FrameStage::EndOfFrame;
    m_routines->RunEndOfFrame();

    m_time.stage = FrameStage::Destruction;
    RunDeferredDestruction();

    m_time.stage = FrameStage::FrameEnd;
    m_scenes->ProcessLoads();
    RunHooks(FramePhase::FrameEnd);
    // No walk over the frame list is in progress here, so slots can be renumbered.
    CompactFrameList();
    m_time.stage = FrameStage::Idle;
}

RunResult Engine::Run(std::uint64_t maxFrames, double maxSeconds) {
    const double start = m_clock->Now();
    // Deadlines are computed from the schedule's start, not summed, so pacing does not drift.
    double scheduleStart = start;
    std::uint64_t scheduled = 0;
    int scheduleFps = 0;
    std::uint64_t frames = 0;
    bool wokenEarly = false;
    while (true) {
        // Checked before the frame and ahead of both limits, so a request that is already pending
        // runs no further frame. This is the only exit that sends OnApplicationQuit.
        if (Application::IsQuitRequested()) {
            SendApplicationQuit();
            return RunResult::QuitRequested;
        }
        if (maxFrames > 0 && frames >= maxFrames) {
            return RunResult::FrameLimit;
        }
        if (maxSeconds > 0 && m_clock->Now() - start >= maxSeconds) {
            return RunResult::TimeLimit;
        }
        RunFrame();
        ++frames;
        int fps = Application::TargetFrameRate();
        if (fps <= 0) {
            continue;
        }
        double now = m_clock->Now();
        double period = 1.0 / fps;
        // At 50 frames per second, a schedule started at 10.0 with 3 frames counted gives a
        // deadline of 10.08.
        double next = scheduleStart + static_cast<double>(scheduled + 1) * period;
        if (fps != scheduleFps || next < now - period || wokenEarly) {
            // A new rate, far behind, or a frame pulled forward by a wake: start a new schedule
            // instead of racing to catch up (or owing the pulled-forward frames later).
            scheduleFps = fps;
            scheduleStart = now;
            scheduled = 0;
            next = now + period;
        }
        ++scheduled;
        if (maxSeconds > 0) {
            // Keeps the last sleep from running past the time limit.
            next = std::min(next, start + maxSeconds);
        }
        m_clock->SleepUntil(next);
        // Returning before the deadline counts as a wake, and the next pass then restarts the
        // schedule.
        wokenEarly = m_clock->Now() < next;
    }
}

int Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    int id = m_nextHookId++;
    m_hooks.push_back({id, phase, std::make_shared<std::function<void()>>(std::move(hook))});
    return id;
}

void Engine::RemoveFrameHook(int id) {
    for (auto& h : m_hooks) {
        if (h.id == id) {
            // Only marked here, because RunHooks may be walking m_hooks by index and an erase
            // would shift the entries under it.
            h.removed = true;
        }
    }
    if (m_hookWalkDepth == 0) {
        std::erase_if(m_hooks, [](const Hook& h) { return h.removed; });
    }
}

void Engine::RunHooks(FramePhase phase) {
    ++m_hookWalkDepth;
    // The count is taken once, so a hook added during the walk first runs the next time its phase
    // comes round.
    const std::size_t count = m_hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_hooks[i].removed || m_hooks[i].phase != phase) {
            continue;
        }
        // The local copy keeps the function alive if the hook adds another and m_hooks
        // reallocates.
        std::shared_ptr<std::function<void()>> fn = m_hooks[i].fn;
        Guarded(nullptr, "frame hook", [&fn] { (*fn)(); });
    }
    --m_hookWalkDepth;
    // Walks can nest; only the outermost one may erase, since the others still hold indexes.
    if (m_hookWalkDepth == 0) {
        std::erase_if(m_hooks, [](const Hook& h) { return h.removed; });
    }
}

void Engine::Post(std::function<void()> task) {
    m_posted.Push(std::move(task));
}

void Engine::ReportException(const Component* component, const char* what, std::exception_ptr error) {
    ReportCallbackError(component, what, error);
}

void Destroy(Object* object, double delaySeconds) {
    if (Engine* e = Engine::Current()) {
        e->Destroy(object, delaySeconds);
    }
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    Engine* e = Engine::Current();
    return e ? e->Instantiate(prefab, parent) : nullptr;
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    Engine* e = Engine::Current();
    return e ? e->Instantiate(original, parent) : nullptr;
}

const TimeState& Time::Get() {
    // A static default gives callers a valid reference even when no engine exists.
    static const TimeState none;
    Engine* e = Engine::Current();
    return e ? e->GetTime() : none;
}

double Time::RealtimeSinceStartup() {
    Engine* e = Engine::Current();
    return e ? e->RealtimeSinceStartup() : 0.0;
}

void Time::SetTimeScale(double scale) {
    if (Engine* e = Engine::Current()) {
        e->SetTimeScale(scale);
    }
}

void Time::SetFixedDeltaTime(double seconds) {
    if (Engine* e = Engine::Current()) {
        e->SetFixedDeltaTime(seconds);
    }
}

} // namespace engine
