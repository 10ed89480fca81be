#pragma once
// The script world of GameManager's update over the application's LuaManager and NetworkManager.

#include "update/GameScripts.h"

namespace hall {

/// Calls go to the facade's "LuaManager" and "NetworkManager" (silently nothing while there is none).
class LuaGameScripts final : public IGameScripts {
public:
    void UnloadNetwork() override;
    void CloseRuntime() override;
    void InitStart() override;
    void DoFile(const std::string& name) override;
    std::optional<binding::Values> CallFunction(const std::string& dottedName) override;
    void InitNetwork() override;
    binding::Value MakeArray(const std::vector<std::string>& items) override;
};

} // namespace hall
