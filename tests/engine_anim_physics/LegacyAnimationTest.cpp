/*
 * Plays clips through the Animation component, which finds them by name and needs no controller.
 * One test starts a clip by hand and follows it past its end; the other lets the component start
 * its own clip once the object is active.
 */
#include "AnimTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/Transform.h"
#include "engine/animation/Animation.h"

#include <gtest/gtest.h>

namespace {

using animtest::Clip;
using animtest::EventRecorder;
using engine::WrapMode;

class LegacyAnimationTest : public enginetest::EngineFixture {};

TEST_F(LegacyAnimationTest, AClipPlayedOnceStopsAtItsEndAfterItsEvents) {
    auto* go = m_engine->CreateGameObject("Coin");
    auto* recorder = go->AddComponent<EventRecorder>();
    auto clip = Clip("spin", 0.5f, WrapMode::Once, {{0.25f, "Mid"}, {0.5f, "End"}});
    clip->SetCurve("", "Transform", "localEulerAngles.y", engine::AnimationCurve::Linear(0, 0, 0.5f, 90));
    auto* animation = go->AddComponent<engine::Animation>();
    animation->AddClip(clip, "spin");
    ASSERT_TRUE(animation->Play("spin"));
    Frame();
    Frames(3, 0.125);
    EXPECT_TRUE(animation->IsPlaying("spin"));
    // Three steps reach 0.375 of 0.5 seconds, and three quarters of 90 degrees is 67.5.
    EXPECT_NEAR(go->transform()->LocalEulerAngles().y, 67.5f, 1e-3f);
    Frames(3, 0.125);
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_EQ(recorder->functions, (std::vector<std::string>{"Mid", "End"}));
    EXPECT_TRUE(recorder->events[0].isFiredByLegacy);
    EXPECT_NEAR(go->transform()->LocalEulerAngles().y, 90.0f, 1e-3f) << "the last pose stays";
}

TEST_F(LegacyAnimationTest, PlaysItsDefaultClipAutomaticallyAndLoops) {
    auto* go = m_engine->CreateGameObject("Flag");
    auto* recorder = go->AddComponent<EventRecorder>();
    // Kept inactive during setup, so that playback cannot start before the clip and wrap mode are
    // set.
    go->SetActive(false);
    auto* animation = go->AddComponent<engine::Animation>();
    // The clip's own mode is Default, which leaves the component's Loop to decide.
    animation->clip = Clip("wave", 0.25f, WrapMode::Default, {{0.125f, "Flap"}});
    animation->wrapMode = WrapMode::Loop;
    go->SetActive(true);
    Frame();
    // One second covers four passes of 0.25, with one "Flap" in each.
    Frames(8, 0.125);
    EXPECT_EQ(recorder->functions.size(), 4u);
    EXPECT_FALSE(animation->Play("missing"));
}

} // namespace
