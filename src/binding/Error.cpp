/*
 * Carries errors between Lua and C++. ProtectedCall runs a script function under TracebackHandler,
 * which is called while the failing stack still exists and parks the traceback in the registry
 * under g_tracebackKey. TakeScriptError then joins that traceback with the error value into a
 * ScriptError for the host. Errors without a host caller go to a single shared sink, or to the
 * engine log when none is set.
 */
#include "binding/Error.h"

#include "binding/StackGuard.h"
#include "engine/Log.h"

namespace binding {

namespace {
// Registry slot that carries the traceback from the message handler to the host side of the call.
char g_tracebackKey;
} // namespace

const char* TypeNameAt(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNONE)
        return "no value";
    return luaL_typename(L, idx);
}

std::string Expected(lua_State* L, int idx, const char* expected) {
    std::string text = expected;
    text += " expected, got ";
    text += TypeNameAt(L, idx);
    return text;
}

int TracebackHandler(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        // Keep the error value if it has a text form; say what it was otherwise.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            lua_replace(L, 1);
        } else {
            // Also drops a non-string result that __tostring may have left above the error value.
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    // Level 1 leaves this handler itself out of the traceback.
    luaL_traceback(L, L, nullptr, 1);
    lua_pushlightuserdata(L, &g_tracebackKey);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

ScriptError TakeScriptError(lua_State* L, int status) {
    std::string message;
    size_t len = 0;
    if (const char* text = lua_tolstring(L, -1, &len))
        message.assign(text, len);
    else if (status == LUA_ERRMEM)
        message = "not enough memory";
    else
        message = "(error object is not a string)";
    lua_pop(L, 1);

    std::string traceback;
    lua_pushlightuserdata(L, &g_tracebackKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (const char* text = lua_tolstring(L, -1, &len))
        traceback.assign(text, len);
    lua_pop(L, 1);
    // Clears the slot: Lua does not run the handler for LUA_ERRMEM, so an older traceback would
    // otherwise be attached to that error.
    lua_pushlightuserdata(L, &g_tracebackKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return ScriptError(std::move(message), std::move(traceback));
}

void ProtectedCall(lua_State* L, int nargs, int nresults) {
    // With 5 values on the stack and nargs 2 this is 3; the handler is inserted there, which moves
    // the function to 4 and its arguments to 5 and 6.
    int base = lua_gettop(L) - nargs; // index of the function
    lua_pushcfunction(L, &TracebackHandler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    if (status != 0) {
        ScriptError error = TakeScriptError(L, status);
        lua_remove(L, base);
        throw error;
    }
    lua_remove(L, base);
}

namespace {
ScriptErrorSink& Sink() {
    static ScriptErrorSink sink;
    return sink;
}
} // namespace

void SetScriptErrorSink(ScriptErrorSink sink) {
    Sink() = std::move(sink);
}

// Calls a copy of the sink, so a sink that installs another one does not destroy itself while
// running.
void SinkScriptError(const ScriptError& error, std::string_view where) {
    if (ScriptErrorSink sink = Sink())
        sink(error, where);
    else
        engine::log::Write(engine::LogType::Error, error.Message(), error.Traceback());
}

void CheckStackRoom(lua_State* L, std::size_t count, const char* what) {
    // lua_checkstack takes an int and refuses past LUAI_MAXCSTACK itself; the clamp keeps huge
    // counts from wrapping.
    constexpr std::size_t kMost = 1u << 20;
    if (count > kMost || !lua_checkstack(L, static_cast<int>(count)))
        throw ScriptError(
            std::string(what) + ": too many values for the Lua stack (" + std::to_string(count) + ")", "");
}

} // namespace binding
