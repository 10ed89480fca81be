-- The hall's network table: the host calls Network.Start once the scripts run. The demo logs in
-- through the gateway and the login server on the script socket client (NetworkManager), then
-- enters the room server through ServerNet, sits down and waits for the table's scene.
Network = Network or {}
require "Logic/DemoGames"

local SOCKET_GATEWAY = 1
local SOCKET_LOGIN = 2
local ROOM = 0 -- ServerNet connection index of the room server

-- The demo account of tools/demo.sh. The login carries the password's digest, never the password.
local DEMO_ACCOUNT = "demo"
local DEMO_PASSWORD = "demo123"
local DEMO_MACHINE = "demo-machine"

local EVENT_CONNECT = -101
local EVENT_MESSAGE = -104

local state = { userId = 0, room = nil, done = false }

local function say(text)
    print("demo hall: " .. text)
end

-- ASCII text as zero-padded UTF-16LE of `size` bytes (the demo's texts are ASCII).
local function utf16(text, size)
    local out = {}
    for i = 1, #text do
        out[#out + 1] = string.char(text:byte(i), 0)
    end
    local bytes = table.concat(out)
    return bytes .. string.rep("\0", size - #bytes)
end

-- The login's password digest: MD5 of the password as UTF-16LE in a zero-filled 33-byte block,
-- computed with the host's MD5.
local DEMO_DIGEST = LuaFramework.Util.md5(utf16(DEMO_PASSWORD, 33))

local function fromUtf16(bytes)
    local out = {}
    for i = 1, #bytes - 1, 2 do
        local c = bytes:byte(i)
        if c ~= 0 then
            out[#out + 1] = string.char(c)
        end
    end
    return table.concat(out)
end

local function u32(value)
    return string.char(value % 256, math.floor(value / 256) % 256, math.floor(value / 65536) % 256,
        math.floor(value / 16777216) % 256)
end

-- A text after a record: an int16 byte count in a 4-byte field, then the UTF-16LE bytes.
local function readMsg(buffer)
    local size = buffer:ReadUInt16()
    buffer:ReadUInt16()
    if size == 0 then
        return ""
    end
    return fromUtf16(buffer:ReadBytes(size))
end

-- The hall panel on screen (DemoButton.lua), once the button module has loaded.
local function showHall(welcome, line)
    if DemoButton and DemoButton.ShowHall then
        DemoButton.ShowHall(welcome, line)
    end
end

local function netManager()
    return LuaFramework.LuaHelper.GetNetManager()
end

local function sendScript(socketID, main, sub, body)
    local buffer = LuaFramework.ByteBuffer.New()
    if body and #body > 0 then
        buffer:WriteBytes(body)
    end
    netManager():SendMessage(Package.New(main, sub, buffer, #(body or ""), socketID))
end

local function firstPort()
    local list = LuaFramework.AppConst.portlist
    local entry = list and list.Length > 0 and list[0] -- a host array, counted from 0
    if not entry then
        return nil
    end
    local host, port = tostring(entry):match("^([^:]+):(%d+)$")
    return host, tonumber(port)
end

-- ServerNet delivers the room server's messages from a component on a lasting object.
local function ensureServerNet()
    if ServerNet.instance then
        return true
    end
    local holder = Engine.GameObject.Find("GlobalGenerator")
    if not holder then
        say("no GlobalGenerator to carry ServerNet")
        return false
    end
    holder:AddComponent("ServerNet")
    return true
end

function Network.Start()
    say("Network.Start")
    local host, port = firstPort()
    if not host then
        say("no game server address in the port list")
        return
    end
    say("connecting to the gateway " .. host .. ":" .. port)
    netManager():SendConnect(host, port, SOCKET_GATEWAY)
end

function Network.Unload()
    say("Network.Unload")
end

local function onLoginMessage(main, sub, buffer)
    if main ~= 20 then
        return
    end
    if sub == 0 then
        say("version checked, logging in as " .. DEMO_ACCOUNT)
        local body = string.char(0, 0) .. utf16(DEMO_ACCOUNT, 64) .. utf16(DEMO_DIGEST, 66) .. utf16(DEMO_MACHINE, 100)
        sendScript(SOCKET_LOGIN, 20, 3, body)
    elseif sub == 3 then
        say("login refused: " .. readMsg(buffer))
    elseif sub == 4 then
        buffer:ReadBytes(6)
        say("system information: web server " .. readMsg(buffer))
    elseif sub == 5 then
        local floor = buffer:ReadByte()
        local game = buffer:ReadUInt16()
        local roomId = buffer:ReadUInt16()
        local addr = buffer:ReadUInt32()
        local port = buffer:ReadUInt16()
        buffer:ReadBytes(10)
        local name = buffer:ReadBytes(32):match("^[^%z]*")
        state.room = { ip = netManager():C2SIntToIp(addr), port = port }
        say("room list: room " .. roomId .. " \"" .. name .. "\" of game " .. game .. " on floor " .. floor
            .. " at " .. state.room.ip .. ":" .. port)
        showHall(nil, "房间 " .. roomId .. " · " .. name)
    elseif sub == 6 then
        state.userId = buffer:ReadUInt32()
        buffer:ReadBytes(10)
        local account = readMsg(buffer)
        local nick = readMsg(buffer)
        say("logged in as " .. account .. " (" .. nick .. "), user " .. state.userId)
        showHall("欢迎, " .. nick, nil)
        netManager():Disconnect(SOCKET_LOGIN)
        if state.room and ensureServerNet() then
            say("entering the room server " .. state.room.ip .. ":" .. state.room.port)
            ServerNet.SetServerIp(state.room.ip, state.room.port, ROOM)
            local logon = u32(0) .. u32(0) .. u32(state.userId) .. utf16(DEMO_DIGEST, 66) .. utf16(DEMO_MACHINE, 66)
                .. string.char(0, 0)
            ServerNet.SendMessg(1, 2, logon, ROOM)
        end
    end
end

-- The script socket client calls OnSocket(key, package); ServerNet calls it with
-- (main, sub, buffer, size, idx).
function Network.OnSocket(first, second, buffer, size, idx)
    if type(second) ~= "number" then
        local key, package = first, second
        if key == EVENT_CONNECT then
            if package.socketID == SOCKET_GATEWAY then
                say("connected to the gateway")
                sendScript(SOCKET_GATEWAY, 1, 1, "")
            elseif package.socketID == SOCKET_LOGIN then
                say("connected to the login server")
                sendScript(SOCKET_LOGIN, 20, 0, string.char(0, 0, 1, 0, 0, 0))
            end
        elseif key == EVENT_MESSAGE then
            if package.socketID == SOCKET_GATEWAY and package.wMainCmdID == 1 then
                local ip = package.buffer:ReadUInt32()
                local port = package.buffer:ReadUInt16()
                local host = netManager():S2CIntToIp(ip)
                say("gateway names the login server " .. host .. ":" .. port)
                netManager():Disconnect(SOCKET_GATEWAY)
                netManager():SendConnect(host, port, SOCKET_LOGIN)
            elseif package.socketID == SOCKET_LOGIN then
                onLoginMessage(package.wMainCmdID, package.wSubCmdID, package.buffer)
            end
        else
            say("socket " .. tostring(package and package.socketID) .. " event " .. tostring(key))
        end
        return
    end
    local main, sub = first, second
    if idx == 2 and DemoGames.OnSocket(main, sub, buffer, size) then
        return
    end
    -- ServerNet hands the first message of a run over as main command 10001: here the logon answer.
    if main == 10001 then
        main = 1
    end
    if main == 1 and sub == 100 then
        say("room logon accepted for user " .. buffer:ReadUInt32())
    elseif main == 1 and sub == 101 then
        buffer:ReadUInt32()
        say("room logon refused: " .. fromUtf16(buffer:ReadBytes(128)))
    elseif main == 2 and sub == 100 then
        say("user record received")
    elseif main == 1 and sub == 102 then
        say("room logon finished, sitting down")
        ServerNet.SendMessg(2, 7, "", ROOM)
    elseif main == 2 and sub == 101 then
        local user = buffer:ReadUInt32()
        local tableId = buffer:ReadUInt16()
        local chair = buffer:ReadUInt16()
        say("user " .. user .. " sits at table " .. tableId .. ", chair " .. chair)
        ServerNet.SendMessg(101, 1, string.char(0), ROOM)
    elseif main == 2 and sub == 103 then
        say("sitting down failed")
    elseif main == 101 and sub == 100 then
        say("game option received")
    elseif main == 101 and sub == 101 then
        buffer:ReadUInt32()
        local tableId = buffer:ReadUInt16()
        local chair = buffer:ReadUInt16()
        say("table scene received: table " .. tableId .. ", chair " .. chair)
        showHall(nil, "桌子 " .. tableId .. ", 座位 " .. chair)
        state.done = true
        DemoGames.Start(state.room, { id = state.userId, digest = DEMO_DIGEST, machine = DEMO_MACHINE })
    end
end
