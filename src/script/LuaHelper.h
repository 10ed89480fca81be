#pragma once
// LuaHelper: the scripts' access to the other managers, and two forwarders of host data to script
// callbacks.

#include "binding/Value.h"

#include <string_view>

namespace hall {

class Manager;

/// Static helpers for scripts (LuaFramework.LuaHelper).
class LuaHelper {
public:
    /// The facade's "PanelManager", "ResourceManager", "NetworkManager" and "MusicManager"; null when
    /// absent (a manager not built or not added yet).
    static Manager* GetPanelManager();
    static Manager* GetResManager();
    static Manager* GetNetManager();
    static Manager* GetSoundManager();

    /// Calls func (when set) with the byte block as a Lua string, then logs the warning
    /// "OnCallLuaFunc length:>>" + its length in bytes. A script error reaches the caller.
    static void OnCallLuaFunc(std::string_view data, const binding::FunctionRef& func);
    /// Logs the warning "OnJsonCallback data:>>" + data + " lenght:>>" + its length in characters,
    /// then calls func (when set) with data.
    static void OnJsonCallFunc(std::string_view data, const binding::FunctionRef& func);
};

} // namespace hall
