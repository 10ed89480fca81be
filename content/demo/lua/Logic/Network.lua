-- The hall's network table: the host calls Network.Start once the scripts run.
Network = Network or {}

function Network.Start()
    print("demo hall: Network.Start")
end

function Network.Unload()
    print("demo hall: Network.Unload")
end
