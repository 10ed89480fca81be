#pragma once
// A control's event as scripts hold it (button.onClick, slider.onValueChanged): the control by
// handle and the event inside it, so a script keeping the event past the control's destruction gets
// an error instead of freed memory. Listeners are script functions (the UI actions), called on the
// main thread when the control runs its event; they are released with the control.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/UiEvent.h"

#include <functional>
#include <stdexcept>

namespace hall::enginetypes {

template <class... Args>
struct UiEventRef {
    engine::Handle<engine::Component> owner;
    engine::UiEvent<Args...>* event = nullptr;

    engine::UiEvent<Args...>& Get() const {
        if (!owner.Get() || !event)
            throw std::runtime_error("the control of this event was destroyed");
        return *event;
    }
    /// The id RemoveListener takes.
    int AddListener(std::function<void(Args...)> listener) {
        if (!listener)
            throw std::invalid_argument("AddListener: the listener is nil");
        return Get().AddListener(std::move(listener));
    }
    bool RemoveListener(int id) { return Get().RemoveListener(id); }
    void RemoveAllListeners() { Get().RemoveAllListeners(); }
    int ListenerCount() const { return static_cast<int>(Get().ListenerCount()); }
    void Invoke(Args... args) { Get().Invoke(args...); }
};

/// The getter of a control's event member, for a read-only property.
template <class C, auto Member>
auto EventOf(C& control) {
    auto& event = control.*Member;
    return [&]<class... Args>(engine::UiEvent<Args...>& e) {
        return UiEventRef<Args...>{engine::Handle<engine::Component>(&control), &e};
    }(event);
}

} // namespace hall::enginetypes
