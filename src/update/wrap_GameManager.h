#pragma once
// Script registration of GameManager's run-time services (module "LuaFramework").

namespace binding {
class State;
}

namespace hall {

/// Registers LuaFramework.GameManager with instance, GameQuit, SetActiovPlay, SetSignPlay,
/// GameScenIntEnd, GetIPv6, getIPType and AddEvent. The update driver adds its own members here.
void OpenGameManager(binding::State& state);

} // namespace hall
