/*
 * Checks a listener that turns UI events into calls of assignable slots, each receiving the object
 * the listener sits on. The tests call the event handlers directly, with no pointer or event
 * system in between, and look at which slots ran. An event that has a slot does not reach the
 * entries of the base trigger, while others, such as a drag, still do. A slot that throws is
 * logged and does not disturb the caller.
 */
#include "script/listeners/EventTriggerListener.h"

#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using hall::EventTriggerListener;

class EventTriggerListenerTest : public enginetest::EngineFixture {};

TEST_F(EventTriggerListenerTest, GetReturnsOneListenerPerObjectAndNullForNull) {
    EXPECT_EQ(EventTriggerListener::Get(nullptr), nullptr);
    auto* go = m_engine->CreateGameObject("Button");
    auto* first = EventTriggerListener::Get(go);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EventTriggerListener::Get(go), first);
    // Equal pointers alone would not rule out a spare component, so the components on the object
    // are counted too.
    EXPECT_EQ(go->GetComponents<EventTriggerListener>().size(), 1u);
}

TEST_F(EventTriggerListenerTest, EachEventCallsItsOwnSlotWithTheListenersObject) {
    auto* go = m_engine->CreateGameObject("Button");
    auto* listener = EventTriggerListener::Get(go);
    std::vector<std::string> calls;
    // Builds a slot that notes its own label and the object it is given. The label is captured by
    // value because the parameter is gone once this helper returns; the list is shared by
    // reference.
    auto slot = [&](const char* name) {
        return
            [&calls, name](engine::GameObject* g) { calls.push_back(std::string(name) + ":" + g->Name()); };
    };
    listener->onClick = slot("click");
    listener->onDown = slot("down");
    listener->onEnter = slot("enter");
    listener->onExit = slot("exit");
    listener->onUp = slot("up");
    listener->onSelect = slot("select");
    listener->onUpdateSelect = slot("updateSelect");
    engine::PointerEventData pointer;
    engine::BaseEventData base;
    listener->OnPointerClick(pointer);
    listener->OnPointerDown(pointer);
    listener->OnPointerEnter(pointer);
    listener->OnPointerExit(pointer);
    listener->OnPointerUp(pointer);
    listener->OnSelect(base);
    listener->OnUpdateSelected(base);
    // The order follows the handler calls above, so a slot wired to the wrong event shows up as a
    // wrong label at its place. The name after the colon can only come from the listener, as the
    // event data is left at its defaults.
    EXPECT_EQ(calls, (std::vector<std::string>{"click:Button", "down:Button", "enter:Button", "exit:Button",
                                               "up:Button", "select:Button", "updateSelect:Button"}));
}

TEST_F(EventTriggerListenerTest, EntriesOfTheBaseTriggerRunOnlyForOtherEvents) {
    auto* listener = EventTriggerListener::Get(m_engine->CreateGameObject("Button"));
    int clickEntries = 0;
    int dragEntries = 0;
    // This entry is expected to stay silent: the click goes to the slot alone. Code that adds
    // click entries to such a listener will not see them run.
    listener->GetOrAddEntry(engine::EventTriggerType::PointerClick)
        .callback.AddListener([&](engine::BaseEventData&) { ++clickEntries; });
    listener->GetOrAddEntry(engine::EventTriggerType::Drag).callback.AddListener([&](engine::BaseEventData&) {
        ++dragEntries;
    });
    int slotCalls = 0;
    listener->onClick = [&](engine::GameObject*) { ++slotCalls; };
    engine::PointerEventData pointer;
    listener->OnPointerClick(pointer);
    listener->OnDrag(pointer);
    EXPECT_EQ(slotCalls, 1);
    EXPECT_EQ(clickEntries, 0);
    EXPECT_EQ(dragEntries, 1);
}

TEST_F(EventTriggerListenerTest, AssigningReplacesAndUnsetSlotsAreSkipped) {
    auto* listener = EventTriggerListener::Get(m_engine->CreateGameObject("Button"));
    std::vector<int> calls;
    listener->onDown = [&](engine::GameObject*) { calls.push_back(1); };
    // Plain assignment keeps one callback per slot, so only 2 is noted and the first delegate is
    // dropped.
    listener->onDown = [&](engine::GameObject*) { calls.push_back(2); };
    engine::PointerEventData pointer;
    listener->OnPointerDown(pointer);
    listener->OnPointerUp(pointer); // unset: nothing
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST_F(EventTriggerListenerTest, AFailingDelegateIsLoggedAndTheEventGoesOn) {
    auto* listener = EventTriggerListener::Get(m_engine->CreateGameObject("Button"));
    listener->onClick = [](engine::GameObject*) { throw std::runtime_error("broken handler"); };
    // The capture has to exist before the click, since it collects the message that the handler
    // logs in place of the exception.
    enginetest::LogCapture log;
    engine::PointerEventData pointer;
    EXPECT_NO_THROW(listener->OnPointerClick(pointer));
    EXPECT_TRUE(log.Contains("broken handler", engine::LogType::Error));
}

} // namespace
