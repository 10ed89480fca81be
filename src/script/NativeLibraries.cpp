#include "script/NativeLibraries.h"

#include "binding/State.h"

// The openers of the Lua 5.1 C modules, linked from their static archives. Declared here rather than
// taken from the modules' headers so that only LuaJIT's lua.h is ever seen.
extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace hall {

void OpenNativeLibraries(binding::State& state) {
    // No package provides these three; scripts that need them get a clear error instead of a search.
    state.PreloadMissing("pb");
    state.PreloadMissing("sproto.core");
    state.PreloadMissing("protobuf.c");

    const binding::Library libraries[] = {
        {"lpeg", &luaopen_lpeg},
        {"bit", &luaopen_bit},
        {"socket.core", &luaopen_socket_core},
    };
    state.OpenLibraries(libraries);

    const binding::Library json[] = {
        {"cjson", &luaopen_cjson},
        {"cjson.safe", &luaopen_cjson_safe},
    };
    state.OpenLibraries(json);

    if (lua_State* L = state.L())
        lua_settop(L, 0);
}

} // namespace hall
