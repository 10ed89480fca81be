/*
 * Connects the host's frame calls to the embedded base script. State::Start runs the script once
 * and keeps the table it returns in the Lua registry; a Beat built afterwards takes its three
 * functions from that table and calls them each frame, late frame and fixed step. Errors of
 * handlers and coroutines come back through ReportScriptError.
 */
#include "binding/Beat.h"

#include "binding/BaseScript.h"
#include "binding/Error.h"
#include "binding/Function.h"
#include "binding/SafeLoad.h"
#include "binding/StackGuard.h"
#include "engine/Log.h"

#include <stdexcept>
#include <string>

namespace binding {

namespace {

const char kBaseKey[] = "binding.base";

/// report(message, traceback): script errors of handlers and coroutines, which no host caller sees.
int ReportScriptError(lua_State* L) {
    size_t len = 0;
    const char* message = luaL_optlstring(L, 1, "(no message)", &len);
    size_t tbLen = 0;
    const char* traceback = luaL_optlstring(L, 2, "", &tbLen);
    // The caller is Lua code, and a C++ exception must not unwind through its frames.
    try {
        SinkScriptError(ScriptError(std::string(message, len), std::string(traceback, tbLen)),
                        "a Beat handler or script coroutine");
    } catch (...) {
        // Reporting must not turn a reported error into a new one.
    }
    return 0;
}

// Fetches one function of the stored table. The reference is made while the value is still on the
// stack, then table and function are popped together.
FunctionRef EntryFunction(State& state, const char* name) {
    lua_State* L = state.L();
    BINDING_STACK_GUARD(L, 0);
    lua_getfield(L, LUA_REGISTRYINDEX, kBaseKey);
    lua_getfield(L, -1, name);
    FunctionRef f(L, -1, state.Life());
    lua_pop(L, 2);
    return f;
}

} // namespace

void State::Start() {
    // A second call does nothing, so the script's handler lists and waits are not replaced.
    if (!CheckOpen("Start") || m_started)
        return;
    lua_State* L = m_L;
    StackRestore restore(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_life->handlerRef);
    // The error handler lies below the chunk, and its absolute index stays right for lua_pcall
    // while more values are pushed.
    int base = lua_gettop(L);
    if (LoadTextChunk(L, kBaseScript, kBaseScriptSize, "=binding/base") != 0)
        throw TakeScriptError(L, LUA_ERRSYNTAX);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &ReportScriptError);
    lua_setfield(L, -2, "report");
    int status = lua_pcall(L, 1, 1, base);
    if (status != 0)
        throw TakeScriptError(L, status);
    lua_setfield(L, LUA_REGISTRYINDEX, kBaseKey);
    // Set last, so a start that threw can be tried again.
    m_started = true;
}

Beat::Beat(State& state) {
    if (!state.IsOpen() || !state.Started())
        throw std::logic_error("Beat needs a started Lua runtime");
    m_update = EntryFunction(state, "update");
    m_lateUpdate = EntryFunction(state, "lateUpdate");
    m_fixedUpdate = EntryFunction(state, "fixedUpdate");
}

void Beat::OnUpdate(float deltaTime, float unscaledDeltaTime) {
    // Delegate calls that other threads posted run first, once per frame, on this thread.
    if (const auto& core = m_update.Core(); core && core->life && core->life->Get())
        core->life->state->RunPosted();
    m_update.CallIfLive(static_cast<double>(deltaTime), static_cast<double>(unscaledDeltaTime));
}

void Beat::OnLateUpdate() {
    m_lateUpdate.CallIfLive();
}

void Beat::OnFixedUpdate(float fixedDeltaTime) {
    m_fixedUpdate.CallIfLive(static_cast<double>(fixedDeltaTime));
}

} // namespace binding
