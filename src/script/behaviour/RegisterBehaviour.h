#pragma once
// LuaBehaviour in scene data (the component registry) and for the scripts: LuaFramework.LuaBehaviour
// and the two LuaFramework.Util members that reach it (AddLuaBehaviourUpdate,
// SetLuaBehaviourLuaObjName).

namespace binding {
class State;
}
namespace engine {
class ComponentRegistry;
}

namespace hall {

/// "LuaBehaviour" with its fields luaUpdateFunction, triggerObjName and luaObjName.
void RegisterBehaviourComponents(engine::ComponentRegistry& registry);

/// LuaFramework.LuaBehaviour (after OpenBase: its base is View) and the Util members (after OpenUtil).
/// The engine types (OpenEngineTypes) make the scene objects and event data it hands out usable.
void OpenLuaBehaviour(binding::State& state);

} // namespace hall
