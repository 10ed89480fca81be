// The listeners that reach scripts, driven through a real Lua runtime.

#include "binding/Binding.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "script/LuaManager.h"
#include "script/listeners/DynamicEvent.h"
#include "script/listeners/EventTriggerListener.h"
#include "script/listeners/NotifyComponents.h"
#include "script/listeners/RegisterListeners.h"

#include <gtest/gtest.h>

namespace {

// Bound below as a method: the object a script calls it on arrives as the argument, so
// own:GetName() gives that object's name.
std::string ObjectName(const engine::GameObject& go) {
    return go.Name();
}

using GO = binding::ClassBuilder<engine::GameObject>;
const binding::Member kGameObjectMembers[] = {GO::Method<&ObjectName>("GetName")};
// The scene-object class the engine types' openers provide, cut down to what these scripts use.
const binding::ClassDesc kGameObjectDesc = GO::Describe("Scene", "GameObject", kGameObjectMembers);

// Sets up a Lua manager that the listeners can find through the facade, and a script that notes
// each call in the global table `calls`. The tests set function names or delegates, cause the
// events and then read the notes back with Calls().
class ScriptListenersTest : public enginetest::EngineFixture {
protected:
    ScriptListenersTest() {
        // Physics settings are static and outlive a test, so they are reset here and again in the
        // destructor.
        engine::Physics::ResetSettings();
        // The fixed step equals the frame length passed as Frame(0.02), so such a frame has time
        // for one physics step.
        m_engine->SetFixedDeltaTime(0.02);
        auto* host = m_engine->CreateGameObject("GameManager");
        manager = host->AddComponent<hall::LuaManager>();
        // The facade is a single shared instance. The destructor takes the manager out again, or
        // the next test would find a pointer to a component of an engine that is gone.
        hall::AppFacade::Instance().AddManager(hall::ManagerName::Lua, manager);
        lua = manager->lua();
        lua->Register(kGameObjectDesc);
        hall::OpenListeners(*lua);
        // The handlers sit in the table Fish because the events name them as "Table.function".
        // Their notes carry the object names, which is how the tests tell the calls apart.
        lua->DoString(R"(
            calls = {}
            function note(text) calls[#calls + 1] = text end
            Fish = {}
            function Fish.OnHit(own, other) note("hit " .. own:GetName() .. " " .. other:GetName()) end
            function Fish.Stay(own, other) note("stay " .. other:GetName()) end
            function Fish.Leave(own, other) note("leave " .. other:GetName()) end
            function Fish.Bump(own, other) note("bump " .. other:GetName()) end
        )");
    }
    ~ScriptListenersTest() override {
        hall::AppFacade::Instance().RemoveManager(hall::ManagerName::Lua);
        engine::Physics::ResetSettings();
    }

    // Copies the script's notes into C++ strings, one lookup per entry. Lua lists count from 1,
    // hence the loop bounds.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        auto n = lua->DoString("return #calls");
        int count = static_cast<int>(n.at(0).AsNumber());
        for (int i = 1; i <= count; ++i) {
            out.push_back(lua->DoString("return calls[" + std::to_string(i) + "]").at(0).AsString());
        }
        return out;
    }

    /// A trigger net with a DynamicEvent, and a kinematic body that can be moved into it.
    hall::DynamicEvent* Net() {
        auto* net = m_engine->CreateGameObject("Net");
        net->AddComponent<engine::SphereCollider>()->isTrigger = true;
        return net->AddComponent<hall::DynamicEvent>();
    }
    // The body is kinematic, so it stays where the test puts it and is moved only through its
    // transform.
    engine::GameObject* Swimmer(const char* name, const char* tag, glm::vec3 at) {
        auto* go = m_engine->CreateGameObject(name);
        go->SetTag(tag);
        go->transform()->SetPosition(at);
        go->AddComponent<engine::SphereCollider>();
        go->AddComponent<engine::Rigidbody>()->isKinematic = true;
        return go;
    }

    hall::LuaManager* manager;
    binding::State* lua;
};

TEST_F(ScriptListenersTest, DynamicEventCallsTheNamedFunctionForEveryObjectThatEnters) {
    // No tag filter is set, so objects of either tag are reported.
    Net()->triggerEnterName = "Fish.OnHit";
    Swimmer("Shark", "Untagged", {0, 0, 0});
    Swimmer("Crab", "Bottom", {0.5f, 0, 0});
    Frame();
    Frame(0.02);
    auto calls = Calls();
    // Both objects enter in the same step; sorting keeps the test independent of the order in
    // which physics reports them.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"hit Net Crab", "hit Net Shark"}));
}

TEST_F(ScriptListenersTest, TheTagFilterHoldsForEntryOnlyAndCollisionsAreForwarded) {
    auto* net = Net();
    net->triggerEnterName = "Fish.OnHit";
    net->triggerStayName = "Fish.Stay";
    net->triggerExitName = "Fish.Leave";
    // The filter looks for the text inside the tag: "BigFish" contains "Fish" and passes, "Stone"
    // does not. It guards entry only, so Rock has no "hit" but still gets its "stay" and "leave".
    net->triggerTagStr = "Fish";
    auto* gold = Swimmer("Gold", "BigFish", {0, 0, 0});
    auto* rock = Swimmer("Rock", "Stone", {0, 0, 0});
    Frame();
    Frame(0.02);
    Frame(0.02);
    // By now both have entered and stayed for one step. Moving them 5 units away in opposite
    // directions ends the overlap, and the next step reports the exits.
    gold->transform()->SetPosition({5, 0, 0});
    rock->transform()->SetPosition({-5, 0, 0});
    Frame(0.02);
    auto calls = Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"hit Net Gold", "leave Gold", "leave Rock", "stay Gold",
                                               "stay Rock"}));
}

TEST_F(ScriptListenersTest, DynamicEventCollisionsAndUnusableNamesAreSkippedSilently) {
    auto* wall = m_engine->CreateGameObject("Wall");
    wall->AddComponent<engine::BoxCollider>()->size = {10, 1, 10};
    auto* events = wall->AddComponent<hall::DynamicEvent>();
    events->CollisionEnterName = "Fish.Bump";
    // Two kinds of unusable name: one without a table part, and below it one whose table exists
    // but has no such function. Neither may log an error, which the last check confirms.
    events->CollisionStayName = "NoDot";
    events->CollisionExitName = "Fish.Missing";
    auto* ball = Swimmer("Ball", "Untagged", {0, 0.9f, 0});
    // The ball has to be a dynamic body here, because a kinematic one against a wall without a
    // body would give no collision. Gravity is off so that it does not fall by itself.
    ball->GetComponent<engine::Rigidbody>()->isKinematic = false;
    ball->GetComponent<engine::Rigidbody>()->useGravity = false;
    enginetest::LogCapture log;
    Frame();
    Frame(0.02);
    Frame(0.02);
    // Far above the wall, the contact ends and the exit event looks for the missing function.
    ball->transform()->SetPosition({0, 10, 0});
    Frame(0.02);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"bump Ball"}));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(ScriptListenersTest, ScriptsFillPointerSlotsThroughTheVoidDelegateAdapter) {
    auto* button = m_engine->CreateGameObject("Play");
    // Covers both ways to build the adapter, by calling it and by New, and shows that the second
    // onDown replaces the first. The final pcall returns false and the error text, which become
    // the two results checked below.
    lua->DoString(R"(
        function bind(go)
            assert(EventTriggerListener.Get(nil) == nil)
            local listener = EventTriggerListener.Get(go)
            listener.onClick = EventTriggerListener.VoidDelegate(function(g) note("click " .. g:GetName()) end)
            listener.onDown = EventTriggerListener.VoidDelegate.New(function(g) note("down") end)
            listener.onDown = EventTriggerListener.VoidDelegate(function(g) note("down again") end)
            return pcall(EventTriggerListener.VoidDelegate, 42)
        end
    )");
    const binding::Value args[] = {binding::Value::Object(button)};
    auto results = lua->CallFunction("bind", args);
    ASSERT_TRUE(results);
    EXPECT_FALSE(results->at(0).Truthy()) << "the adapter takes functions only";
    EXPECT_NE(results->at(1).AsString().find("function expected"), std::string::npos);
    // The component was added by the script's Get; C++ only looks it up, then fires it as a real
    // pointer event would.
    auto* listener = button->GetComponent<hall::EventTriggerListener>();
    ASSERT_NE(listener, nullptr);
    engine::PointerEventData pointer;
    listener->OnPointerClick(pointer);
    listener->OnPointerDown(pointer);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"click Play", "down again"}));
}

TEST_F(ScriptListenersTest, NotifyComponentsCallTheirScriptCallbacks) {
    auto* go = m_engine->CreateGameObject("Boss");
    auto* state = go->AddComponent<hall::AnimationStateNotify>();
    auto* change = go->AddComponent<hall::InputChangeNotify>();
    // Both components must accept a call before any callback is set; no note comes from these two
    // lines.
    state->Die(); // unset: nothing
    change->onChange();
    auto f = lua->DoString("return function(text) note('state ' .. text) end").at(0).AsFunction();
    state->CallBack = binding::MakeDelegate<void, std::string>(f);
    // The function counts its arguments, so "changed 0" shows that the notification passes none,
    // not even nil.
    auto g =
        lua->DoString("return function(...) note('changed ' .. select('#', ...)) end").at(0).AsFunction();
    change->RegChangeNotify(binding::MakeDelegate<void>(g));
    state->Die();
    change->onChange();
    engine::AnimationEvent die;
    die.functionName = "Die";
    // The event finds the method by its name "Die", so an animation clip can trigger the same
    // callback as the direct call; this gives the second "state Die".
    EXPECT_TRUE(engine::SendAnimationEvent(*go, die));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"state Die", "changed 0", "state Die"}));
}

} // namespace
