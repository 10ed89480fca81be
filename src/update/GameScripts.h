#pragma once
// What GameManager asks of the script world: the script gate and calls into the script table
// "GameManager", the network manager's unload and the runtime's close. The script-bound behaviour
// implements it; until the scripts are wired in, the gate stays closed and every call is dropped.

#include "binding/Value.h"

#include <string>
#include <vector>

namespace hall {

/// The script side of GameManager.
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
