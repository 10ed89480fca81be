-- Entry point of the demo hall: the host runs this file, then calls Main().
local function onLoginPanel(assets)
    local template = assets and assets[1]
    if not template then
        print("demo hall: the LoginPanel template did not load")
        return
    end
    local instantiate = Engine and Engine.GameObject and Engine.GameObject.Instantiate
    if instantiate then
        instantiate(template)
        print("demo hall: LoginPanel instantiated")
    else
        print("demo hall: LoginPanel template loaded")
    end
end

function Main()
    print("demo hall: Main")
    require "DemoButton"
    require "DemoRewards"
    local resources = LuaFramework.LuaHelper.GetResManager()
    if resources then
        resources:LoadTemplate("hall", { "LoginPanel" }, onLoginPanel)
    else
        print("demo hall: no ResourceManager")
    end
end
