#pragma once
// What GameManager asks of the script world: the script gate and calls into the script table
// "GameManager", the runtime start, script files and functions the update runs, the network manager's
// start and unload and the runtime's close. LuaGameScripts is the real one; once GameManager is a
// script-bound behaviour, the gate becomes that behaviour's `initialize`.

#include "binding/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace hall {

/// The script side of GameManager. Every call may throw binding::ScriptError for a script error.
class IGameScripts {
public:
    virtual ~IGameScripts() = default;
    /// The script gate (LuaBehaviour.initialize): false until the scripts have started.
    virtual bool Initialized() const = 0;
    /// Calls GameManager.<function>(args...) in the scripts; a missing function is skipped. A script
    /// error reaches the caller as binding::ScriptError.
    virtual void CallMethod(const std::string& function, const std::vector<binding::Value>& args) = 0;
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
    /// Opens the gate.
    virtual void OpenGate() {}
    /// GameManager.Awake(host) through the open gate.
    virtual void Awake(engine::GameObject* /*host*/) {}
    /// NetworkManager.OnInit(): Network.Start().
    virtual void InitNetwork() {}
    /// A script array of texts (nil without a runtime).
    virtual binding::Value MakeArray(const std::vector<std::string>& /*items*/) { return {}; }
};

/// No scripts: the gate is closed.
class NoGameScripts final : public IGameScripts {
public:
    bool Initialized() const override { return false; }
    void CallMethod(const std::string&, const std::vector<binding::Value>&) override {}
    void UnloadNetwork() override {}
    void CloseRuntime() override {}
};

} // namespace hall
