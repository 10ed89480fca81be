-- Script side of the bundle manager tests: typed loads, batches with progress, and what arrived.
Scenario = {progress = {}, delivered = {}, released = setmetatable({}, {__mode = 'k'})}

local res = LuaFramework.LuaHelper.GetResManager()

-- Loads the panel template and instantiates it; the receiver is watched through a weak table so the
-- test can see it released after its one call.
function Scenario.LoadPanel(bundle)
    local receiver = function(objs)
        Scenario.count = #objs
        Scenario.name = objs[0].name -- an Engine.Array, counted from 0
        Scenario.clone = TestScene.Instantiate(objs[0])
    end
    Scenario.released[receiver] = true
    res:LoadTemplate(bundle, {'LoginPanel'}, receiver)
end

function Scenario.LoadText(bundle, names)
    res:LoadAsset_Text(bundle, names, function(objs)
        local texts = {}
        for i = 0, #objs - 1 do texts[i + 1] = objs[i].text end
        Scenario.texts = table.concat(texts, ',')
    end)
end

function Scenario.Watch()
    res.luaLoadingProgressFunc = function(p) Scenario.progress[#Scenario.progress + 1] = p end
    res.luaLoadingFinishFunc = function(all) Scenario.finished = all end
end

-- Queues a batch request; with a key its assets are kept under Scenario.delivered[key].
function Scenario.Queue(bundle, names, key)
    local receiver = nil
    if key then receiver = function(objs) Scenario.delivered[key] = objs end end
    res:LoadAsset(bundle, names, receiver)
end

function Scenario.Start() res:Loading() end

function Scenario.Names(list)
    local names = {}
    for i, item in list:Each() do names[i + 1] = item.name end
    return table.concat(names, ',')
end

function Scenario.Receivers()
    local n = 0
    for _ in pairs(Scenario.released) do n = n + 1 end
    return n
end
