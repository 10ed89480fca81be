#pragma once
// Where one script runtime keeps the userdata of a host object: the runtime and its slot there.

namespace engine {

/// Lets the runtime find an object's userdata by one integer read instead of hashing its address
/// each time the object goes to the scripts. The runtime checks what it finds there, so a stale
/// pair only costs a slower path. A copy of the object starts without one (the userdata is the
/// original's). Main thread only.
struct ScriptSlot {
    const void* owner = nullptr;
    int slot = 0;

    ScriptSlot() = default;
    ScriptSlot(const ScriptSlot&) noexcept {}
    ScriptSlot& operator=(const ScriptSlot&) noexcept { return *this; }
};

} // namespace engine
