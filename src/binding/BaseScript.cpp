// The binding layer's base script: frame events and the waiting helpers of script coroutines.
// Run once by State::Start; the host drives it through Beat.

#include "binding/BaseScript.h"

namespace binding {

// The chunk receives the host table, sets the global Beat and returns the three entry functions.
// Handler lists are copied on each add or remove, so a running pass keeps its own list and skips
// removed entries by their flag. A coroutine waits on frames, timers, endOfFrame or fixedSteps and
// is marked in pending. wait(0.5) at 0.2 s per frame counts 0.3, 0.1, -0.1 and resumes on the
// third update. Lists are swapped before handlers run, except endOfFrame, which is swapped after
// the late handlers so that their waits end in the same frame.
const char kBaseScript[] = R"lua(
local host = ...
local create, resume, status, running, yield =
  coroutine.create, coroutine.resume, coroutine.status, coroutine.running, coroutine.yield
local traceback, xpcall, tostring, select, unpack = debug.traceback, xpcall, tostring, select, unpack
local report = host.report

-- Frame events ------------------------------------------------------------------------------
local function newEvent()
  return { list = {} }
end
local function addHandler(event, fn, obj)
  if type(fn) ~= "function" then error("frame handler must be a function", 3) end
  local entry = { fn = fn, obj = obj }
  local list = {}
  for i = 1, #event.list do list[i] = event.list[i] end
  list[#list + 1] = entry
  event.list = list
  return entry
end
local function removeHandler(event, handle)
  local list = {}
  for i = 1, #event.list do
    local e = event.list[i]
    if e == handle or (e.fn == handle and handle ~= nil) then
      e.removed = true
    else
      list[#list + 1] = e
    end
  end
  event.list = list
end
local function handlerError(err)
  return { message = tostring(err), traceback = traceback("", 2) }
end
local function fire(event, ...)
  local list = event.list -- handlers added while firing wait for the next pass
  for i = 1, #list do
    local e = list[i]
    if not e.removed then
      local ok, err
      if e.obj ~= nil then
        ok, err = xpcall(e.fn, handlerError, e.obj, ...)
      else
        ok, err = xpcall(e.fn, handlerError, ...)
      end
      if not ok then report(err.message, err.traceback) end
    end
  end
end

local update, lateUpdate, fixedUpdate = newEvent(), newEvent(), newEvent()
Beat = {
  deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0, time = 0, frameCount = 0,
  AddUpdate = function(fn, obj) return addHandler(update, fn, obj) end,
  RemoveUpdate = function(handle) removeHandler(update, handle) end,
  AddLateUpdate = function(fn, obj) return addHandler(lateUpdate, fn, obj) end,
  RemoveLateUpdate = function(handle) removeHandler(lateUpdate, handle) end,
  AddFixedUpdate = function(fn, obj) return addHandler(fixedUpdate, fn, obj) end,
  RemoveFixedUpdate = function(handle) removeHandler(fixedUpdate, handle) end,
}
local Beat = Beat

-- Coroutine scheduling ----------------------------------------------------------------------
local frames, timers, endOfFrame, fixedSteps = {}, {}, {}, {}
local pending = setmetatable({}, { __mode = "k" }) -- co -> true while it waits on one of the lists
local stopped = setmetatable({}, { __mode = "k" })

local schedule
local function step(co, ...)
  local ok, err = resume(co, ...)
  if not ok then
    report(tostring(err), traceback(co))
  elseif status(co) == "suspended" and not pending[co] and not stopped[co] then
    schedule(frames, co, 1) -- a plain yield waits for the next frame
  end
end

schedule = function(list, co, value)
  pending[co] = true
  list[#list + 1] = { co = co, value = value }
end

local function current(name)
  local co = running()
  if co == nil then error("coroutine." .. name .. " must be called inside a coroutine", 3) end
  return co
end

function coroutine.start(f, ...)
  local co = create(f)
  step(co, ...)
  return co
end

function coroutine.wait(seconds, ...)
  local co = current("wait")
  if type(seconds) ~= "number" then error("bad argument #1 to 'wait' (number expected, got " .. type(seconds) .. ")", 2) end
  schedule(timers, co, seconds)
  return yield(...)
end

function coroutine.step(count, ...)
  local co = current("step")
  count = count or 1
  if type(count) ~= "number" then error("bad argument #1 to 'step' (number expected, got " .. type(count) .. ")", 2) end
  schedule(frames, co, count < 1 and 1 or count)
  return yield(...)
end

function coroutine.waitforendofframe(...)
  schedule(endOfFrame, current("waitforendofframe"), 0)
  return yield(...)
end

function coroutine.waitforfixedupdate(...)
  schedule(fixedSteps, current("waitforfixedupdate"), 0)
  return yield(...)
end

function coroutine.stop(co)
  if co ~= nil then
    stopped[co] = true
    pending[co] = nil
  end
end

function coroutine.wrap(f)
  local co = create(f)
  return function(...)
    local results = { resume(co, ...) }
    if not results[1] then error(tostring(results[2]) .. "\n" .. traceback(co), 2) end
    return unpack(results, 2, table.maxn(results))
  end
end

-- Resumes the entries of one list that are due; the list is swapped first so that coroutines
-- waiting again during this pass are seen in the next one.
local function run(list, due)
  local kept = {}
  for i = 1, #list do
    local w = list[i]
    local co = w.co
    if not stopped[co] and pending[co] then
      if due(w) then
        pending[co] = nil
        step(co)
      else
        kept[#kept + 1] = w
      end
    end
  end
  return kept
end

local dt = 0
local function frameDue(w) w.value = w.value - 1 return w.value <= 0 end
local function timerDue(w) w.value = w.value - dt return w.value <= 0 end
local function always() return true end

local function swap(list)
  local snapshot = list
  return snapshot, {}
end

local entry = {}
function entry.update(deltaTime, unscaledDeltaTime)
  dt = deltaTime
  Beat.deltaTime, Beat.unscaledDeltaTime = deltaTime, unscaledDeltaTime
  Beat.time = Beat.time + deltaTime
  Beat.frameCount = Beat.frameCount + 1
  -- Waits begun during this frame's handlers count from the next frame.
  local f, t
  f, frames = swap(frames)
  t, timers = swap(timers)
  fire(update, deltaTime, unscaledDeltaTime)
  local keptFrames = run(f, frameDue)
  local keptTimers = run(t, timerDue)
  for i = 1, #keptFrames do frames[#frames + 1] = keptFrames[i] end
  for i = 1, #keptTimers do timers[#timers + 1] = keptTimers[i] end
end
function entry.lateUpdate()
  -- Waits for the end of this frame include those begun by late handlers.
  fire(lateUpdate)
  local e
  e, endOfFrame = swap(endOfFrame)
  local kept = run(e, always)
  for i = 1, #kept do endOfFrame[#endOfFrame + 1] = kept[i] end
end
function entry.fixedUpdate(fixedDeltaTime)
  Beat.fixedDeltaTime = fixedDeltaTime
  local s
  s, fixedSteps = swap(fixedSteps)
  fire(fixedUpdate, fixedDeltaTime)
  local kept = run(s, always)
  for i = 1, #kept do fixedSteps[#fixedSteps + 1] = kept[i] end
end
return entry
)lua";

// sizeof counts the literal's terminating zero, which is not part of the script, hence the minus
// one. This needs the array itself; a pointer would give the pointer's size. The extern
// declarations in the header give both constants external linkage, which a const at namespace
// scope would otherwise lack.
const std::size_t kBaseScriptSize = sizeof(kBaseScript) - 1;

} // namespace binding
