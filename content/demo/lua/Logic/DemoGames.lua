-- The demo's games after the hall's table scene: a game connection (ServerNet index 2, the one
-- BaseServer sends on) logs on to the slot room, plays three spins, leaves the table, logs on to the
-- blackjack room, plays one hand and leaves again. The game messages arrive through Network.OnSocket;
-- the framework's events reach a script-bound observer registered through BaseServer.
require "Logic/DemoSlot"
require "Logic/DemoBlackjack"

DemoGames = DemoGames or {}

local GAME = 2          -- ServerNet connection index of the game
local SLOT = 3          -- wGameID of the slot room, named in the room logon's process version
local BLACKJACK = 1     -- wGameID of the blackjack room

local session = { phase = nil, server = nil, observer = nil }

local function u32(value)
    return string.char(value % 256, math.floor(value / 256) % 256, math.floor(value / 65536) % 256,
        math.floor(value / 16777216) % 256)
end

local function utf16(text, size)
    local out = {}
    for i = 1, #text do
        out[#out + 1] = string.char(text:byte(i), 0)
    end
    local bytes = table.concat(out)
    return bytes .. string.rep("\0", size - #bytes)
end

local function say(text)
    print("demo games: " .. text)
end

-- The game being played: its module gets the game's own messages.
local function current()
    if session.phase == "slot" then
        return DemoSlot
    elseif session.phase == "blackjack" then
        return DemoBlackjack
    end
    return nil
end

-- The observer: the framework's events for the running game. Every function is optional.
local Observer = {}

function Observer:OnSitSuccess()
    say("observer: seated, telling the table the client is ready")
    session.server:ClitReady()
end

function Observer:OnHandleScenInfo(game)
    say("observer: " .. tostring(game) .. " scene received")
end

function Observer:OnSetAudio(sound, music)
    say(string.format("observer: volumes %.2f and %.2f", sound, music))
end

function Observer:OnGameQuit()
    say("observer: quit")
end

GameManager = GameManager or {}

-- BaseServer's construction tells the scripts that the game's server object exists.
function GameManager.GameScenIntEnd()
    say("the game's server object is ready")
end

function DemoGames.Send(sub, body)
    ServerNet.SendMessg(100, sub, body or "", GAME)
end

local function logon(game)
    local user = session.user
    local body = u32(0) .. u32(game) .. u32(user.id) .. utf16(user.digest, 66) .. utf16(user.machine, 66)
        .. string.char(0, 0)
    ServerNet.SendMessg(1, 2, body, GAME)
end

-- Called once the hall sat at its table: the hall's room server is also the game rooms' server.
function DemoGames.Start(room, user)
    if session.phase then
        return
    end
    session.user = user
    local holder = Engine.GameObject.Find("GlobalGenerator")
    if not holder then
        say("no GlobalGenerator to carry the game observer")
        return
    end
    session.observer = GameFramework.LuaGameObserver.Add(holder, Observer)
    session.server = GameFramework.BaseServer.New(session.observer)
    ServerNet.SetServerIp(room.ip, room.port, GAME)
    session.phase = "slot"
    say("logging on to the slot room")
    logon(SLOT)
end

-- The running game asks to leave its table.
function DemoGames.LeaveTable()
    ServerNet.SendMessg(2, 4, "", GAME)
end

local function afterLeaving()
    if session.phase == "slot" then
        session.phase = "blackjack"
        say("logging on to the blackjack room")
        logon(BLACKJACK)
    else
        session.phase = "done"
        session.server:UnRegister()
        say("done, observer registered: " .. tostring(GameFramework.SubjectBase.instance.CheckGameObj))
        -- The hall moves on to its second scene once the games are over.
        if DemoPanels then
            DemoPanels.LoadSecondScene()
        end
    end
end

-- Messages of the game connection; true when taken.
function DemoGames.OnSocket(main, sub, buffer, size)
    local game = current()
    if not game then
        return false
    end
    if main == 1 and sub == 100 then
        say("logged on to the " .. session.phase .. " room")
    elseif main == 1 and sub == 101 then
        say("the " .. session.phase .. " room refused the logon")
    elseif main == 1 and sub == 102 then
        session.server:SitAuto()
    elseif main == 2 and sub == 101 then
        buffer:ReadUInt32()
        local tableId = buffer:ReadUInt16()
        local chair = buffer:ReadUInt16()
        local status = buffer:ReadByte()
        if tableId == 65535 then
            print(game.name .. ": left the table")
            afterLeaving()
        else
            game.chair = chair
            say("seated at table " .. tableId .. ", chair " .. chair .. " (status " .. status .. ")")
            GameFramework.SubjectBase.instance:Notice(nil, GameFramework.InfoType.OnSitSuccess)
        end
    elseif main == 2 and sub == 102 then
        buffer:ReadUInt32()
        buffer:ReadUInt32()
        buffer:ReadUInt32()
        print(game.name .. ": gold " .. buffer:ReadUInt32())
    elseif main == 101 and sub == 100 then
        -- the game option: nothing to do
    elseif main == 101 and sub == 101 then
        GameFramework.SubjectBase.instance:Notice(session.phase, GameFramework.InfoType.ScenInfo)
        game.OnScene(buffer)
    elseif main == 100 then
        game.OnGame(sub, buffer)
    elseif main == 10 and sub == 100 then
        buffer:ReadUInt16()
        local length = buffer:ReadUInt16()
        local text = buffer:ReadBytes(length):gsub("%z", "")
        print(game.name .. ": the server says: " .. text)
    elseif main ~= 2 then
        return false
    end
    return true
end
