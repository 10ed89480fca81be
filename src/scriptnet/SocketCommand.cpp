#include "scriptnet/SocketCommand.h"

#include "binding/Object.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "scriptnet/Package.h"

#include <stdexcept>

namespace hall {

namespace {
constexpr const char* kOnSocket = "Network.OnSocket";
} // namespace

void SocketCommand::Execute(IMessage& message) {
    if (!message.Body().has_value())
        return;
    const SocketEvent* event = std::any_cast<SocketEvent>(&message.Body());
    if (!event)
        throw std::logic_error("SocketCommand: the body of \"DispatchMessage\" is not a (key, package) pair");

    LuaManager* manager = FindLuaManager();
    binding::State* state = manager ? manager->lua() : nullptr;
    if (!state || !state->IsOpen())
        return;
    // Called for every message, so the call is made on the stack, as the game-server dispatch does,
    // instead of through the generic call path (argument vectors, a registry reference for the
    // package). The package goes to the script as a shared object, so a script may keep it.
    lua_State* L = state->L();
    binding::StackRestore restore(L);
    state->DrainPendingReleases();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->HandlerRef());
    const int handler = lua_gettop(L);
    if (!state->PushFunction(kOnSocket))
        return; // a missing script function is skipped silently
    lua_pushinteger(L, event->first);
    binding::PushShared(L, *state, event->second);
    const int status = lua_pcall(L, 2, 0, handler);
    if (status != 0)
        ReportScriptError(binding::TakeScriptError(L, status), kOnSocket);
}

} // namespace hall
