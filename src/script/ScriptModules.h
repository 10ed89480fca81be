#pragma once
// What LuaManager registers with a new runtime: every exposed host class (one opener per
// wrap_<Class>.cpp, in registration order), then the delegate adapters. The application composes the
// full list from every subsystem; this library contributes its own classes.

#include <functional>
#include <vector>

namespace binding {
class State;
}

namespace hall {

/// Registers one or more classes (or adapters) with a runtime.
using ScriptOpener = std::function<void(binding::State&)>;

struct ScriptModules {
    std::vector<ScriptOpener> classes;   ///< base classes before derived ones
    std::vector<ScriptOpener> delegates; ///< after every class
    /// The runtime's base registration, run when the scripts start: classes registered again there
    /// add to their first registration, so the members registered at creation stay.
    std::vector<ScriptOpener> atStart;
};

// This library's openers.
/// Global module: Base, Manager, View.
void OpenBase(binding::State& state);
/// LuaFramework.LuaManager (needs OpenBase first).
void OpenLuaManager(binding::State& state);
/// LuaFramework.LuaHelper.
void OpenLuaHelper(binding::State& state);
/// LuaFramework.Util: every member of this library (paths, digests, conversions, settings, codecs,
/// scene helpers, script paths, images, environment) and CallMethod.
void OpenUtil(binding::State& state);
/// LuaFramework.AppConst: settings, constants and the address-list operations.
void OpenAppConst(binding::State& state);

/// The global module's classes of this library.
std::vector<ScriptOpener> GlobalModuleOpeners();
/// This library's LuaFramework classes.
std::vector<ScriptOpener> LuaFrameworkOpeners();
/// This library's classes (global module, then LuaFramework) and the "System" delegate adapters.
ScriptModules DefaultScriptModules();

} // namespace hall
