/*
 * Moves values between the Lua stack and the binding's value lists for hand-written script
 * functions: ArgsFrom reads the arguments in, PushResults puts a call's results back.
 */
#include "script/RawCall.h"

namespace hall::scriptwrap {

binding::Values ArgsFrom(lua_State* L, int first, binding::State& state) {
    binding::Values args;
    const int top = lua_gettop(L);
    // With first 2 and top 4 this reserves 3 values. With no arguments the count could go below
    // zero and turn huge in the cast, hence the test.
    if (top >= first)
        args.reserve(static_cast<std::size_t>(top - first + 1));
    for (int i = first; i <= top; ++i)
        args.push_back(binding::Value::FromStack(L, i, state.Life()));
    return args;
}

void PushResults(lua_State* L, binding::State& state, const std::optional<binding::Values>& results) {
    if (!results) {
        lua_pushnil(L);
        return;
    }
    binding::Push(L, state, *results); // object[]: an Engine.Array, 0-based
}

} // namespace hall::scriptwrap
