-- Entry point of the demo hall: the host runs this file, then calls Main().
function Main()
    print("demo hall: Main")
    require "DemoButton"
    require "DemoRewards"
    require "DemoPanels"
    DemoPanels.OpenLogin()
end
