#pragma once
// The game framework for scripts (module "GameFramework") and in scene data: GameDataManage as the
// script API lists it, and the additions that let a game written in Lua take part: InfoType,
// SubjectBase, BaseServer, BaseFramework and the script-bound observer LuaGameObserver.

namespace binding {
class State;
}
namespace engine {
class ComponentRegistry;
}

namespace hall {

/// GameFramework.GameDataManage (wrap_GameDataManage.cpp).
void OpenGameDataManage(binding::State& state);
/// GameFramework.InfoType, SubjectBase and BaseServer (wrap_BaseServer.cpp).
void OpenBaseServer(binding::State& state);
/// GameFramework.BaseFramework and LuaGameObserver (wrap_LuaGameObserver.cpp); after the engine types.
void OpenLuaGameObserver(binding::State& state);
/// Every opener above, in that order.
void OpenGameFramework(binding::State& state);

/// "LuaGameObserver" for scene data and GameObject.AddComponent.
void RegisterGameFrameworkComponents(engine::ComponentRegistry& registry);

} // namespace hall
