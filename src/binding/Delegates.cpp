/*
 * Supplies the untyped half of passing callbacks between host and scripts. PushHostFunction wraps
 * a heap-held callback in a Lua closure, the typed thunk gets it back through HostFunctionStorage,
 * and the garbage collector frees it. The System module adds a constructor per delegate name that
 * checks for a function and returns it unchanged. Errors from calls posted by other threads go to
 * the script error sink.
 */
#include "binding/Delegates.h"

#include "binding/StackGuard.h"

namespace binding {

namespace detail {

// A ScriptError is passed on as it is; any other exception is wrapped in one made from its what()
// text, because the sink takes that type.
void ReportPostedError(const std::exception& error) {
    if (const auto* script = dynamic_cast<const ScriptError*>(&error))
        SinkScriptError(*script, "delegate called from another thread");
    else
        SinkScriptError(ScriptError(error.what(), ""), "delegate called from another thread");
}

namespace {

// Holds the callback without its type: destroy knows the real type behind storage and deletes it.
struct HostFunctionBox {
    void* storage;
    void (*destroy)(void*);
};

const char kHostFunctionMeta[] = "binding.hostfunction";

int HostFunctionGc(lua_State* L) {
    auto* box = static_cast<HostFunctionBox*>(lua_touserdata(L, 1));
    if (box && box->storage) {
        box->destroy(box->storage);
        // Clearing the pointer makes a second run of the finalizer do nothing.
        box->storage = nullptr;
    }
    return 0;
}

} // namespace

void PushHostFunction(lua_State* L, State& s, lua_CFunction thunk, void* storage, void (*destroy)(void*)) {
    // Owned by the userdata from here on, so a failing push cannot leak it.
    auto* box = static_cast<HostFunctionBox*>(lua_newuserdata(L, sizeof(HostFunctionBox)));
    // Both fields are set before the metatable is attached, so the finalizer cannot meet an unset
    // pointer.
    box->storage = storage;
    box->destroy = destroy;
    // True only the first time in a Lua state, so __gc is set once; the metatable is pushed either
    // way.
    if (luaL_newmetatable(L, kHostFunctionMeta)) {
        lua_pushcfunction(L, &HostFunctionGc);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    // One call site per state for callbacks: reports errors as 'callback'.
    lua_getfield(L, LUA_REGISTRYINDEX, "binding.callbacksite");
    auto* site = static_cast<CallSite*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // The site is created on first use. The registry entry keeps it alive after the pop, which
    // matters because each closure holds just a bare pointer to it.
    if (!site) {
        auto* created = static_cast<CallSite*>(lua_newuserdata(L, sizeof(CallSite)));
        // Lua provides raw memory, so the object is constructed in place and its destructor has to
        // be run by the __gc below.
        new (created) CallSite();
        created->name = "callback";
        created->qualified = "callback";
        created->state = &s;
        created->kind = SiteKind::Function;
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, [](lua_State* S) -> int {
            static_cast<CallSite*>(lua_touserdata(S, 1))->~CallSite();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_setfield(L, LUA_REGISTRYINDEX, "binding.callbacksite");
        site = created;
    }
    // Upvalue 1 is the call site (as for every bound function), upvalue 2 the callback's box.
    lua_pushlightuserdata(L, site);
    // Upvalues are numbered in stack order, so the site must go below the box.
    lua_insert(L, -2);
    lua_pushcclosure(L, thunk, 2);
    // As every bound function: the object slots table is its environment (PushBorrowedResult).
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.ObjectSlotsRef());
    lua_setfenv(L, -2);
}

// Works only while a closure made by PushHostFunction is running, since it reads that closure's
// second upvalue.
void* HostFunctionStorage(lua_State* L) {
    auto* box = static_cast<HostFunctionBox*>(lua_touserdata(L, lua_upvalueindex(2)));
    return box ? box->storage : nullptr;
}

} // namespace detail

namespace {

int DelegateConstructor(lua_State* L) {
    // Callable as System.Action(f), System.Action.New(f) or System.Action:New(f).
    int idx = lua_gettop(L);
    // The function is looked for in the last argument: System.Action(f) and System.Action:New(f)
    // pass a table before it, System.Action.New(f) does not.
    if (lua_type(L, idx) != LUA_TFUNCTION) {
        luaL_where(L, 1);
        lua_pushfstring(L, "bad argument #1 to '%s' (function expected, got %s)",
                        lua_tostring(L, lua_upvalueindex(1)), idx ? luaL_typename(L, idx) : "no value");
        lua_concat(L, 2);
        return lua_error(L);
    }
    // Returns the same function, with no wrapper. The signature in the delegate's name is not
    // checked, so Action_int and Func_bool accept the same functions.
    lua_pushvalue(L, idx);
    return 1;
}

} // namespace

void RegisterSystemDelegates(State& state) {
    if (!state.CheckOpen("RegisterSystemDelegates"))
        return;
    static const char* const kinds[] = {
        "Action",           "Action_int",    "Action_bool",    "Action_string", "Action_AsyncOperation",
        "Action_NotiData",  "Predicate_int", "Comparison_int", "Func_int_int",  "Func_bool",
        "Func_string_bool",
    };
    lua_State* L = state.L();
    BINDING_STACK_GUARD(L, 0);
    state.PushModule("System");
    for (const char* kind : kinds) {
        std::string qualified = std::string("System.") + kind;
        lua_newtable(L);
        // Each kind gets its own closure with its full name as upvalue 1, which the error message
        // prints. The closure serves both as New and as __call of the metatable.
        lua_pushstring(L, qualified.c_str());
        lua_pushcclosure(L, &DelegateConstructor, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "New");
        lua_createtable(L, 0, 1);
        lua_insert(L, -2);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, -2);
        lua_setfield(L, -2, kind);
    }
    lua_pop(L, 1);
}

} // namespace binding
