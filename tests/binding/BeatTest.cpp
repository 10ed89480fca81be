// The waiting helpers of the base script across simulated frames.

#include "LuaFixture.h"
#include "engine/Log.h"

#include <thread>
#include <vector>

using namespace bindingtest;
using ::testing::HasSubstr;

namespace {

// Steps the script scheduler by hand and checks when waiting coroutines, update handlers and
// posted calls run. A Beat is built on the started runtime before the script registers its work,
// and Frame then plays one engine frame. Failures inside scripts do not reach the test as
// exceptions; they arrive through the log callback, which fills errors.
class BeatTest : public LuaFixture {
protected:
    BeatTest() {
        engine::log::SetStderrEnabled(false);
        m_logId = engine::log::AddCallback(
            [this](std::string_view message, std::string_view trace, engine::LogType) {
                errors.push_back(std::string(message) + "|" + std::string(trace));
            });
    }
    ~BeatTest() override {
        // The callback captures this fixture, so it must be removed before the fixture goes away.
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
    }
    // Scaled and unscaled times differ on purpose, so a mix-up shows in the totals. The guard
    // checks that the three steps leave the Lua stack at its old height.
    void Frame(binding::Beat& beat) {
        binding::StackGuard guard(state.L());
        beat.OnUpdate(0.1f, 0.2f);
        beat.OnLateUpdate();
        beat.OnFixedUpdate(0.02f);
        EXPECT_TRUE(guard.Balanced());
    }
    std::vector<std::string> Log() { return Run("return log").at(0).As<std::vector<std::string>>(state); }

    // Holds message and trace joined by "|", for log entries of every type.
    std::vector<std::string> errors;

private:
    int m_logId = 0;
};

TEST_F(BeatTest, WaitsResumeInTheRightFrames) {
    binding::Beat beat(state);
    state.DoFile("waits");
    EXPECT_EQ(Log(), (std::vector<std::string>{"start@0"}));
    for (int i = 0; i < 4; ++i)
        Frame(beat);
    // The number after @ is the frame. The end-of-frame and fixed waits still belong to frame 1,
    // because the late and fixed steps follow the update within one Frame.
    EXPECT_EQ(Log(), (std::vector<std::string>{"start@0", "stepped@1", "yielded@1", "endofframe@1", "fixed@1",
                                               "stepped2@3", "waited@3"}));
    EXPECT_EQ(Number("updates"), 4);
    // Four frames of 0.1 scaled seconds.
    EXPECT_NEAR(Number("handle.obj.total"), 0.4, 1e-6);
    EXPECT_NEAR(Number("Beat.unscaledDeltaTime"), 0.2, 1e-6);
}

TEST_F(BeatTest, ErrorsAreLoggedWithTracebackAndOthersGoOn) {
    binding::Beat beat(state);
    state.DoFile("waits");
    Frame(beat);
    Frame(beat);
    int coroutineErrors = 0, handlerErrors = 0;
    for (const std::string& e : errors) {
        if (e.find("coroutine failure") != std::string::npos) {
            ++coroutineErrors;
            EXPECT_THAT(e, HasSubstr("stack traceback"));
        }
        if (e.find("handler failure") != std::string::npos)
            ++handlerErrors;
    }
    EXPECT_EQ(coroutineErrors, 1); // the failed coroutine is not resumed again
    EXPECT_EQ(handlerErrors, 2);   // a failing handler stays registered but does not stop the others
    // The counting handler ran in both frames despite its failing neighbour.
    EXPECT_EQ(Number("updates"), 2);
}

TEST_F(BeatTest, HandlersCanBeRemovedAndWaitsNeedACoroutine) {
    binding::Beat beat(state);
    Run("n = 0 h = Beat.AddUpdate(function() n = n + 1 end)");
    Frame(beat);
    Run("Beat.RemoveUpdate(h)");
    Frame(beat);
    EXPECT_EQ(Number("n"), 1);
    EXPECT_THAT(ErrorOf("coroutine.wait(1)"), HasSubstr("coroutine.wait must be called inside a coroutine"));
}

TEST_F(BeatTest, WrapReportsTheCoroutineTraceback) {
    // The first call runs only to the yield and returns 1 + 1; the doubling would need a second
    // call.
    EXPECT_EQ(Number("coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)(1)"), 2);
    EXPECT_THAT(ErrorOf("coroutine.wrap(function() error('inside') end)()"), HasSubstr("inside"));
}

TEST_F(BeatTest, DelegateCallsPostedByAnotherThreadRunAtTheNextBeat) {
    binding::Beat beat(state);
    Run("got = {} Host.Store(function(s) got[#got + 1] = s end)");
    std::thread worker([] { Host::s_stored("report"); });
    worker.join();
    // The worker has finished, yet the script function has not run: the call waits for the thread
    // that drives the beat.
    EXPECT_EQ(Number("#got"), 0);
    Frame(beat);
    EXPECT_EQ(Text("got[1]"), "report");
    Frame(beat);
    EXPECT_EQ(Number("#got"), 1) << "a posted call runs once";
    // The delegate is static and holds a function of this runtime, so it must be released before
    // the runtime ends.
    Host::s_stored = nullptr;
}

TEST_F(BeatTest, ClosedRuntimeMakesTheBeatInert) {
    binding::Beat beat(state);
    state.Close();
    EXPECT_NO_THROW(beat.OnUpdate(0.1f, 0.1f));
    EXPECT_NO_THROW(beat.OnLateUpdate());
    EXPECT_NO_THROW(beat.OnFixedUpdate(0.02f));
}

TEST(BeatStart, NeedsAStartedRuntime) {
    binding::State state;
    // Uses a plain TEST because the fixture would supply a runtime that is already started.
    EXPECT_THROW(binding::Beat beat(state), std::logic_error);
}

} // namespace
