#pragma once
// Registers the listener components with the component registry (scene data), and their script
// classes with a runtime: EventTriggerListener (with its VoidDelegate adapter), AnimationStateNotify
// and InputChangeNotify in the global module.

namespace binding {
class State;
}
namespace engine {
class ComponentRegistry;
}

namespace hall {

void RegisterListenerComponents(engine::ComponentRegistry& registry);

/// Global module: EventTriggerListener, EventTriggerListener.VoidDelegate, AnimationStateNotify,
/// InputChangeNotify. The scene-object class must be registered too for the slots to be called.
void OpenListeners(binding::State& state);

} // namespace hall
