// Engine.Vector2/3/4: vectors cross the boundary as plain tables {x=, y=, z=, w=}, so the script side
// needs only constructors and constants; a small chunk defines them.

#include "binding/Binding.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string>

namespace hall::enginetypes {

namespace {

constexpr const char* kVectorChunk = R"lua(
local Engine = ...
-- Constants read as fresh tables (Vector3.zero), so a script changing one changes only its copy.
local function kind(names, constants)
  local class = {}
  function class.New(...)
    local args, v = {...}, {}
    for i, name in ipairs(names) do v[name] = tonumber(args[i]) or 0 end
    return v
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
Engine.Vector2 = kind({ "x", "y" }, { zero = { 0, 0 }, one = { 1, 1 }, up = { 0, 1 }, right = { 1, 0 } })
Engine.Vector3 = kind({ "x", "y", "z" }, {
  zero = { 0, 0, 0 }, one = { 1, 1, 1 }, up = { 0, 1, 0 }, right = { 1, 0, 0 }, forward = { 0, 0, 1 },
})
Engine.Vector4 = kind({ "x", "y", "z", "w" }, { zero = { 0, 0, 0, 0 }, one = { 1, 1, 1, 1 } })
)lua";

} // namespace

void OpenVectors(binding::State& state) {
    lua_State* L = state.L();
    binding::StackRestore restore(L);
    if (luaL_loadbuffer(L, kVectorChunk, std::char_traits<char>::length(kVectorChunk), "=Engine.Vector") != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
    state.PushModule(kModule);
    if (lua_pcall(L, 1, 0, 0) != 0)
        throw std::logic_error(std::string("Engine vectors: ") + lua_tostring(L, -1));
}

} // namespace hall::enginetypes
