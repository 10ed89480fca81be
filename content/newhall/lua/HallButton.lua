-- The hall's button bound from Lua. HallCanvas carries a LuaBehaviour whose per-frame call is
-- HallButton.Tick; the first tick binds the canvas's HelloButton with AddClick.
HallButton = HallButton or {}

function HallButton.OnClick(go)
    HallButton.clicks = (HallButton.clicks or 0) + 1
    print("hall: " .. go.name .. " clicked (" .. HallButton.clicks .. ")")
end

function HallButton.Tick(canvas)
    if HallButton.bound then
        return
    end
    HallButton.bound = true
    local behaviour = canvas:GetComponent("LuaBehaviour")
    local button = canvas.transform:Find("HelloButton")
    if not behaviour or not button then
        print("hall: HallCanvas has no LuaBehaviour or HelloButton")
        return
    end
    behaviour:AddClick(button.gameObject, HallButton.OnClick)
    print("hall: HelloButton bound")
end

return HallButton
