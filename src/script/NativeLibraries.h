#pragma once
// The native Lua libraries every script may rely on, opened into a new runtime in their fixed order.

namespace binding {
class State;
}

namespace hall {

/// Opens the protocol-buffer and sproto modules (absent from this build: requiring one fails with a
/// message naming it), LPeg, bit, the socket core, then stores cjson and cjson.safe in the loaded
/// modules so that require finds them without a search, and clears the stack.
void OpenNativeLibraries(binding::State& state);

} // namespace hall
