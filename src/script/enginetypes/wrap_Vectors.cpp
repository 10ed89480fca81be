// Engine.Vector2/3/4, Color, Rect and Quaternion: they cross the boundary as plain tables {x=, y=, z=, w=},
// so the script side needs only constructors, constants and printing; a small chunk defines them.

#include "binding/Binding.h"
#include "engine/Transform.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/ValueTables.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hall::enginetypes {

namespace {

// The chunk gets the module table as its one argument and returns six metatables, which
// OpenVectors unpacks by position; changing that order breaks it. New turns missing or non-numeric
// components into 0. __call and the constants look up class.New at call time, so replacing
// Color.New affects them too: Color(1, 0, 0) gets alpha 1, while clear keeps alpha 0, since 0
// counts as true in Lua.
constexpr const char* kVectorChunk = R"lua(
local Engine = ...
local format = string.format
-- Values print as scripts expect: "(1.0, 2.0, 3.0)", "RGBA(1.000, 0.000, 0.000, 1.000)",
-- "(x:0.00, y:0.00, width:1.00, height:1.00)".
local function num(v) return tonumber(v) or 0 end
local function vectorMeta(names)
  return {
    __tostring = function(v)
      local parts = {}
      for i, name in ipairs(names) do parts[i] = format("%.1f", num(rawget(v, name))) end
      return "(" .. table.concat(parts, ", ") .. ")"
    end,
  }
end
-- Constants read as fresh tables (Vector3.zero), so a script changing one changes only its copy.
local function kind(names, constants, meta)
  local class = {}
  function class.New(...)
    local args, v = {...}, {}
    for i, name in ipairs(names) do v[name] = tonumber(args[i]) or 0 end
    return setmetatable(v, meta)
  end
  setmetatable(class, {
    __call = function(_, ...) return class.New(...) end,
    __index = function(_, key)
      local c = constants[key]
      if c then return class.New(unpack(c)) end
    end,
  })
  return class
end
local meta2, meta3, meta4 = vectorMeta({ "x", "y" }), vectorMeta({ "x", "y", "z" }), vectorMeta({ "x", "y", "z", "w" })
Engine.Vector2 = kind({ "x", "y" }, { zero = { 0, 0 }, one = { 1, 1 }, up = { 0, 1 }, right = { 1, 0 } }, meta2)
Engine.Vector3 = kind({ "x", "y", "z" }, {
  zero = { 0, 0, 0 }, one = { 1, 1, 1 }, up = { 0, 1, 0 }, right = { 1, 0, 0 }, forward = { 0, 0, 1 },
}, meta3)
Engine.Vector4 = kind({ "x", "y", "z", "w" }, { zero = { 0, 0, 0, 0 }, one = { 1, 1, 1, 1 } }, meta4)
-- A colour is also a four-component vector for the host: x, y, z, w read r, g, b, a.
local colorAlias = { x = "r", y = "g", z = "b", w = "a" }
local colorMeta = {
  __index = function(c, key) local alias = colorAlias[key] if alias then return rawget(c, alias) end end,
  __tostring = function(c)
    return format("RGBA(%.3f, %.3f, %.3f, %.3f)", num(c.r), num(c.g), num(c.b), num(c.a))
  end,
}
Engine.Color = kind({ "r", "g", "b", "a" }, {
  white = { 1, 1, 1, 1 }, black = { 0, 0, 0, 1 }, red = { 1, 0, 0, 1 }, green = { 0, 1, 0, 1 },
  blue = { 0, 0, 1, 1 }, clear = { 0, 0, 0, 0 }, gray = { 0.5, 0.5, 0.5, 1 }, yellow = { 1, 0.92, 0.016, 1 },
}, colorMeta)
local rawNew = Engine.Color.New
function Engine.Color.New(r, g, b, a) return rawNew(r, g, b, a == nil and 1 or a) end
local rectMeta = {
  __tostring = function(r)
    return format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", num(r.x), num(r.y), num(r.width), num(r.height))
  end,
}
Engine.Rect = kind({ "x", "y", "width", "height" }, { zero = { 0, 0, 0, 0 } }, rectMeta)
-- A rotation: x, y, z, w; the host fills in Euler, AngleAxis, eulerAngles and the products.
local quatMeta = {
  __tostring = function(q)
    return format("(%.1f, %.1f, %.1f, %.1f)", num(q.x), num(q.y), num(q.z), num(q.w))
  end,
}
Engine.Quaternion = kind({ "x", "y", "z", "w" }, { identity = { 0, 0, 0, 1 } }, quatMeta)
return meta2, meta3, meta4, colorMeta, rectMeta, quatMeta
)lua";

// Accepts one table at first or three numbers from first on. luaL_checknumber also takes numeric
// strings and raises a Lua error naming the position for anything else.
glm::vec3 VectorArg(lua_State* L, int first, binding::State& state) {
    if (lua_type(L, first) == LUA_TTABLE)
        return binding::Stack<glm::vec3>::Get(L, first, state);
    return {static_cast<float>(luaL_checknumber(L, first)),
            static_cast<float>(luaL_checknumber(L, first + 1)),
            static_cast<float>(luaL_checknumber(L, first + 2))};
}

// Upvalue 1 is the pointer that SetFunction stores. A function registered in another way has no
// such upvalue and must not call this. The State has to outlive the Lua functions that refer to
// it.
binding::State& StateOf(lua_State* L) {
    return *static_cast<binding::State*>(lua_touserdata(L, lua_upvalueindex(1)));
}

/// Runs a quaternion function, turning a bad argument into a Lua error that names it.
template <int (*F)(lua_State*, binding::State&)>
int Guarded(lua_State* L) {
    // A C++ exception must not travel through Lua's C frames, so it is stopped here. As F is a
    // template argument, each function gets its own plain lua_CFunction.
    try {
        return F(L, StateOf(L));
    } catch (const std::exception& e) {
        // Lua copies the message, so it stays valid after the exception object is gone.
        lua_pushstring(L, e.what());
    }
    // Called after the catch block has ended: lua_error does not return, and a jump out of the
    // block could skip the destruction of the exception.
    return lua_error(L);
}

/// Quaternion.Euler(x, y, z) or Quaternion.Euler(Vector3): degrees about x, y and z.
int Euler(lua_State* L, binding::State& state) {
    PushQuaternion(L, engine::EulerRotation(VectorArg(L, 1, state)));
    return 1;
}
/// Quaternion.AngleAxis(degrees, axis).
int AngleAxis(lua_State* L, binding::State& state) {
    const float degrees = static_cast<float>(luaL_checknumber(L, 1));
    const glm::vec3 axis = binding::Stack<glm::vec3>::Get(L, 2, state);
    // Written as a negated comparison so that NaN is turned down too: a NaN length is not greater
    // than 0, just like a zero one.
    if (!std::isfinite(degrees) || !(glm::length(axis) > 0.0f))
        throw std::invalid_argument("Quaternion.AngleAxis: a finite angle and a non-zero axis expected");
    // angleAxis needs radians and a unit axis. With 90 degrees and axis (0, 2, 0) the axis becomes
    // (0, 1, 0), and the result has y and w of about 0.707, x and z of 0.
    PushQuaternion(L, glm::angleAxis(glm::radians(degrees), glm::normalize(axis)));
    return 1;
}
// Reads through the QuaternionValue wrapper and unwraps it.
glm::quat QuatArg(lua_State* L, int idx, binding::State& state) {
    return binding::Stack<QuaternionValue>::Get(L, idx, state).q;
}
/// q.eulerAngles; other keys are absent.
int Index(lua_State* L, binding::State& state) {
    // Lua calls __index only for keys the table lacks, so x, y, z and w normally never get here.
    // lua_tostring gives null for a key that is neither string nor number, hence the test below.
    const char* key = lua_tostring(L, 2);
    if (key && std::string_view(key) == "eulerAngles") {
        // Worked out anew on each read and returned as a separate vector; changing that vector
        // does not turn the quaternion.
        binding::Stack<glm::vec3>::Push(L, state, engine::EulerDegrees(QuatArg(L, 1, state)));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}
/// q * q (the right one applied first) and q * Vector3 (the vector rotated).
int Multiply(lua_State* L, binding::State& state) {
    const glm::quat q = QuatArg(L, 1, state);
    // What the right operand is depends on its metatable, not its fields. lua_getmetatable pushes
    // nothing when there is none, so a plain table skips the block with the stack unchanged and is
    // read as a vector, even if it has a w.
    if (lua_type(L, 2) == LUA_TTABLE && lua_getmetatable(L, 2)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kQuaternionMetaKey);
        // At this point -1 is the registered quaternion metatable and -2 the operand's; both are
        // popped before the operands are read again.
        const bool isQuaternion = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        if (isQuaternion) {
            PushQuaternion(L, q * QuatArg(L, 2, state));
            return 1;
        }
    }
    binding::Stack<glm::vec3>::Push(L, state, q * binding::Stack<glm::vec3>::Get(L, 2, state));
    return 1;
}

// Expects the target table on top of the stack and leaves it there. The state travels as a light
// userdata upvalue, where StateOf looks for it.
void SetFunction(lua_State* L, binding::State& state, const char* name, lua_CFunction f) {
    lua_pushlightuserdata(L, &state);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
}

} // namespace

namespace {
// The array references make the compiler insist on exactly four names and four values, paired by
// index.
void PushFields(lua_State* L, const char* const (&names)[4], const float (&values)[4], const char* metaKey) {
    lua_createtable(L, 0, 4);
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, -2, names[i]);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, metaKey);
    // If nothing is registered under the key, as before OpenVectors has run, the nil is dropped
    // and the value stays a plain table without printing or operators.
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}
} // namespace

// The components are named one by one, so the result does not depend on the order in which glm
// stores or constructs them, where w may come first.
void PushQuaternion(lua_State* L, const glm::quat& q) {
    static const char* const names[] = {"x", "y", "z", "w"};
    PushFields(L, names, {q.x, q.y, q.z, q.w}, kQuaternionMetaKey);
}

// The keys have to match those in the chunk's Engine.Rect, since its __tostring reads width and
// height.
void PushRect(lua_State* L, const RectValue& r) {
    static const char* const names[] = {"x", "y", "width", "height"};
    PushFields(L, names, {r.x, r.y, r.width, r.height}, kRectMetaKey);
}

// Stores r, g, b and a; reading x, y, z or w works through the alias in the colour metatable.
void PushColor(lua_State* L, const engine::Color& c) {
    static const char* const names[] = {"r", "g", "b", "a"};
    PushFields(L, names, {c.r, c.g, c.b, c.a}, kColorMetaKey);
}

// Each channel is looked up by colour name, then by vector name or array slot, so {r=1, g=0, b=0},
// a Vector4 and {1, 0, 0} are all accepted. The last gives (1, 0, 0, 1).
engine::Color ReadColor(lua_State* L, int idx) {
    // Made absolute because the pushes below would shift a negative index.
    idx = binding::AbsIndex(L, idx);
    if (lua_type(L, idx) != LUA_TTABLE)
        throw binding::ArgError(idx, binding::Expected(L, idx, "Color"));
    static const char* const names[] = {"r", "g", "b", "a"};
    static const char* const vectorNames[] = {"x", "y", "z", "w"};
    float channels[4];
    for (int i = 0; i < 4; ++i) {
        lua_getfield(L, idx, names[i]);
        // Only a real number counts here; a string such as "1" falls through to the vector lookup.
        const bool named = lua_type(L, -1) == LUA_TNUMBER;
        if (named)
            channels[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (named)
            continue;
        lua_getfield(L, idx, vectorNames[i]);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        lua_rawgeti(L, idx, i + 1);
        const bool slot = !lua_isnil(L, -1);
        lua_pop(L, 1);
        // Alpha alone has a default, and only when both w and slot 4 are absent. A Vector4 with w
        // = 0 therefore stays fully transparent, and a missing r, g or b is left to
        // VectorComponent.
        if (i == 3 && !present && !slot)
            channels[i] = 1.0f; // an opaque colour unless told otherwise
        else
            channels[i] = binding::detail::VectorComponent(L, idx, vectorNames[i], i + 1);
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

void OpenVectors(binding::State& state) {
    lua_State* L = state.L();
    // Cleans up on the throwing paths too, where an error message is still on the stack; it has
    // been copied into the exception by then.
    binding::StackRestore restore(L);
    if (luaL_loadbuffer(L, kVectorChunk, std::char_traits<char>::length(kVectorChunk), "=Engine.Vector") != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
    state.PushModule(kModule);
    if (lua_pcall(L, 1, 6, 0) != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
    // The quaternion metatable was returned last and so is on top, where SetFunction expects its
    // table.
    SetFunction(L, state, "__index", &Guarded<&Index>);
    SetFunction(L, state, "__mul", &Guarded<&Multiply>);
    // Each setfield pops one value, so the results are stored in reverse order: quaternion, rect,
    // colour. The three vector metatables stay below for the loop at the end.
    lua_setfield(L, LUA_REGISTRYINDEX, kQuaternionMetaKey);
    lua_setfield(L, LUA_REGISTRYINDEX, kRectMetaKey);
    lua_setfield(L, LUA_REGISTRYINDEX, kColorMetaKey);
    state.PushModule(kModule);
    lua_getfield(L, -1, "Quaternion");
    SetFunction(L, state, "Euler", &Guarded<&Euler>);
    SetFunction(L, state, "AngleAxis", &Guarded<&AngleAxis>);
    // Removes Quaternion and the module, which brings the four-component metatable back to the
    // top. The loop then has to count down from 4 to 2 to match.
    lua_pop(L, 2);
    // Vectors the host hands to scripts print the same way.
    for (int count = 4; count >= 2; --count)
        lua_setfield(L, LUA_REGISTRYINDEX, binding::detail::VectorMetatableKey(count));
}

} // namespace hall::enginetypes
