// LuaBehaviour's moments: which reach the scripts before and after the gate opens, the module name
// (clone suffix, the "Fish" tag, luaObjName), the custom per-frame call and destruction.

#include "BehaviourFixture.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"

#include <glm/glm.hpp>

namespace behaviourtest {
namespace {

// Drives LuaBehaviour through engine frames and direct calls and compares the script functions
// reached, in order. The static flag initialize is the gate: while it is false the lifecycle
// moments are dropped, though the custom per-frame call and the trigger entry still run. When the
// gate opens relative to AddComponent therefore decides which calls a test expects. Scripts record
// their calls in a shared list, which Calls reads and ClearCalls empties between phases.
class LifecycleTest : public BehaviourFixture {
protected:
    hall::LuaBehaviour* Behave(const std::string& name, const std::string& tag = "Untagged") {
        engine::GameObject* go = m_engine->CreateGameObject(name);
        // The tag must be set before the component is added: AddComponent runs Awake and OnEnable
        // at once on an active object, and the tag takes part in choosing the module.
        go->SetTag(tag);
        return go->AddComponent<hall::LuaBehaviour>();
    }
};

TEST_F(LifecycleTest, BeforeTheGateOpensMomentsAreLostNotQueued) {
    Run("Moments('Panel')");
    hall::LuaBehaviour* behaviour = Behave("Panel");
    Frame();
    Frame();
    EXPECT_TRUE(Calls().empty());
    // The instance pointer is set even while the gate is closed; only the script calls are held
    // back.
    EXPECT_EQ(hall::LuaBehaviour::instance, behaviour);

    hall::LuaBehaviour::initialize = true;
    Frame();
    // Awake, OnEnable and Start already happened while closed; only the per-frame calls follow.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel.Update()", "Panel.LateUpdate()"}));
}

TEST_F(LifecycleTest, AfterTheGateOpensEveryMomentIsForwardedInOrder) {
    Run("Moments('Panel')");
    hall::LuaBehaviour::initialize = true;
    hall::LuaBehaviour* behaviour = Behave("Panel");
    Frame();
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    engine::Destroy(behaviour->gameObject());
    Frame();
    // Disabling leaves no entry, while enabling again repeats OnEnable but not Start. The frame
    // after Destroy adds OnDestroy without another Update or LateUpdate.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel.Awake(Panel)", "Panel.OnEnable(Panel)",
                                                 "Panel.Start()", "Panel.Update()", "Panel.LateUpdate()",
                                                 "Panel.OnEnable(Panel)", "Panel.OnDestroy()"}));
    EXPECT_TRUE(log.Contains("~Panel was destroy!", engine::LogType::Log));
    EXPECT_EQ(hall::LuaBehaviour::instance, nullptr);
}

TEST_F(LifecycleTest, TheModuleIsChosenByCloneNameTagAndOverride) {
    Run("Moments('Panel') Moments('Fish') Moments('Other')");
    hall::LuaBehaviour::initialize = true;
    engine::GameObject* original = m_engine->CreateGameObject("Panel");
    // Kept inactive so that adding the component does not awaken the original. The clone starts
    // inactive too, and its Awake and OnEnable come only from the SetActive call below.
    original->SetActive(false);
    original->AddComponent<hall::LuaBehaviour>();
    engine::GameObject* clone = engine::Instantiate(*original);
    ASSERT_EQ(clone->Name(), "Panel(Clone)");
    clone->SetActive(true);
    // The tag only has to contain "Fish": "BigFish" sends the calls of an object named Shark to
    // the Fish module.
    Behave("Shark", "BigFish");
    hall::LuaBehaviour* renamed = Behave("Nameless");
    // Set after Awake and OnEnable have already run under the object's own name, for which there
    // is no module, so only the OnRayCast below reaches Other.
    renamed->luaObjName = "Other";
    renamed->OnRayCast("hit");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel.Awake(Panel(Clone))", "Panel.OnEnable(Panel(Clone))",
                                                 "Fish.Awake(Shark)", "Fish.OnEnable(Shark)",
                                                 "Other.OnRayCast(hit)"}));
}

TEST_F(LifecycleTest, TheCustomPerFrameCallBypassesTheGateAndReplacesUpdate) {
    Run("Moments('Panel') Hall = { Tick = Noter('Hall.Tick') }");
    hall::LuaBehaviour* behaviour = Behave("Panel");
    Run("LuaFramework.Util.AddLuaBehaviourUpdate(Engine.GameObject.Find('Panel'), 'Hall.Tick.ignored')");
    EXPECT_EQ(behaviour->luaUpdateFunction, "Hall.Tick.ignored");
    Frame();
    // Only the first two parts of the dotted name are used, as table and function, and the object
    // is passed as argument. The gate is still closed here.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hall.Tick(Panel)"}));

    hall::LuaBehaviour::initialize = true;
    ClearCalls();
    Frame();
    // Once the gate is open the custom call takes the place of Panel.Update, while LateUpdate is
    // still forwarded.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hall.Tick(Panel)", "Panel.LateUpdate()"}));

    // Without a "." nothing is called, and nothing fails frame after frame.
    behaviour->luaUpdateFunction = "Tick";
    ClearCalls();
    Frame();
    // Update stays replaced even though the name "Tick" cannot be called: a non-empty
    // luaUpdateFunction is enough to suppress it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel.LateUpdate()"}));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(LifecycleTest, EntryPointsCallTheirScriptFunctionsWithTheirArguments) {
    Run("Moments('Panel')");
    hall::LuaBehaviour* behaviour = Behave("Panel");
    // Opened after the component was added, so Awake and OnEnable do not appear in the expected
    // list.
    hall::LuaBehaviour::initialize = true;
    Run(R"(
        local b = Engine.GameObject.Find('Panel'):GetComponent('LuaBehaviour')
        b:OnRayCast('Coin')
        b:OnLoadSceneFinish()
        b:OnLoadScenePercent(0.25)
        b:AnimationOnPlyerOver('over')
        local results = b:CallMethod('OnClick', 1, 'two')
        note('results ' .. tostring(results ~= nil))
        note('missing ' .. tostring(b:CallMethod('NoSuchFunction')))
        LuaFramework.Util.SetLuaBehaviourLuaObjName(b.gameObject, 'Renamed')
        note(b.luaObjName)
    )");
    // The object now uses the name Renamed, which has no module, so these two clicks add nothing
    // to the calls. The single OnClick entry comes from CallMethod in the script.
    behaviour->OnClick();
    behaviour->OnClickEvent(behaviour->gameObject());
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Panel.OnRayCast(Coin)", "Panel.LoadSceneFinish(1)",
                                        "Panel.LoadScenePercent(0.25)", "Panel.AnimationOnPlyerOver(over)",
                                        "Panel.OnClick(1,two)", "results true", "missing nil", "Renamed"}));
    // The entry points also act on the object itself: after the sequence it stands turned 12
    // degrees about y.
    EXPECT_NEAR(behaviour->transform()->LocalEulerAngles().y, 12.0f, 1e-3f);

    hall::LuaBehaviour::initialize = false;
    EXPECT_FALSE(behaviour->CallMethod("OnClick").has_value());
}

TEST_F(LifecycleTest, AnimationStateCallsGetTheAnimatorACopyOfTheStateAndTheLayer) {
    Run(R"(
        Panel = {}
        function Panel.AnimationOnStateEnter(animator, info, layer)
            note(string.format('%s %g %g %s', animator.name, info.normalizedTime, layer, tostring(info:IsName('Run'))))
            kept = info
        end
    )");
    hall::LuaBehaviour::initialize = true;
    hall::LuaBehaviour* behaviour = Behave("Panel");
    auto* animator = behaviour->gameObject()->AddComponent<engine::Animator>();
    engine::AnimatorStateInfo info;
    // IsName in the script compares by hash, so the state needs the hash of "Run" for the call to
    // answer true.
    info.shortNameHash = engine::AnimatorStringToHash("Run");
    info.normalizedTime = 0.5f;
    behaviour->AnimationOnStateEnter(animator, info, 2);
    info.normalizedTime = 0.75f; // the script holds a copy
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Panel 0.5 2 true"}));
    // Still 0.5 although the C++ struct now says 0.75, so a script may keep the state beyond the
    // call.
    EXPECT_EQ(Run("return kept.normalizedTime").at(0).AsNumber(), 0.5);
}

TEST_F(LifecycleTest, ATriggerEntryGoesUngatedToTheTriggerModuleOnly) {
    Run("Moments('Panel') Moments('Fish') Fish.OnTriggerEnter = Noter('Fish.OnTriggerEnter')");
    hall::LuaBehaviour* behaviour = Behave("Panel");
    auto* coin = m_engine->CreateGameObject("Coin")->AddComponent<engine::BoxCollider>();
    behaviour->OnTriggerEnter(*coin); // no trigger module: nothing
    behaviour->AddTriggerEvent("Fish");
    behaviour->OnTriggerEnter(*coin);
    // The entry goes to Fish, the module given to AddTriggerEvent, and not to Panel, which the
    // object's name would select. The gate stays closed throughout.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Fish.OnTriggerEnter(Coin)"}));
}

TEST_F(LifecycleTest, SceneDataSetsTheFieldsAndAClonedObjectKeepsThem) {
    Run("Hall = { Tick = Noter('Hall.Tick') }");
    LoadScene("fields");
    engine::GameObject* ticker = Find("Ticker");
    ASSERT_TRUE(ticker);
    auto* behaviour = ticker->GetComponent<hall::LuaBehaviour>();
    ASSERT_TRUE(behaviour);
    EXPECT_EQ(behaviour->luaObjName, "Named");
    EXPECT_EQ(behaviour->triggerObjName, "Fish");
    engine::GameObject* clone = engine::Instantiate(*ticker);
    EXPECT_EQ(clone->GetComponent<hall::LuaBehaviour>()->luaUpdateFunction, "Hall.Tick");
    Frame();
    // The gate is closed, so the per-frame calls come from luaUpdateFunction alone, once for the
    // original and once for the clone that copied it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hall.Tick(Ticker)", "Hall.Tick(Ticker(Clone))"}));
}

} // namespace
} // namespace behaviourtest
