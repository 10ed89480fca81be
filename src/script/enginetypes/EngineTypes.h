#pragma once
// The engine types a script needs to use the behaviour and listener classes, under the module
// "Engine": Object (the base of them all), GameObject, Component, Transform, RectTransform, the UI
// controls and graphics, the event data, the animator with its state information, and Vector2/3/4
// helpers (vectors travel as tables {x=, y=, z=}).

namespace binding {
class State;
}

namespace hall {

/// Registers the engine types. Run it before the classes that derive from Component (LuaBehaviour's
/// base chain, the listeners) so they are registered with Engine.Component as their base. Classes an
/// earlier opener registered (Engine.Object, Engine.Prefab) are kept.
void OpenEngineTypes(binding::State& state);

} // namespace hall
