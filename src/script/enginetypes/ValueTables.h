#pragma once
// Values that cross into scripts as plain tables carrying their Engine class's metatable, read back
// from any table with the same fields: a rotation {x=, y=, z=, w=} (Engine.Quaternion: eulerAngles,
// products, printing), a rectangle {x=, y=, width=, height=} (Engine.Rect) and a colour
// {r=, g=, b=, a=} (Engine.Color), so a script can read a colour, change its alpha and set it back.

#include "binding/Stack.h"
#include "engine/Color.h"

#include <glm/gtc/quaternion.hpp>

namespace hall::enginetypes {

/// Registry field of the metatable Engine.Quaternion gives its values.
inline constexpr const char* kQuaternionMetaKey = "hall.Engine.Quaternion";

/// Registry field of the metatable Engine.Color gives its values.
inline constexpr const char* kColorMetaKey = "hall.Engine.Color";
/// Registry field of the metatable Engine.Rect gives its values.
inline constexpr const char* kRectMetaKey = "hall.Engine.Rect";

struct QuaternionValue {
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
};

/// x, y: the lower-left corner.
struct RectValue {
    float x = 0, y = 0, width = 0, height = 0;
};

void PushQuaternion(lua_State* L, const glm::quat& q);
void PushRect(lua_State* L, const RectValue& r);
void PushColor(lua_State* L, const engine::Color& c);
/// A colour from a table with r, g, b (a: 1 when absent), or a four-component vector.
engine::Color ReadColor(lua_State* L, int idx);

} // namespace hall::enginetypes

template <>
struct binding::Stack<hall::enginetypes::QuaternionValue> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TTABLE; }
    static hall::enginetypes::QuaternionValue Get(lua_State* L, int idx, State&) {
        idx = AbsIndex(L, idx);
        if (lua_type(L, idx) != LUA_TTABLE)
            throw ArgError(idx, Expected(L, idx, "Quaternion"));
        // glm::quat takes w first.
        return {glm::quat(detail::VectorComponent(L, idx, "w", 4), detail::VectorComponent(L, idx, "x", 1),
                          detail::VectorComponent(L, idx, "y", 2), detail::VectorComponent(L, idx, "z", 3))};
    }
    static void Push(lua_State* L, State&, const hall::enginetypes::QuaternionValue& v) {
        hall::enginetypes::PushQuaternion(L, v.q);
    }
};

template <>
struct binding::Stack<hall::enginetypes::RectValue> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TTABLE; }
    static hall::enginetypes::RectValue Get(lua_State* L, int idx, State&) {
        idx = AbsIndex(L, idx);
        if (lua_type(L, idx) != LUA_TTABLE)
            throw ArgError(idx, Expected(L, idx, "Rect"));
        return {detail::VectorComponent(L, idx, "x", 1), detail::VectorComponent(L, idx, "y", 2),
                detail::VectorComponent(L, idx, "width", 3), detail::VectorComponent(L, idx, "height", 4)};
    }
    static void Push(lua_State* L, State&, const hall::enginetypes::RectValue& r) {
        hall::enginetypes::PushRect(L, r);
    }
};

template <>
struct binding::Stack<engine::Color> {
    static constexpr bool kOptional = false;
    static int Tag() { return kTagTable; }
    static bool Is(lua_State* L, int idx, const State&) { return lua_type(L, idx) == LUA_TTABLE; }
    static engine::Color Get(lua_State* L, int idx, State&) { return hall::enginetypes::ReadColor(L, idx); }
    static void Push(lua_State* L, State&, const engine::Color& c) { hall::enginetypes::PushColor(L, c); }
};
