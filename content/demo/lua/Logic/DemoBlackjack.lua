-- The demo's blackjack hand: the first chip of the list, hit below 17, then stand.
DemoBlackjack = { name = "demo blackjack" }

local PLAYER_CHIP, NORMAL_OPERATE = 2, 4
local STAND, HIT = 3, 4
local DEALER = 5

local hand = { player = {}, dealer = {} }

local RANKS = { "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K" }
local SUITS = { "S", "H", "C", "D" }

local function say(text)
    print("demo blackjack: " .. text)
end

local function name(card)
    return (RANKS[card % 16] or "?") .. (SUITS[math.floor(card / 16) + 1] or "?")
end

local function names(cards)
    local out = {}
    for i, card in ipairs(cards) do
        out[i] = name(card)
    end
    return table.concat(out, " ")
end

local function points(cards)
    local total, aces = 0, 0
    for _, card in ipairs(cards) do
        local rank = card % 16
        if rank == 1 then
            total, aces = total + 11, aces + 1
        else
            total = total + math.min(rank, 10)
        end
    end
    while total > 21 and aces > 0 do
        total, aces = total - 10, aces - 1
    end
    return total
end

local function i32(value)
    if value < 0 then
        value = value + 4294967296
    end
    return string.char(value % 256, math.floor(value / 256) % 256, math.floor(value / 65536) % 256,
        math.floor(value / 16777216) % 256)
end

function DemoBlackjack.OnScene(buffer)
    local cell = buffer:ReadInt()
    say("table scene: cell score " .. cell)
end

function DemoBlackjack.OnGame(sub, buffer)
    if sub == 21 then
        local chips = {}
        for i = 1, 5 do
            chips[i] = buffer:ReadUInt32()
        end
        say("chips " .. table.concat(chips, " ") .. ", betting " .. chips[1])
        DemoGames.Send(PLAYER_CHIP, i32(chips[1]))
    elseif sub == 2 then
        local chip = buffer:ReadInt()
        say("chip " .. chip .. " placed at chair " .. buffer:ReadByte())
    elseif sub == 3 then
        local seats = {}
        for i = 0, 5 do
            seats[i] = { buffer:ReadByte(), buffer:ReadByte() }
            buffer:ReadBytes(2)
        end
        local mine = seats[DemoBlackjack.chair or 0]
        hand.player = { mine[1], mine[2] }
        hand.dealer = { seats[DEALER][1] }
        say("dealt " .. names(hand.player) .. " (" .. points(hand.player) .. "), dealer shows "
            .. names(hand.dealer))
    elseif sub == 8 then
        local total = points(hand.player)
        if total < 17 then
            say("hit at " .. total)
            DemoGames.Send(NORMAL_OPERATE, i32(HIT))
        else
            say("stand at " .. total)
            DemoGames.Send(NORMAL_OPERATE, i32(STAND))
        end
    elseif sub == 9 then
        local operate = buffer:ReadInt()
        local card = buffer:ReadByte()
        buffer:ReadBytes(3)
        local chair = buffer:ReadByte()
        local bust = buffer:ReadByte()
        if operate == HIT and chair == DEALER then
            table.insert(hand.dealer, card)
            say("dealer draws " .. name(card) .. " (" .. points(hand.dealer) .. ")")
        elseif operate == HIT then
            table.insert(hand.player, card)
            say("drew " .. name(card) .. " (" .. points(hand.player) .. (bust ~= 0 and ", bust" or "") .. ")")
        end
    elseif sub == 7 then
        say("blackjack!")
    elseif sub == 10 then
        table.insert(hand.dealer, buffer:ReadByte())
        say("dealer's second card " .. name(hand.dealer[2]) .. " (" .. points(hand.dealer) .. ")")
    elseif sub == 20 then
        buffer:ReadInt()
        local result, gold = nil, 0
        for chair = 0, 9 do
            local win = buffer:ReadInt()
            buffer:ReadBytes(4)
            local g = buffer:ReadInt()
            if chair == (DemoBlackjack.chair or 0) then
                result, gold = win, g
            end
        end
        local words = { [0] = "win", [1] = "push", [2] = "loss" }
        say("game end: " .. (words[result] or "?") .. " with " .. points(hand.player) .. " against "
            .. points(hand.dealer) .. ", gold " .. (gold >= 0 and "+" or "") .. gold)
        DemoGames.LeaveTable()
    end
end
