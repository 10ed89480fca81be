/*
 * Checks how a frame measures time and in which order it runs its work: scaled and unscaled time,
 * fixed steps, hooks, posted tasks and the limits that end Run. The tests drive single frames with
 * a chosen step, or let Run pace itself on the manual clock. Because that clock moves only when
 * advanced, exact times and frame counts can be expected.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using enginetest::EngineFixture;

class FrameLoop : public EngineFixture {};

TEST_F(FrameLoop, TimeValuesFollowTheClockAndTheScale) {
    Frame(0.5);
    EXPECT_EQ(engine::Time::Get().frameCount, 1u);
    EXPECT_DOUBLE_EQ(engine::Time::Get().deltaTime, 0.0); // the first frame has no predecessor
    Frame(0.1);
    // Set between two frames of 0.1 s, so only the later one is doubled: scaled time is 0 + 0.1 +
    // 0.2 = 0.3, while unscaled time is 0.2.
    m_engine->SetTimeScale(2.0);
    Frame(0.1);
    const engine::TimeState& t = engine::Time::Get();
    EXPECT_EQ(t.frameCount, 3u);
    EXPECT_NEAR(t.unscaledDeltaTime, 0.1, 1e-9);
    EXPECT_NEAR(t.deltaTime, 0.2, 1e-9);
    EXPECT_NEAR(t.time, 0.3, 1e-9);
    EXPECT_NEAR(t.unscaledTime, 0.2, 1e-9);
    // A stall is capped in scaled time, not in unscaled time.
    m_engine->SetTimeScale(1.0);
    Frame(5.0);
    EXPECT_NEAR(engine::Time::Get().deltaTime, 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(engine::Time::Get().unscaledDeltaTime, 5.0, 1e-9);
    // Real time adds up every advance, 0.5 + 0.1 + 0.1 + 5.0 = 5.7, including the half second
    // before the first frame that the frame times leave out.
    EXPECT_NEAR(engine::Time::RealtimeSinceStartup(), 5.7, 1e-9);
}

TEST_F(FrameLoop, FixedStepsAccumulateAcrossFrames) {
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    // Uses up the first frame, whose delta is zero, so the cases start with nothing accumulated
    // towards a fixed step.
    Frame();
    m_events.clear();
    struct Case {
        double frame;
        int expectedSteps;
    };
    // 0.02 s steps: 0.03 -> 1 (0.01 left), 0.03 -> 2 (0.0 left), 0.005 -> 0, 0.1 -> 5.
    const Case cases[] = {{0.03, 1}, {0.03, 2}, {0.005, 0}, {0.1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        m_events.clear();
        Frame(c.frame);
        EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "a.FixedUpdate"), c.expectedSteps);
    }
}

TEST_F(FrameLoop, RunStopsOnQuitAndPacesWithTheClock) {
    int frames = 0;
    m_engine->AddFrameHook(engine::FramePhase::AfterUpdate, [&] {
        // Quit does not cut the loop off at once: the 30th frame is counted and then Run returns.
        if (++frames == 30) {
            engine::Application::Quit();
        }
    });
    // The test does not advance the clock itself, so the difference measured below comes from
    // Run's own pacing.
    double start = m_clock->Now();
    EXPECT_EQ(m_engine->Run(), engine::RunResult::QuitRequested);
    EXPECT_EQ(frames, 30);
    // 60 frames per second by default: 30 frames take half a second of (manual) clock time.
    EXPECT_NEAR(m_clock->Now() - start, 0.5, 1e-6);
}

TEST_F(FrameLoop, RunHonoursFrameAndTimeLimits) {
    EXPECT_EQ(m_engine->Run(5), engine::RunResult::FrameLimit);
    EXPECT_EQ(engine::Time::Get().frameCount, 5u);
    engine::Application::SetTargetFrameRate(10);
    // A frame limit of 0 means no limit. At 10 frames per second one second holds 10 frames, which
    // with the 5 before makes 15.
    EXPECT_EQ(m_engine->Run(0, 1.0), engine::RunResult::TimeLimit);
    EXPECT_EQ(engine::Time::Get().frameCount, 15u);
}

TEST_F(FrameLoop, HooksRunInTheirPhaseAndMayRemoveThemselves) {
    std::vector<std::string> order;
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    int selfRemoving = 0;
    m_engine->AddFrameHook(engine::FramePhase::FrameStart, [&] { order.push_back("FrameStart"); });
    m_engine->AddFrameHook(engine::FramePhase::AfterUpdate, [&] { order.push_back("AfterUpdate"); });
    m_engine->AddFrameHook(engine::FramePhase::AfterLateUpdate, [&] { order.push_back("AfterLateUpdate"); });
    m_engine->AddFrameHook(engine::FramePhase::FrameEnd, [&] { order.push_back("FrameEnd"); });
    int id = 0;
    // The hook captures `id` by reference because the number is known only after AddFrameHook
    // returns, well before the first frame calls it.
    id = m_engine->AddFrameHook(engine::FramePhase::FrameEnd, [&] {
        ++selfRemoving;
        m_engine->RemoveFrameHook(id);
    });
    Frames(3);
    EXPECT_EQ(selfRemoving, 1);
    // Four lasting hooks over three frames give 12 entries; the one that removes itself must not
    // make a neighbour in its phase be skipped.
    EXPECT_EQ(order.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"FrameStart", "AfterUpdate", "AfterLateUpdate", "FrameEnd"}));
}

TEST_F(FrameLoop, PostedTasksFromOtherThreadsRunAtTheNextFrameStart) {
    int ran = 0;
    // `ran` can be a plain int because the worker only queues the tasks; they run later, on the
    // thread that runs the frame.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            m_engine->Post([&ran] { ++ran; });
        }
    });
    worker.join();
    EXPECT_EQ(ran, 0);
    Frame();
    EXPECT_EQ(ran, 3);
}

TEST_F(FrameLoop, AThrowingHookIsLoggedAndTheFrameCompletes) {
    enginetest::LogCapture logs;
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    m_engine->AddFrameHook(engine::FramePhase::AfterUpdate, [] { throw std::runtime_error("hook broke"); });
    m_events.clear();
    Frame();
    EXPECT_TRUE(logs.Contains("hook broke", engine::LogType::Exception));
    // The hook throws between Update and LateUpdate, so a LateUpdate at the end of the list shows
    // that the rest of the frame still ran.
    EXPECT_EQ(m_events.back(), "a.LateUpdate");
}

} // namespace
