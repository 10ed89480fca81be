#pragma once
// Script registration of the worker and the timers (module "LuaFramework").

namespace binding {
class State;
}

namespace hall {

/// Registers LuaFramework.ThreadEvent and LuaFramework.ThreadManager (AddEvent).
void OpenThreadManager(binding::State& state);
/// Registers LuaFramework.TimerInfo and LuaFramework.TimerManager.
void OpenTimerManager(binding::State& state);

} // namespace hall
