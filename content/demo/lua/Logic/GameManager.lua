-- The hall's side of GameManager: the host calls Awake and OnInitOK after the update.
GameManager = GameManager or {}

function GameManager.Awake(host)
    print("demo hall: GameManager.Awake")
end

function GameManager.OnInitOK()
    print("demo hall: GameManager.OnInitOK, the hall is running")
    require("DemoAudio").Start()
end
