/*
 * Drives TimerManager with a manual clock and checks when targets are ticked and when entries join
 * or leave its list. Frame lets the manager start itself and advances its schedule, while the
 * tests about the list call Run to get one tick at a chosen moment. Targets count their ticks and
 * can run a hook in the middle of one, which lets a test change the list during a tick.
 */
#include "script/timers/TimerManager.h"

#include "TimersFixture.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "script/timers/ITimerBehaviour.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using hall::TimerInfo;
using hall::TimerManager;

class Target : public engine::Component, public hall::ITimerBehaviour {
public:
    void TimerUpdate() override {
        ++updates;
        // The count is raised first, so a hook that reads updates sees the current tick included.
        if (onUpdate)
            onUpdate();
    }
    int updates = 0;
    std::function<void()> onUpdate;
};

class NotATarget : public engine::Component {};

class TimerManagerTest : public timerstest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_timers = m_host->AddComponent<TimerManager>();
    }
    std::shared_ptr<TimerInfo> Add(engine::Object* target, const char* name = "t") {
        auto info = std::make_shared<TimerInfo>(name, target);
        m_timers->AddTimerEvent(info);
        return info;
    }
    /// Runs frames 0.05 s apart until `seconds` have passed.
    void Frames(double seconds) {
        // The small tolerance keeps rounding in the summed steps from adding a frame: Frames(0.9)
        // runs 18 frames, Frames(0.2) runs 4.
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            Frame(0.05);
    }
    Target* NewTarget() { return m_engine->CreateGameObject("target")->AddComponent<Target>(); }

    TimerManager* m_timers = nullptr;
};

TEST_F(TimerManagerTest, TicksOnTheFirstFrameAndThenEveryInterval) {
    Target* target = NewTarget();
    auto info = Add(target);
    Frame(); // Start: StartTimer(1) runs a tick at once
    EXPECT_EQ(target->updates, 1);
    EXPECT_FLOAT_EQ(m_timers->Interval(), 1.0f);
    Frames(0.9);
    EXPECT_EQ(target->updates, 1);
    // Passes the one-second mark: the clock goes from 0.9 to 1.1 s, enough for exactly one more
    // tick.
    Frames(0.2);
    EXPECT_EQ(target->updates, 2);
    EXPECT_EQ(info->tick, 2);

    m_timers->StopTimer();
    Frames(3);
    EXPECT_EQ(target->updates, 2);

    m_timers->StartTimer(0.25f); // "now", then every 0.25 s
    EXPECT_EQ(target->updates, 3);
    m_timers->StartTimer(0.25f); // a second start replaces the schedule instead of doubling it
    EXPECT_EQ(target->updates, 4);
    // Covers 0.25 s once but does not reach 0.5 s, so one schedule adds one tick; two schedules
    // would have given 6.
    Frames(0.3);
    EXPECT_EQ(target->updates, 5);
}

TEST_F(TimerManagerTest, AnIntervalThatIsNotPositiveIsRefused) {
    Frame();
    // NaN compares false with every number, so a check for values at or below zero would let it
    // through.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        m_timers->StartTimer(bad);
        EXPECT_FLOAT_EQ(m_timers->Interval(), 1.0f);
        EXPECT_TRUE(m_timers->TimerRunning());
    }
}

TEST_F(TimerManagerTest, RemovalDuringATickTakesEffectAtTheEndOfThatTick) {
    Target* first = NewTarget();
    Target* second = NewTarget();
    auto firstInfo = Add(first, "first");
    auto secondInfo = Add(second, "second");
    // Runs in the middle of the tick: second is marked before its turn and is skipped, while first
    // is already running and finishes.
    first->onUpdate = [&] {
        m_timers->RemoveTimerEvent(secondInfo);
        m_timers->RemoveTimerEvent(firstInfo);
        EXPECT_EQ(m_timers->Objects().size(), 2u) << "entries stay until the tick ends";
    };
    m_timers->Run();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 0) << "marked before its turn in the same tick";
    EXPECT_TRUE(m_timers->Objects().empty());
    m_timers->Run();
    EXPECT_EQ(first->updates, 1);
}

TEST_F(TimerManagerTest, ATimerAddedDuringATickWaitsForTheNextOne) {
    Target* first = NewTarget();
    Target* late = NewTarget();
    Add(first);
    first->onUpdate = [&] {
        // Adds the timer on the first tick only; without this condition the second Run would add
        // another entry.
        if (first->updates == 1)
            Add(late);
    };
    m_timers->Run();
    EXPECT_EQ(late->updates, 0);
    m_timers->Run();
    EXPECT_EQ(late->updates, 1);
}

TEST_F(TimerManagerTest, ResumeClearsRemovalButLeavesAStoppedTimerStopped) {
    Target* target = NewTarget();
    auto info = Add(target);
    // Stopping and removal are separate marks, and resuming clears only the second.
    m_timers->StopTimerEvent(info);
    m_timers->ResumeTimerEvent(info);
    m_timers->Run();
    EXPECT_EQ(target->updates, 0);
    EXPECT_EQ(m_timers->Objects().size(), 1u);

    Target* other = NewTarget();
    auto otherInfo = Add(other);
    m_timers->RemoveTimerEvent(otherInfo);
    m_timers->ResumeTimerEvent(otherInfo);
    m_timers->Run();
    EXPECT_EQ(other->updates, 1);
    EXPECT_EQ(m_timers->Objects().size(), 2u);
}

TEST_F(TimerManagerTest, AddingTheSameTimerTwiceKeepsOneEntry) {
    Target* target = NewTarget();
    auto info = Add(target);
    m_timers->AddTimerEvent(info);
    m_timers->AddTimerEvent(std::make_shared<TimerInfo>("t", target)); // another entry, same target
    // Entries are told apart by the TimerInfo object, not by name or target, so two remain and the
    // target is ticked twice.
    EXPECT_EQ(m_timers->Objects().size(), 2u);
    m_timers->Run();
    EXPECT_EQ(target->updates, 2);
}

TEST_F(TimerManagerTest, ATargetWithoutTimerUpdateEndsTheTick) {
    auto* plain = m_engine->CreateGameObject("plain")->AddComponent<NotATarget>();
    Target* target = NewTarget();
    Add(plain);
    auto info = Add(target);
    m_timers->Run();
    // The target comes after the plain component in the list, so a tick that ended there did not
    // reach it.
    EXPECT_EQ(target->updates, 0);
    EXPECT_EQ(m_timers->Objects().size(), 2u);
}

TEST_F(TimerManagerTest, ADestroyedTargetLeavesTheListAndOthersGoOn) {
    Target* gone = NewTarget();
    Target* target = NewTarget();
    Add(gone);
    Add(target);
    engine::Destroy(gone->gameObject());
    Frame(); // frees it at the end of the frame
    m_timers->Run();
    EXPECT_EQ(target->updates, 2); // the first-frame tick, then this one
    EXPECT_EQ(m_timers->Objects().size(), 1u);
}

} // namespace
