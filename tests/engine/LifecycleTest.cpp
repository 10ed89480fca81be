/*
 * Checks when the engine calls a component's lifecycle methods and what activation, destruction,
 * exceptions and the transform hierarchy do to those calls. Most tests attach recorders, run
 * frames and compare the shared event list as a whole, so an extra or missing call fails as well
 * as a wrong order. Destruction takes effect during a frame, so these tests watch objects through
 * handles, which turn false when the object is gone, where a raw pointer would dangle.
 */
#include "EngineTestSupport.h"
#include "engine/SceneManager.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using enginetest::EngineFixture;
using enginetest::Events;
using enginetest::Recorder;

class Lifecycle : public EngineFixture {};

TEST_F(Lifecycle, AwakeAndOnEnableRunInsideAddComponent) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    AddRecorder(go, "a");
    // No frame has run yet, so both calls must have been made before AddComponent returned.
    EXPECT_EQ(m_events, (Events{"a.Awake", "a.OnEnable"}));
}

TEST_F(Lifecycle, FrameOrderStartUpdateLateUpdateAndFixedStep) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    AddRecorder(go, "a");
    AddRecorder(m_engine->CreateGameObject("B"), "b");
    m_events.clear();
    Frame();
    // Each moment runs for all objects before the next one begins. FixedUpdate is absent because
    // the first frame has a delta of zero.
    EXPECT_EQ(m_events,
              (Events{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
    m_events.clear();
    // Exactly one fixed step of 0.02 s, which comes before Update.
    Frame(0.02);
    EXPECT_EQ(m_events, (Events{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate",
                                "b.LateUpdate"}));
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    Recorder* a = AddRecorder(go, "a");
    bool added = false;
    a->onUpdate = [&] {
        // Without the guard each Update would add one more recorder.
        if (!added) {
            added = true;
            AddRecorder(go, "b");
        }
    };
    Frame();
    // "b" wakes inside the Update of "a" but gets no Start in this frame, and therefore no
    // LateUpdate either.
    EXPECT_EQ(m_events, (Events{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "b.Awake", "b.OnEnable",
                                "a.LateUpdate"}));
    m_events.clear();
    Frame();
    // Start for "b" comes ahead of every Update. The default step of about 0.0167 s is shorter
    // than a fixed step, so no FixedUpdate appears.
    EXPECT_EQ(m_events, (Events{"b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(Lifecycle, DisabledComponentIsNotStartedOrUpdatedUntilEnabled) {
    Recorder* a = AddRecorder(m_engine->CreateGameObject("A"), "a");
    // Disabled after OnEnable but before its first frame, so Start is still owed and must wait
    // until it is enabled again.
    a->SetEnabled(false);
    Frames(3, 0.001); // short frames: no fixed step in this test
    EXPECT_EQ(m_events, (Events{"a.Awake", "a.OnEnable", "a.OnDisable"}));
    m_events.clear();
    a->SetEnabled(true);
    Frame(0.001);
    EXPECT_EQ(m_events, (Events{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectDefersAwakeUntilActivated) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    // Must happen before the component is added; on an active object Awake would run straight
    // away.
    go->SetActive(false);
    Recorder* a = AddRecorder(go, "a");
    Frame();
    EXPECT_TRUE(m_events.empty());
    go->SetActive(true);
    // Both calls run inside SetActive, without waiting for a frame.
    EXPECT_EQ(m_events, (Events{"a.Awake", "a.OnEnable"}));
    EXPECT_TRUE(a->IsActiveAndEnabled());
}

TEST_F(Lifecycle, DeactivatingAParentDisablesItsChildren) {
    engine::GameObject* parent = m_engine->CreateGameObject("P");
    engine::GameObject* child = m_engine->CreateGameObject("C");
    child->transform()->SetParent(parent->transform());
    AddRecorder(child, "c");
    Frame();
    m_events.clear();
    parent->SetActive(false);
    EXPECT_EQ(m_events, (Events{"c.OnDisable"}));
    // The child's own flag is untouched; only the state it inherits from its parent changed.
    // Activating the parent again can therefore restore it.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    Frame();
    // The list is unchanged after a frame: no updates arrive, and OnDisable is not sent a second
    // time.
    EXPECT_EQ(m_events, (Events{"c.OnDisable"}));
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    engine::GameObject* victim = m_engine->CreateGameObject("Victim");
    AddRecorder(victim, "v");
    Recorder* killer = AddRecorder(m_engine->CreateGameObject("Killer"), "k");
    engine::Handle<engine::GameObject> handle(victim);
    bool stillValidInUpdate = false;
    killer->onUpdate = [&] {
        // Once the victim is gone the handle is false, so a later Update does not destroy it
        // again.
        if (handle) {
            engine::Destroy(handle.Get());
            stillValidInUpdate = static_cast<bool>(handle);
        }
    };
    Frame();
    EXPECT_TRUE(stillValidInUpdate);
    EXPECT_FALSE(handle);
    // The victim was created first, so it has its Update before being marked. It then gets no
    // LateUpdate, and is disabled and destroyed once "k" has finished the frame.
    EXPECT_EQ(m_events, (Events{"v.Awake", "v.OnEnable", "k.Awake", "k.OnEnable", "v.Start", "k.Start",
                                "v.Update", "k.Update", "k.LateUpdate", "v.OnDisable", "v.OnDestroy"}));
    EXPECT_EQ(m_engine->Scenes().Find("Victim"), nullptr);
}

TEST_F(Lifecycle, DestroyingAnObjectDestroysItsChildrenAndComponents) {
    engine::GameObject* parent = m_engine->CreateGameObject("P");
    engine::GameObject* child = m_engine->CreateGameObject("C");
    child->transform()->SetParent(parent->transform());
    Recorder* pc = AddRecorder(parent, "p");
    Recorder* cc = AddRecorder(child, "c");
    engine::Handle<engine::GameObject> childHandle(child);
    engine::Handle<Recorder> pch(pc), cch(cc);
    Frame();
    m_events.clear();
    engine::Destroy(parent);
    // Destroy on the parent leaves the child valid too, until the frame has run.
    EXPECT_TRUE(childHandle);
    Frame();
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(pch);
    EXPECT_FALSE(cch);
    // The whole tree is disabled first and then destroyed, parent before child in both passes. No
    // Update appears, because the objects were marked before the frame began.
    EXPECT_EQ(m_events, (Events{"p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_TRUE(m_engine->Scenes().GetActiveScene().RootObjects().empty());
}

TEST_F(Lifecycle, DestroyingAComponentKeepsItsObject) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    Recorder* a = AddRecorder(go, "a");
    engine::Handle<Recorder> handle(a);
    engine::Destroy(a);
    EXPECT_EQ(go->GetComponent<Recorder>(), a); // still there until the frame ends
    Frame();
    EXPECT_FALSE(handle);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(m_engine->Scenes().Find("A"), go);
    // There is no Start or Update: a component marked before its first frame is never started.
    EXPECT_EQ(m_events, (Events{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
    engine::GameObject* go = m_engine->CreateGameObject("A");
    engine::Handle<engine::GameObject> handle(go);
    // Runs the first frame in advance, since its delta of zero would not count towards the delay.
    Frame(0.1);
    m_engine->Destroy(go, 0.5);
    Frames(4, 0.1); // 0.4 s
    EXPECT_TRUE(handle);
    // Brings the total to 0.6 s. Going past 0.5 instead of stopping on it keeps rounding in the
    // sum of 0.1 steps from deciding the result.
    Frames(2, 0.1);
    EXPECT_FALSE(handle);
}

TEST_F(Lifecycle, TransformCannotBeDestroyed) {
    enginetest::LogCapture logs;
    engine::GameObject* go = m_engine->CreateGameObject("A");
    // The request is refused with an error in the log, and the object keeps its transform and
    // stays in the scene.
    engine::Destroy(go->transform());
    Frame();
    EXPECT_EQ(m_engine->Scenes().Find("A"), go);
    EXPECT_TRUE(logs.Contains("Transform cannot be destroyed", engine::LogType::Error));
}

class Thrower : public engine::Component {
protected:
    void Update() override { throw std::runtime_error("boom in update"); }
};

TEST_F(Lifecycle, AnExceptionFromAComponentIsLoggedAndTheLoopGoesOn) {
    enginetest::LogCapture logs;
    // Added before the recorder, so the exception comes up ahead of "a.Update" and would prevent
    // it if it stopped the loop.
    m_engine->CreateGameObject("T")->AddComponent<Thrower>();
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    m_events.clear();
    Frames(2);
    EXPECT_TRUE(logs.Contains("boom in update", engine::LogType::Exception));
    EXPECT_TRUE(logs.Contains("on \"T\"", engine::LogType::Exception));
    // One exception per frame: a component that throws is not disabled and is called again in the
    // next frame.
    EXPECT_EQ(logs.Count(engine::LogType::Exception), 2u);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), "a.Update"), 2);
}

TEST_F(Lifecycle, RemainingObjectsAreDestroyedWithTheEngine) {
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    engine::GameObject* kept = m_engine->CreateGameObject("K");
    AddRecorder(kept, "k");
    // An object kept across scene loads must still be torn down when the engine goes.
    m_engine->Scenes().DontDestroyOnLoad(kept);
    m_events.clear();
    // The fixture's destructor resets the pointer again, which does nothing on an empty one.
    // `m_clock` dangles from here on.
    m_engine.reset();
    // Sorting leaves the order of the calls out of the check; only which calls were made counts.
    std::sort(m_events.begin(), m_events.end());
    EXPECT_EQ(m_events, (Events{"a.OnDestroy", "a.OnDisable", "k.OnDestroy", "k.OnDisable"}));
}

TEST_F(Lifecycle, FocusAndPauseReachActiveComponents) {
    AddRecorder(m_engine->CreateGameObject("A"), "a");
    engine::GameObject* off = m_engine->CreateGameObject("Off");
    AddRecorder(off, "off");
    // The OnDisable this causes is cleared on the next line, so any later entry for "off" would be
    // a message sent to an inactive object.
    off->SetActive(false);
    m_events.clear();
    m_engine->SendApplicationFocus(false);
    m_engine->SendApplicationPause(true);
    m_engine->SendApplicationPause(false);
    m_engine->SendApplicationFocus(true);
    EXPECT_EQ(m_events, (Events{"a.Unfocus", "a.Pause", "a.Resume", "a.Focus"}));
}

TEST_F(Lifecycle, TransformHierarchyPathsAndWorldPosition) {
    engine::GameObject* root = m_engine->CreateGameObject("Root");
    engine::GameObject* panel = m_engine->CreateGameObject("Panel");
    engine::GameObject* slider = m_engine->CreateGameObject("Slider");
    panel->transform()->SetParent(root->transform());
    slider->transform()->SetParent(panel->transform());
    root->transform()->SetLocalPosition({1, 0, 0});
    root->transform()->SetLocalScale({2, 2, 2});
    slider->transform()->SetLocalPosition({1, 0, 0});
    EXPECT_EQ(root->transform()->Find("Panel/Slider"), slider->transform());
    EXPECT_EQ(root->transform()->Find("Panel/Missing"), nullptr);
    EXPECT_EQ(slider->transform()->Path(), "Root/Panel/Slider");
    glm::vec3 world = slider->transform()->Position();
    // The root sits at 1 with scale 2, the panel at 0 and the slider at 1, so the slider's world x
    // is 1 + 2 * 1 = 3.
    EXPECT_FLOAT_EQ(world.x, 3.0f);
    // Reparenting keeps the world position by default.
    slider->transform()->SetParent(nullptr);
    EXPECT_FLOAT_EQ(slider->transform()->Position().x, 3.0f);
    // An object without a parent becomes a root of the active scene.
    EXPECT_EQ(slider->GetScene(), &m_engine->Scenes().GetActiveScene());
    // A cycle is refused.
    enginetest::LogCapture logs;
    // The panel is already a child of the root, so the call returns false and leaves the hierarchy
    // as it was.
    EXPECT_FALSE(root->transform()->SetParent(panel->transform()));
    EXPECT_EQ(root->transform()->Parent(), nullptr);
    // Non-finite values never reach the transform.
    root->transform()->SetLocalPosition({std::nanf(""), 0, 0});
    // The refused value leaves the earlier x of 1 in place.
    EXPECT_FLOAT_EQ(root->transform()->LocalPosition().x, 1.0f);
}

TEST_F(Lifecycle, ComponentLookupsInChildrenAndParents) {
    engine::GameObject* root = m_engine->CreateGameObject("Root");
    engine::GameObject* child = m_engine->CreateGameObject("Child");
    child->transform()->SetParent(root->transform());
    Recorder* inChild = AddRecorder(child, "c");
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), inChild);
    // The search upwards starts at the object itself, so the child finds its own transform and not
    // the root's.
    EXPECT_EQ(child->GetComponentInParent<engine::Transform>(), child->transform());
    child->SetActive(false);
    // Inactive objects are skipped unless the call passes true.
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), inChild);
    // The root's own transform counts along with the child's, which makes two.
    EXPECT_EQ(root->GetComponentsInChildren<engine::Transform>(true).size(), 2u);
}

} // namespace
