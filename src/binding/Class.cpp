// Class registration: metatables, class tables and overload sets built from a ClassDesc.

#include "binding/Class.h"

#include "binding/StackGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace binding {

namespace detail {

namespace {

/// Level of the script code that made the call. Property accessors are tail calls of the Lua-side
/// __index/__newindex closures, so for them too the caller is the script.
constexpr int kCallerLevel = 1;

} // namespace

// Leaves one message on the stack: the script position, then a text chosen by the kind of call
// site. The index is a Lua stack position, so for a method 1 is self and the script's arguments
// start at 2; index 3 reads as bad argument #2.
void PushArgError(lua_State* L, const CallSite* site, const ArgError& error) {
    luaL_where(L, kCallerLevel);
    const char* detail = error.Detail().c_str();
    int index = error.Index();
    switch (site->kind) {
    case SiteKind::Method:
        if (index <= 1)
            lua_pushfstring(L, "calling '%s' on bad self (%s)", site->name.c_str(), detail);
        else
            lua_pushfstring(L, "bad argument #%d to '%s' (%s)", index - 1, site->name.c_str(), detail);
        break;
    case SiteKind::Function:
        lua_pushfstring(L, "bad argument #%d to '%s' (%s)", index, site->name.c_str(), detail);
        break;
    case SiteKind::Constructor:
        lua_pushfstring(L, "bad argument #%d to '%s' (%s)", index, site->qualified.c_str(), detail);
        break;
    case SiteKind::Getter:
        lua_pushfstring(L, "bad self for '%s' (%s)", site->qualified.c_str(), detail);
        break;
    // For an instance setter, index 1 is self and anything above it is the value. A static setter
    // has no self, so each of its failures reads as a bad value.
    case SiteKind::Setter:
    case SiteKind::StaticSetter:
        if (index <= 1 && site->kind == SiteKind::Setter)
            lua_pushfstring(L, "bad self for '%s' (%s)", site->qualified.c_str(), detail);
        else
            lua_pushfstring(L, "bad value for '%s' (%s)", site->qualified.c_str(), detail);
        break;
    case SiteKind::StaticGetter:
        lua_pushfstring(L, "%s: %s", site->qualified.c_str(), detail);
        break;
    }
    // Joins position and message, so exactly one value is left pushed.
    lua_concat(L, 2);
}

// prefixName is for texts that do not say which member failed; the qualified name is then put in
// front, as in "Engine.AudioSource.clip: reason".
void PushFailure(lua_State* L, const CallSite* site, const char* what, bool prefixName) {
    luaL_where(L, kCallerLevel);
    if (prefixName)
        lua_pushfstring(L, "%s: %s", site->qualified.c_str(), what);
    else
        lua_pushstring(L, what);
    lua_concat(L, 2);
}

// The dynamic type of the exception decides the wording. An ArgError still has to be phrased from
// the site and its index, script and binding errors carry a finished text, and other exceptions
// get the member's qualified name so that a bare what() can be placed.
void PushCaught(lua_State* L, const CallSite* site, const std::exception& error) {
    if (const auto* arg = dynamic_cast<const ArgError*>(&error))
        PushArgError(L, site, *arg);
    else if (dynamic_cast<const ScriptError*>(&error) || dynamic_cast<const BindingError*>(&error))
        PushFailure(L, site, error.what(), false);
    else
        PushFailure(L, site, error.what(), true);
}

namespace {

// Extends CallSite so that one upvalue serves both the dispatcher and the overload it picks. The
// cast back in OverloadThunk holds because AddMembers pairs that thunk with an OverloadSite and
// with no other site type.
struct OverloadSite : CallSite {
    std::vector<Member> entries;
};

// Lists the arguments from index first up to the top for an error text, for example (AudioSource,
// number). A bound object shows its class name in place of its bare Lua type.
std::string DescribeArguments(lua_State* L, int first) {
    std::string text = "(";
    for (int i = first; i <= lua_gettop(L); ++i) {
        if (i > first)
            text += ", ";
        Box* box = ToBox(L, i);
        text += box ? box->cls->name.c_str() : luaL_typename(L, i);
    }
    return text + ")";
}

// Picks an overload by argument count first, and by argument types only when several fit. For
// mm:Play("a", 1.5) the stack holds 3 values and first is 2, so given is 3 - 2 + 1 = 2, and an
// entry that takes exactly one argument drops out.
int OverloadThunk(lua_State* L) {
    const auto* site = static_cast<const OverloadSite*>(Site(L));
    const Member* chosen = nullptr;
    // The choice is made inside Guarded because it can throw; the chosen function runs after it,
    // outside. Dereferencing chosen at the end relies on Guarded not returning normally once
    // something was thrown.
    int status = Guarded(L, site, [&]() -> int {
        int first = site->kind == SiteKind::Method ? 2 : 1;
        int given = lua_gettop(L) - first + 1;
        // A method called with a dot and no values has an empty stack: 0 - 2 + 1 is -1, which
        // counts as no arguments.
        if (given < 0)
            given = 0;
        const Member* only = nullptr;
        int candidates = 0;
        for (const Member& m : site->entries) {
            if (given >= m.minArgs && (m.maxArgs < 0 || given <= m.maxArgs)) {
                only = &m;
                ++candidates;
            }
        }
        if (candidates == 0)
            throw BindingError("bad arguments to '" + site->qualified + "' (no overload takes " +
                               std::to_string(given) + (given == 1 ? " argument)" : " arguments)"));
        // A sole candidate is taken without its type check, so a wrong argument is left to that
        // function to report instead of appearing as a failed overload match.
        if (candidates == 1) {
            chosen = only;
            return 0;
        }
        // Registration order decides between overloads that both accept the arguments, so the more
        // specific one has to be listed first. An entry without a match function accepts any
        // arguments of the right count.
        for (const Member& m : site->entries) {
            if (given >= m.minArgs && (m.maxArgs < 0 || given <= m.maxArgs) &&
                (!m.match || m.match(L, first, *site->state))) {
                chosen = &m;
                return 0;
            }
        }
        throw BindingError("bad arguments to '" + site->qualified + "' (no overload matches " +
                           DescribeArguments(L, first) + ")");
    });
    (void)status;
    // The chosen overload reads the same upvalue (this overload set), so it reports under its name.
    return chosen->function(L);
}

// Equal count ranges and equal parameter tags make two overloads the same declaration. If one side
// has no tag list, they are equal only when the other has none either.
bool SameSignature(const Member& a, const Member& b) {
    if (a.minArgs != b.minArgs || a.maxArgs != b.maxArgs || a.signatureSize != b.signatureSize)
        return false;
    if (!a.signature || !b.signature)
        return a.signature == b.signature;
    for (int i = 0; i < a.signatureSize; ++i)
        if (a.signature[i] != b.signature[i])
            return false;
    return true;
}

// End of an assignment to an instance that no setter took; it raises an error and does not return.
// Upvalue 1 is the class and upvalue 2 its getters table: a key with a getter is a property that
// cannot be written, any other key is unknown.
int InstanceAssignFail(lua_State* L) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Level 2 skips the function that called this one, so the position is that of the code behind
    // it.
    luaL_where(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2)); // getters
    bool readOnly = !lua_isnil(L, -1);
    lua_pop(L, 1);
    // The type is tested first because lua_tostring would turn a numeric key into a string in
    // place. A key that is not a string is shown by its type name.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    if (readOnly)
        lua_pushfstring(L, "%s.%s is read-only", cls->name.c_str(), key);
    else
        lua_pushfstring(L, "%s has no property '%s'", cls->name.c_str(), key);
    lua_concat(L, 2);
    return lua_error(L);
}

// Handles writes to a class table that no static setter took. Constants (upvalue 2) and static
// getters (upvalue 3) are refused: both live outside the class table, so a raw store would hide
// them from later reads.
int ClassAssignFail(lua_State* L) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2)); // constants
    bool readOnly = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3)); // static getters
    readOnly = readOnly || !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!readOnly) {
        // Scripts may extend class tables with their own fields.
        lua_settop(L, 3);
        // The stack is now exactly table, key and value. The raw store bypasses __newindex, which
        // would lead back here.
        lua_rawset(L, 1);
        return 0;
    }
    luaL_where(L, 2);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    lua_pushfstring(L, "%s.%s is read-only", cls->name.c_str(), key);
    lua_concat(L, 2);
    return lua_error(L);
}

// Shallow copy that overwrites equal keys in the target. Both indices must be absolute, since the
// values pushed here would shift relative ones.
void CopyTable(lua_State* L, int from, int to) {
    lua_pushnil(L);
    while (lua_next(L, from) != 0) {
        // The stack goes from key, value to key, key, value: rawset consumes the upper pair, and
        // the lower key stays for lua_next.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, to);
    }
}

void PushConstant(lua_State* L, const ConstantValue& c) {
    switch (c.type) {
    case ConstantValue::Boolean:
        lua_pushboolean(L, c.boolean);
        break;
    case ConstantValue::Number:
        lua_pushnumber(L, c.number);
        break;
    case ConstantValue::Text:
        // lua_pushstring would push nil for a null pointer, so a text constant without text
        // becomes an empty string.
        lua_pushstring(L, c.text ? c.text : "");
        break;
    case ConstantValue::Nil:
        lua_pushnil(L);
        break;
    }
}

// The kinds that may share one name as overloads; GroupMembers refuses a second property or
// constant.
bool IsCallable(MemberKind k) {
    return k == MemberKind::Method || k == MemberKind::Static || k == MemberKind::Constructor;
}

} // namespace

// Throws in each case. NaN and infinity get their own wording; for finite values 17 significant
// digits tell any two doubles apart, so the refused number is not shown as its neighbour.
void ThrowNotInteger(int idx, double v, const char* typeName) {
    char text[96];
    if (std::isnan(v))
        std::snprintf(text, sizeof text, "%s expected, got NaN", typeName);
    else if (std::isinf(v))
        std::snprintf(text, sizeof text, "%s expected, got %sinfinity", typeName, v < 0 ? "-" : "");
    else
        std::snprintf(text, sizeof text, "number %.17g is outside the range of %s", v, typeName);
    throw ArgError(idx, text);
}

// Reads an enumeration argument given as a number or as a value name. With a registered
// enumeration the number must equal a listed value, so 1.5 or an unlisted 7 falls through to the
// error. Without one, a number has only to pass CheckedInteger, and a string is refused.
long long GetEnum(lua_State* L, int idx, const State& s, int typeId) {
    const EnumInfo* info = s.FindEnum(typeId);
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double v = lua_tonumber(L, idx);
        if (!info)
            return CheckedInteger<long long>(v, idx);
        for (const auto& [name, value] : info->values)
            if (static_cast<double>(value) == v)
                return value;
    } else if (info && lua_type(L, idx) == LUA_TSTRING) {
        const char* text = lua_tostring(L, idx);
        for (const auto& [name, value] : info->values)
            if (name == text)
                return value;
    }
    // The text names the accepted values, for example: Module.Kind expected (one of A, B), got 7.
    std::string detail = info ? info->qualified : std::string("enumeration");
    detail += " expected";
    if (info) {
        detail += " (one of ";
        for (std::size_t i = 0; i < info->values.size(); ++i) {
            if (i)
                detail += ", ";
            detail += info->values[i].first;
        }
        detail += ")";
    }
    detail += ", got ";
    if (lua_type(L, idx) == LUA_TSTRING)
        detail += std::string("'") + lua_tostring(L, idx) + "'";
    else if (lua_type(L, idx) == LUA_TNUMBER) {
        // lua_tostring converts a number in place, so it works on a copy and the script's argument
        // keeps its type.
        lua_pushvalue(L, idx);
        detail += lua_tostring(L, -1);
        lua_pop(L, 1);
    } else
        detail += TypeNameAt(L, idx);
    throw ArgError(idx, detail);
}

// The non-throwing counterpart of GetEnum. For an unregistered enumeration any number passes here,
// while GetEnum still puts it through CheckedInteger.
bool IsEnum(lua_State* L, int idx, const State& s, int typeId) {
    int type = lua_type(L, idx);
    if (type != LUA_TNUMBER && type != LUA_TSTRING)
        return false;
    const EnumInfo* info = s.FindEnum(typeId);
    if (!info)
        return type == LUA_TNUMBER;
    for (const auto& [name, value] : info->values) {
        if (type == LUA_TNUMBER ? static_cast<double>(value) == lua_tonumber(L, idx)
                                : name == lua_tostring(L, idx))
            return true;
    }
    return false;
}

// Accepts both {x = 1, y = 2} and {1, 2}: the named field is tried first, the array slot when the
// name holds no number. A numeric string is refused, since lua_type is compared and nothing is
// converted.
float VectorComponent(lua_State* L, int idx, const char* name, int slot) {
    lua_getfield(L, idx, name);
    if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        lua_rawgeti(L, idx, slot);
    }
    if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        throw ArgError(idx, std::string("vector component '") + name + "' must be a number");
    }
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// The count is clamped to 2..4 before it becomes an index: a count of 3 gives keys[1], and a count
// outside the range still lands inside the array.
const char* VectorMetatableKey(int count) {
    static const char* const keys[] = {"binding.Vector2", "binding.Vector3", "binding.Vector4"};
    return keys[std::clamp(count, 2, 4) - 2];
}

// Builds a table with named components; count must not exceed 4, the number of names.
void PushVector(lua_State* L, const float* components, int count) {
    static const char* const names[] = {"x", "y", "z", "w"};
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, components[i]);
        lua_setfield(L, -2, names[i]);
    }
    // The metatable is optional: while none is stored under this key, the vector stays a plain
    // table with readable fields.
    lua_getfield(L, LUA_REGISTRYINDEX, VectorMetatableKey(count));
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

} // namespace detail

namespace detail {

namespace {

/// A class's registration table grouped by name, in the order of first appearance.
using MemberGroups = std::vector<std::pair<std::string, std::vector<const Member*>>>;

// Groups the members and checks the declaration before the callers change any Lua table. The
// groups hold pointers into desc.members, so that array must outlive them.
MemberGroups GroupMembers(const ClassDesc& desc, const std::string& qualified) {
    MemberGroups groups;
    for (std::size_t i = 0; i < desc.memberCount; ++i) {
        const Member& m = desc.members[i];
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == m.name; });
        if (it == groups.end()) {
            groups.push_back({m.name, {&m}});
            continue;
        }
        const Member& first = *it->second.front();
        // Sharing a name needs the same callable kind. A repeated property or constant, or a
        // static beside a method of the same name, is refused.
        if (!IsCallable(m.kind) || first.kind != m.kind)
            throw std::logic_error(qualified + "." + m.name + " is declared twice");
        // Each earlier overload is compared, since two equal signatures would leave the choice to
        // their order alone.
        for (const Member* other : it->second)
            if (SameSignature(*other, m))
                throw std::logic_error(qualified + "." + m.name + ": two overloads with the same signature");
        it->second.push_back(&m);
    }
    // Looking at front() is enough, because all members of a group have the same kind by now.
    for (const auto& [name, members] : groups)
        if (members.front()->kind == MemberKind::Constructor && desc.ownership == Ownership::Borrowed)
            throw std::logic_error(qualified + ": a constructor needs Lua or shared ownership");
    return groups;
}

/// What the API reference and the surface checks know of one member.
MemberInfo DescribeMember(const std::vector<const Member*>& overloads) {
    // The first overload stands for the group in name and kind, which GroupMembers has made sure
    // are equal. Properties and constants have exactly one entry.
    const Member& m = *overloads.front();
    MemberInfo info;
    info.name = m.name;
    switch (m.kind) {
    case MemberKind::Method:
    case MemberKind::Static:
    case MemberKind::Constructor:
        info.surface =
            m.kind == MemberKind::Constructor ? MemberSurface::Constructor : MemberSurface::Function;
        info.isStatic = m.kind != MemberKind::Method;
        for (const Member* e : overloads) {
            OverloadInfo o;
            // Without a signature array the parameter list stays empty, while the count range is
            // still recorded.
            if (e->signature)
                o.params.assign(e->signature, e->signature + e->signatureSize);
            if (e->results)
                o.results.assign(e->results, e->results + e->resultCount);
            o.minArgs = e->minArgs;
            o.maxArgs = e->maxArgs;
            info.overloads.push_back(std::move(o));
        }
        break;
    case MemberKind::Property:
    case MemberKind::StaticProperty:
        info.surface = m.setter ? MemberSurface::Property : MemberSurface::ReadOnlyProperty;
        info.isStatic = m.kind == MemberKind::StaticProperty;
        info.valueTag = m.valueTag;
        break;
    case MemberKind::Constant:
        info.surface = MemberSurface::Constant;
        info.isStatic = true;
        info.constant = m.constant;
        // The text is copied into info.text and the pointer cleared, so the record does not depend
        // on the descriptor's memory.
        info.constant.text = nullptr;
        if (m.constant.type == ConstantValue::Text && m.constant.text)
            info.text = m.constant.text;
        info.valueTag = m.constant.type == ConstantValue::Boolean  ? kTagBoolean
                        : m.constant.type == ConstantValue::Number ? kTagNumber
                        : m.constant.type == ConstantValue::Text   ? kTagString
                                                                   : kTagAny;
        break;
    }
    return info;
}

/// Members that may replace each other in a later registration: callables, properties, constants.
int SurfaceFamily(MemberSurface surface) {
    // MergeRegistration compares these numbers: a read-only property may replace a writable one, a
    // constant may not.
    switch (surface) {
    case MemberSurface::Function:
    case MemberSurface::Constructor:
        return 0;
    case MemberSurface::Property:
    case MemberSurface::ReadOnlyProperty:
        return 1;
    case MemberSurface::Constant:
        return 2;
    }
    return 3;
}

/// Stack indices of the tables one class's members go into.
struct ClassTables {
    // Absolute indices, so they stay right while members are pushed and popped above them; 0 means
    // not pushed.
    int methods = 0;
    int getters = 0;
    int setters = 0;
    int consts = 0;
    int sgetters = 0;
    int ssetters = 0;
    int classTable = 0;
};

/// Pushes a new class's member tables (the base's instance members and static setters copied in)
/// and its class table under its module, reusing a table scripts may already have put there.
ClassTables PushNewClassTables(State& state, const ClassDesc& desc, const ClassInfo* base) {
    lua_State* L = state.L();
    ClassTables t;
    int* slots[] = {&t.methods, &t.getters, &t.setters, &t.consts, &t.sgetters, &t.ssetters};
    for (int* slot : slots) {
        // Each new table stays on the stack at the index stored for it, ready for the later steps
        // of Register.
        lua_newtable(L);
        *slot = lua_gettop(L);
    }
    if (base) {
        // Static getters need no copy (the class table falls back to the base's); static setters do,
        // or a base's writable static would read as read-only through a derived class.
        int refs[] = {base->methodsRef, base->gettersRef, base->settersRef, base->staticSettersRef};
        // The copy happens before AddMembers runs, so the class's own declarations overwrite the
        // inherited ones.
        int targets[] = {t.methods, t.getters, t.setters, t.ssetters};
        for (int i = 0; i < 4; ++i) {
            if (refs[i] == LUA_NOREF)
                continue;
            lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
            CopyTable(L, lua_gettop(L), targets[i]);
            lua_pop(L, 1);
        }
    }
    state.PushModule(desc.module);
    lua_getfield(L, -1, desc.name);
    // A table that is already there is kept with its fields. Otherwise a new one is stored in the
    // module through a duplicate, so that the table itself stays on top.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, desc.name);
    }
    t.classTable = lua_gettop(L);
    return t;
}

/// Pushes the member tables of a registered class, for a later registration that adds to it.
ClassTables PushExistingClassTables(lua_State* L, const ClassInfo& info) {
    ClassTables t;
    // These are the tables the class has used since its first registration, so members added
    // through them reach it in place.
    std::pair<int*, int> slots[] = {
        {&t.methods, info.methodsRef},        {&t.getters, info.gettersRef},
        {&t.setters, info.settersRef},        {&t.consts, info.constantsRef},
        {&t.sgetters, info.staticGettersRef}, {&t.ssetters, info.staticSettersRef},
        {&t.classTable, info.classTableRef}};
    for (auto [slot, ref] : slots) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        *slot = lua_gettop(L);
    }
    return t;
}

CallSite* NewSite(ClassInfo& info, std::unique_ptr<CallSite> site, const char* name, SiteKind kind) {
    site->name = name;
    site->qualified = info.qualified + "." + name;
    site->cls = &info;
    site->state = info.state;
    site->kind = kind;
    CallSite* raw = site.get();
    info.sites.push_back(std::move(site));
    return raw;
}

// Pushes a C closure whose first upvalue is its site as light userdata. Lua does not keep the site
// alive, so the ClassInfo that owns it must last as long as the closure can be called.
void PushClosure(lua_State* L, lua_CFunction fn, CallSite* site) {
    lua_pushlightuserdata(L, site);
    lua_pushcclosure(L, fn, 1);
    // Its environment is the state's object slots table: engine objects it returns are found there
    // in one call (PushBorrowedResult).
    lua_rawgeti(L, LUA_REGISTRYINDEX, site->state->ObjectSlotsRef());
    lua_setfenv(L, -2);
}

/// Binds each group into the class's tables and records it in info.members.
void AddMembers(lua_State* L, ClassInfo& info, const MemberGroups& groups, const ClassTables& t) {
    for (const auto& [name, members] : groups) {
        const Member& m = *members.front();
        switch (m.kind) {
        case MemberKind::Method:
        case MemberKind::Static:
        case MemberKind::Constructor: {
            SiteKind kind = m.kind == MemberKind::Method   ? SiteKind::Method
                            : m.kind == MemberKind::Static ? SiteKind::Function
                                                           : SiteKind::Constructor;
            // A single member is bound directly and skips overload dispatch.
            if (members.size() == 1) {
                PushClosure(L, m.function, NewSite(info, std::make_unique<CallSite>(), m.name, kind));
            } else {
                auto site = std::make_unique<OverloadSite>();
                // The entries are copied, so the dispatcher does not read desc.members after
                // registration.
                for (const Member* e : members)
                    site->entries.push_back(*e);
                PushClosure(L, &OverloadThunk, NewSite(info, std::move(site), m.name, kind));
            }
            // A method goes into both tables: methods serves object:Name(), the class table serves
            // Class.Name(object). Statics and constructors go into the class table alone.
            if (m.kind == MemberKind::Method) {
                lua_pushvalue(L, -1);
                lua_setfield(L, t.methods, m.name);
            }
            lua_setfield(L, t.classTable, m.name);
            break;
        }
        case MemberKind::Property:
            PushClosure(L, m.function, NewSite(info, std::make_unique<CallSite>(), m.name, SiteKind::Getter));
            lua_setfield(L, t.getters, m.name);
            if (m.setter) {
                PushClosure(L, m.setter,
                            NewSite(info, std::make_unique<CallSite>(), m.name, SiteKind::Setter));
                lua_setfield(L, t.setters, m.name);
            } else {
                lua_pushnil(L);
                lua_setfield(L, t.setters, m.name); // a read-only override hides an inherited setter
            }
            break;
        case MemberKind::StaticProperty:
            PushClosure(L, m.function,
                        NewSite(info, std::make_unique<CallSite>(), m.name, SiteKind::StaticGetter));
            // The duplicate feeds the second setfield, so one getter closure serves reads through
            // the class and through its instances.
            lua_pushvalue(L, -1);
            lua_setfield(L, t.sgetters, m.name);
            lua_setfield(L, t.getters, m.name); // readable through instances too
            if (m.setter) {
                PushClosure(L, m.setter,
                            NewSite(info, std::make_unique<CallSite>(), m.name, SiteKind::StaticSetter));
                lua_setfield(L, t.ssetters, m.name);
            } else {
                lua_pushnil(L);
                lua_setfield(L, t.ssetters, m.name); // a read-only static hides an inherited setter
            }
            break;
        case MemberKind::Constant:
            PushConstant(L, m.constant);
            lua_setfield(L, t.consts, m.name);
            break;
        }
        // InheritAdded later uses these records to see which names the class declares itself.
        info.members.push_back(DescribeMember(members));
    }
}

/// Sets __index and __newindex of both instance metatables from the class's member tables.
void InstallInstanceAccess(lua_State* L, const ClassInfo& info, int factoryRef) {
    // Rebuilds both hooks from the tables in the registry, so the references must already be
    // stored. It has to run again after a merge, because a class that gains its first property can
    // no longer use the plain methods table as __index.
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.methodsRef);
    const int methods = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.gettersRef);
    const int getters = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, factoryRef);
    lua_getfield(L, -1, "instance");
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.settersRef);
    // InstanceAssignFail gets the class and the getters as upvalues, the latter to tell a
    // read-only property from an unknown name.
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    lua_pushvalue(L, getters);
    lua_pushcclosure(L, &InstanceAssignFail, 2);
    // Four arguments go in (methods, getters, setters, the failure function) and two results come
    // out, __index below __newindex.
    lua_call(L, 4, 2);
    const int newindex = lua_gettop(L);
    int index = newindex - 1;
    lua_pushnil(L);
    // With a nil key lua_next looks for the first entry. When it returns 0 it has already popped
    // the key; otherwise key and value have to be dropped.
    if (lua_next(L, getters) == 0)
        index = methods; // no properties: the methods table itself is __index, resolved by the JIT
    else
        lua_pop(L, 2);
    // Both metatables get the same pair, so reads and writes work alike whichever one an object
    // carries.
    for (int ref : {info.metatableRef, info.plainMetatableRef}) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushvalue(L, index);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, newindex);
        lua_setfield(L, -2, "__newindex");
        lua_pop(L, 1);
    }
    lua_pop(L, 5); // __newindex, __index, factory, getters, methods
}

/// Creates the instance metatable and its finaliser-free twin, and stores their references.
void CreateInstanceMetatables(lua_State* L, ClassInfo& info, int sharedMetaRef) {
    lua_newtable(L);
    SetObjectMetamethods(L, sharedMetaRef);
    lua_pushstring(L, info.name.c_str());
    lua_setfield(L, -2, "__name");
    // The finaliser-free twin shares every other field (the same __eq function keeps equality working
    // between objects of either metatable).
    lua_newtable(L);
    // The full metatable lies just below its twin; both indices are computed before CopyTable
    // pushes anything.
    CopyTable(L, lua_gettop(L) - 1, lua_gettop(L));
    lua_pushnil(L);
    lua_setfield(L, -2, "__gc");
    // luaL_ref pops the top value, so the twin is stored first and the full metatable second.
    // Swapping the two lines would exchange their roles.
    info.plainMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    info.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

/// The class table's metatable: constants and static properties, then the base class's table.
void SetClassTableMetatable(lua_State* L, const ClassInfo& info, const ClassTables& t, int factoryRef) {
    lua_newtable(L);
    const int classMeta = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, factoryRef);
    lua_getfield(L, -1, "class");
    lua_pushvalue(L, t.consts);
    lua_pushvalue(L, t.sgetters);
    lua_pushvalue(L, t.ssetters);
    // The base's class table is the last place a name is looked up; nil ends the chain.
    if (info.base)
        lua_rawgeti(L, LUA_REGISTRYINDEX, info.base->classTableRef);
    else
        lua_pushnil(L);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
    // The upvalues follow the order ClassAssignFail reads them in: class, constants, static
    // getters.
    lua_pushvalue(L, t.consts);
    lua_pushvalue(L, t.sgetters);
    lua_pushcclosure(L, &ClassAssignFail, 3);
    lua_call(L, 5, 2);
    // The second result, __newindex, is on top and is therefore stored first.
    lua_setfield(L, classMeta, "__newindex");
    lua_setfield(L, classMeta, "__index");
    lua_pop(L, 1); // factory
    lua_setmetatable(L, t.classTable);
}

void StoreTableReferences(lua_State* L, ClassInfo& info, const ClassTables& t) {
    // Each luaL_ref pops the copy pushed for it, so the indices in t stay valid through the loop.
    std::pair<int*, int> refs[] = {{&info.classTableRef, t.classTable},  {&info.methodsRef, t.methods},
                                   {&info.gettersRef, t.getters},        {&info.settersRef, t.setters},
                                   {&info.staticSettersRef, t.ssetters}, {&info.constantsRef, t.consts},
                                   {&info.staticGettersRef, t.sgetters}};
    for (auto [ref, idx] : refs) {
        lua_pushvalue(L, idx);
        *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

/// Copies what a later registration added to (or replaced in) a class into a derived class's
/// inherited tables, unless the derived class (or a class between them) declares the name itself.
void InheritAdded(lua_State* L, const ClassInfo& from, const ClassInfo& to, const MemberGroups& groups) {
    // These are the four tables copied when a derived class is registered. Constants and static
    // getters are absent because a derived class table falls back to its base's.
    std::pair<int, int> tables[] = {{from.methodsRef, to.methodsRef},
                                    {from.gettersRef, to.gettersRef},
                                    {from.settersRef, to.settersRef},
                                    {from.staticSettersRef, to.staticSettersRef}};
    for (const auto& group : groups) {
        const char* name = group.first.c_str();
        bool declared = false;
        // Walks from the derived class up to, but not including, the extended one. With A the base
        // of B and B the base of C, a name added to A but declared by B is skipped for both B and
        // C, so C keeps B's version.
        for (const ClassInfo* c = &to; c && c != &from; c = c->base)
            for (const MemberInfo& m : c->members)
                declared = declared || m.name == group.first;
        if (declared)
            continue;
        for (auto [source, target] : tables) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, target);
            lua_rawgeti(L, LUA_REGISTRYINDEX, source);
            // A nil is copied too, so a property that lost its setter loses the inherited one as
            // well. The stack holds target, source and value, which makes -3 the target.
            lua_getfield(L, -1, name);
            lua_setfield(L, -3, name);
            lua_pop(L, 2);
        }
    }
}

} // namespace

} // namespace detail

// Adds a class to the runtime or, when its type is already known, merges the new members into it.
// The declaration is checked before any table is made; then tables, members, metatables and
// references are built, and the lookups by id, type and name are filled last.
const ClassInfo& State::Register(const ClassDesc& desc) {
    using namespace detail;
    if (!m_L)
        throw ReferenceError("Register: the Lua runtime is closed");
    CheckThread();
    std::string qualified =
        *desc.module ? std::string(desc.module) + "." + desc.name : std::string(desc.name);
    // A later registration of a class adds its members to the first one.
    if (const ClassInfo* known = FindClass(desc.hooks.typeId))
        for (const auto& owned : m_classes)
            if (owned.get() == known)
                return MergeRegistration(*owned, desc, qualified);
    const MemberGroups groups = GroupMembers(desc, qualified);

    const ClassInfo* base = nullptr;
    // A negative id means no base. A base must be registered already, since its tables are copied
    // into the new class.
    if (desc.hooks.baseTypeId >= 0) {
        base = FindClass(desc.hooks.baseTypeId);
        if (!base)
            throw std::logic_error(qualified + ": its base class must be registered first");
    }
    // Held by unique_ptr so that the address stays fixed when m_classes grows: closures, derived
    // classes and the lookups keep plain pointers to it.
    auto owned = std::make_unique<ClassInfo>();
    ClassInfo* info = owned.get();
    info->name = desc.name;
    info->qualified = qualified;
    info->module = desc.module;
    info->destroyedMessage = info->name + " was destroyed";
    info->ownership = desc.ownership;
    info->hooks = desc.hooks;
    info->base = base;
    info->state = this;

    lua_State* L = m_L;
    StackRestore restore(L);
    const ClassTables tables = PushNewClassTables(*this, desc, base);
    AddMembers(L, *info, groups, tables);
    CreateInstanceMetatables(L, *info, m_sharedMetaRef);
    SetClassTableMetatable(L, *info, tables, m_factoryRef);
    StoreTableReferences(L, *info, tables);
    // Comes after the two steps that store the metatable and table references, because it reads
    // both from the registry.
    InstallInstanceAccess(L, *info, m_factoryRef);

    // The vector is indexed by type id and gaps are null: with 4 entries and id 6 it grows to 7,
    // and 4 and 5 stay null until those classes are registered.
    if (static_cast<int>(m_classesById.size()) <= desc.hooks.typeId)
        m_classesById.resize(desc.hooks.typeId + 1, nullptr);
    m_classesById[desc.hooks.typeId] = info;
    if (desc.hooks.type)
        m_classesByType[std::type_index(*desc.hooks.type)] = info;
    m_classesByQualified.emplace(info->qualified, info);
    // emplace keeps an existing entry, so when two modules use the same short name, the class
    // registered first keeps it.
    m_classesByShortName.emplace(info->name, info);
    // base points to const, so the owning entry is searched to set the flag. Marking the direct
    // base is enough; a class further up was marked when this base was registered.
    for (const auto& known : m_classes)
        if (known.get() == base)
            known->hasDerived = true;
    m_classes.push_back(std::move(owned));
    return *info;
}

// Adds a later descriptor's members to a registered class. A name that comes again replaces the
// earlier binding as a whole, so all overloads of a name must be listed in one registration. Name
// and ownership must agree with the first registration, and so must the base, unless the id is
// negative and names none.
const ClassInfo& State::MergeRegistration(ClassInfo& info, const ClassDesc& desc,
                                          const std::string& qualified) {
    using namespace detail;
    const MemberGroups groups = GroupMembers(desc, qualified);
    if (qualified != info.qualified)
        throw std::logic_error(qualified + " is registered twice (first as " + info.qualified + ")");
    if (desc.hooks.baseTypeId >= 0 && desc.hooks.baseTypeId != info.hooks.baseTypeId)
        throw std::logic_error(qualified + ": a later registration names another base class");
    if (desc.ownership != info.ownership)
        throw std::logic_error(qualified + ": a later registration asks for another ownership");
    // A name registered again with the same kind replaces the earlier binding (a full registration
    // after a base one); another kind under the same name is a mistake.
    for (const auto& group : groups) {
        // Named, not a structured binding: clang before 16 cannot capture those in a lambda.
        const auto& name = group.first;
        const MemberInfo fresh = DescribeMember(group.second);
        auto known = std::find_if(info.members.begin(), info.members.end(),
                                  [&](const MemberInfo& m) { return m.name == name; });
        if (known == info.members.end())
            continue;
        // A property may become read-only or writable again, but a method may not become a static
        // or a property.
        if (SurfaceFamily(known->surface) != SurfaceFamily(fresh.surface) ||
            known->isStatic != fresh.isStatic)
            throw std::logic_error(qualified + "." + name + " is declared twice with another kind");
        // Drops the old record, since AddMembers appends a new one and each name is to appear
        // once.
        info.members.erase(known);
    }

    lua_State* L = m_L;
    StackRestore restore(L);
    const ClassTables tables = PushExistingClassTables(L, info);
    AddMembers(L, info, groups, tables);
    InstallInstanceAccess(L, info, m_factoryRef);
    for (const auto& other : m_classes) {
        // The class itself was handled above; what remains are the classes derived from it,
        // directly or through others.
        if (other.get() == &info || !other->IsA(&info))
            continue;
        InheritAdded(L, info, *other, groups);
        // The derived class may just have inherited its first property, which changes its __index.
        InstallInstanceAccess(L, *other, m_factoryRef);
    }
    return info;
}

} // namespace binding
