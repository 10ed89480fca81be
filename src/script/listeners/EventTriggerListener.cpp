/*
 * Turns UI pointer and selection events into calls of replaceable delegate slots. Each handler
 * drops the event data and gives Raise its slot and the slot's name; Raise then calls the delegate
 * with this component's own object, under the script guard.
 */
#include "script/listeners/EventTriggerListener.h"

#include "binding/ScriptGuard.h"

#include <string>

namespace hall {

// Repeated calls for one object return the same listener, so slots set earlier are kept.
EventTriggerListener* EventTriggerListener::Get(engine::GameObject* go) {
    if (!go) {
        return nullptr;
    }
    if (auto* existing = go->GetComponent<EventTriggerListener>()) {
        return existing;
    }
    return go->AddComponent<EventTriggerListener>();
}

// An empty slot does nothing. The name only builds the guard's label, such as
// "EventTriggerListener.onClick".
void EventTriggerListener::Raise(const VoidDelegate& slot, const char* name) {
    if (!slot) {
        return;
    }
    // A copy: the delegate may replace its own slot while it runs.
    VoidDelegate call = slot;
    binding::GuardScriptCall(std::string("EventTriggerListener.") + name, [&] { call(gameObject()); });
}

void EventTriggerListener::OnPointerClick(engine::PointerEventData&) {
    Raise(onClick, "onClick");
}
void EventTriggerListener::OnPointerDown(engine::PointerEventData&) {
    Raise(onDown, "onDown");
}
void EventTriggerListener::OnPointerEnter(engine::PointerEventData&) {
    Raise(onEnter, "onEnter");
}
void EventTriggerListener::OnPointerExit(engine::PointerEventData&) {
    Raise(onExit, "onExit");
}
void EventTriggerListener::OnPointerUp(engine::PointerEventData&) {
    Raise(onUp, "onUp");
}
void EventTriggerListener::OnSelect(engine::BaseEventData&) {
    Raise(onSelect, "onSelect");
}
void EventTriggerListener::OnUpdateSelected(engine::BaseEventData&) {
    Raise(onUpdateSelect, "onUpdateSelect");
}

} // namespace hall
