-- The demo's panels and scenes: the login panel comes through PanelManager.CreatePanel; once the
-- table's scene has arrived, the second scene "GameTable" is loaded through GlobeScen and the
-- loading scene, whose progress texts are printed as they change.
DemoPanels = DemoPanels or {}

local function say(text)
    print("demo hall: " .. text)
end

function DemoPanels.OpenLogin()
    local panels = LuaFramework.LuaHelper.GetPanelManager()
    if not panels then
        say("no PanelManager")
        return
    end
    panels:CreatePanel("Hall", "LoginPanel", function(panel)
        say("LoginPanel opened under " .. panel.transform.parent.gameObject.name)
    end)
end

-- The start scene's button takes the clicks of content/demo/input/click.txt; it goes with the scene.
local CLICKS_BEFORE_LEAVING = 3

-- Called when the table's scene has arrived; the scene changes once the button has had its clicks.
function DemoPanels.LoadSecondScene()
    DemoPanels.pending = true
end

-- Per-frame call of the GuiCamera object's LuaBehaviour (luaUpdateFunction).
function DemoPanels.Tick()
    if DemoPanels.pending and (DemoButton.clicks or 0) >= CLICKS_BEFORE_LEAVING then
        DemoPanels.pending = false
        DemoPanels.Leave()
    end
end

-- GlobeScen names the target; the loading scene's SceneLoading component loads it.
function DemoPanels.Leave()
    GameFramework.GlobeScen.LoadName = "GameTable"
    say("loading the second scene " .. GameFramework.GlobeScen.LoadName .. " through the loading scene")
    Engine.SceneManager.LoadScene("Loading")
end

-- Per-frame call of the loading scene's LuaBehaviour (luaUpdateFunction): prints each new text.
function DemoPanels.WatchLoading(go)
    local label = go:GetComponent("Text")
    local text = label and label.text or ""
    if text ~= "" and text ~= DemoPanels.lastLoadingText then
        DemoPanels.lastLoadingText = text
        say("loading text " .. text)
    end
end

-- The second scene's LuaBehaviour (luaObjName "DemoScene").
DemoScene = DemoScene or {}

function DemoScene.Awake(go)
    say("second scene GameTable is running (" .. go.name .. ")")
end

return DemoPanels
