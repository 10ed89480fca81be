// LuaManager's start of the scripts: Main, the beat component, a missing Main, script errors at start,
// and Close at any point.

#include "ScriptHostFixture.h"
#include "script/ScriptCall.h"

namespace scripttest {
namespace {

using Result = hall::LuaManager::StartResult;

// Create only builds the runtime: Main has not run and there is no beat until InitStart. The beat
// is a component on the manager's own game object, and it passes the engine's frames on to the
// script handlers.
TEST_F(ScriptHostTest, InitStartRunsMainAndTheBeatDrivesFrameEvents) {
    Install("basic");
    Create();
    EXPECT_FALSE(Truthy("started"));
    EXPECT_EQ(manager->loop(), nullptr);

    ASSERT_EQ(manager->InitStart(), Result::Started);
    EXPECT_TRUE(Truthy("started"));
    ASSERT_NE(manager->loop(), nullptr);
    EXPECT_EQ(manager->loop()->gameObject(), host);

    // Half speed makes the scaled and unscaled delta times differ. At a scale of 1 the checks
    // below would still pass if the two were swapped.
    engine.SetTimeScale(0.5);
    Frames(3);
    EXPECT_EQ(Number("updates"), 3);
    EXPECT_EQ(Number("lateUpdates"), 3);
    // The number of fixed steps depends on how frame time relates to the fixed step, so it need
    // not equal the three frames; it only has to be above zero.
    EXPECT_GT(Number("fixedSteps"), 0);
    EXPECT_NEAR(Number("lastUnscaled"), engine.GetTime().unscaledDeltaTime, 1e-6);
    EXPECT_NEAR(Number("lastDelta"), engine.GetTime().deltaTime, 1e-6);
    EXPECT_NEAR(Number("lastDelta"), Number("lastUnscaled") * 0.5, 1e-6);
    EXPECT_NEAR(Number("lastFixed"), engine.GetTime().fixedDeltaTime, 1e-6);

    // The failing handler was reported every frame with its traceback, and the loop went on.
    auto errors = LinesOf(engine::LogType::Error, "update handler fails");
    // One handler fails once per frame, so three frames give three errors. The update count of 3
    // above shows that the other handlers kept running.
    EXPECT_EQ(errors.size(), 3u);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].message.find("Main.lua:"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].stackTrace.find("traceback"), std::string::npos);

    // A second start does not add a second beat.
    ASSERT_EQ(manager->InitStart(), Result::Started);
    EXPECT_EQ(host->GetComponents<hall::LuaBeat>().size(), 1u);
}

// Here the main script loads, as the global "loaded" shows, but it defines no Main function. That
// is logged once and gives MainMissing, without a beat and without a call to the failure handler.
TEST_F(ScriptHostTest, AMissingMainIsAnErrorButNoFailure) {
    Install("nomain");
    Create();
    std::vector<hall::ScriptFailure> failures;
    hall::SetScriptFailureHandler([&](const hall::ScriptFailure& f) { failures.push_back(f); });

    EXPECT_EQ(manager->InitStart(), Result::MainMissing);
    EXPECT_TRUE(Truthy("loaded"));
    EXPECT_EQ(manager->loop(), nullptr);
    EXPECT_EQ(LinesOf(engine::LogType::Error, "Main").size(), 1u);
    EXPECT_TRUE(failures.empty());
    Frames(1); // nothing drives the scripts, nothing breaks
}

TEST_F(ScriptHostTest, AScriptErrorInMainIsReportedAsAStartFailure) {
    Install("broken");
    Create();
    std::vector<hall::ScriptFailure> failures;
    hall::SetScriptFailureHandler([&](const hall::ScriptFailure& f) { failures.push_back(f); });

    EXPECT_EQ(manager->InitStart(), Result::ScriptError);
    EXPECT_EQ(manager->loop(), nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].duringStart);
    EXPECT_EQ(failures[0].where, "Main.lua");
    EXPECT_EQ(failures[0].message.rfind(luaDir + "/Main.lua:3: attempt to index local 'settings'", 0), 0u)
        << failures[0].message;
    EXPECT_NE(failures[0].traceback.find("Main.lua:3"), std::string::npos) << failures[0].traceback;
    EXPECT_EQ(LinesOf(engine::LogType::Error, "Main.lua:3:").size(), 1u);
}

// Nothing is installed, so the main script itself cannot be found. That counts as ScriptError and
// reaches the failure handler, unlike a script that loads but lacks the Main function.
TEST_F(ScriptHostTest, NoMainScriptAtAllIsAStartFailure) {
    Create();
    std::vector<hall::ScriptFailure> failures;
    hall::SetScriptFailureHandler([&](const hall::ScriptFailure& f) { failures.push_back(f); });
    EXPECT_EQ(manager->InitStart(), Result::ScriptError);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].message.find("Main.lua"), std::string::npos);
}

TEST_F(ScriptHostTest, CloseBeforeInitStartStillDisposesTheRuntime) {
    Install("basic");
    Create();
    // The life object has to be fetched before Close, since there is no runtime to ask afterwards.
    // A weak pointer is used so that the test does not keep it alive.
    std::weak_ptr<binding::StateLife> life = Lua().Life();
    manager->Close();
    EXPECT_EQ(manager->lua(), nullptr);
    EXPECT_EQ(manager->loader(), nullptr);
    auto alive = life.lock();
    // Either nobody owns the life object any more, or a remaining owner sees a null state; both
    // mean that the runtime is gone.
    EXPECT_TRUE(!alive || alive->Get() == nullptr);
}

TEST_F(ScriptHostTest, CloseStopsTheBeatAndLaterFramesCallNothing) {
    Install("basic");
    Create();
    ASSERT_EQ(manager->InitStart(), Result::Started);
    Frames(1);
    manager->Close();
    EXPECT_EQ(manager->loop(), nullptr);
    const auto before = Lines().size();
    // The basic scripts contain a handler that logs an error on every update, so a beat that still
    // ran would add lines here.
    Frames(2);
    EXPECT_EQ(Lines().size(), before); // the failing handler no longer runs
    EXPECT_EQ(host->GetComponent<hall::LuaBeat>(), nullptr);
}

// A script that calls Close is still executing inside the state to be closed. The request is
// therefore only noted: the call returns normally, the runtime is still there afterwards, and it
// goes away during the next frame.
TEST_F(ScriptHostTest, AScriptClosesTheRuntimeAtTheNextFrame) {
    Install("basic");
    Create();
    Run("function CloseIt(m) m:Close() return 'asked' end");
    auto results =
        manager->CallFunction("CloseIt", std::vector<binding::Value>{binding::Value::Object(manager)});
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->at(0).AsString(), "asked");
    EXPECT_NE(manager->lua(), nullptr);
    Frames(1);
    EXPECT_EQ(manager->lua(), nullptr);
}

// A class of the start registration (the runtime's base registration registers some classes again).
struct Loader {
    static std::string Load() { return "loaded"; }
    static int Unload() { return 0; }
};

TEST_F(ScriptHostTest, TheStartRegistrationAddsToTheClassesRegisteredAtCreation) {
    using B = binding::ClassBuilder<Loader>;
    // The member lists are static so that the lambdas below can use them without a capture, which
    // also keeps the lists valid whenever the lambdas run.
    static const binding::Member full[] = {B::Static<&Loader::Load>("Load"),
                                           B::Static<&Loader::Unload>("Unload")};
    static const binding::Member base[] = {B::Static<&Loader::Load>("Load")};
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.push_back(
        [](binding::State& s) { s.Register(B::Describe("LuaFramework", "Loader", full)); });
    modules.atStart.push_back(
        [](binding::State& s) { s.Register(B::Describe("LuaFramework", "Loader", base)); });
    Install("basic");
    Create(std::move(modules));
    // The class table is stored before InitStart, so rawequal can compare it with the one scripts
    // see after the second registration.
    Run("firstLoader = LuaFramework.Loader");
    EXPECT_EQ(manager->InitStart(), Result::Started);
    EXPECT_TRUE(Bool("rawequal(firstLoader, LuaFramework.Loader)"));
    EXPECT_EQ(Text("LuaFramework.Loader.Load()"), "loaded");
    EXPECT_EQ(Number("LuaFramework.Loader.Unload()"), 0); // registered at creation only
}

// Both registrations name Loader.Load, first as a function and then as a constant. Members of
// different kinds cannot be merged, so the start ends with ScriptError before Main runs, and
// "started" stays unset.
TEST_F(ScriptHostTest, AStartRegistrationThatFailsStopsTheStartWithALogLine) {
    using B = binding::ClassBuilder<Loader>;
    static const binding::Member asFunction[] = {B::Static<&Loader::Load>("Load")};
    static const binding::Member asConstant[] = {B::Constant("Load", 1)};
    hall::ScriptModules modules = hall::DefaultScriptModules();
    modules.classes.push_back([](binding::State& s) { s.Register(B::Describe("", "Loader", asFunction)); });
    modules.atStart.push_back([](binding::State& s) { s.Register(B::Describe("", "Loader", asConstant)); });
    Install("basic");
    Create(std::move(modules));
    EXPECT_EQ(manager->InitStart(), Result::ScriptError);
    EXPECT_FALSE(Bool("started"));
    EXPECT_EQ(LinesOf(engine::LogType::Error, "Loader.Load is declared twice").size(), 1u);
}

TEST_F(ScriptHostTest, DestroyingTheManagerClosesTheRuntime) {
    Install("basic");
    Create();
    std::weak_ptr<binding::StateLife> life = Lua().Life();
    // The checks wait for one frame, so they hold even if the engine carries out the destruction
    // only at the end of that frame.
    engine.Destroy(manager);
    Frames(1);
    auto alive = life.lock();
    EXPECT_TRUE(!alive || alive->Get() == nullptr);
    EXPECT_EQ(hall::FindLuaManager(), nullptr);
}

} // namespace
} // namespace scripttest
