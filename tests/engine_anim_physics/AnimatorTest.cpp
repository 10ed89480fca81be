/*
 * Drives an animator through its clips and checks the events, state changes and transform values
 * that come out. The fixture puts an EventRecorder and an Animator on one object, so the recorder
 * hears what that animator sends. A test first sets a controller, built in code or read from JSON,
 * and then moves time on. It does so either by calling Advance with a chosen step or by running
 * engine frames, which is how the event times are checked. Many steps are binary fractions, so
 * their sums are exact and an event time is reached, not missed by a rounding error.
 */
#include "AnimTestSupport.h"
#include "engine/ComponentRegistry.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/animation/RegisterAnimation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using animtest::Clip;
using animtest::EventRecorder;
using animtest::OneState;
using engine::WrapMode;

class AnimatorTest : public enginetest::EngineFixture {
protected:
    AnimatorTest() {
        go = m_engine->CreateGameObject("Fish");
        recorder = go->AddComponent<EventRecorder>();
        animator = go->AddComponent<engine::Animator>();
    }
    // These are borrowed pointers to objects created through the engine; the fixture never deletes
    // them.
    engine::GameObject* go;
    EventRecorder* recorder;
    engine::Animator* animator;
};

TEST_F(AnimatorTest, FiresEachEventAtItsTimeOncePerLoopPass) {
    animator->SetRuntimeAnimatorController(OneState(Clip("swim", 1.0f, WrapMode::Loop, {{0.5f, "Flap"}})));
    Frame();           // the first frame has no elapsed time
    // The steps pass 0.5, 1.5 and 2.5, and the next event would be due at 3.5, so exactly three
    // fire.
    Frames(25, 0.125); // 3.125 s of animation
    ASSERT_EQ(recorder->functions.size(), 3u);
    // Engine time starts at 0; each pass fires in the frame that reaches its time.
    EXPECT_DOUBLE_EQ(recorder->times[0], 0.5);
    EXPECT_DOUBLE_EQ(recorder->times[1], 1.5);
    EXPECT_DOUBLE_EQ(recorder->times[2], 2.5);
    EXPECT_TRUE(recorder->events[0].isFiredByAnimator);
    EXPECT_TRUE(recorder->events[0].animatorStateInfo.IsName("Main"));
}

TEST_F(AnimatorTest, OneLongStepFiresEveryPassItCrosses) {
    animator->SetRuntimeAnimatorController(
        OneState(Clip("spin", 0.25f, WrapMode::Loop, {{0.0f, "Start"}, {0.125f, "Half"}})));
    // "Half" is due at 0.125, 0.375, 0.625 and 0.875; its next time, 1.125, lies beyond this step.
    animator->Advance(1.0f);
    // Passes start at 0, 0.25, 0.5, 0.75 and 1.0: "Start" fires five times, "Half" four.
    EXPECT_EQ(std::count(recorder->functions.begin(), recorder->functions.end(), "Start"), 5);
    EXPECT_EQ(std::count(recorder->functions.begin(), recorder->functions.end(), "Half"), 4);
    recorder->functions.clear();
    // This step runs from 1.0 to 1.0625. The "Start" at 1.0 already fired as the end point of the
    // previous step, so a step must not count its own starting time again.
    animator->Advance(0.0625f);
    EXPECT_TRUE(recorder->functions.empty()) << "events at the pass start are not repeated";
}

TEST_F(AnimatorTest, AClipPlayedOnceFiresItsEventsOnceAndHoldsItsEnd) {
    animator->SetRuntimeAnimatorController(
        OneState(Clip("die", 0.5f, WrapMode::Once, {{0.5f, "Die"}, {2.0f, "Late"}})));
    // The ten steps add up to 2.5 seconds, past both the clip's end at 0.5 and the "Late" time of
    // 2.0, so an event that fired again while the clip holds its end would show up as an extra
    // entry.
    for (int i = 0; i < 10; ++i) {
        animator->Advance(0.25f);
    }
    // An event placed past the end fires at the end rather than never.
    EXPECT_EQ(recorder->functions, (std::vector<std::string>{"Die", "Late"}));
    EXPECT_GE(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, EventsAddedWhileAClipPlaysFireOnTheNextPass) {
    // The test keeps its own pointer to the clip so that it can add an event while the animator is
    // playing it.
    auto clip = Clip("swim", 1.0f, WrapMode::Loop, {});
    animator->SetRuntimeAnimatorController(OneState(clip));
    animator->Advance(0.75f);
    engine::AnimationEvent e;
    e.time = 0.5f;
    e.functionName = "Added";
    clip->AddEvent(e);
    animator->Advance(0.5f); // 0.75 -> 1.25: passes 0.5 only on the next loop
    EXPECT_TRUE(recorder->functions.empty());
    // This step runs from 1.25 to 1.75 and crosses 1.5, the added event's time in the second pass.
    animator->Advance(0.5f);
    EXPECT_EQ(recorder->functions.size(), 1u);
}

TEST_F(AnimatorTest, CurvesMoveTheObjectTreeBetweenKeys) {
    auto child = m_engine->CreateGameObject("Fin");
    child->transform()->SetParent(go->transform(), false);
    auto clip = std::make_shared<engine::AnimationClip>("wave");
    clip->SetWrapMode(WrapMode::Loop);
    // The first argument is the path from the animator's object: empty means the object itself,
    // "Fin" the child of that name. No length is set on this clip, so looping after one second
    // depends on the curves' last key at 1.
    clip->SetCurve("", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 1, 4));
    clip->SetCurve("Fin", "Transform", "localScale.y", engine::AnimationCurve::Linear(0, 1, 1, 3));
    animator->SetRuntimeAnimatorController(OneState(clip));
    animator->Advance(0.25f);
    // A quarter of the way, x is 0.25 * 4 = 1 and the child's scale is 1 + 0.25 * 2 = 1.5.
    EXPECT_NEAR(go->transform()->LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(child->transform()->LocalScale().y, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(child->transform()->LocalScale().x, 1.0f) << "unanimated axes keep their value";
    animator->Advance(1.0f); // loops back to 0.25
    EXPECT_NEAR(go->transform()->LocalPosition().x, 1.0f, 1e-4f);
}

TEST_F(AnimatorTest, TriggerTransitionSwitchesStateAndTellsTheReceivers) {
    auto controller = engine::RuntimeAnimatorController::FromJson(nlohmann::json::parse(R"({
        "name": "Fish", "defaultState": "Swim",
        "parameters": [{"name": "hit", "type": "Trigger"}],
        "clips": [{"name": "swim", "length": 1, "wrapMode": "Loop"},
                  {"name": "die", "length": 0.5, "events": [{"time": 0.25, "functionName": "Die"}]}],
        "states": [{"name": "Swim", "clip": "swim",
                    "transitions": [{"to": "Dead", "conditions": [{"parameter": "hit", "mode": "If"}]}]},
                   {"name": "Dead", "clip": "die", "tag": "gone"}]})"));
    animator->SetRuntimeAnimatorController(controller);
    animator->Advance(0.1f);
    EXPECT_EQ(animator->CurrentStateName(), "Swim");
    animator->SetTrigger("hit");
    animator->Advance(0.1f);
    EXPECT_EQ(animator->CurrentStateName(), "Dead");
    // If the trigger stayed set, a later return to Swim would leave for Dead again at once.
    EXPECT_FALSE(animator->GetBool("hit")) << "a transition consumes its trigger";
    // The event at 0.25 is passed whether or not the switching step counted towards the new state:
    // the clip is then at 0.3 or 0.4, still short of its end at 0.5.
    animator->Advance(0.3f);
    EXPECT_EQ(recorder->functions, (std::vector<std::string>{"Die"}));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsTag("gone"));
    // The recorder asks the animator for its current state name during the call, so "exit Swim"
    // also shows that the old state is still current while its exit is reported.
    EXPECT_EQ(recorder->states, (std::vector<std::string>{"enter Swim", "exit Swim", "enter Dead"}));
}

TEST_F(AnimatorTest, ExitTimeTransitionAndPlayTakeEffectAtTheNextStep) {
    auto controller = std::make_shared<engine::RuntimeAnimatorController>();
    // The transition to Idle has no conditions, only an exit time of 1.0. That is a fraction of
    // the clip, not seconds: for this 0.5 second clip it is due after two steps of 0.25.
    controller->AddState(
        {"Intro", Clip("intro", 0.5f, WrapMode::Once, {}), 1.0f, "", {{"Idle", true, 1.0f, {}}}});
    controller->AddState({"Idle", Clip("idle", 1.0f, WrapMode::Loop, {}), 1.0f, "", {}});
    animator->SetRuntimeAnimatorController(controller);
    animator->Advance(0.25f);
    EXPECT_EQ(animator->CurrentStateName(), "Intro");
    animator->Advance(0.25f);
    EXPECT_EQ(animator->CurrentStateName(), "Idle");
    // Play only leaves a request, so the name read right after it is still Idle and changes in the
    // next Advance. The 0.1 step then stays short of Intro's exit time, so Intro is still current
    // when checked.
    animator->Play("Intro");
    EXPECT_EQ(animator->CurrentStateName(), "Idle");
    animator->Advance(0.1f);
    EXPECT_EQ(animator->CurrentStateName(), "Intro");
    enginetest::LogCapture log;
    // An unknown state name gives a warning in the log, not an exception.
    animator->Play("Nowhere");
    EXPECT_TRUE(log.Contains("no state \"Nowhere\"", engine::LogType::Warning));
}

TEST_F(AnimatorTest, AThrowingReceiverIsLoggedAndTheOthersStillHearTheEvent) {
    class Thrower : public engine::Component, public engine::IAnimationEventReceiver {
    public:
        bool ReceiveAnimationEvent(const engine::AnimationEvent&) override {
            throw std::runtime_error("boom");
        }
    };
    auto other = m_engine->CreateGameObject("Other");
    // Added before the recorder, so that with receivers called in component order the exception
    // comes first and the recorder's turn depends on it being caught.
    other->AddComponent<Thrower>();
    auto* late = other->AddComponent<EventRecorder>();
    auto* otherAnimator = other->AddComponent<engine::Animator>();
    // An event at time 0 is due in the very first step.
    otherAnimator->SetRuntimeAnimatorController(OneState(Clip("c", 1.0f, WrapMode::Once, {{0.0f, "Go"}})));
    enginetest::LogCapture log;
    otherAnimator->Advance(0.1f);
    EXPECT_TRUE(log.Contains("boom", engine::LogType::Exception));
    EXPECT_EQ(late->functions.size(), 1u);
}

TEST_F(AnimatorTest, AnEventNobodyTakesIsReportedOnce) {
    // The recorder now refuses "Lost", which leaves the event without a taker.
    recorder->accepts = "Other";
    animator->SetRuntimeAnimatorController(OneState(Clip("c", 0.5f, WrapMode::Loop, {{0.25f, "Lost"}})));
    enginetest::LogCapture log;
    // Two seconds of a 0.5 second loop reach the event four times, at 0.25, 0.75, 1.25 and 1.75,
    // yet one warning is expected.
    animator->Advance(2.0f);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("\"Lost\"", engine::LogType::Warning));
}

TEST_F(AnimatorTest, SceneDataBuildsAnAnimatorThatPlaysInTheFrameLoop) {
    // The scene document names its components by type string, so both types have to be registered
    // before it is loaded.
    engine::RegisterAnimationComponents(m_engine->Registry());
    m_engine->Registry().Register<EventRecorder>("EventRecorder");
    auto doc = nlohmann::json::parse(R"({"objects": [{"name": "Bird", "components": [
        {"type": "EventRecorder"},
        {"type": "Animator", "fields": {"speed": 2, "controller": {
            "clips": [{"name": "fly", "length": 1, "wrapMode": "Loop",
                       "events": [{"time": 0.5, "functionName": "Tweet"}],
                       "curves": [{"property": "localPosition.y", "curve": [[0, 0], [1, 1]]}]}],
            "states": [{"name": "Fly", "clip": "fly"}]}}}]}]})");
    ASSERT_TRUE(m_engine->Scenes().LoadSceneFromDocument("Birds", doc, "test"));
    Frame();
    auto* bird = engine::GameObject::Find("Bird");
    ASSERT_NE(bird, nullptr);
    Frames(3, 0.125); // 0.375 s at speed 2: three quarters of a pass, past its event
    auto* rec = bird->GetComponent<EventRecorder>();
    ASSERT_EQ(rec->functions.size(), 1u);
    // At speed 2 the event at clip time 0.5 is reached after 0.25 seconds of engine time, in the
    // second of the three frames.
    EXPECT_DOUBLE_EQ(rec->times[0], 0.25);
    EXPECT_NEAR(bird->transform()->LocalPosition().y, 0.75f, 1e-5f);
}

TEST_F(AnimatorTest, ControllerDataNamingUnknownPiecesIsRefused) {
    // In turn, the texts name a clip, a transition target, a condition parameter and a default
    // state that the same document does not define.
    for (const char* text : {R"({"states": [{"name": "A", "clip": "missing"}]})",
                             R"({"states": [{"name": "A", "transitions": [{"to": "B"}]}]})",
                             R"({"states": [{"name": "A", "transitions": [{"to": "A",
                                  "conditions": [{"parameter": "p"}]}]}]})",
                             R"({"states": [{"name": "A"}], "defaultState": "B"})"}) {
        EXPECT_THROW(engine::RuntimeAnimatorController::FromJson(nlohmann::json::parse(text)),
                     engine::FieldError)
            << text;
    }
}

TEST_F(AnimatorTest, NonFiniteInputNeverReachesTheTransform) {
    auto clip = std::make_shared<engine::AnimationClip>("c");
    clip->SetCurve("", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 1, 1));
    animator->SetRuntimeAnimatorController(OneState(clip));
    enginetest::LogCapture log;
    // Both the NaN speed and the infinite step must be dropped without a trace. The 0.5 step that
    // follows then lands exactly on x = 0.5, which needs the speed still at 1 and the clip time
    // still at 0.
    animator->SetSpeed(std::nanf(""));
    animator->Advance(std::numeric_limits<float>::infinity());
    animator->Advance(0.5f);
    EXPECT_NEAR(go->transform()->LocalPosition().x, 0.5f, 1e-5f);
    EXPECT_TRUE(std::isfinite(go->transform()->LocalPosition().x));
}

} // namespace
