// Class registration: metatables, class tables and overload sets built from a ClassDesc.

#include "binding/Class.h"

#include "binding/StackGuard.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace binding {

namespace detail {

namespace {

/// Level of the script code that made the call. Property accessors are tail calls of the Lua-side
/// __index/__newindex closures, so for them too the caller is the script.
constexpr int kCallerLevel = 1;

} // namespace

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
    lua_concat(L, 2);
}

void PushFailure(lua_State* L, const CallSite* site, const char* what, bool prefixName) {
    luaL_where(L, kCallerLevel);
    if (prefixName)
        lua_pushfstring(L, "%s: %s", site->qualified.c_str(), what);
    else
        lua_pushstring(L, what);
    lua_concat(L, 2);
}

namespace {

struct OverloadSite : CallSite {
    std::vector<Member> entries;
};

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

int OverloadThunk(lua_State* L) {
    const auto* site = static_cast<const OverloadSite*>(Site(L));
    const Member* chosen = nullptr;
    int status = Guarded(L, site, [&]() -> int {
        int first = site->kind == SiteKind::Method ? 2 : 1;
        int given = lua_gettop(L) - first + 1;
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
        if (candidates == 1) {
            chosen = only;
            return 0;
        }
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

int InstanceAssignFail(lua_State* L) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    luaL_where(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2)); // getters
    bool readOnly = !lua_isnil(L, -1);
    lua_pop(L, 1);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    if (readOnly)
        lua_pushfstring(L, "%s.%s is read-only", cls->name.c_str(), key);
    else
        lua_pushfstring(L, "%s has no property '%s'", cls->name.c_str(), key);
    lua_concat(L, 2);
    return lua_error(L);
}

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
        lua_rawset(L, 1);
        return 0;
    }
    luaL_where(L, 2);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    lua_pushfstring(L, "%s.%s is read-only", cls->name.c_str(), key);
    lua_concat(L, 2);
    return lua_error(L);
}

void CopyTable(lua_State* L, int from, int to) {
    lua_pushnil(L);
    while (lua_next(L, from) != 0) {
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
        lua_pushstring(L, c.text ? c.text : "");
        break;
    case ConstantValue::Nil:
        lua_pushnil(L);
        break;
    }
}

bool IsCallable(MemberKind k) {
    return k == MemberKind::Method || k == MemberKind::Static || k == MemberKind::Constructor;
}

} // namespace

long long GetEnum(lua_State* L, int idx, const State& s, int typeId) {
    const EnumInfo* info = s.FindEnum(typeId);
    if (lua_type(L, idx) == LUA_TNUMBER) {
        double v = lua_tonumber(L, idx);
        if (!info)
            return static_cast<long long>(v);
        for (const auto& [name, value] : info->values)
            if (static_cast<double>(value) == v)
                return value;
    } else if (info && lua_type(L, idx) == LUA_TSTRING) {
        const char* text = lua_tostring(L, idx);
        for (const auto& [name, value] : info->values)
            if (name == text)
                return value;
    }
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
        lua_pushvalue(L, idx);
        detail += lua_tostring(L, -1);
        lua_pop(L, 1);
    } else
        detail += TypeNameAt(L, idx);
    throw ArgError(idx, detail);
}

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

const char* VectorMetatableKey(int count) {
    static const char* const keys[] = {"binding.Vector2", "binding.Vector3", "binding.Vector4"};
    return keys[std::clamp(count, 2, 4) - 2];
}

void PushVector(lua_State* L, const float* components, int count) {
    static const char* const names[] = {"x", "y", "z", "w"};
    lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, components[i]);
        lua_setfield(L, -2, names[i]);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, VectorMetatableKey(count));
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

} // namespace detail

const ClassInfo& State::Register(const ClassDesc& desc) {
    using namespace detail;
    if (!m_L)
        throw ReferenceError("Register: the Lua runtime is closed");
    CheckThread();
    std::string qualified =
        *desc.module ? std::string(desc.module) + "." + desc.name : std::string(desc.name);
    if (FindClass(desc.hooks.typeId))
        throw std::logic_error(qualified + " is registered twice");
    const ClassInfo* base = nullptr;
    if (desc.hooks.baseTypeId >= 0) {
        base = FindClass(desc.hooks.baseTypeId);
        if (!base)
            throw std::logic_error(qualified + ": its base class must be registered first");
    }

    // Group the registration table by name, keeping the order of first appearance.
    std::vector<std::pair<std::string, std::vector<const Member*>>> groups;
    for (std::size_t i = 0; i < desc.memberCount; ++i) {
        const Member& m = desc.members[i];
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == m.name; });
        if (it == groups.end()) {
            groups.push_back({m.name, {&m}});
            continue;
        }
        const Member& first = *it->second.front();
        if (!IsCallable(m.kind) || first.kind != m.kind)
            throw std::logic_error(qualified + "." + m.name + " is declared twice");
        for (const Member* other : it->second)
            if (SameSignature(*other, m))
                throw std::logic_error(qualified + "." + m.name + ": two overloads with the same signature");
        it->second.push_back(&m);
    }
    for (const auto& [name, members] : groups)
        if (members.front()->kind == MemberKind::Constructor && desc.ownership == Ownership::Borrowed)
            throw std::logic_error(qualified + ": a constructor needs Lua or shared ownership");

    auto owned = std::make_unique<ClassInfo>();
    ClassInfo* info = owned.get();
    info->name = desc.name;
    info->qualified = qualified;
    info->destroyedMessage = info->name + " was destroyed";
    info->ownership = desc.ownership;
    info->hooks = desc.hooks;
    info->base = base;
    info->state = this;

    lua_State* L = m_L;
    StackRestore restore(L);
    lua_newtable(L); // methods
    int methods = lua_gettop(L);
    lua_newtable(L); // getters
    int getters = lua_gettop(L);
    lua_newtable(L); // setters
    int setters = lua_gettop(L);
    lua_newtable(L); // constants
    int consts = lua_gettop(L);
    lua_newtable(L); // static getters
    int sgetters = lua_gettop(L);
    lua_newtable(L); // static setters
    int ssetters = lua_gettop(L);
    if (base) {
        // Static getters need no copy (the class table falls back to the base's); static setters do,
        // or a base's writable static would read as read-only through a derived class.
        int refs[] = {base->methodsRef, base->gettersRef, base->settersRef, base->staticSettersRef};
        int targets[] = {methods, getters, setters, ssetters};
        for (int i = 0; i < 4; ++i) {
            if (refs[i] == LUA_NOREF)
                continue;
            lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
            CopyTable(L, lua_gettop(L), targets[i]);
            lua_pop(L, 1);
        }
    }
    PushModule(desc.module);
    lua_getfield(L, -1, desc.name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, desc.name);
    }
    int classTable = lua_gettop(L);

    auto newSite = [&](const char* name, SiteKind kind) -> CallSite* {
        auto site = std::make_unique<CallSite>();
        site->name = name;
        site->qualified = qualified + "." + name;
        site->cls = info;
        site->state = this;
        site->kind = kind;
        CallSite* raw = site.get();
        info->sites.push_back(std::move(site));
        return raw;
    };
    auto pushClosure = [&](lua_CFunction fn, CallSite* site) {
        lua_pushlightuserdata(L, site);
        lua_pushcclosure(L, fn, 1);
    };

    for (const auto& [name, members] : groups) {
        const Member& m = *members.front();
        switch (m.kind) {
        case MemberKind::Method:
        case MemberKind::Static:
        case MemberKind::Constructor: {
            SiteKind kind = m.kind == MemberKind::Method   ? SiteKind::Method
                            : m.kind == MemberKind::Static ? SiteKind::Function
                                                           : SiteKind::Constructor;
            if (members.size() == 1) {
                pushClosure(m.function, newSite(m.name, kind));
            } else {
                auto site = std::make_unique<OverloadSite>();
                site->name = m.name;
                site->qualified = qualified + "." + m.name;
                site->cls = info;
                site->state = this;
                site->kind = kind;
                for (const Member* e : members)
                    site->entries.push_back(*e);
                CallSite* raw = site.get();
                info->sites.push_back(std::move(site));
                pushClosure(&OverloadThunk, raw);
            }
            if (m.kind == MemberKind::Method) {
                lua_pushvalue(L, -1);
                lua_setfield(L, methods, m.name);
            }
            lua_setfield(L, classTable, m.name);
            break;
        }
        case MemberKind::Property:
            pushClosure(m.function, newSite(m.name, SiteKind::Getter));
            lua_setfield(L, getters, m.name);
            if (m.setter) {
                pushClosure(m.setter, newSite(m.name, SiteKind::Setter));
                lua_setfield(L, setters, m.name);
            } else {
                lua_pushnil(L);
                lua_setfield(L, setters, m.name); // a read-only override hides an inherited setter
            }
            break;
        case MemberKind::StaticProperty:
            pushClosure(m.function, newSite(m.name, SiteKind::StaticGetter));
            lua_pushvalue(L, -1);
            lua_setfield(L, sgetters, m.name);
            lua_setfield(L, getters, m.name); // readable through instances too
            if (m.setter) {
                pushClosure(m.setter, newSite(m.name, SiteKind::StaticSetter));
                lua_setfield(L, ssetters, m.name);
            }
            break;
        case MemberKind::Constant:
            PushConstant(L, m.constant);
            lua_setfield(L, consts, m.name);
            break;
        }
    }

    // Instance metatable.
    lua_newtable(L);
    int metatable = lua_gettop(L);
    SetObjectMetamethods(L, m_sharedMetaRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_factoryRef);
    lua_getfield(L, -1, "instance");
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushlightuserdata(L, info);
    lua_pushvalue(L, getters);
    lua_pushcclosure(L, &InstanceAssignFail, 2);
    lua_call(L, 4, 2);
    lua_setfield(L, metatable, "__newindex");
    lua_pushnil(L);
    if (lua_next(L, getters) == 0) {
        // No properties: the methods table itself is __index, which the JIT resolves without a call.
        lua_pop(L, 1);
        lua_pushvalue(L, methods);
    } else {
        lua_pop(L, 2);
    }
    lua_setfield(L, metatable, "__index");
    lua_pop(L, 1); // factory
    lua_pushstring(L, info->name.c_str());
    lua_setfield(L, metatable, "__name");

    // Class table metatable: constants and static properties, then the base class's table.
    lua_newtable(L);
    int classMeta = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_factoryRef);
    lua_getfield(L, -1, "class");
    lua_pushvalue(L, consts);
    lua_pushvalue(L, sgetters);
    lua_pushvalue(L, ssetters);
    if (base)
        lua_rawgeti(L, LUA_REGISTRYINDEX, base->classTableRef);
    else
        lua_pushnil(L);
    lua_pushlightuserdata(L, info);
    lua_pushvalue(L, consts);
    lua_pushvalue(L, sgetters);
    lua_pushcclosure(L, &ClassAssignFail, 3);
    lua_call(L, 5, 2);
    lua_setfield(L, classMeta, "__newindex");
    lua_setfield(L, classMeta, "__index");
    lua_pop(L, 1); // factory
    lua_pushvalue(L, classMeta);
    lua_setmetatable(L, classTable);

    lua_pushvalue(L, metatable);
    info->metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The finaliser-free twin shares every other field (the same __eq function keeps equality working
    // between objects of either metatable).
    lua_newtable(L);
    CopyTable(L, metatable, lua_gettop(L));
    lua_pushnil(L);
    lua_setfield(L, -2, "__gc");
    info->plainMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, classTable);
    info->classTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, methods);
    info->methodsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, getters);
    info->gettersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, setters);
    info->settersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, ssetters);
    info->staticSettersRef = luaL_ref(L, LUA_REGISTRYINDEX);

    if (static_cast<int>(m_classesById.size()) <= desc.hooks.typeId)
        m_classesById.resize(desc.hooks.typeId + 1, nullptr);
    m_classesById[desc.hooks.typeId] = info;
    if (desc.hooks.type)
        m_classesByType[std::type_index(*desc.hooks.type)] = info;
    m_classes.push_back(std::move(owned));
    return *info;
}

} // namespace binding
