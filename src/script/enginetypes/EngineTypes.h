#pragma once
// The engine types scripts use, under the module "Engine": scene objects and components,
// transforms, UI with its events and event system, animation, physics, input, time, screen,
// application and system information, scene management, assets, web fetches and render settings,
// and Vector2/3/4, Color and Rect helpers (vectors travel as tables {x=, y=, z=}). Beside them the
// skeletal-animation package's module and the base library's types.

namespace binding {
class State;
}

namespace hall {

/// Registers the engine types. Run it before the classes that derive from Component (LuaBehaviour's
/// base chain, the listeners) so they are registered with Engine.Component as their base. Classes an
/// earlier opener registered (Engine.Object, Engine.Prefab) are kept.
void OpenEngineTypes(binding::State& state);

/// The skeletal-animation package's module "Skeletal" (after "LuaFramework", per the module order).
void OpenSkeletalTypes(binding::State& state);

/// The base library's types in "System" (Object, String, Type, Delegate, Enum) and typeof; after the
/// delegate adapters, which open the module.
void OpenBaseLibraryTypes(binding::State& state);

} // namespace hall
