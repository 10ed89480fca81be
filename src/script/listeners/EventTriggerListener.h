#pragma once
// EventTriggerListener: turns the pointer and selection events of its object into calls of seven
// delegate slots, each called with the listener's own object. Entries configured on the base event
// trigger for these seven events do not run; the other events keep the base behaviour.

#include "engine/GameObject.h"
#include "engine/ui/EventTrigger.h"

#include <functional>

namespace hall {

class EventTriggerListener : public engine::EventTrigger {
public:
    /// A delegate taking one scene object (scripts make one with EventTriggerListener.VoidDelegate).
    using VoidDelegate = std::function<void(engine::GameObject*)>;

    // One delegate per slot; assigning replaces.
    VoidDelegate onClick;
    VoidDelegate onDown;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VoidDelegate onUp;
    VoidDelegate onSelect;
    VoidDelegate onUpdateSelect;

    /// The listener of go, added when it has none; null for a null object (or one being destroyed).
    static EventTriggerListener* Get(engine::GameObject* go);

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnSelect(engine::BaseEventData& eventData) override;
    void OnUpdateSelected(engine::BaseEventData& eventData) override;

private:
    void Raise(const VoidDelegate& slot, const char* name);
};

} // namespace hall
