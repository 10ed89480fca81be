-- Coroutine waits driven frame by frame by the host (BeatTest). Each coroutine appends what it saw
-- to `log` as "<name>@<frame>" so the test can check when each one resumed.
log = {}
local function note(name) log[#log + 1] = name .. "@" .. Beat.frameCount end

coroutine.start(function()
  note("start")
  coroutine.step()        -- next frame
  note("stepped")
  coroutine.step(2)       -- two frames later
  note("stepped2")
end)

coroutine.start(function()
  coroutine.wait(0.25)    -- scaled time: frames of 0.1 s resume it in the third frame
  note("waited")
end)

coroutine.start(function()
  coroutine.yield()       -- a plain yield resumes next frame
  note("yielded")
  coroutine.waitforendofframe()
  note("endofframe")
  coroutine.waitforfixedupdate()
  note("fixed")
end)

stopped = coroutine.start(function()
  coroutine.step()
  note("never")
end)
coroutine.stop(stopped)

coroutine.start(function()
  coroutine.step()
  error("coroutine failure")
end)

updates = 0
handle = Beat.AddUpdate(function(self, dt) self.total = self.total + dt updates = updates + 1 end, { total = 0 })
Beat.AddUpdate(function() error("handler failure") end)
