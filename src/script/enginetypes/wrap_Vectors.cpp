// Engine.Vector2/3/4, Color and Rect: they cross the boundary as plain tables {x=, y=, z=, w=}, so the
// script side needs only constructors, constants and printing; a small chunk defines them.

#include "binding/Binding.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string>

namespace hall::enginetypes {

namespace {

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
Engine.Rect = kind({ "x", "y", "width", "height" }, { zero = { 0, 0, 0, 0 } }, {
  __tostring = function(r)
    return format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", num(r.x), num(r.y), num(r.width), num(r.height))
  end,
})
return meta2, meta3, meta4
)lua";

} // namespace

void OpenVectors(binding::State& state) {
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    if (luaL_loadbuffer(L, kVectorChunk, std::char_traits<char>::length(kVectorChunk), "=Engine.Vector") != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
    state.PushModule(kModule);
    if (lua_pcall(L, 1, 3, 0) != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
    // Vectors the host hands to scripts print the same way.
    for (int count = 4; count >= 2; --count)
        lua_setfield(L, LUA_REGISTRYINDEX, binding::detail::VectorMetatableKey(count));
}

} // namespace hall::enginetypes
