/*
 * Carries the update's script requests to the LuaManager and NetworkManager registered with the
 * facade. The managers are looked up anew on each call, so this object holds no pointer that could
 * outlive them and may be created before they exist.
 */
#include "update/LuaGameScripts.h"

#include "binding/Error.h"
#include "binding/Stack.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/LuaManager.h"
#include "scriptnet/NetworkManager.h"

namespace hall {

void LuaGameScripts::UnloadNetwork() {
    if (auto* network = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network))
        network->Unload();
}

void LuaGameScripts::CloseRuntime() {
    if (LuaManager* lua = FindLuaManager())
        lua->Close();
}

void LuaGameScripts::InitStart() {
    if (LuaManager* lua = FindLuaManager())
        lua->InitStart();
}

void LuaGameScripts::DoFile(const std::string& name) {
    if (LuaManager* lua = FindLuaManager())
        lua->DoFile(name);
}

// A missing runtime gives the same nullopt as a missing function, so callers cannot tell the two
// apart.
std::optional<binding::Values> LuaGameScripts::CallFunction(const std::string& dottedName) {
    LuaManager* lua = FindLuaManager();
    return lua ? lua->CallFunction(dottedName) : std::nullopt;
}

void LuaGameScripts::InitNetwork() {
    if (auto* network = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
        network->OnInit();
        // Returning here keeps Network.Start from running a second time through the fallback
        // below.
        return;
    }
    // No network manager in this start-up: the scripts' network table still gets its start.
    if (LuaManager* lua = FindLuaManager())
        lua->CallFunction("Network.Start");
}

binding::Value LuaGameScripts::MakeArray(const std::vector<std::string>& items) {
    LuaManager* lua = FindLuaManager();
    binding::State* state = lua ? lua->lua() : nullptr;
    if (!state)
        return {};
    // A string[] for the scripts: an Engine.Array, indexed from 0.
    lua_State* L = state->L();
    binding::Push(L, *state, items);
    // The Value must be taken before the pop, while the array is still on top of the stack; the
    // pop then restores the stack's earlier depth.
    binding::Value array = binding::Value::FromStack(L, -1, state->Life());
    lua_pop(L, 1);
    return array;
}

} // namespace hall
