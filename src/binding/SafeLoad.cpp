/*
 * Replaces the script-visible loading functions with versions that run source text and turn byte
 * code away. Strings and module sources pass through LoadTextChunk, files through LoadFileText;
 * both test the leading bytes with IsByteCode first, then load in mode "t". Loaders called by
 * scripts return nil and a message on failure, while dofile and the module searcher raise it.
 * Functions that need the State carry it as a light userdata upvalue, so it must outlive their
 * use. After dofile or require runs code, cached names are invalidated.
 */
#include "binding/SafeLoad.h"

#include "binding/State.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace binding {

namespace {

const char kRefused[] = "byte code refused (only text chunks run)";

State* UpState(lua_State* L, int upvalue) {
    return static_cast<State*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

/// load/loadstring: returns the function, or nil and the message.
int ScriptLoad(lua_State* L) {
    const char* chunkName = nullptr;
    if (lua_type(L, 1) == LUA_TFUNCTION) {
        // Collect the reader's pieces on the Lua stack: no C++ object lives across these calls.
        chunkName = luaL_optstring(L, 2, "=(load)");
        // Pads missing mode and environment with nil, so slots 3 and 4 can be tested and the
        // pieces start at slot 5.
        lua_settop(L, 4);
        int pieces = 0;
        for (;;) {
            lua_pushvalue(L, 1);
            lua_call(L, 0, 1);
            if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TSTRING && lua_objlen(L, -1) == 0)) {
                lua_pop(L, 1);
                break;
            }
            if (lua_type(L, -1) != LUA_TSTRING)
                return luaL_error(L, "reader function must return a string");
            // The joined string counts as one piece, so after the first join at 32 the next comes
            // 31 pieces later.
            if (++pieces == 32) {
                lua_concat(L, pieces);
                pieces = 1;
            }
        }
        if (pieces == 0)
            lua_pushliteral(L, "");
        else
            lua_concat(L, pieces);
        // The joined source takes the reader's slot, so both branches continue with text at index
        // 1, which also keeps data alive.
        lua_replace(L, 1);
    } else {
        luaL_checktype(L, 1, LUA_TSTRING);
        lua_settop(L, 4);
    }
    size_t len = 0;
    const char* data = lua_tolstring(L, 1, &len);
    // Still null only for string input, where the source text itself is the default name.
    if (!chunkName)
        chunkName = luaL_optstring(L, 2, data);
    if (!lua_isnil(L, 3)) {
        const char* mode = luaL_checkstring(L, 3);
        // A mode such as "b" is refused here; "bt" passes but still loads as text only.
        if (!std::strchr(mode, 't')) {
            lua_pushnil(L);
            lua_pushfstring(L, "%s: %s", chunkName, kRefused);
            return 2;
        }
    }
    if (LoadTextChunk(L, data, len, chunkName) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (lua_istable(L, 4)) {
        lua_pushvalue(L, 4);
        lua_setfenv(L, -2);
    }
    return 1;
}

// Cutting the arguments to two makes ScriptLoad see nil for mode and environment.
int ScriptLoadString(lua_State* L) {
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_settop(L, 2);
    return ScriptLoad(L);
}

/// Reads the first bytes of a file to refuse byte code with a clear message before loading.
bool FileIsByteCode(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    // An unopenable file counts as not byte code, leaving luaL_loadfilex to report the open error.
    if (!f)
        return false;
    char head[512];
    size_t n = std::fread(head, 1, sizeof(head), f);
    std::fclose(f);
    return IsByteCode(head, n);
}

int LoadFileText(lua_State* L, const char* path) {
    // A null path means standard input, which can't be peeked at without consuming it.
    if (path && FileIsByteCode(path)) {
        lua_pushfstring(L, "%s: %s", path, kRefused);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadfilex(L, path, "t");
}

int ScriptLoadFile(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    if (!lua_isnoneornil(L, 2) && !std::strchr(luaL_checkstring(L, 2), 't')) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", path ? path : "stdin", kRefused);
        return 2;
    }
    if (LoadFileText(L, path) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (lua_istable(L, 3)) {
        lua_pushvalue(L, 3);
        lua_setfenv(L, -2);
    }
    return 1;
}

int ScriptDoFile(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    // Fixes the path slot at index 1 even with no argument: a chunk returning 3 values leaves the
    // top at 4, and 4 - 1 are returned.
    lua_settop(L, 1);
    if (LoadFileText(L, path) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    UpState(L, 1)->InvalidateNames();
    return lua_gettop(L) - 1;
}

/// Finds a module's source and pushes the loaded chunk (returns 1), a "no file" note (returns 1,
/// a string), or an error message (returns -1). Runs the C++ lookup in its own frame.
int FindAndLoad(lua_State* L, State* state, const char* name) {
    std::optional<ScriptSource> source;
    try {
        source = state->FindModule(name);
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        // The error is returned, not raised, so source is destroyed before TextSearcher calls
        // lua_error, which may jump past destructors.
        return -1;
    }
    if (!source) {
        lua_pushfstring(L, "\n\tno module '%s' on the script search path", name);
        // Not an error: require gathers such strings from its searchers for its final message.
        return 1;
    }
    if (LoadTextChunk(L, source->text.data(), source->text.size(), source->chunkName.c_str()) != 0) {
        lua_pushfstring(L, "error loading module '%s' from '%s':\n\t%s", name, source->chunkName.c_str() + 1,
                        lua_tostring(L, -1));
        // Drops the loader's message from beneath the formatted one that quotes it.
        lua_remove(L, -2);
        return -1;
    }
    return 1;
}

int TextSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (FindAndLoad(L, UpState(L, 1), name) < 0)
        return lua_error(L);
    return 1;
}

/// require, then forget cached name lookups: the module may have defined new globals.
int RequireHook(lua_State* L) {
    int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, nargs, LUA_MULTRET);
    UpState(L, 2)->InvalidateNames();
    return lua_gettop(L);
}

} // namespace

bool IsByteCode(const char* data, std::size_t size) {
    std::size_t i = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    // For "#!x\n" followed by 0x1B, i stops at 3, steps over the newline to 4 and finds the
    // signature there.
    if (i < size && data[i] == '#') {
        while (i < size && data[i] != '\n')
            ++i;
        if (i < size)
            ++i;
    }
    return i < size && data[i] == '\x1B';
}

int LoadTextChunk(lua_State* L, const char* data, std::size_t size, const char* chunkName) {
    if (IsByteCode(data, size)) {
        const char* shown = chunkName && (*chunkName == '@' || *chunkName == '=') ? chunkName + 1 : chunkName;
        lua_pushfstring(L, "%s: %s", shown ? shown : "?", kRefused);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbufferx(L, data, size, chunkName, "t");
}

void InstallTextOnlyLoaders(lua_State* L, State* state) {
    lua_pushcfunction(L, &ScriptLoad);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, &ScriptLoadString);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, &ScriptLoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushlightuserdata(L, state);
    lua_pushcclosure(L, &ScriptDoFile, 1);
    lua_setglobal(L, "dofile");

    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            // Keep the preload searcher; replace the file searcher; drop the native ones.
            lua_pushlightuserdata(L, state);
            lua_pushcclosure(L, &TextSearcher, 1);
            lua_rawseti(L, -2, 2);
            // Clearing from the end leaves no holes on the way: with four entries, 4 goes first,
            // then 3.
            for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
                lua_pushnil(L);
                lua_rawseti(L, -2, i);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void State::InstallRequireHooks() {
    lua_State* L = m_L;
    lua_getglobal(L, "require");
    if (lua_isfunction(L, -1)) {
        lua_pushlightuserdata(L, this);
        // Captures the current global require as upvalue 1 and this State as upvalue 2, so require
        // must already exist; a second call would wrap the first hook.
        lua_pushcclosure(L, &RequireHook, 2);
        lua_setglobal(L, "require");
    } else {
        lua_pop(L, 1);
    }
}

} // namespace binding
