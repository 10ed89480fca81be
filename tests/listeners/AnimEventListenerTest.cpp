/*
 * Checks how callbacks are hung on animation clips. A callback registered for a clip name and a
 * time is kept in the listener's map under a text key, and the clip gets one event whose string
 * parameter is that key and leads back to the map entry. The tests register through the object's
 * listener, then advance the animator or call the handler directly. What ran is mostly read from a
 * shared list of notes, in call order.
 */
#include "script/listeners/AnimEventListener.h"

#include "engine/EngineTestSupport.h"
#include "engine/animation/Animator.h"

#include <gtest/gtest.h>

namespace {

using hall::AnimEventListener;

class AnimEventListenerTest : public enginetest::EngineFixture {
protected:
    AnimEventListenerTest() {
        go = m_engine->CreateGameObject("Fish");
        animator = go->AddComponent<engine::Animator>();
        swim = std::make_shared<engine::AnimationClip>("swim");
        swim->SetLength(1.0f);
        // Looping matters to the tests that advance past one second: the clip comes round to its
        // event times again, so an event that should be gone would show itself.
        swim->SetWrapMode(engine::WrapMode::Loop);
        auto die = std::make_shared<engine::AnimationClip>("die");
        die->SetLength(1.0f);
        auto controller = std::make_shared<engine::RuntimeAnimatorController>();
        // The state is "Swim" but its clip is "swim"; the listener is asked for the clip's name,
        // not the state's.
        controller->AddState({"Swim", swim, 1.0f, "", {}});
        controller->AddState({"Die", die, 1.0f, "", {}});
        animator->SetRuntimeAnimatorController(controller);
    }
    AnimEventListener::ObjectDelegate Note(const char* label) {
        return [this, label](const engine::AnimationEvent* e) {
            calls.push_back(std::string(label) + "@" + (e ? e->stringParameter : "null"));
        };
    }

    engine::GameObject* go;
    engine::Animator* animator;
    engine::AnimationClipPtr swim;
    std::vector<std::string> calls;
};

TEST_F(AnimEventListenerTest, GetReturnsNullForNullAndOneListenerPerObject) {
    EXPECT_EQ(AnimEventListener::Get(nullptr), nullptr);
    auto* listener = AnimEventListener::Get(go);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(AnimEventListener::Get(go), listener);
    EXPECT_EQ(listener->animator.Get(), animator);
}

TEST_F(AnimEventListenerTest, TwoCallbacksAtOneTimeShareOneClipEvent) {
    auto* listener = AnimEventListener::Get(go);
    ASSERT_TRUE(listener->AddEvent("swim", 0.5f, Note("a")));
    ASSERT_TRUE(listener->AddEvent("swim", 0.5f, Note("b")));
    // A second clip event with the same key would run both callbacks twice, because one firing
    // already invokes everything stored under "swim_0.5".
    EXPECT_EQ(swim->Events().size(), 1u);
    EXPECT_EQ(swim->Events()[0].functionName, "OnAnimEvent");
    animator->Advance(0.75f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a@swim_0.5", "b@swim_0.5"}));
}

TEST_F(AnimEventListenerTest, TimesWithTheSameTextShareAKey) {
    const float a = 0.1f;
    const float b = std::nextafter(0.1f, 1.0f); // a different float that still reads "0.1"
    ASSERT_NE(a, b);
    EXPECT_EQ(AnimEventListener::EventKey("swim", a), "swim_0.1");
    EXPECT_EQ(AnimEventListener::EventKey("swim", b), "swim_0.1");
    EXPECT_EQ(AnimEventListener::EventKey("swim", 2.0f), "swim_2");
    // The key holds seven significant digits, so the float nearest one third ends in "3333333",
    // and a whole number such as 2.0 has no decimal part.
    EXPECT_EQ(AnimEventListener::EventKey("swim", 1.0f / 3.0f), "swim_0.3333333");
    auto* listener = AnimEventListener::Get(go);
    listener->AddEvent("swim", a, Note("a"));
    listener->AddEvent("swim", b, Note("b"));
    EXPECT_EQ(listener->eventsMap.size(), 1u);
    EXPECT_EQ(swim->Events().size(), 1u);
}

TEST_F(AnimEventListenerTest, RemoveEventClearsEveryEventOfTheClip) {
    engine::AnimationEvent authored;
    authored.time = 0.9f;
    authored.functionName = "Authored";
    swim->AddEvent(authored);
    auto* listener = AnimEventListener::Get(go);
    listener->AddEvent("swim", 0.25f, Note("early"));
    listener->AddEvent("swim", 0.5f, Note("late"));
    ASSERT_TRUE(listener->RemoveEvent("swim", 0.25f));
    EXPECT_TRUE(swim->Events().empty()) << "authored events go too";
    EXPECT_EQ(listener->eventsMap.count("swim_0.25"), 0u);
    // Only the removed key leaves the map, while the clip loses all its events. The entry for 0.5
    // therefore remains with nothing left to fire it.
    EXPECT_EQ(listener->eventsMap.count("swim_0.5"), 1u) << "other keys stay in the map";
    // Two seconds cover two loops of the one-second clip, passing 0.25, 0.5 and 0.9 twice each.
    animator->Advance(2.0f);
    EXPECT_TRUE(calls.empty()) << "and no longer fire";
    EXPECT_TRUE(listener->RemoveEvent("swim", 3.0f)) << "an absent key still answers true";
}

TEST_F(AnimEventListenerTest, UnknownClipsAndMissingAnimatorsChangeNothing) {
    auto* listener = AnimEventListener::Get(go);
    EXPECT_FALSE(listener->AddEvent("fly", 0.5f, Note("x")));
    EXPECT_FALSE(listener->RemoveEvent("fly", 0.5f));
    EXPECT_TRUE(listener->eventsMap.empty());
    auto* bare = AnimEventListener::Get(m_engine->CreateGameObject("Rock"));
    EXPECT_FALSE(bare->AddEvent("swim", 0.5f, Note("x")));
    EXPECT_FALSE(bare->RemoveEvent("swim", 0.5f));
    EXPECT_TRUE(swim->Events().empty());
}

TEST_F(AnimEventListenerTest, OnAnimEventInvokesWithTheStoredArgumentAndIgnoresStrangers) {
    auto* listener = AnimEventListener::Get(go);
    std::vector<const engine::AnimationEvent*> seen;
    listener->AddEvent("swim", 0.5f, [&](const engine::AnimationEvent* e) { seen.push_back(e); });
    listener->OnAnimEvent(nullptr);
    engine::AnimationEvent stranger;
    // The clip is known but no callback was registered for 0.75, so the lookup finds no entry and
    // nothing runs.
    stranger.stringParameter = "swim_0.75";
    listener->OnAnimEvent(&stranger);
    EXPECT_TRUE(seen.empty());
    engine::AnimationEvent fired;
    fired.stringParameter = "swim_0.5";
    listener->OnAnimEvent(&fired);
    ASSERT_EQ(seen.size(), 1u);
    // Addresses are compared: the callback receives the event stored with the map entry, not the
    // one handed to OnAnimEvent.
    EXPECT_EQ(seen[0], listener->eventsMap.at("swim_0.5").argument().get());
}

// The first callback erases the map entry it is being called from. The second must still run in
// the same firing, so the invocation may not depend on the entry staying in the map.
TEST_F(AnimEventListenerTest, ACallbackMayRemoveItsOwnEventWhileItRuns) {
    auto* listener = AnimEventListener::Get(go);
    listener->AddEvent("swim", 0.5f, [&](const engine::AnimationEvent*) {
        calls.push_back("first");
        listener->RemoveEvent("swim", 0.5f);
    });
    listener->AddEvent("swim", 0.5f, Note("second"));
    animator->Advance(0.75f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second@swim_0.5"}));
    // Time goes from 0.75 to 1.75 and passes the old event time again at 1.5, where nothing may
    // fire.
    animator->Advance(1.0f);
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
