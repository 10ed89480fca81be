-- Walks the API table of surface.lua against the live registration and answers the problems found
-- (empty when every class and member is there with its kind) and what was checked.
-- HostSurface (set by the host test) answers what the registration recorded:
--   HostSurface.Classes()              -> { {qualified=, module=, base=, engineObject=}, ... } in
--                                         registration order
--   HostSurface.Member(class, name)    -> kind ("function", "constructor", "property", "readonly",
--                                         "constant"), isStatic; searched through the base classes
--   HostSurface.Access(class, name)    -> method, getter, setter: what an instance of the class
--                                         reaches under the name (inherited members included)
--   HostSurface.Metatable(class)       -> the metatable of the class's instances

local surface = ...
local problems, counts = {}, { classes = 0, functions = 0, properties = 0, readonly = 0, constants = 0,
                               inherited = 0 }

local function problem(fmt, ...)
  problems[#problems + 1] = string.format(fmt, ...)
end

local function lookup(dotted)
  local t = _G
  for piece in dotted:gmatch("[^.]+") do
    if type(t) ~= "table" then return nil end
    t = rawget(t, piece)
  end
  return t
end

local function qualify(module, name)
  return module == "" and name or module .. "." .. name
end

local recorded = {}
for index, c in ipairs(HostSurface.Classes()) do
  recorded[c.qualified] = { index = index, module = c.module, base = c.base }
end

-- Assigning a read-only member fails and names it; writing back a writable one's value works.
local function checkWrite(target, label, className, name, readOnly)
  local ok, err = pcall(function() target[name] = target[name] end)
  if readOnly then
    local expected = className .. "." .. name .. " is read-only"
    if ok then
      problem("%s.%s: writing a read-only member succeeded", label, name)
    elseif not tostring(err):find(expected, 1, true) then
      problem("%s.%s: writing it failed without naming it (%s)", label, name, tostring(err))
    end
  elseif not ok then
    problem("%s.%s: writing it back failed: %s", label, name, tostring(err))
  end
end

local function checkClass(listed)
  local q = qualify(listed.module, listed.name)
  counts.classes = counts.classes + 1
  for _, list in ipairs({ "functions", "properties", "readonly", "constants" }) do
    counts[list] = counts[list] + #(listed[list] or {})
  end
  local class = lookup(q)
  local record = recorded[q]
  if type(class) ~= "table" or not record then
    problem("%s: class missing", q)
    return
  end
  if record.module ~= listed.module then
    problem("%s: registered in module '%s'", q, record.module)
  end
  if listed.base and record.base ~= listed.base then
    problem("%s: base is %s, expected %s", q, tostring(record.base), listed.base)
  end
  local mt = HostSurface.Metatable(q)
  if type(mt.__tostring) ~= "function" then problem("%s: no __tostring", q) end
  if listed.component and type(mt.__eq) ~= "function" then problem("%s: no __eq", q) end

  local instance
  if listed.instance then
    local ok, value = pcall(function() return assert(loadstring("return " .. listed.instance))() end)
    if ok and value ~= nil then instance = value else problem("%s: cannot make an instance with %s", q, listed.instance) end
  end

  for _, name in ipairs(listed.functions or {}) do
    local kind = HostSurface.Member(q, name)
    if kind ~= nil and kind ~= "function" and kind ~= "constructor" then
      problem("%s.%s: a %s, expected a function", q, name, kind)
    elseif kind == nil or type(class[name]) ~= "function" then
      problem("%s.%s: function missing", q, name)
    end
  end

  local function checkProperty(name, readOnly)
    local kind, isStatic = HostSurface.Member(q, name)
    local expected = readOnly and "readonly" or "property"
    if kind == nil then
      problem("%s.%s: property missing", q, name)
      return
    end
    if kind ~= expected then
      problem("%s.%s: a %s, expected a %s", q, name, kind, readOnly and "read-only property" or "read/write property")
      return
    end
    if isStatic then
      local ok, err = pcall(function() return class[name] end)
      if not ok then problem("%s.%s: reading it failed: %s", q, name, tostring(err)) end
      checkWrite(class, q, listed.name, name, readOnly)
    elseif instance then
      local ok, err = pcall(function() return instance[name] end)
      if not ok then problem("%s.%s: reading it through an instance failed: %s", q, name, tostring(err)) end
      checkWrite(instance, q, listed.name, name, readOnly)
    end
  end
  for _, name in ipairs(listed.properties or {}) do
    checkProperty(name, false)
  end
  for _, name in ipairs(listed.readonly or {}) do
    checkProperty(name, true)
  end
  for _, name in ipairs(listed.constants or {}) do
    local kind = HostSurface.Member(q, name)
    if kind ~= "constant" or class[name] == nil then
      problem("%s.%s: constant missing (%s)", q, name, tostring(kind))
    else
      checkWrite(class, q, listed.name, name, true)
    end
  end
end

-- What an instance reaches under a name agrees with the member's kind as the class resolves it.
local function checkInstanceAccess(q, name, from)
  local kind, isStatic = HostSurface.Member(q, name)
  if kind == nil then
    problem("%s.%s: the member of %s is not reachable through %s", q, name, from, q)
    return
  end
  local method, getter, setter = HostSurface.Access(q, name)
  if kind == "function" or kind == "constructor" then
    if not isStatic and not method then problem("%s.%s: instances do not reach the method of %s", q, name, from) end
  elseif kind == "property" and not isStatic then
    if not getter or not setter then problem("%s.%s: instances cannot read and write the property of %s", q, name, from) end
  elseif kind == "readonly" and not isStatic then
    if not getter or setter then problem("%s.%s: instances do not reach the read-only property of %s", q, name, from) end
  end
end

local listedByName = {}
for _, listed in ipairs(surface.classes) do
  listedByName[qualify(listed.module, listed.name)] = listed
end

-- Members of every base listed here reach scripts through the derived class and its instances.
local function checkInherited(listed)
  local q = qualify(listed.module, listed.name)
  if lookup(q) == nil then return end
  local seen = {}
  local ancestor = listed.base and listedByName[listed.base]
  while ancestor do
    local from = qualify(ancestor.module, ancestor.name)
    if seen[from] then break end
    seen[from] = true
    for _, list in ipairs({ "functions", "properties", "readonly" }) do
      for _, name in ipairs(ancestor[list] or {}) do
        counts.inherited = counts.inherited + 1
        checkInstanceAccess(q, name, from)
      end
    end
    ancestor = ancestor.base and listedByName[ancestor.base]
  end
end

for _, listed in ipairs(surface.classes) do
  checkClass(listed)
  checkInherited(listed)
end

-- Every registered class, listed here or not, keeps the conventions all classes share.
for _, c in ipairs(HostSurface.Classes()) do
  local mt = HostSurface.Metatable(c.qualified)
  if type(mt.__tostring) ~= "function" then problem("%s: no __tostring", c.qualified) end
  if c.engineObject and type(mt.__eq) ~= "function" then problem("%s: no __eq", c.qualified) end
end

-- The first class of each module appears in this order.
local firsts = {}
for _, c in ipairs(HostSurface.Classes()) do
  if firsts[c.module] == nil then firsts[c.module] = #firsts + 1; firsts[#firsts + 1] = c.module end
end
local last = 0
for _, module in ipairs(surface.moduleOrder) do
  local at = firsts[module]
  if not at then
    problem("module '%s': no class registered", module)
  elseif at < last then
    problem("module '%s' is registered before the module listed ahead of it", module)
  else
    last = at
  end
end

counts.adapters = 0
for _, name in ipairs(surface.adapters) do
  counts.adapters = counts.adapters + 1
  local adapter = lookup(name)
  if type(adapter) ~= "table" or type(adapter.New) ~= "function" then
    problem("%s: adapter missing", name)
  else
    local f = function() end
    local ok, made = pcall(adapter.New, f)
    local ok2, called = pcall(adapter, f)
    if not ok or made == nil or not ok2 or called == nil then problem("%s: does not wrap a script function", name) end
  end
end

return problems, counts
