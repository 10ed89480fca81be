#pragma once
// The type a script names when it looks components up (GetComponent and its relatives), read from
// a name ("Collider") or a Type (typeof(Engine.Collider)). A component matches when its type name
// is the asked one or its script class derives from the asked class, so asking for a base class
// finds derived components; names that are no registered class match by name only.

#include "binding/Binding.h"
#include "engine/Component.h"
#include "script/enginetypes/ScriptType.h"

#include <string_view>
#include <typeinfo>

namespace hall::enginetypes {

struct ComponentQuery {
    std::string_view name;                   ///< short type name; a view into the call's arguments
    const binding::ClassInfo* cls = nullptr; ///< the registered class asked for, null when none
    const binding::State* state = nullptr;

    bool Matches(const engine::Component& c) const {
        if (c.TypeName() == name)
            return true;
        if (!cls || !cls->hasDerived)
            return false;
        const binding::ClassInfo* own = state->FindClass(typeid(c));
        return own && own->IsA(cls);
    }
};

/// A query read from a type name argument.
struct ComponentQueryByName : ComponentQuery {};
/// A query read from a Type argument.
struct ComponentQueryByType : ComponentQuery {};

} // namespace hall::enginetypes

template <>
struct binding::Stack<hall::enginetypes::ComponentQueryByName> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagString; }
    static bool Is(lua_State* L, int idx, const State& s) { return Stack<std::string_view>::Is(L, idx, s); }
    static hall::enginetypes::ComponentQueryByName Get(lua_State* L, int idx, State& s) {
        const std::string_view name = Stack<std::string_view>::Get(L, idx, s);
        return {{name, s.FindClassNamed(name), &s}};
    }
};

template <>
struct binding::Stack<hall::enginetypes::ComponentQueryByType> {
    using ScriptType = hall::enginetypes::ScriptType;
    static constexpr bool kOptional = false;
    static int Tag() { return Stack<ScriptType>::Tag(); }
    static bool Is(lua_State* L, int idx, const State& s) { return Stack<ScriptType>::Is(L, idx, s); }
    static hall::enginetypes::ComponentQueryByType Get(lua_State* L, int idx, State& s) {
        // The Type object stays on the stack for the call, so views of its names stay valid.
        const ScriptType* type = GetObject<ScriptType>(L, idx, s);
        if (!type)
            throw ArgError(idx, Expected(L, idx, ClassOf<ScriptType>(s).name.c_str()));
        return {{type->name, s.FindClassNamed(type->fullName), &s}};
    }
};
