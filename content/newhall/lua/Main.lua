-- Entry point of the hall: the host runs this file once the update is done, then calls Main().
function Main()
    print("hall: Main")
    require "HallButton"
end
