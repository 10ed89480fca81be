#pragma once
// The script side of GameManager over the application's LuaManager and NetworkManager.

#include "update/GameScripts.h"

namespace hall {

/// Calls go to the facade's "LuaManager" (silently nothing while there is none). The gate is this
/// object's own flag until GameManager derives from the script-bound behaviour.
class LuaGameScripts final : public IGameScripts {
public:
    bool Initialized() const override { return m_gate; }
    void CallMethod(const std::string& function, const std::vector<binding::Value>& args) override;
    void UnloadNetwork() override;
    void CloseRuntime() override;
    void InitStart() override;
    void DoFile(const std::string& name) override;
    std::optional<binding::Values> CallFunction(const std::string& dottedName) override;
    void OpenGate() override { m_gate = true; }
    void Awake(engine::GameObject* host) override;
    void InitNetwork() override;
    binding::Value MakeArray(const std::vector<std::string>& items) override;

private:
    bool m_gate = false;
};

} // namespace hall
