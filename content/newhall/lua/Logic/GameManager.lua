-- The hall's side of GameManager: the host calls Awake when the scripts start and OnInitOK once the
-- start-up is complete.
GameManager = GameManager or {}

function GameManager.Awake(host)
    print("hall: GameManager.Awake")
end

function GameManager.OnInitOK()
    print("hall: GameManager.OnInitOK, the hall is running")
end
