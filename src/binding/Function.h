/*
 * Calls a script function through its registry reference. BeginCall decides whether the call may
 * go ahead; then the message handler, the function and the arguments are pushed in that order and
 * lua_pcall runs them. CallRef collects all results as Values, while CallAs converts a single one
 * to a C++ type. A script failure leaves either as a ScriptError.
 */
#pragma once
// Calling script functions from the host: FunctionRef::Call and friends (templates), and the
// results of a protected call turned into Values.

#include "binding/Error.h"
#include "binding/Stack.h"
#include "binding/StackGuard.h"
#include "binding/Value.h"

#include <vector>

namespace binding {

namespace detail {

/// The state to call into, or null for a silent no-op; throws ReferenceError when refusing.
inline lua_State* BeginCall(const std::shared_ptr<RefCore>& core, bool refuse) {
    if (!core || core->ref == LUA_NOREF) {
        if (refuse)
            throw ReferenceError("the function reference was released");
        return nullptr;
    }
    lua_State* L = core->life ? core->life->Get() : nullptr;
    if (!L) {
        // A closed runtime with ignoreAfterClose set turns even a refusing call into a silent
        // no-op.
        if (refuse && !(core->life && core->life->ignoreAfterClose))
            throw ReferenceError("the function reference belongs to a closed Lua runtime");
        return nullptr;
    }
    if (!core->life->OnOwnerThread())
        throw std::logic_error("a script function was called from a thread other than the Lua runtime's");
    core->life->state->DrainPendingReleases();
    return L;
}

/// Runs the protected call set up at base (handler) + 1 (function) and collects every result.
inline std::vector<Value> FinishCall(lua_State* L, int base, int nargs, State& s) {
    int status = lua_pcall(L, nargs, LUA_MULTRET, base);
    if (status != 0)
        throw TakeScriptError(L, status);
    std::vector<Value> results;
    // The results have replaced the function and its arguments above the handler: with base 3 and
    // top 6 they are at 4, 5 and 6. Nothing is popped here.
    int top = lua_gettop(L);
    if (top > base) {
        results.reserve(top - base);
        for (int i = base + 1; i <= top; ++i)
            results.push_back(Value::FromStack(L, i, s.Life()));
    }
    return results;
}

template <class... Args>
std::vector<Value> CallRef(const std::shared_ptr<RefCore>& core, bool refuse, Args&&... args) {
    lua_State* L = BeginCall(core, refuse);
    if (!L)
        return {};
    State& s = *core->life->state;
    StackRestore restore(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->life->handlerRef);
    int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->ref);
    (::binding::Push(L, s, std::forward<Args>(args)), ...);
    // The argument count is the number of C++ arguments, so each Push must leave exactly one
    // value.
    return FinishCall(L, base, static_cast<int>(sizeof...(Args)), s);
}

} // namespace detail

template <class... Args>
std::vector<Value> FunctionRef::Call(Args&&... args) const {
    return detail::CallRef(m_core, true, std::forward<Args>(args)...);
}

// Passes over only a released reference or a closed runtime; a wrong thread or a failing script
// still throws.
template <class... Args>
std::vector<Value> FunctionRef::CallIfLive(Args&&... args) const {
    return detail::CallRef(m_core, false, std::forward<Args>(args)...);
}

template <class R, class... Args>
R FunctionRef::CallAs(Args&&... args) const {
    lua_State* L = detail::BeginCall(m_core, true);
    // Null here means a closed runtime with ignoreAfterClose, so a non-void R must be
    // default-constructible.
    if (!L) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    State& s = *m_core->life->state;
    StackRestore restore(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->life->handlerRef);
    int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->ref);
    (::binding::Push(L, s, std::forward<Args>(args)), ...);
    // Asks for exactly one result: Lua supplies nil for a missing one and drops extras, so index
    // -1 below is valid.
    int status = lua_pcall(L, static_cast<int>(sizeof...(Args)), 1, base);
    if (status != 0)
        throw TakeScriptError(L, status);
    if constexpr (!std::is_void_v<R>) {
        try {
            return Stack<std::remove_cvref_t<R>>::Get(L, -1, s);
        } catch (const ArgError& e) {
            // The script call itself succeeded, so there is no traceback to pass on.
            throw ScriptError("bad result from a script function (" + e.Detail() + ")", "");
        }
    }
}

} // namespace binding
