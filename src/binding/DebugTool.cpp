/*
 * Builds the list a script debugger shows for a host object. GetUserDataInfo finds the object
 * among the arguments, Entries decides between listing elements and listing properties, and Read
 * calls the getter or indexer under pcall and passes the result to Describe. One failing member
 * thus becomes a Null entry and does not end the listing. The finished entries are copied into a
 * script list at the end.
 */
#include "binding/DebugTool.h"

#include "binding/Class.h"
#include "binding/Collections.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace binding {

namespace {

/// Describes the value on top of the stack (pops it) under `name`.
LuaValueInfo Describe(lua_State* L, std::string name) {
    // The value is popped on both ways out, so callers need no cleanup of their own.
    LuaValueInfo info;
    info.name = std::move(name);
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
        info.valueType = " ";
        info.valueStr = "Null";
        lua_pop(L, 1);
        return info;
    }
    switch (type) {
    case LUA_TBOOLEAN:
        info.valueType = "Boolean";
        info.isValue = true;
        break;
    case LUA_TNUMBER: {
        const double v = lua_tonumber(L, -1);
        const bool whole = std::isfinite(v) && std::floor(v) == v;
        // The split is by magnitude: 3 gives Int32, 2147483648 gives Int64 and 2.5 gives Double.
        // NaN and the infinities are not finite, so they count as Double too.
        info.valueType = !whole ? "Double" : std::fabs(v) <= 2147483647.0 ? "Int32" : "Int64";
        info.isValue = true;
        break;
    }
    case LUA_TSTRING:
        info.valueType = "String";
        info.isValue = true;
        break;
    case LUA_TTABLE:
        info.valueType = "LuaTable";
        break;
    case LUA_TFUNCTION:
        info.valueType = "LuaFunction";
        break;
    default:
        if (Box* box = ToBox(L, -1))
            info.valueType = box->cls->name;
        else
            info.valueType = lua_typename(L, type);
        break;
    }
    // The text as tostring gives it (host objects through their __tostring).
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, -2);
    // The call can fail, as __tostring may raise an error; the text then stays empty. Success and
    // failure both leave one value, so the pop of two removes that and the described value.
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
        info.valueStr = lua_tostring(L, -1);
    lua_pop(L, 2);
    return info;
}

// Gives the same fields as Describe gives for nil, so a failed read and a nil result look alike.
LuaValueInfo Unreadable(std::string name) {
    LuaValueInfo info;
    info.name = std::move(name);
    info.valueType = " ";
    info.valueStr = "Null";
    return info;
}

/// Calls fn (at fnIdx) with the object at objIdx and, when index >= 0, the index; describes the
/// result, or an unreadable entry when the call fails.
LuaValueInfo Read(lua_State* L, int fnIdx, int objIdx, long long index, std::string name) {
    // Pushes copies, so the function and the object stay in place for the next read. A negative
    // index stands for a getter call, which takes the object alone.
    lua_pushvalue(L, fnIdx);
    lua_pushvalue(L, objIdx);
    int nargs = 1;
    if (index >= 0) {
        lua_pushnumber(L, static_cast<double>(index));
        ++nargs;
    }
    if (lua_pcall(L, nargs, 1, 0) != 0) {
        // Removes the error message, which keeps the stack level across a failed read.
        lua_pop(L, 1);
        return Unreadable(std::move(name));
    }
    return Describe(L, std::move(name));
}

std::string IndexName(long long i) {
    return "[" + std::to_string(i) + "]";
}

/// The entries for the value at idx (absolute).
std::vector<LuaValueInfo> Entries(lua_State* L, int idx) {
    std::vector<LuaValueInfo> out;
    Box* box = ToBox(L, idx);
    if (!box)
        return out;
    const ClassInfo* cls = box->cls;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->gettersRef);
    const int getters = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methodsRef);
    const int methods = lua_gettop(L);
    // The three pushes fix the slots used below: Length at getItem - 2, Count at getItem - 1.
    // Length is considered for Engine.Array alone; another class that has Length but no Count is
    // listed by its properties.
    lua_getfield(L, getters, "Length");
    lua_getfield(L, getters, "Count");
    lua_getfield(L, methods, "get_Item");
    const int getItem = lua_gettop(L);
    const bool array = cls->qualified == "Engine.Array";
    const int countGetter = array ? getItem - 2 : getItem - 1;
    if ((array || !lua_isnil(L, countGetter)) && !lua_isnil(L, getItem)) {
        lua_pushvalue(L, countGetter);
        lua_pushvalue(L, idx);
        long long count = 0;
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TNUMBER) {
            const double n = lua_tonumber(L, -1);
            // The cap keeps the cast defined for huge or infinite counts. If the getter fails or
            // gives no number, count stays 0 and the list is empty.
            count = n > 0 ? static_cast<long long>(std::min(n, 1e9)) : 0; // NaN reads as 0
        }
        lua_pop(L, 1);
        for (long long i = 0; i < count; ++i)
            out.push_back(Read(L, getItem, idx, i, IndexName(i)));
        lua_settop(L, getters - 1);
        return out;
    }
    // Every property, by name (the getters table holds the inherited and the static ones too).
    std::vector<std::string> names;
    // Only true string keys are converted, because lua_tostring would change a number key in place
    // and confuse lua_next. The names are collected first and sorted, as the table's own order is
    // unspecified.
    lua_pushnil(L);
    while (lua_next(L, getters) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        lua_getfield(L, getters, name.c_str());
        // The getter just pushed is on top, and -1 makes Read pass no index.
        out.push_back(Read(L, lua_gettop(L), idx, -1, name));
        lua_pop(L, 1);
    }
    lua_settop(L, getters - 1);
    return out;
}

using InfoB = ClassBuilder<LuaValueInfo>;
const Member kInfoMembers[] = {
    InfoB::Constructor<>(),
    InfoB::Property<&LuaValueInfo::name>("name"),
    InfoB::Property<&LuaValueInfo::valueType>("valueType"),
    InfoB::Property<&LuaValueInfo::valueStr>("valueStr"),
    InfoB::Property<&LuaValueInfo::isValue>("isValue"),
};

int GetUserDataInfo(lua_State* L) {
    const CallSite* site = detail::Site(L);
    return detail::Guarded(L, site, [L, site]() -> int {
        State& s = *site->state;
        // LuaDebugTool.getUserDataInfo(obj), or tool:getUserDataInfo(obj).
        int idx = 1;
        // With the colon form the tool itself is argument 1 and the object is argument 2.
        if (Box* box = ToBox(L, 1); box && box->cls == &ClassOf<LuaDebugTool>(s))
            idx = 2;
        // Cuts extra arguments and fills a missing one with nil, for which Entries returns an
        // empty list.
        lua_settop(L, idx);
        const std::vector<LuaValueInfo> entries = Entries(L, idx);
        PushValueList(L, s, entries.size());
        int i = 0;
        for (const LuaValueInfo& info : entries) {
            PushNewInline<LuaValueInfo>(L, s, info);
            // Slots count from 1, so entry "[0]" of an array goes into slot 1.
            lua_rawseti(L, -2, ++i);
        }
        lua_pop(L, 1);
        return 1;
    });
}

/// A method that is also reached through the class table (LuaDebugTool.getUserDataInfo(obj)).
Member Either(const char* name, lua_CFunction fn) {
    // The function receives one argument in the dot form and two in the colon form and sorts that
    // out itself, so the member fixes no argument count.
    Member m;
    m.kind = MemberKind::Method;
    m.name = name;
    m.function = fn;
    m.minArgs = 0;
    m.maxArgs = -1;
    return m;
}

using ToolB = ClassBuilder<LuaDebugTool>;
const Member kToolMembers[] = {
    ToolB::Constructor<>(),
    Either("getUserDataInfo", &GetUserDataInfo),
};

} // namespace

// Both classes have to be registered before a script calls the tool, since GetUserDataInfo looks
// up the one and creates objects of the other.
void RegisterDebugTool(State& state) {
    state.Register(ToolB::Describe("", "LuaDebugTool", kToolMembers));
    state.Register(InfoB::Describe("", "LuaValueInfo", kInfoMembers));
}

} // namespace binding
