-- The demo's sound: background music from the "audio" bundle once the hall runs, and a tap sound on
-- every click of the demo button.
DemoAudio = DemoAudio or {}

function DemoAudio.Start()
    local music = LuaFramework.LuaHelper.GetSoundManager()
    local resources = LuaFramework.LuaHelper.GetResManager()
    if not music or not resources then
        print("demo hall: no MusicManager or ResourceManager, no sound")
        return
    end
    DemoAudio.music = music
    resources:LoadAsset_Audio("audio", { "bgm", "tap" }, function(clips)
        -- One entry per requested name (nil where it did not load), counted from 0.
        DemoAudio.tap = clips and clips[1]
        local bgm = clips and clips[0]
        if not bgm then
            print("demo hall: the music did not load")
            return
        end
        music:PlayAssetBackground(bgm, music:CanPlayBackSound())
        print(string.format("demo hall: music playing (%s, %.1f s loop)", bgm.name, bgm.length))
    end)
end

function DemoAudio.Click()
    if DemoAudio.music and DemoAudio.tap then
        DemoAudio.music:PlayAssetAudio(DemoAudio.tap)
        print("demo hall: tap sound")
    end
end

return DemoAudio
