#pragma once
// Util.CallMethod: the host's one way of calling a script function by name, for every subsystem.
//
//   hall::CallMethod("GameManager", "UpdateProgress", 0.5);          // GameManager.UpdateProgress(0.5)
//   hall::CallMethod(go->Name(), "OnClick", binding::Value::Object(go)); // "Panel(Clone)" calls
//   Panel.OnClick

#include "binding/Value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace hall {

/// module + "." + func with every "(Clone)" removed.
std::string ScriptFunctionName(std::string_view module, std::string_view func);

/// Calls module.func through the facade's LuaManager and returns its results. nullopt, silently, when
/// there is no LuaManager, no runtime or no such function. A script error is logged (message and
/// traceback) to the engine error log and answers nullopt: the caller goes on. Main thread only.
std::optional<binding::Values> CallMethod(std::string_view module, std::string_view func,
                                          std::span<const binding::Value> args = {});

/// The same with the arguments listed (anything a binding::Value takes: numbers, texts, booleans,
/// function references, binding::Value::Object(host object)).
template <class... Args>
requires(sizeof...(Args) > 0 && (std::is_constructible_v<binding::Value, Args&&> &&
                                 ...)) std::optional<binding::Values> CallMethod(std::string_view module,
                                                                                 std::string_view func,
                                                                                 Args&&... args) {
    const binding::Value values[] = {binding::Value(std::forward<Args>(args))...};
    return CallMethod(module, func, std::span<const binding::Value>(values));
}

} // namespace hall
