// Script registration of LuaHelper (LuaFramework.LuaHelper, static).

#include "binding/Class.h"
#include "core/Base.h"
#include "script/LuaHelper.h"
#include "script/ScriptModules.h"

#include <string_view>

namespace hall {

namespace {

using B = binding::ClassBuilder<LuaHelper>;

/// LuaHelper.GetType("LuaFramework.Util") -> the registered class table of that full name, or nil.
/// Read with raw lookups, so no script metamethod runs and nothing is created on the way.
int GetType(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const std::string_view name(text, length);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view piece =
            name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        if (piece.empty() || !lua_istable(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, piece.data(), piece.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // Class tables carry the binding's metatable; module tables and script values do not.
    if (!lua_istable(L, -1) || !lua_getmetatable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pop(L, 1);
    return 1;
}

const binding::Member kMembers[] = {
    B::Raw("GetType", &GetType, false),
    B::Static<&LuaHelper::GetPanelManager>("GetPanelManager"),
    B::Static<&LuaHelper::GetResManager>("GetResManager"),
    B::Static<&LuaHelper::GetNetManager>("GetNetManager"),
    B::Static<&LuaHelper::GetSoundManager>("GetSoundManager"),
    B::Static<&LuaHelper::OnCallLuaFunc>("OnCallLuaFunc"),
    B::Static<&LuaHelper::OnJsonCallFunc>("OnJsonCallFunc"),
};

} // namespace

void OpenLuaHelper(binding::State& state) {
    state.Register(B::Describe("LuaFramework", "LuaHelper", kMembers));
}

} // namespace hall
