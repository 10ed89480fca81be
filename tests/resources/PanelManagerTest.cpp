// PanelManager: panels made from a bundle's template under the UI root, bound to their script, handed
// to the script function once; closing by name + "Panel"; a missing root or template.

#include "resources/PanelManager.h"

#include "ResourceFixture.h"
#include "binding/Binding.h"
#include "resources/ResourceScript.h"
#include "script/LuaManager.h"
#include "script/behaviour/LuaBehaviour.h"
#include "script/behaviour/RegisterBehaviour.h"
#include "script/enginetypes/EngineTypes.h"
#include "support/ScriptRunner.h"

#include <string>

namespace restest {
namespace {

// The tests drive the panel manager through script calls and then look at both sides: the script's
// counters, and the objects under the UI root.
class PanelManagerTest : public testsupport::ScriptRunner<ResourceTest> {
protected:
    void SetUp() override {
        hall::ScriptModules modules = hall::DefaultScriptModules();
        modules.classes.insert(modules.classes.begin(), &hall::OpenEngineTypes);
        modules.classes.push_back(&hall::OpenLuaBehaviour);
        modules.classes.push_back(&hall::OpenResourceManager);
        modules.classes.push_back(&hall::OpenPanelManager);
        // The module list has to be complete by now, since it is handed over as the component is
        // added.
        lua = host->AddComponent<hall::LuaManager>(modules);
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, lua);
        panels = host->AddComponent<hall::PanelManager>();
        // The manager must be registered before the script below runs, because that script fetches
        // it through GetPanelManager and keeps it in Panels.
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Panel, panels);
        ASSERT_NE(lua->lua(), nullptr);
        WriteBundleFile(DataDir() / "hall.assetbundle", PanelBundle("hall.assetbundle"));
        ui = engine.CreateGameObject("UIRoot");
        // The root is found by this tag and not by its name, as the test with a second root shows.
        ui->SetTag("GuiCamera");
        // Functions handed over are watched through a weak table: once the host has released them and
        // the garbage collector ran, they are gone from it.
        Run("calls = 0; panel = nil; Panels = LuaFramework.LuaHelper.GetPanelManager()\n"
            "watched = setmetatable({}, {__mode = 'k'})\n"
            "function Held() collectgarbage('collect'); local n = 0; for _ in pairs(watched) do n = n + 1 "
            "end; "
            "return n end");
    }
    void TearDown() override { hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Panel); }

    binding::State& ScriptState() override { return *lua->lua(); }
    // Nothing in the script keeps the function alive: f is local and the watched table holds it
    // weakly. Whatever Held() still counts is therefore held by the host. Both names are pasted
    // into single-quoted script text, so they must not contain a quote.
    void Create(const std::string& ab, const std::string& name) {
        Run("local f = function(go) calls = calls + 1; panel = go.name end; watched[f] = true; "
            "Panels:CreatePanel('" +
            ab + "', '" + name + "', f)");
    }

    hall::LuaManager* lua = nullptr;
    hall::PanelManager* panels = nullptr;
    engine::GameObject* ui = nullptr;
};

TEST_F(PanelManagerTest, APanelIsMadeUnderTheRootWithItsBehaviourAndTheFunctionCalledOnce) {
    // The root is scaled so that the check for a local scale of 1 means something: a panel that
    // kept its world size under this root would show 0.5.
    ui->transform()->SetLocalScale(glm::vec3(2.0f));
    Create("Hall", "LoginPanel");
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    Frames(2);
    EXPECT_EQ(Number("calls"), 1) << ErrorText();
    EXPECT_EQ(Text("panel"), "LoginPanel");
    engine::Transform* made = hall::PanelManager::DirectChild(*ui->transform(), "LoginPanel");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->Layer(), hall::PanelManager::kDefaultLayer);
    EXPECT_EQ(made->LocalScale(), glm::vec3(1.0f));
    EXPECT_EQ(made->LocalPosition(), glm::vec3(0.0f));
    EXPECT_NE(made->gameObject()->GetComponent<hall::LuaBehaviour>(), nullptr);
    EXPECT_NE(made->Find("Title"), nullptr);
    EXPECT_EQ(CountLines(engine::LogType::Warning, "CreatePanel::>> LoginPanel LoginPanel"), 1u);
    EXPECT_EQ(Number("Held()"), 0);
}

// The check for an existing panel looks at the root's children at the time of the call. Neither of
// the first two requests finds one, as nothing has loaded yet, so both make a panel.
TEST_F(PanelManagerTest, TheExistenceCheckRunsBeforeTheLoad) {
    Create("hall", "LoginPanel");
    Create("hall", "LoginPanel");
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(Number("calls"), 2);
    EXPECT_EQ(ui->transform()->ChildCount(), 2u);

    // Now a panel of that name exists, so the request ends early: no third panel, no call, and the
    // function is released all the same.
    Create("hall", "LoginPanel");
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    EXPECT_EQ(Number("calls"), 2);
    EXPECT_EQ(ui->transform()->ChildCount(), 2u);
    EXPECT_EQ(Number("Held()"), 0);
}

TEST_F(PanelManagerTest, ClosePanelAppendsPanelToTheNameAndMatchesADirectChildExactly) {
    Create("hall", "LoginPanel");
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    // This object has the matching name but sits one level too deep, below the panel instead of
    // directly below the root.
    engine::GameObject* nested = engine.CreateGameObject("LoginPanel");
    nested->transform()->SetParent(ui->transform()->GetChild(0));

    Run("Panels:ClosePanel('LoginPanel')"); // looks for "LoginPanelPanel"
    // This looks for "loginPanel", which differs from the panel's name in case only and must not
    // match.
    Run("Panels:ClosePanel('login')");
    Frame();
    ASSERT_NE(hall::PanelManager::DirectChild(*ui->transform(), "LoginPanel"), nullptr);

    // "Login" gives "LoginPanel", the direct child. The nested object goes with its parent, and
    // the root is empty after the next frame.
    Run("Panels:ClosePanel('Login')");
    Frame();
    EXPECT_EQ(ui->transform()->ChildCount(), 0u);
}

TEST_F(PanelManagerTest, WithoutTheRootCreatePanelIsAScriptErrorAndClosePanelDoesNothing) {
    engine::Destroy(ui);
    Frame();
    try {
        Create("hall", "LoginPanel");
        FAIL() << "no error raised";
    } catch (const binding::ScriptError& e) {
        EXPECT_NE(e.Message().find("GuiCamera"), std::string::npos) << e.Message();
    }
    EXPECT_NO_THROW(Run("Panels:ClosePanel('Login')"));
    // The function was already handed over when the error was raised, so the failing path has to
    // release it too.
    EXPECT_EQ(Number("Held()"), 0);
    EXPECT_EQ(engine.Web().PendingCount(), 0u);
}

TEST_F(PanelManagerTest, ADestroyedRootIsLookedUpAgain) {
    // This first call matters: it makes the manager find the original root, so the later call has
    // to notice that this root is gone and search again.
    EXPECT_EQ(panels->Parent(), ui->transform());
    engine::Destroy(ui);
    Frame();
    engine::GameObject* second = engine.CreateGameObject("SecondRoot");
    second->SetTag("GuiCamera");
    EXPECT_EQ(panels->Parent(), second->transform());
}

TEST_F(PanelManagerTest, AMissingTemplateLogsAndMakesNothing) {
    // The bundle itself loads, and only the template is absent from it, so the failure shows up
    // after loading. The function is not called, yet it must still be released.
    Create("hall", "NoSuchPanel");
    ASSERT_TRUE(Settle("hall.assetbundle")) << ErrorText();
    Frames(2);
    EXPECT_EQ(Number("calls"), 0);
    EXPECT_EQ(ui->transform()->ChildCount(), 0u);
    EXPECT_EQ(CountLines(engine::LogType::Error, "no object template NoSuchPanel"), 1u);
    EXPECT_EQ(Number("Held()"), 0);
}

// Here the load itself fails, a different path from the absent template above, and it must let go
// of the function as well.
TEST_F(PanelManagerTest, AMissingBundleMakesNothingAndReleasesTheFunction) {
    Create("nobundle", "LoginPanel");
    ASSERT_TRUE(Settle("nobundle.assetbundle")) << ErrorText();
    Frames(2);
    EXPECT_EQ(Number("calls"), 0);
    EXPECT_EQ(ui->transform()->ChildCount(), 0u);
    EXPECT_EQ(Number("Held()"), 0);
}

} // namespace
} // namespace restest
