-- The demo's button bound from Lua. The scene object DemoCanvas carries a LuaBehaviour whose
-- per-frame call is DemoButton.Tick; the first tick after this module has loaded binds the canvas's
-- ClickButton with AddClick, and every click on it prints a reaction line.
DemoButton = DemoButton or {}

function DemoButton.OnClick(go)
    DemoButton.clicks = (DemoButton.clicks or 0) + 1
    print("demo hall: " .. go.name .. " clicked (" .. DemoButton.clicks .. ")")
    if DemoAudio then
        DemoAudio.Click()
    end
end

function DemoButton.Tick(canvas)
    if DemoButton.bound then
        return
    end
    DemoButton.bound = true
    DemoButton.canvas = canvas
    local behaviour = canvas:GetComponent("LuaBehaviour")
    local button = canvas.transform:Find("ClickButton")
    if not behaviour or not button then
        print("demo hall: DemoCanvas has no LuaBehaviour or ClickButton")
        return
    end
    behaviour:AddClick(button.gameObject, DemoButton.OnClick)
    print("demo hall: ClickButton bound")
end

-- Shows the hall panel of DemoCanvas with a line of text; each call adds a line below the welcome.
function DemoButton.ShowHall(welcome, line)
    local canvas = DemoButton.canvas
    local panel = canvas and canvas.transform:Find("HallPanel")
    if not panel then
        return
    end
    panel.gameObject:SetActive(true)
    if welcome then
        panel:Find("Welcome").gameObject:GetComponent("Text").text = welcome
    end
    if line then
        local rooms = panel:Find("Rooms").gameObject:GetComponent("Text")
        rooms.text = (rooms.text ~= "" and rooms.text .. "\n" or "") .. line
    end
end

return DemoButton
