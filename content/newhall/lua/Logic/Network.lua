-- The hall's network table. The host calls Network.Start once the scripts run, Network.OnSocket for
-- every event and message of the script socket client, and Network.Unload when it shuts down.
Network = Network or {}

function Network.Start()
    print("hall: Network.Start")
    -- The game servers of server/portconfig_inserver.txt, for NetworkManager:SendConnect(host, port, id).
    local ports = LuaFramework.AppConst.portlist
    if ports and ports.Length > 0 then -- a host array, counted from 0
        print("hall: game server " .. tostring(ports[0]))
    end
end

function Network.OnSocket(key, package)
    print("hall: socket event " .. tostring(key))
end

function Network.Unload()
    print("hall: Network.Unload")
end
