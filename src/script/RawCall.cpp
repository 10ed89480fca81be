#include "script/RawCall.h"

namespace hall::scriptwrap {

binding::Values ArgsFrom(lua_State* L, int first, binding::State& state) {
    binding::Values args;
    const int top = lua_gettop(L);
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
    lua_createtable(L, static_cast<int>(results->size()), 0);
    int index = 1;
    for (const binding::Value& value : *results) {
        value.Push(L, state);
        lua_rawseti(L, -2, index++);
    }
}

} // namespace hall::scriptwrap
