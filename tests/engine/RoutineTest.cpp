/*
 * Checks coroutines that a component starts and the engine resumes at set points of a frame.
 * StartRoutine runs a body up to its first wait; from there Frame or Frames drives it, and its
 * steps leave their marks in an event list, a counter or a flag. The cases cover the place of each
 * wait within the frame, the two clocks, conditions, nested routines, exceptions and the ways a
 * routine ends together with its host.
 */
#include "engine/Routine.h"

#include "EngineTestSupport.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneManager.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using enginetest::EngineFixture;
using enginetest::Events;

/// A component whose Update records the frame so routine steps can be placed relative to it.
class Host : public engine::Component {
public:
    explicit Host(Events* sink) : events(sink) {}
    Events* events;

protected:
    void Update() override { events->push_back("Update"); }
    void LateUpdate() override { events->push_back("LateUpdate"); }
};

class Routines : public EngineFixture {
protected:
    // The host writes to the fixture's m_events, so its updates and the routine's steps land in
    // one ordered list.
    Host* MakeHost() { return m_engine->CreateGameObject("Host")->AddComponent<Host>(&m_events); }
};

engine::Routine Steps(Events* events) {
    events->push_back("begin");
    co_await engine::NextFrame{};
    events->push_back("next");
    co_await engine::EndOfFrame{};
    events->push_back("end");
}

TEST_F(Routines, NextFrameResumesAfterUpdateAndEndOfFrameAfterLateUpdate) {
    Host* host = MakeHost();
    // Takes the host through a first frame, whose events are then cleared so that the trace starts
    // with the routine.
    Frame();
    m_events.clear();
    host->StartRoutine(Steps(&m_events));
    EXPECT_EQ(m_events, (Events{"begin"})); // runs to its first wait at once
    Frame();
    // One frame meets both waits: EndOfFrame is first awaited in the middle of this frame and
    // still completes at its end.
    EXPECT_EQ(m_events, (Events{"begin", "Update", "next", "LateUpdate", "end"}));
}

TEST_F(Routines, NextFrameFromInsideAFrameWaitsForTheFollowingFrame) {
    Host* host = MakeHost();
    int resumedAtFrame = 0;
    // Kept in a named local because a coroutine lambda reaches its captures through the lambda
    // object. A temporary would be gone by the first resume.
    auto routine = [&]() -> engine::Routine {
        co_await engine::NextFrame{};
        resumedAtFrame = static_cast<int>(engine::Time::Get().frameCount);
    };
    m_engine->AddFrameHook(engine::FramePhase::AfterUpdate, [&, started = false]() mutable {
        if (!started) {
            started = true;
            host->StartRoutine(routine());
        }
    });
    Frames(3);
    // The hook starts the routine in frame 1 after Update. The wait must not be met by what is
    // left of that frame, so it resumes in frame 2.
    EXPECT_EQ(resumedAtFrame, 2);
}

TEST_F(Routines, SecondsUseScaledTimeAndRealtimeIgnoresTheScale) {
    Host* host = MakeHost();
    Frame();
    // -1 stands for not finished, which the EXPECT_LT below relies on.
    double scaledDone = -1;
    double realDone = -1;
    auto body1 = [&]() -> engine::Routine {
        co_await engine::WaitForSeconds{1.0};
        // Uses the unscaled clock for the scaled wait too, so that both results can be measured
        // from the same start.
        scaledDone = engine::Time::Get().unscaledTime;
    };
    host->StartRoutine(body1());
    auto body2 = [&]() -> engine::Routine {
        co_await engine::WaitForSecondsRealtime{1.0};
        realDone = engine::Time::Get().unscaledTime;
    };
    host->StartRoutine(body2());
    double start = engine::Time::Get().unscaledTime;
    // Set after both waits have begun, so the scaled one has to follow the scale in force while
    // the frames pass.
    m_engine->SetTimeScale(0.5);
    Frames(12, 0.1); // 1.2 s real, 0.6 s scaled
    EXPECT_NEAR(realDone - start, 1.0, 1e-6);
    EXPECT_LT(scaledDone, 0);
    Frames(10, 0.1);
    // At scale 0.5 one scaled second takes 2.0 real seconds, which is frame 20 of the 22 run here.
    EXPECT_NEAR(scaledDone - start, 2.0, 1e-6);
}

TEST_F(Routines, WaitUntilAndWaitWhileCheckOncePerFrame) {
    Host* host = MakeHost();
    bool flag = false;
    int untilChecks = 0;
    bool untilDone = false, whileDone = false;
    auto body3 = [&]() -> engine::Routine {
        co_await engine::WaitUntil{[&] {
            ++untilChecks;
            return flag;
        }};
        untilDone = true;
    };
    host->StartRoutine(body3());
    auto body4 = [&]() -> engine::Routine {
        co_await engine::WaitWhile{[&] { return !flag; }};
        whileDone = true;
    };
    host->StartRoutine(body4());
    Frames(3);
    EXPECT_FALSE(untilDone);
    EXPECT_EQ(untilChecks, 4); // once at the co_await, then once per frame
    // Releases both routines: WaitUntil sees true, and the condition of WaitWhile, !flag, turns
    // false.
    flag = true;
    Frame();
    EXPECT_TRUE(untilDone);
    EXPECT_TRUE(whileDone);
    // A condition that already holds does not wait at all.
    bool immediate = false;
    auto body5 = [&]() -> engine::Routine {
        co_await engine::WaitUntil{[] { return true; }};
        immediate = true;
    };
    host->StartRoutine(body5());
    EXPECT_TRUE(immediate);
}

// Waits once before it ends or throws, so either outcome happens in a resume by the engine and not
// inside the call that started it.
engine::Routine Inner(Events* events, bool fail) {
    events->push_back("inner.begin");
    co_await engine::NextFrame{};
    if (fail) {
        throw std::runtime_error("inner failed");
    }
    events->push_back("inner.end");
}

TEST_F(Routines, AwaitingARoutineRunsItToCompletionFirst) {
    Host* host = MakeHost();
    Events trace;
    auto body6 = [&]() -> engine::Routine {
        trace.push_back("outer.begin");
        co_await Inner(&trace, false);
        trace.push_back("outer.end");
    };
    host->StartRoutine(body6());
    EXPECT_EQ(trace, (Events{"outer.begin", "inner.begin"}));
    Frame();
    // The outer routine goes on in the same frame in which the inner one ends, without a further
    // frame of delay.
    EXPECT_EQ(trace, (Events{"outer.begin", "inner.begin", "inner.end", "outer.end"}));
    EXPECT_EQ(m_engine->Routines().Count(), 0u);
}

TEST_F(Routines, AnExceptionEndsTheRoutineAndIsLogged) {
    enginetest::LogCapture logs;
    Host* host = MakeHost();
    Events trace;
    bool caughtInOuter = false;
    auto body7 = [&]() -> engine::Routine {
        try {
            co_await Inner(&trace, true);
        } catch (const std::runtime_error&) {
            caughtInOuter = true; // a nested failure reaches the awaiting routine
        }
        co_await engine::NextFrame{};
        throw std::runtime_error("outer failed");
    };
    host->StartRoutine(body7());
    // Frame 1 resumes Inner, whose exception lands in the catch. The outer routine then waits once
    // more and throws in frame 2, where nothing catches it.
    Frames(3);
    EXPECT_TRUE(caughtInOuter);
    EXPECT_TRUE(logs.Contains("outer failed", engine::LogType::Exception));
    EXPECT_EQ(m_engine->Routines().Count(), 0u);
}

// Tells through the caller's bool whether the coroutine holding it still exists. For a routine
// that is suspended for good, the destructor runs only when the coroutine frame itself is
// destroyed.
struct Probe {
    bool* alive;
    explicit Probe(bool* a) : alive(a) { *alive = true; }
    ~Probe() { *alive = false; }
};

TEST_F(Routines, DestroyingTheOwnerFreesTheRoutineWithoutResumingIt) {
    Host* host = MakeHost();
    bool frameAlive = false;
    bool innerAlive = false;
    int resumes = 0;
    auto nested = [&]() -> engine::Routine {
        Probe p(&innerAlive);
        // Never returns, so innerAlive can turn false only if the suspended routine is destroyed.
        while (true) {
            co_await engine::NextFrame{};
            ++resumes;
        }
    };
    auto body8 = [&]() -> engine::Routine {
        Probe p(&frameAlive);
        co_await nested();
    };
    host->StartRoutine(body8());
    Frame();
    EXPECT_EQ(resumes, 1);
    EXPECT_TRUE(frameAlive);
    EXPECT_TRUE(innerAlive);
    engine::Destroy(host->gameObject());
    Frames(3);
    EXPECT_EQ(resumes, 2); // the frame of the Destroy still resumed it; none after
    // The awaiting routine and the one it awaits must both be freed, though the host started only
    // the outer one.
    EXPECT_FALSE(frameAlive);
    EXPECT_FALSE(innerAlive);
    EXPECT_EQ(m_engine->Routines().Count(), 0u);
}

TEST_F(Routines, StopRoutineFromInsideItselfAndDeactivationEndRoutines) {
    Host* host = MakeHost();
    int ticks = 0;
    // Captured by reference and filled in from StartRoutine's result. The body first reads it on
    // its second tick, long after the assignment.
    engine::RoutineId self = 0;
    auto body9 = [&]() -> engine::Routine {
        while (true) {
            co_await engine::NextFrame{};
            if (++ticks == 2) {
                // Stops the routine while it is running: it still reaches the next co_await but is
                // not resumed from there, so ticks stays at 2 over five frames.
                host->StopRoutine(self);
            }
        }
    };
    self = host->StartRoutine(body9());
    Frames(5);
    EXPECT_EQ(ticks, 2);

    int other = 0;
    auto body10 = [&]() -> engine::Routine {
        while (true) {
            co_await engine::NextFrame{};
            ++other;
        }
    };
    host->StartRoutine(body10());
    Frame();
    host->gameObject()->SetActive(false);
    // No frame passes between the two calls, so deactivation alone ends the routine, and
    // activating the object again does not bring it back.
    host->gameObject()->SetActive(true);
    Frames(3);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(m_engine->Routines().Count(), 0u);
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
    enginetest::LogCapture logs;
    Host* host = MakeHost();
    host->gameObject()->SetActive(false);
    bool ran = false;
    auto body11 = [&]() -> engine::Routine {
        ran = true;
        // Makes the lambda a coroutine; without a co_ keyword in the body it would have to return
        // a Routine object itself.
        co_return;
    };
    // An id of 0 reports the refusal, and the body is not even run to its first step.
    EXPECT_EQ(host->StartRoutine(body11()), 0u);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(logs.Contains("inactive", engine::LogType::Error));
}

TEST_F(Routines, AsyncOperationsCanBeAwaited) {
    Host* host = MakeHost();
    enginetest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "scenes");
    { std::ofstream(dir.Path() / "scenes" / "Next.json") << R"({"objects": [{"name": "Arrived"}]})"; }
    m_engine->Scenes().SetScenesDirectory(dir.Path() / "scenes");
    engine::GameObject* keeper = host->gameObject();
    // The routine belongs to this object. Without this call the load would destroy it, and the
    // routine would end before it could set done.
    m_engine->Scenes().DontDestroyOnLoad(keeper);
    bool done = false;
    auto body12 = [&]() -> engine::Routine {
        auto op = m_engine->Scenes().LoadSceneAsync("Next");
        co_await op;
        done = op->IsDone() && !op->Failed();
    };
    host->StartRoutine(body12());
    Frames(6);
    EXPECT_TRUE(done);
    EXPECT_NE(m_engine->Scenes().Find("Arrived"), nullptr);
}

} // namespace
