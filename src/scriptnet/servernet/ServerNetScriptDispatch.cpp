#include "binding/Error.h"
#include "binding/Object.h"
#include "binding/StackGuard.h"
#include "binding/State.h"
#include "engine/Log.h"
#include "gamenet/ServerNetShared.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "scriptnet/ByteBuffer.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <utility>

namespace hall {

namespace {

constexpr const char* kOnSocket = "Network.OnSocket";

binding::State* FacadeState() {
    LuaManager* manager = FindLuaManager();
    return manager ? manager->lua() : nullptr;
}

} // namespace

ServerNetScriptDispatch::ServerNetScriptDispatch() : m_source(&FacadeState) {}

ServerNetScriptDispatch::ServerNetScriptDispatch(StateSource source) : m_source(std::move(source)) {}

void ServerNetScriptDispatch::OnSocket(std::uint16_t main, std::uint16_t sub,
                                       std::shared_ptr<const std::vector<std::uint8_t>> body,
                                       std::uint16_t size, std::int32_t idx) {
    binding::State* state = m_source ? m_source() : nullptr;
    if (!state || !state->IsOpen()) {
        return;
    }
    // Called for every message, so the call is made here on the stack rather than through the
    // generic call path, which builds argument and result vectors; the function is found through
    // the state's cache of dotted names.
    lua_State* L = state->L();
    binding::StackRestore restore(L);
    state->DrainPendingReleases();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->HandlerRef());
    const int handler = lua_gettop(L);
    if (!state->PushFunction(kOnSocket)) {
        WarnMissing(kOnSocket);
        return;
    }
    lua_pushinteger(L, main);
    lua_pushinteger(L, sub);
    if (!body) {
        body = std::make_shared<const std::vector<std::uint8_t>>();
    }
    binding::PushShared(L, *state, std::make_shared<ByteBuffer>(std::move(body)));
    lua_pushinteger(L, size);
    lua_pushinteger(L, idx);
    const int status = lua_pcall(L, 5, 0, handler);
    if (status != 0) {
        ReportScriptError(binding::TakeScriptError(L, status), kOnSocket);
    }
}

void ServerNetScriptDispatch::CallOffline(const char* function) {
    binding::State* state = m_source ? m_source() : nullptr;
    if (!state || !state->IsOpen()) {
        return;
    }
    try {
        if (!state->CallFunction(function, {})) {
            WarnMissing(function);
        }
    } catch (const binding::ScriptError& error) {
        ReportScriptError(error, function);
    }
}

void ServerNetScriptDispatch::WarnMissing(const char* function) {
    if (m_warnedMissing.insert(function).second) {
        engine::log::Warning(std::string("ServerNet: the scripts define no ") + function +
                             "; what it would receive is dropped");
    }
}

void InstallServerNetScriptDispatch(const std::shared_ptr<ServerNetShared>& shared) {
    shared->SetScriptDispatch(std::make_shared<ServerNetScriptDispatch>());
}

void InstallServerNetScriptDispatch() {
    InstallServerNetScriptDispatch(ServerNetShared::Process());
}

} // namespace hall
