// The scripts' side: LuaFramework.ResourceManager with typed loads, batches and their progress, and a
// template loaded from a bundle and instantiated.

#include "ResourceFixture.h"
#include "binding/Binding.h"
#include "engine/Prefab.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "support/ScriptRunner.h"

#include <string>

namespace restest {
namespace {

/// What the tests need of the scene from scripts.
struct TestScene {
    // Returns only the clone's name, so scripts can check the result without a binding for scene
    // objects. A null template raises an error instead of being dereferenced.
    static std::string Instantiate(engine::Prefab* prefab) {
        if (!prefab)
            throw std::invalid_argument("no template");
        return engine::Instantiate(*prefab)->Name();
    }
};

// Gives the scripts a global class TestScene. The member table is static, so it stays valid after
// this call returns.
void OpenTestScene(binding::State& state) {
    using B = binding::ClassBuilder<TestScene>;
    static const binding::Member members[] = {B::Static<&TestScene::Instantiate>("Instantiate")};
    state.Register(B::Describe("", "TestScene", members));
}

// Puts a Lua manager on the resource fixture's host. The helpers that run and evaluate script text
// work on the state returned by ScriptState.
class ScriptTest : public testsupport::ScriptRunner<ResourceTest> {
protected:
    // The order matters: the modules are listed before the manager is created, and the Lua files
    // are copied into the data directory before DoFile looks for Scenario.
    void SetUp() override {
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.push_back(&hall::OpenResourceManager);
        modules.classes.push_back(&OpenTestScene);
        lua = host->AddComponent<hall::LuaManager>(modules);
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, lua);
        ASSERT_NE(lua->lua(), nullptr);
        fs::copy(fs::path(HALL_TEST_DIR) / "lua", DataDir() / "lua", fs::copy_options::recursive);
        lua->DoFile("Scenario");
        WriteBundleFile(DataDir() / "hall.assetbundle", PanelBundle("hall.assetbundle"));
    }

    binding::State& ScriptState() override { return *lua->lua(); }
    // The expression is evaluated again between frames, because a load started by a script
    // finishes only in a later frame.
    bool PumpUntilScript(const std::string& expression) {
        return PumpUntil([&] { return Truthy(expression); });
    }

    hall::LuaManager* lua = nullptr;
};

TEST_F(ScriptTest, ATemplateFromABundleIsInstantiated) {
    // The name is given with a capital and without an extension; the count below is kept under
    // "hall.assetbundle".
    Run("Scenario.LoadPanel('Hall')");
    ASSERT_TRUE(PumpUntilScript("Scenario.clone ~= nil")) << ErrorText();
    EXPECT_EQ(Number("Scenario.count"), 1);
    EXPECT_EQ(Text("Scenario.name"), "LoginPanel");
    EXPECT_EQ(Text("Scenario.clone"), "LoginPanel(Clone)");
    // Finding the child shows that the whole template was cloned, not just its top object.
    EXPECT_NE(engine::GameObject::Find("LoginPanel(Clone)/Title"), nullptr);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);

    // The receiver was released after its one call: nothing keeps it alive any more.
    Run("collectgarbage('collect')");
    EXPECT_EQ(Number("Scenario.Receivers()"), 0);
}

TEST_F(ScriptTest, TypedTextLoadsKeepTheOrderOfTheNames) {
    WriteBundleFile(DataDir() / "texts.assetbundle",
                    TextBundle("texts.assetbundle", {{"a", "A"}, {"b", "B"}}));
    // The bundle is written in the order a, b and asked for in the order b, a, so "B,A" can only
    // come from the order of the request.
    Run("Scenario.LoadText('texts', {'b', 'a'})");
    ASSERT_TRUE(PumpUntilScript("Scenario.texts ~= nil")) << ErrorText();
    EXPECT_EQ(Text("Scenario.texts"), "B,A");
}

TEST_F(ScriptTest, AnUnknownBundleFailsInTheCallingScript) {
    // Once a list is set, names are looked up in it, and this one holds no entry for the name
    // asked for below.
    Run("LuaFramework.LuaHelper.GetResManager().m_AllManifest = {'hall.assetbundle'}");
    try {
        // FAIL returns from the test and does not throw, so the catch below cannot swallow a
        // missing error.
        Run("Scenario.LoadPanel('Missing')");
        FAIL() << "no error raised";
    } catch (const binding::ScriptError& e) {
        EXPECT_NE(e.Message().find("Missing"), std::string::npos) << e.Message();
    }
    // The log shows the name lowered and with its extension, while the script error keeps the
    // spelling of the caller.
    EXPECT_EQ(CountLines(engine::LogType::Error, "GetRealAssetPath Error:>>missing.assetbundle"), 1u);
}

TEST_F(ScriptTest, ScriptsReadAndSetTheBundleList) {
    EXPECT_TRUE(Truthy("LuaFramework.LuaHelper.GetResManager().m_AllManifest == nil"));
    Run("LuaFramework.LuaHelper.GetResManager().m_AllManifest = {'games/hall.assetbundle|abc'}");
    ASSERT_TRUE(res->m_AllManifest.has_value());
    // The lookup matches the file name between the last slash and the bar, and returns the whole
    // entry with folder and suffix.
    EXPECT_EQ(res->GetRealAssetPath("hall"), "games/hall.assetbundle|abc");
    // The list is indexed from 0 on the script side, although the Lua table it was set from starts
    // at 1.
    EXPECT_EQ(Text("LuaFramework.LuaHelper.GetResManager().m_AllManifest[0]"), "games/hall.assetbundle|abc");
    // Setting nil empties the optional again, which is not the same as an empty list.
    Run("LuaFramework.LuaHelper.GetResManager().m_AllManifest = nil");
    EXPECT_FALSE(res->m_AllManifest.has_value());
}

TEST_F(ScriptTest, InitializeWithAScriptFunctionCallsItAtOnce) {
    // With a script function the callback runs inside the call: no frame is run before the check
    // and no fetch is left pending. The C++ overload used further down loads the manifest first
    // and calls back later.
    Run("LuaFramework.LuaHelper.GetResManager():Initialize('StreamingAssets', function() Scenario.inited = "
        "true end)");
    EXPECT_TRUE(Truthy("Scenario.inited"));
    EXPECT_EQ(engine.Web().PendingCount(), 0u);
}

TEST_F(ScriptTest, ABatchOfOneAssetReportsOneOnceAndDeliversAtTheEnd) {
    Run("Scenario.Watch(); Scenario.Queue('hall', {'notice'}, 'a'); Scenario.Start()");
    ASSERT_TRUE(PumpUntilScript("Scenario.finished ~= nil")) << ErrorText();
    // The extra frames give a second progress report time to appear, if there were one.
    Frames(5);
    EXPECT_EQ(Number("#Scenario.progress"), 1);
    EXPECT_EQ(Number("Scenario.progress[1]"), 1.0);
    // The delivered assets count from 0, while the progress list above is an ordinary Lua table
    // that counts from 1.
    EXPECT_EQ(Text("Scenario.delivered.a[0].text"), "Welcome");
    EXPECT_EQ(Text("Scenario.Names(Scenario.finished)"), "notice");
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
}

TEST_F(ScriptTest, AnEmptyBatchFinishesAtOnceWithNothing) {
    Run("Scenario.Watch(); Scenario.Start()");
    // No frame has run yet, so the finish must have come from within Start. With nothing to load
    // there is no progress report either.
    EXPECT_TRUE(Truthy("Scenario.finished ~= nil"));
    EXPECT_EQ(Number("#Scenario.finished"), 0);
    EXPECT_EQ(Number("#Scenario.progress"), 0);
}

TEST_F(ScriptTest, ARequestWithoutAFunctionLoadsButIsNotInTheFinishList) {
    Run("Scenario.Watch(); Scenario.Queue('hall', {'notice'}, nil); Scenario.Queue('hall', {'LoginPanel'}, "
        "'b')");
    Run("Scenario.Start()");
    ASSERT_TRUE(PumpUntilScript("Scenario.finished ~= nil")) << ErrorText();
    // The request for "notice" had no receiver, so only the other request's asset is listed.
    EXPECT_EQ(Text("Scenario.Names(Scenario.finished)"), "LoginPanel");
    EXPECT_EQ(Text("Scenario.Names(Scenario.delivered.b)"), "LoginPanel");
    // The path was queued twice, so it was worked twice: each working counts both requests.
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 4);
}

TEST_F(ScriptTest, ABatchFetchesADependencyQueuedAfterItsDependent) {
    // The dependency comes from this manifest, so Initialize must finish before the batch is
    // queued.
    WriteManifest(DataDir(), {{"hall.assetbundle", {"common.assetbundle"}}, {"common.assetbundle", {}}});
    WriteBundleFile(DataDir() / "common.assetbundle", TextBundle("common.assetbundle", {{"font", "F"}}));
    bool initialised = false;
    res->Initialize("StreamingAssets", [&] { initialised = true; });
    ASSERT_TRUE(PumpUntil([&] { return initialised; })) << ErrorText();

    // The dependent goes first, so working on it has to bring in "common" before that bundle's own
    // turn comes.
    Run("Scenario.Watch(); Scenario.Queue('hall', {'notice'}, 'h'); Scenario.Queue('common', {'font'}, 'c')");
    Run("Scenario.Start()");
    ASSERT_TRUE(PumpUntilScript("Scenario.finished ~= nil")) << ErrorText();
    // The list follows the order of queueing, not the order in which the bundles were fetched.
    EXPECT_EQ(Text("Scenario.Names(Scenario.finished)"), "notice,font");
    // Fetched as a dependency it starts at 0, and its own request adds the 1.
    EXPECT_EQ(res->ReferenceCount("common.assetbundle"), 1);
    EXPECT_EQ(res->ReferenceCount("hall.assetbundle"), 1);
}

TEST_F(ScriptTest, AFailedBatchStopsButTheNextBatchRuns) {
    Run("Scenario.Watch(); Scenario.Queue('missing', {'x'}, 'm'); Scenario.Start()");
    ASSERT_TRUE(PumpUntil(
        [&] { return CountLines(engine::LogType::Error, "OnLoadAsset--->>>missing.assetbundle") == 1; }));
    // The error is already logged here; the extra frames show that no finish call follows it.
    Frames(3);
    EXPECT_TRUE(Truthy("Scenario.finished == nil"));

    Run("Scenario.Queue('hall', {'notice'}, 'a'); Scenario.Start()");
    ASSERT_TRUE(PumpUntilScript("Scenario.finished ~= nil")) << ErrorText();
    EXPECT_EQ(Text("Scenario.Names(Scenario.finished)"), "notice");
    // The failed request is dropped for good and does not slip into the next batch.
    EXPECT_TRUE(Truthy("Scenario.delivered.m == nil"));
}

TEST_F(ScriptTest, AReceiverQueueingMoreDuringTheFinalPassStartsANewBatch) {
    // The receiver runs while the finished batch is being delivered and queues another request at
    // that moment. The request must wait for the next Loading call instead of joining the batch
    // that is ending.
    Run(R"(
        Scenario.Watch()
        res2 = LuaFramework.LuaHelper.GetResManager()
        res2:LoadAsset('hall', {'notice'}, function(objs)
            res2:LoadAsset('hall', {'LoginPanel'}, function(more) Scenario.more = more end)
        end)
        res2:Loading())");
    ASSERT_TRUE(PumpUntilScript("Scenario.finished ~= nil")) << ErrorText();
    // The first batch is over, yet the request queued during it has not been worked.
    EXPECT_TRUE(Truthy("Scenario.more == nil"));
    Run("Scenario.finished = nil; res2:Loading()");
    ASSERT_TRUE(PumpUntilScript("Scenario.more ~= nil")) << ErrorText();
    EXPECT_EQ(Text("Scenario.Names(Scenario.more)"), "LoginPanel");
}

} // namespace
} // namespace restest
