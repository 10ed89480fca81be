// Script registration of the base library's own types (module "System"): Object, String, Type,
// Delegate and Enum, and the global typeof(Class). The collections and the delegate adapters are
// registered by their own openers.

#include "binding/Binding.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/ScriptType.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall::enginetypes {

namespace {

constexpr const char* kSystem = "System";

// --- Object: equality and text of any value ---
struct ObjectClass {};
// Compares without calling metamethods: two separate host objects stay different here even if
// their __eq would call them equal.
int ReferenceEquals(lua_State* L) {
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}
// Unlike ReferenceEquals, lua_equal honours an __eq metamethod, so types that define one are
// compared by their own rule.
int Equals(lua_State* L) {
    lua_pushboolean(L, lua_equal(L, 1, 2));
    return 1;
}
int ToString(lua_State* L) {
    // Rejects a call with no argument at all, while an explicit nil is accepted and becomes "nil".
    luaL_checkany(L, 1);
    // The global tostring is looked up on each call, so __tostring metamethods apply, and so does
    // a replacement that a script has installed under that name.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}
using ObjectB = binding::ClassBuilder<ObjectClass>;
const binding::Member kObjectMembers[] = {
    ObjectB::Raw("ReferenceEquals", &ReferenceEquals, false),
    ObjectB::Raw("Equals", &Equals, false),
    ObjectB::Raw("ToString", &ToString, false),
};

// --- String ---
struct StringClass {};
bool IsNullOrEmpty(std::optional<std::string> s) {
    return !s || s->empty();
}
bool IsNullOrWhiteSpace(std::optional<std::string> s) {
    // An empty string also ends up as npos, so it counts as white space. Only the six ASCII
    // characters listed are skipped; a no-break space in UTF-8 counts as text.
    return !s || s->find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}
std::string Join(std::string separator, std::vector<std::string> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first. Empty parts keep theirs, so "a", "",
        // "b" joined with "," give "a,,b", and an empty list gives an empty string.
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

/// String.Format(format, ...): "{0}" takes the first argument after the format; "{{" and "}}" are
/// braces. An index without an argument or an unclosed brace is an error naming the position.
int Format(lua_State* L) {
    size_t len = 0;
    const char* fmt = luaL_checklstring(L, 1, &len);
    // The format itself is argument 1 and is not counted, so valid placeholder indices run from 0
    // to argc - 1. This is read before the buffer starts, since a luaL_Buffer may keep pieces of
    // its own on the stack.
    const int argc = lua_gettop(L) - 1;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < len; ++i) {
        const char c = fmt[i];
        // Doubled braces must be tested before single ones. For "{{0}}" this step writes "{" and
        // skips the second brace, "0" is copied as text, and the next branch writes "}", giving
        // "{0}" instead of an argument.
        if (c == '{' && i + 1 < len && fmt[i + 1] == '{') {
            luaL_addchar(&b, '{');
            ++i;
        } else if (c == '}' && i + 1 < len && fmt[i + 1] == '}') {
            luaL_addchar(&b, '}');
            ++i;
        } else if (c == '{') {
            size_t j = i + 1;
            int index = 0;
            bool digits = false;
            // The bound on index stops the digits before the int can overflow: at most one more
            // digit is taken after 999, so the value stays below 10000. A longer number leaves j
            // on a digit and is then refused as a bad placeholder.
            while (j < len && fmt[j] >= '0' && fmt[j] <= '9' && index < 1000) {
                index = index * 10 + (fmt[j] - '0');
                digits = true;
                ++j;
            }
            // Only digits may stand between the braces, so "{}", "{x}" and "{0:F2}" all fail here.
            // Positions in messages count from 1: a bad brace at the very start is position 1.
            if (!digits || j >= len || fmt[j] != '}')
                return luaL_error(L, "String.Format: bad placeholder at position %d",
                                  static_cast<int>(i + 1));
            if (index >= argc)
                return luaL_error(L, "String.Format: placeholder {%d} has no argument (%d given)", index,
                                  argc);
            lua_getglobal(L, "tostring");
            // Placeholder 0 lives at stack index 2, after the format, hence the offset. For "{12}"
            // the loop has built 1 and then 12, and index 14 is pushed. Indexing from the bottom
            // keeps this right whatever the buffer has put on top.
            lua_pushvalue(L, index + 2);
            lua_call(L, 1, 1);
            // Takes the text off the top of the stack, which leaves the stack as the buffer had
            // it. That balance is required between any two buffer operations.
            luaL_addvalue(&b);
            // Moves to the closing brace; the loop's own increment then steps past it. In "{0}}}"
            // the two remaining braces are therefore read as an escaped "}".
            i = j;
        } else if (c == '}') {
            return luaL_error(L, "String.Format: unmatched '}' at position %d", static_cast<int>(i + 1));
        } else {
            luaL_addchar(&b, c);
        }
    }
    luaL_pushresult(&b);
    return 1;
}
using StringB = binding::ClassBuilder<StringClass>;
const binding::Member kStringMembers[] = {
    StringB::Constant("Empty", ""),
    StringB::Static<&IsNullOrEmpty>("IsNullOrEmpty"),
    StringB::Static<&IsNullOrWhiteSpace>("IsNullOrWhiteSpace"),
    StringB::Static<&Join>("Join"),
    StringB::Raw("Format", &Format, false),
};

// --- Type ---
ScriptType GetType(std::string fullName) {
    // typeof("") reaches this check as well, because the script function forwards strings to
    // GetType.
    if (fullName.empty())
        throw std::invalid_argument("Type.GetType: the name is empty");
    return ScriptType::Named(std::move(fullName));
}
std::string TypeName(const ScriptType& t) {
    return t.name;
}
std::string TypeFullName(const ScriptType& t) {
    return t.fullName;
}
// Equality goes by full name, so two types that share only their short name are different.
bool TypeEquals(const ScriptType& t, const ScriptType& other) {
    return t.fullName == other.fullName;
}
using TypeB = binding::ClassBuilder<ScriptType>;
const binding::Member kTypeMembers[] = {
    TypeB::Static<&GetType>("GetType"),         TypeB::ReadOnly<&TypeName>("Name"),
    TypeB::ReadOnly<&TypeFullName>("FullName"), TypeB::Method<&TypeFullName>("ToString"),
    TypeB::Method<&TypeEquals>("Equals"),
};

// --- Delegate: several script functions called as one ---
int CombinedCall(lua_State* L) {
    const int argc = lua_gettop(L);
    // Upvalue 1 holds the number of functions and upvalues 2 to count + 1 hold the functions
    // themselves, as Combine laid them out.
    const int count = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
    int results = 0;
    for (int i = 1; i <= count; ++i) {
        // Drops the results of the previous function, so that the original arguments are again the
        // only thing on the stack and the next function receives the same values.
        lua_settop(L, argc);
        lua_pushvalue(L, lua_upvalueindex(i + 1));
        for (int a = 1; a <= argc; ++a)
            lua_pushvalue(L, a);
        // The call is not protected: an error in one function goes straight to the caller and the
        // functions after it do not run.
        lua_call(L, argc, LUA_MULTRET);
        // What lies above the original arguments is what this function returned. With two
        // arguments and a top of 5, that is three results.
        results = lua_gettop(L) - argc;
    }
    return results; // the last function's results, as a multicast delegate answers
}
int Combine(lua_State* L) {
    const int n = lua_gettop(L);
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
        // Nil arguments are skipped, so a script can combine onto a variable that is still empty.
        // Anything else that is not a function raises an error.
        if (lua_isnil(L, i))
            continue;
        luaL_checktype(L, i, LUA_TFUNCTION);
        ++kept;
    }
    // A Lua 5.1 C closure can hold at most 255 upvalues, and one of them is taken by the count, so
    // the limit leaves some room. A function made by an earlier Combine counts as one here.
    if (kept > 250)
        return luaL_error(L, "Delegate.Combine: too many functions (%d)", kept);
    if (kept == 0) {
        lua_pushnil(L);
        return 1;
    }
    // The count has to be pushed first to become upvalue 1. The functions follow in argument
    // order, which is also the order they are called in; one given twice is called twice.
    lua_pushinteger(L, kept);
    for (int i = 1; i <= n; ++i)
        if (!lua_isnil(L, i))
            lua_pushvalue(L, i);
    lua_pushcclosure(L, &CombinedCall, kept + 1);
    return 1;
}
int DynamicInvoke(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // The function is at index 1, so everything above it is passed on. The call consumes both, and
    // what remains on the stack is exactly the results.
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
struct DelegateClass {};
using DelegateB = binding::ClassBuilder<DelegateClass>;
const binding::Member kDelegateMembers[] = {
    DelegateB::Raw("Combine", &Combine, false),
    DelegateB::Raw("DynamicInvoke", &DynamicInvoke, false),
};

// --- Enum: the registered enumerations are tables of name = value ---
int GetName(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    // A nil key starts the traversal. The order of lua_next is unspecified, so when several names
    // share a value, which of them is returned is not fixed.
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        // The key is tested with lua_type and not converted, because lua_tostring would change a
        // numeric key in place and confuse the next lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_equal(L, -1, 2)) {
            // Removing the value leaves the matching name on top as the result.
            lua_pop(L, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}
/// Names in value order (then name order for equal values), so the answer does not depend on hashing.
int GetNames(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "sort");
    lua_newtable(L);
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        // Only string keys with numeric values count as enumeration members; other entries of the
        // table are passed over.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
            // The key is copied before it is stored, since lua_rawseti pops what it stores and
            // lua_next still needs the original. With key, value and copy above it, the list sits
            // at -4.
            lua_pushvalue(L, -2);
            lua_rawseti(L, -4, ++n);
        }
        lua_pop(L, 1);
    }
    lua_pushvalue(L, -1); // the list, for sort
    lua_pushvalue(L, 1);
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int {
            lua_getfield(S, lua_upvalueindex(1), lua_tostring(S, 1));
            lua_getfield(S, lua_upvalueindex(1), lua_tostring(S, 2));
            const lua_Number a = lua_tonumber(S, -2), b = lua_tonumber(S, -1);
            lua_pushboolean(S, a < b || (a == b && lua_lessthan(S, 1, 2)));
            return 1;
        },
        1);
    lua_call(L, 2, 0);
    return 1;
}
int Parse(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const char* name = luaL_checkstring(L, 2);
    lua_getfield(L, 1, name);
    // Testing for a number rejects both unknown names and fields of other types reachable through
    // the table. The lookup is case-sensitive, and the number found stays on top as the result.
    if (lua_type(L, -1) != LUA_TNUMBER)
        return luaL_error(L, "Enum.Parse: '%s' is not a value of the enumeration", name);
    return 1;
}
int IsDefined(lua_State* L) {
    // Pads a missing second argument with nil, so the luaL_checkany in GetName passes and the
    // answer is false instead of an error.
    lua_settop(L, 2);
    // Called as a plain C++ function on the same stack. It leaves either a name or nil on top, so
    // its return value is not needed.
    GetName(L);
    lua_pushboolean(L, !lua_isnil(L, -1));
    return 1;
}
struct EnumClass {};
using EnumB = binding::ClassBuilder<EnumClass>;
const binding::Member kEnumMembers[] = {
    EnumB::Raw("GetName", &GetName, false),
    EnumB::Raw("GetNames", &GetNames, false),
    EnumB::Raw("Parse", &Parse, false),
    EnumB::Raw("IsDefined", &IsDefined, false),
};

// typeof(Class): the Type of a class table (found by walking the modules), of a host object, or of
// a dotted name.
constexpr const char* kTypeofChunk = R"lua(
local Type = ...
local roots = { "", "Engine", "System", "LuaFramework", "GameFramework", "Skeletal" }
local names = setmetatable({}, { __mode = "k" })
local function scan()
  for _, root in ipairs(roots) do
    local module = root == "" and _G or _G[root]
    if type(module) == "table" then
      for key, value in pairs(module) do
        if type(key) == "string" and type(value) == "table" and getmetatable(value) and names[value] == nil then
          names[value] = root == "" and key or (root .. "." .. key)
        end
      end
    end
  end
end
function typeof(x)
  local kind = type(x)
  if kind == "string" then return Type.GetType(x) end
  if kind == "table" then
    if names[x] == nil then scan() end
    local name = names[x]
    if name then return Type.GetType(name) end
    error("typeof: not a registered class", 2)
  end
  if kind == "userdata" then
    local meta = getmetatable(x)
    if meta and meta.__name then return Type.GetType(meta.__name) end
  end
  error("typeof: class, object or name expected, got " .. kind, 2)
end
)lua";

} // namespace

void OpenBaseLibraryTypes(binding::State& state) {
    state.Register(ObjectB::Describe(kSystem, "Object", kObjectMembers));
    state.Register(StringB::Describe(kSystem, "String", kStringMembers));
    state.Register(TypeB::Describe(kSystem, "Type", kTypeMembers));
    state.Register(DelegateB::Describe(kSystem, "Delegate", kDelegateMembers));
    state.Register(EnumB::Describe(kSystem, "Enum", kEnumMembers));
    // The typeof chunk remembers names per class table with weak keys and scans the modules again
    // when it meets an unknown table, so classes registered after this point are found too.
    // Globals are scanned first: a class reachable both globally and through a module gets its
    // bare global name.
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    // The leading "=" makes Lua show the chunk name as plain "typeof" in error messages. A failed
    // load leaves its message on the stack, and it is copied into the exception before restore
    // goes out of scope.
    if (luaL_loadbuffer(L, kTypeofChunk, std::char_traits<char>::length(kTypeofChunk), "=typeof") != 0)
        throw std::logic_error(std::string("typeof: ") + lua_tostring(L, -1));
    // This is the single argument of the chunk, which keeps it as Type and calls GetType on it.
    // Type must therefore be registered above before the chunk runs.
    state.PushModule("System.Type");
    if (lua_pcall(L, 1, 0, 0) != 0)
        throw std::logic_error(std::string("typeof: ") + lua_tostring(L, -1));
}

} // namespace hall::enginetypes
