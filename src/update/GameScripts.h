#pragma once
// What GameManager asks of the script world beyond its own script calls (those go through the
// script-bound behaviour it derives from): the runtime start, script files and functions the update
// runs, the network manager's start and unload, and the runtime's close. LuaGameScripts is the real one.

#include "binding/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace hall {

/// The script world as GameManager's update drives it. Every call may throw binding::ScriptError.
class IGameScripts {
public:
    virtual ~IGameScripts() = default;
    /// NetworkManager.Unload() when the network manager exists.
    virtual void UnloadNetwork() = 0;
    /// LuaManager.Close() when the script runtime manager exists.
    virtual void CloseRuntime() = 0;

    /// LuaManager.InitStart(): script bundles, runtime start, "Main.lua" and Main.
    virtual void InitStart() {}
    /// Runs a script file ("Logic/Network").
    virtual void DoFile(const std::string& /*name*/) {}
    /// Calls the function at a dotted global name; nullopt when there is none.
    virtual std::optional<binding::Values> CallFunction(const std::string& /*dottedName*/) {
        return std::nullopt;
    }
    /// NetworkManager.OnInit(): Network.Start().
    virtual void InitNetwork() {}
    /// A script array of texts (nil without a runtime).
    virtual binding::Value MakeArray(const std::vector<std::string>& /*items*/) { return {}; }
};

/// No script world.
class NoGameScripts final : public IGameScripts {
public:
    void UnloadNetwork() override {}
    void CloseRuntime() override {}
};

} // namespace hall
