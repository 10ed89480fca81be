// Util.CallMethod: names with "(Clone)", missing functions skipped silently, script errors logged
// with their traceback while the caller goes on.

#include "ScriptHostFixture.h"
#include "script/ScriptCall.h"

namespace scripttest {
namespace {

class CallMethodTest : public ScriptHostTest {
protected:
    // Panel is loaded directly and InitStart is not called, so these tests work on a runtime whose
    // Main has not run.
    void SetUp() override {
        Install("basic");
        Create();
        manager->DoFile("Panel");
    }
};

// The suffix is removed wherever it stands and however often, from both pieces: "Pa(Clone)nel" and
// "Sh(Clone)ow" become Panel and Show. All four cases must therefore reach the same function,
// which returns its text and the number plus one, 41 giving 42.
TEST_F(CallMethodTest, CloneSuffixesAreRemovedFromTheWholeName) {
    struct Case {
        const char* module;
        const char* func;
    };
    const Case cases[] = {
        {"Panel(Clone)", "Show"},
        {"Panel", "Show"},
        {"Panel(Clone)(Clone)", "Show"},
        {"Pa(Clone)nel", "Sh(Clone)ow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + c.func);
        auto results = hall::CallMethod(c.module, c.func, "who", 41);
        ASSERT_TRUE(results.has_value());
        ASSERT_EQ(results->size(), 2u);
        EXPECT_EQ((*results)[0].AsString(), "shown who");
        EXPECT_EQ((*results)[1].AsNumber(), 42);
    }
    // Show adds one entry to Panel.shown per call, so four cases leave four entries.
    EXPECT_EQ(Number("#Panel.shown"), 4);
    EXPECT_EQ(hall::ScriptFunctionName("Panel(Clone)", "Show"), "Panel.Show");
}

TEST_F(CallMethodTest, MissingPiecesCallNothingAndLogNothing) {
    Run("Panel.notAFunction = 5");
    const std::pair<const char*, const char*> missing[] = {
        {"Panel", "Hide"},         // the table exists, the field does not
        {"Panel", "notAFunction"}, // a field that is no function
        {"NoSuchTable", "Show"},   // no table
        {"", "Show"},              // empty module piece
    };
    // The count is taken after Run, so only lines logged by the calls themselves could change it.
    const auto before = Lines().size();
    for (const auto& [module, func] : missing) {
        SCOPED_TRACE(std::string(module) + "." + func);
        EXPECT_FALSE(hall::CallMethod(module, func).has_value());
    }
    EXPECT_EQ(Lines().size(), before);
    // An empty or unknown module must not fall through to Panel.Show, which would have left an
    // entry here.
    EXPECT_EQ(Number("#Panel.shown"), 0);
}

// The first call fails because Late does not exist yet. A lookup that failed once must be tried
// again, since scripts may define their tables at any time.
TEST_F(CallMethodTest, AFunctionDefinedLaterIsFoundDespiteTheCachedMiss) {
    EXPECT_FALSE(hall::CallMethod("Late", "Run").has_value());
    Run("Late = { Run = function() return 'ran' end }");
    auto results = hall::CallMethod("Late", "Run");
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->at(0).AsString(), "ran");
}

TEST_F(CallMethodTest, AScriptErrorIsLoggedWithItsTracebackAndTheCallerGoesOn) {
    std::vector<hall::ScriptFailure> failures;
    hall::SetScriptFailureHandler([&](const hall::ScriptFailure& f) { failures.push_back(f); });

    // A script error gives the same empty result as a missing function; only the log and the
    // failure handler tell the two apart.
    EXPECT_FALSE(hall::CallMethod("Panel(Clone)", "Fail").has_value());

    auto errors = LinesOf(engine::LogType::Error, "attempt to index");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("Panel.lua:11:"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].stackTrace.find("stack traceback"), std::string::npos);
    EXPECT_NE(errors[0].stackTrace.find("Panel.lua:11"), std::string::npos) << errors[0].stackTrace;
    ASSERT_EQ(failures.size(), 1u);
    // The reported name is the cleaned one, without the "(Clone)" passed in.
    EXPECT_EQ(failures[0].where, "Panel.Fail");
    EXPECT_FALSE(failures[0].duringStart);

    // The runtime is still usable.
    auto results = hall::CallMethod("Panel", "Show", "again");
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->at(0).AsString(), "shown again");
}

TEST_F(CallMethodTest, HostObjectsAndFunctionsTravelAsArguments) {
    // The parentheses around fn(3) cut its results to the first one. Show returns more than one
    // value, so without them Echo would not return exactly two.
    Run("function Panel.Echo(obj, fn) return obj, (fn(3)) end");
    // This reference is to Panel.Show, so calling it with 3 inside Echo yields "shown 3".
    binding::FunctionRef twice = Lua().GetFunction("Panel.Show");
    auto results = hall::CallMethod("Panel", "Echo", binding::Value::Object(manager), twice);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ(results->at(0).As<hall::LuaManager*>(Lua()), manager);
    EXPECT_EQ(results->at(1).AsString(), "shown 3");
}

TEST_F(CallMethodTest, ScriptsReachTheSameDoor) {
    // The results reach the script as a host list indexed from 0, not as a Lua table starting at
    // 1. When nothing was called or the call failed, the script gets nil instead.
    EXPECT_EQ(Text("LuaFramework.Util.CallMethod('Panel(Clone)', 'Show', 'lua', 1)[0]"), "shown lua");
    EXPECT_TRUE(Truthy("LuaFramework.Util.CallMethod('Panel', 'Missing') == nil"));
    // An error inside is logged, not raised into the calling script.
    EXPECT_TRUE(Truthy("LuaFramework.Util.CallMethod('Panel', 'Fail') == nil"));
    EXPECT_EQ(LinesOf(engine::LogType::Error, "attempt to index").size(), 1u);
}

// This fixture has no SetUp of its own, so no manager exists until a test calls Create.
class NoManagerTest : public ScriptHostTest {};

TEST_F(NoManagerTest, WithoutALuaManagerNothingIsCalled) {
    EXPECT_EQ(hall::FindLuaManager(), nullptr);
    EXPECT_FALSE(hall::CallMethod("Panel", "Show").has_value());
}

TEST_F(NoManagerTest, AfterCloseCallsAreSilentNoOps) {
    Install("basic");
    Create();
    manager->DoFile("Panel");
    // The reference is taken before Close so that it outlives the runtime it points into, as a
    // host object holding a callback would.
    binding::FunctionRef show = Lua().GetFunction("Panel.Show");
    ASSERT_TRUE(show.Live());
    manager->Close();
    EXPECT_EQ(manager->lua(), nullptr);

    // Everything from here on must leave the log unchanged, including repeated Close and Release
    // calls.
    const auto before = Lines().size();
    EXPECT_FALSE(hall::CallMethod("Panel", "Show").has_value());
    EXPECT_FALSE(manager->CallFunction("Panel.Show").has_value());
    EXPECT_NO_THROW(manager->DoFile("Panel"));
    EXPECT_NO_THROW(manager->LuaGC());
    EXPECT_NO_THROW(manager->Close());
    EXPECT_FALSE(show.Live());
    EXPECT_TRUE(show.CallIfLive().empty());
    EXPECT_NO_THROW(show.Release());
    EXPECT_NO_THROW(show.Release());
    // A closed manager cannot be started again; it answers Closed rather than building a new
    // runtime.
    EXPECT_EQ(manager->InitStart(), hall::LuaManager::StartResult::Closed);
    EXPECT_EQ(Lines().size(), before);
}

} // namespace
} // namespace scripttest
