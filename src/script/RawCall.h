#pragma once
// Shared pieces of the hand-written (variadic) script functions of this library.

#include "binding/Class.h"
#include "binding/Value.h"

#include <optional>

namespace hall::scriptwrap {

/// The arguments from stack index `first` to the top, as values.
binding::Values ArgsFrom(lua_State* L, int first, binding::State& state);

/// Pushes the results of a call by name as an Engine.Array (0-based), or nil when nothing was called.
void PushResults(lua_State* L, binding::State& state, const std::optional<binding::Values>& results);

} // namespace hall::scriptwrap
