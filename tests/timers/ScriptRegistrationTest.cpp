/*
 * Checks that Lua scripts can reach the thread and timer managers registered in a script state.
 * Each test adds a manager to the fixture's host object, defines Lua functions with DoString and
 * passes the manager in through CallFunction. Results come back as Lua globals or return values,
 * and a job's report reaches the script only when GameEvents is drained on the main thread.
 */
#include "TimersFixture.h"
#include "binding/Binding.h"
#include "script/timers/ThreadManager.h"
#include "script/timers/TimerManager.h"
#include "script/timers/wrap_Timers.h"

#include <gtest/gtest.h>

namespace {

class ScriptRegistrationTest : public timerstest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        hall::OpenThreadManager(m_lua);
        hall::OpenTimerManager(m_lua);
    }
    // TearDown destroys the engine before this member goes, so the state outlives the components
    // that were given script functions.
    binding::State m_lua;
};

TEST_F(ScriptRegistrationTest, AScriptJobReportsToItsFunctionOnTheMainThread) {
    auto* worker = m_host->AddComponent<hall::ThreadManager>();
    m_lua.DoString(R"(
        function Queue(tm)
            local ev = LuaFramework.ThreadEvent.New()
            ev.Key = "UpdateExtract"
            ev.evParams = {"a", "b"}
            tm:AddEvent(ev, function(data) got = data.evName end)
        end
        function QueueNil(tm) tm:AddEvent(nil, nil) end
    )");
    m_lua.CallFunction("Queue", std::vector<binding::Value>{binding::Value::Object(worker)});
    Frame();
    // Two entries are expected for one job: the script callback and the message. Only the message
    // reaches the handler given to Drain.
    ASSERT_TRUE(timerstest::WaitFor([] { return hall::GameEvents::Size() == 2; }));
    EXPECT_TRUE(m_lua.DoString("return got")[0].IsNil()) << "not before the main thread drains";
    std::vector<std::string> messages;
    hall::GameEvents::Drain([&](const std::string& name, const std::any&) { messages.push_back(name); });
    EXPECT_EQ(m_lua.DoString("return got")[0].AsString(), "UpdateDownload");
    EXPECT_EQ(messages, std::vector<std::string>{"UpdateDownload"});

    try {
        m_lua.CallFunction("QueueNil", std::vector<binding::Value>{binding::Value::Object(worker)});
        // Reached only if the call did not throw.
        ADD_FAILURE() << "a nil job must be refused";
    } catch (const binding::ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("the job is nil"), std::string::npos) << error.what();
    }
}

TEST_F(ScriptRegistrationTest, TheTimerManagerIsReachableWithItsInterval) {
    auto* timers = m_host->AddComponent<hall::TimerManager>();
    Frame();
    m_lua.DoString("function Use(t) t:StartTimer(0.5); return t.Interval end");
    auto results = m_lua.CallFunction("Use", std::vector<binding::Value>{binding::Value::Object(timers)});
    ASSERT_TRUE(results && !results->empty());
    EXPECT_DOUBLE_EQ((*results)[0].AsNumber(), 0.5);
    EXPECT_FLOAT_EQ(timers->Interval(), 0.5f);
}

} // namespace
