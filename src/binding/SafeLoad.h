#pragma once
// Only text chunks run: downloaded byte code is not verified by LuaJIT's loader, so a chunk that
// starts with the byte-code signature (0x1B, after an optional UTF-8 byte-order mark and "#" line)
// is refused everywhere code is loaded.

#include "binding/Lua.h"

#include <cstddef>

namespace binding {

class State;

/// True when the chunk would be read as byte code.
bool IsByteCode(const char* data, std::size_t size);

/// Loads a text chunk (like luaL_loadbuffer, text mode only): pushes the function and returns 0, or
/// pushes the error message and returns LUA_ERRSYNTAX.
int LoadTextChunk(lua_State* L, const char* data, std::size_t size, const char* chunkName);

/// Replaces the scripts' load, loadstring, loadfile and dofile with text-only versions and makes
/// require find Lua modules through the state's module lookup, text only; native searchers are removed.
void InstallTextOnlyLoaders(lua_State* L, State* state);

} // namespace binding
