-- The demo's slot game: three spins of 9 lines at the first bet. Every mary round is played; the first
-- win is doubled up once on "big", every other win is collected. One line per step.
DemoSlot = { name = "demo slot" }

local CHIP, MARY, TIME_OR_GET, BIG_OR_SMA = 0, 1, 2, 3
local SPINS = 3

local round = { spin = 0, pending = 0, mary = 0, doubled = false }

local function say(text)
    print("demo slot: " .. text)
end

local function bytes(buffer, count)
    local run = buffer:ReadBytes(count)
    local values = {}
    for i = 1, #run do
        values[i] = run:byte(i)
    end
    return values
end

local function spin()
    round.spin = round.spin + 1
    DemoGames.Send(CHIP, string.char(9, 0, 0, 0))
end

-- After a result: play the mary rounds, then double up or collect, then spin again or leave.
local function advance()
    if round.mary > 0 then
        DemoGames.Send(MARY)
    elseif round.pending > 0 and not round.doubled then
        round.doubled = true
        DemoGames.Send(TIME_OR_GET, string.char(1, 0, 0, 0))
    elseif round.pending > 0 then
        DemoGames.Send(TIME_OR_GET, string.char(0, 0, 0, 0))
    elseif round.spin < SPINS then
        spin()
    else
        DemoGames.LeaveTable()
    end
end

function DemoSlot.OnScene(buffer)
    local bets = {}
    for i = 1, 10 do
        bets[i] = buffer:ReadUInt32()
    end
    local state = buffer:ReadByte()
    local lines = buffer:ReadByte()
    say("scene: bets " .. table.concat(bets, " ") .. ", " .. lines .. " lines, state " .. state)
    spin()
end

function DemoSlot.OnGame(sub, buffer)
    if sub == 0 then
        local img = bytes(buffer, 15)
        local lineType = bytes(buffer, 45)
        round.mary = buffer:ReadByte()
        buffer:ReadBytes(3)
        local win = buffer:ReadInt()
        round.pending = win
        local paying = 0
        for line = 0, 8 do
            if lineType[line * 5 + 1] ~= 0 then
                paying = paying + 1
            end
        end
        local rows = {}
        for row = 0, 2 do
            rows[#rows + 1] = table.concat({ img[row * 5 + 1], img[row * 5 + 2], img[row * 5 + 3], img[row * 5 + 4],
                img[row * 5 + 5] }, " ")
        end
        say("spin " .. round.spin .. ": reels " .. table.concat(rows, " | ") .. " win " .. win .. " on " .. paying
            .. " line(s), mary rounds " .. round.mary)
        advance()
    elseif sub == 1 then
        local prizes = bytes(buffer, 4)
        round.mary = buffer:ReadByte()
        local stop = buffer:ReadByte()
        buffer:ReadBytes(2)
        local win = buffer:ReadInt()
        round.pending = round.pending + win
        say("spin " .. round.spin .. ": mary round stops at " .. stop .. ", prizes " .. table.concat(prizes, " ")
            .. ", win " .. win .. ", " .. round.mary .. " left")
        advance()
    elseif sub == 2 then
        say("spin " .. round.spin .. ": double-up of " .. round.pending .. ", guessing big")
        DemoGames.Send(BIG_OR_SMA, string.char(3, 0, 0, 0))
    elseif sub == 3 then
        local a = buffer:ReadByte()
        local b = buffer:ReadByte()
        buffer:ReadBytes(2)
        round.pending = buffer:ReadInt()
        local sum = a + b
        local outcome = sum < 7 and "small" or (sum == 7 and "draw" or "big")
        say("spin " .. round.spin .. ": double-up dice " .. a .. " + " .. b .. " = " .. outcome .. ", win now "
            .. round.pending)
        advance()
    elseif sub == 4 then
        local win = buffer:ReadInt()
        round.pending = 0
        say("spin " .. round.spin .. ": collected " .. win)
        advance()
    end
end
