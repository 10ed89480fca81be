-- The demo's presentation pieces: a digit row (DemoRewards/ScoreRow) shows a number through
-- Util.Set3DNumber, and a coin (DemoRewards/RewardCanvas/Coin) flies to the corner through
-- Util.SetGoodsFlyTo. Their positions are printed at a few frames.
DemoRewards = DemoRewards or {}

local function fmt(v)
    return string.format("(%.1f, %.1f, %.1f)", v.x, v.y, v.z)
end

function DemoRewards.Start()
    local util = LuaFramework.Util
    local row = Engine.GameObject.Find("DemoRewards/ScoreRow")
    local coin = Engine.GameObject.Find("DemoRewards/RewardCanvas/Coin")
    if not row or not coin then
        print("demo hall: DemoRewards has no ScoreRow or Coin")
        return
    end
    util.Set3DNumber(row, 2026)
    DemoRewards.row = row
    DemoRewards.coin = coin
    DemoRewards.frames = 0
    util.SetGoodsFlyTo(coin, coin.transform.localPosition, { x = 560, y = 300, z = 0 }, 0.1)
    print("demo hall: reward flying from " .. fmt(coin.transform.localPosition))
end

function DemoRewards.Tick()
    if not DemoRewards.started then
        DemoRewards.started = true
        DemoRewards.Start()
        return
    end
    if DemoRewards.done or not DemoRewards.coin then
        return
    end
    DemoRewards.frames = DemoRewards.frames + 1
    if DemoRewards.frames == 1 then
        -- A frame after the number was set, when the replaced characters are gone.
        local holder = DemoRewards.row:GetComponent("GB3DNumber"):GetParent()
        for i = 0, holder.transform.childCount - 1 do
            local digit = holder.transform:GetChild(i)
            print("demo hall: digit " .. (i + 1) .. " at " .. fmt(digit.position))
        end
    end
    local coin = Engine.GameObject.Find("DemoRewards/RewardCanvas/Coin")
    if not coin then
        DemoRewards.done = true
        print("demo hall: reward arrived after " .. DemoRewards.frames .. " frames")
        return
    end
    if DemoRewards.frames % 12 == 0 then
        print("demo hall: reward at " .. fmt(coin.transform.localPosition) .. " frame " .. DemoRewards.frames)
    end
end

return DemoRewards
