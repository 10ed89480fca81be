#pragma once
// Delivery of UI events to handler components: Execute calls every active, enabled component of one
// object that implements the handler interface; ExecuteHierarchy bubbles from an object up to the
// nearest ancestor that has such a component. A handler that throws is logged; the others still run.

#include "engine/CallbackErrors.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/EventInterfaces.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace engine::ExecuteEvents {

/// Components of go implementing H that take events now (active and enabled).
template <class H>
std::vector<H*> Handlers(const GameObject* go) {
    std::vector<H*> found;
    if (!go || !go->ActiveInHierarchy()) {
        return found;
    }
    for (Component* c : go->Components()) {
        if (auto* h = dynamic_cast<H*>(c); h && c->IsActiveAndEnabled()) {
            found.push_back(h);
        }
    }
    return found;
}

template <class H>
bool CanHandle(const GameObject* go) {
    return !Handlers<H>(go).empty();
}

/// Calls fn on every handler of go; true when there was at least one.
template <class H, class Fn>
bool Execute(GameObject* go, const char* eventName, Fn&& fn) {
    std::vector<H*> handlers = Handlers<H>(go);
    // Handles: a handler may destroy or disable another while the event runs.
    std::vector<std::pair<Handle<Component>, H*>> targets;
    for (H* h : handlers) {
        targets.emplace_back(Handle<Component>(dynamic_cast<Component*>(h)), h);
    }
    for (auto& [handle, h] : targets) {
        Component* c = handle.Get();
        if (!c || c->IsDestroyPending()) {
            continue;
        }
        try {
            fn(*h);
        } catch (...) {
            ReportCallbackError(c, eventName, std::current_exception());
        }
    }
    return !targets.empty();
}

/// The nearest object at or above go with a handler of H, or null.
template <class H>
GameObject* GetEventHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->Parent()) {
        if (CanHandle<H>(t->gameObject())) {
            return t->gameObject();
        }
    }
    return nullptr;
}

/// Executes on the nearest handling object at or above go; returns it (null when none handles H).
template <class H, class Fn>
GameObject* ExecuteHierarchy(GameObject* go, const char* eventName, Fn&& fn) {
    GameObject* target = GetEventHandler<H>(go);
    if (target) {
        Execute<H>(target, eventName, std::forward<Fn>(fn));
    }
    return target;
}

} // namespace engine::ExecuteEvents
