#include "scriptnet/SocketCommand.h"

#include "binding/Object.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "script/LuaManager.h"
#include "script/ScriptCall.h"
#include "scriptnet/Package.h"

#include <stdexcept>

namespace hall {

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
    // The package goes to the script as a shared object, so a script may keep it after the call.
    binding::Value package;
    if (event->second) {
        lua_State* L = state->L();
        binding::StackRestore restore(L);
        binding::PushShared(L, *state, event->second);
        package = binding::Value::FromStack(L, -1, state->Life());
    }
    const binding::Value args[] = {binding::Value(event->first), std::move(package)};
    CallMethod("Network", "OnSocket", std::span<const binding::Value>(args));
}

} // namespace hall
