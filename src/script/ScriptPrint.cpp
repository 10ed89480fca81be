/*
 * Replaces the global print with a C function that joins its arguments into one text and logs it.
 */
#include "script/ScriptPrint.h"

#include "binding/Lua.h"
#include "binding/State.h"
#include "engine/Log.h"

namespace hall {

namespace {

int PrintToLog(lua_State* L) {
    const int n = lua_gettop(L);
    // The peak is tostring itself plus 2 * n slots: finished pieces and tabs, then the function
    // and argument of the last call.
    luaL_checkstack(L, 2 * n + 2, "print: too many values");
    // Fetched on each call, so a tostring replaced by a script takes effect.
    lua_getglobal(L, "tostring");
    const int tostring = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            lua_pushliteral(L, "\t");
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    // For two arguments tostring sits at index 3 and the top is 6, giving 3 pieces: value, tab,
    // value.
    const int pieces = lua_gettop(L) - tostring;
    if (pieces == 0)
        lua_pushliteral(L, "");
    else
        lua_concat(L, pieces);
    // The explicit length keeps text after an embedded zero byte.
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    engine::log::Info(std::string_view(text, length));
    return 0;
}

} // namespace

void RoutePrintToLog(binding::State& state) {
    lua_State* L = state.L();
    lua_pushcfunction(L, PrintToLog);
    lua_setglobal(L, "print");
}

} // namespace hall
