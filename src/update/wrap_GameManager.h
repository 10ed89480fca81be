#pragma once
// Script registration of GameManager's run-time services (module "LuaFramework").

namespace binding {
class State;
}

namespace hall {

/// Registers LuaFramework.GameManager with instance, GameQuit, SetActiovPlay, SetSignPlay,
/// GameScenIntEnd, GetIPv6, getIPType, AddEvent and the update driver's LinkResourceServerCount,
/// CheckExtractResource, OnUpdateResource, OnResourceInited, OnUpdateFailed, BeginDownload and IsDownOK.
void OpenGameManager(binding::State& state);

} // namespace hall
