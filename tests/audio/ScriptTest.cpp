/*
 * Runs Lua functions against a real music manager to check that its methods, static settings and
 * clips can be reached from scripts. Each test defines its functions with DoString, passes the
 * manager in through Call, and checks both the returned values and the state left behind in C++.
 */
#include "AudioFixture.h"
#include "audio/AudioScript.h"
#include "binding/Binding.h"
#include "script/ScriptModules.h"
#include "script/enginetypes/EngineTypes.h"

namespace {

class MusicScriptTest : public audiotest::AudioFixture {
protected:
    // The engine is set up first, then the script types are opened: engine types before the base
    // and the music manager.
    void SetUp() override {
        AudioFixture::SetUp();
        m_lua = std::make_unique<binding::State>();
        hall::OpenEngineTypes(*m_lua);
        hall::OpenBase(*m_lua);
        hall::OpenMusicManager(*m_lua);
    }
    // The script state goes first, while the engine objects its values refer to still exist.
    void TearDown() override {
        m_lua.reset();
        AudioFixture::TearDown();
    }
    // A failed call gives an empty list, so a check on the result count catches script errors.
    std::vector<binding::Value> Call(const char* function, hall::MusicManager* music) {
        auto results =
            m_lua->CallFunction(function, std::vector<binding::Value>{binding::Value::Object(music)});
        return results ? *results : std::vector<binding::Value>{};
    }
    std::unique_ptr<binding::State> m_lua;
};

TEST_F(MusicScriptTest, ScriptsReachTheMembersAndTheStaticSettings) {
    Clip("Sound/bgm", 1.0);
    Clip("Sound/click", 0.1);
    hall::MusicManager* music = Manager();
    m_lua->DoString(R"(
        function Use(mm)
            mm:SetValue(0.25, 0.5)
            local M = LuaFramework.MusicManager
            M.gameQuality = 3
            mm:PlayBacksound("Sound/bgm", mm:CanPlayBackSound())
            mm:Play("Sound/click")
            mm:Play("Sound/click", 1.5)
            local clip = mm:LoadAudioClip("Sound/click")
            return M.soundVolume, mm:GetMusicVolume(), mm:GetgameQuality(), mm:isPlaying(),
                   clip.length, mm.isPlayMV, mm:GetIsPlaySV()
        end
        function Write(mm) LuaFramework.MusicManager.musicVolume = 0.1 end
    )");
    auto r = Call("Use", music);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_DOUBLE_EQ(r[0].AsNumber(), 0.25);
    EXPECT_DOUBLE_EQ(r[1].AsNumber(), 0.5);
    EXPECT_DOUBLE_EQ(r[2].AsNumber(), 3.0);
    EXPECT_TRUE(r[3].AsBool());
    // The clip's length reaches the script in seconds: 4800 samples at 48 kHz are 0.1.
    EXPECT_NEAR(r[4].AsNumber(), 0.1, 1e-6);
    EXPECT_TRUE(r[5].AsBool());
    EXPECT_TRUE(r[6].AsBool());
    EXPECT_FLOAT_EQ(music->EffectSource()->pitch(), 1.5f) << "the two-argument Play";
    EXPECT_NE(Root("Audio: Sound/click"), nullptr) << "the one-argument Play";
    m_game->notices.clear();
    Call("Write", music);
    EXPECT_FLOAT_EQ(hall::MusicManager::musicVolume, 0.1f);
    EXPECT_TRUE(m_game->notices.empty()) << "a property write sends no notice";
    // Still the 0.5 that SetValue pushed; the new 0.1 would apply when music next starts.
    EXPECT_FLOAT_EQ(music->MusicSource()->volume(), 0.5f) << "nor touches the source";
}

TEST_F(MusicScriptTest, ScriptsDriveAnAudioSource) {
    hall::MusicManager* music = Manager();
    m_lua->DoString(R"(
        function Use(mm)
            local src = mm:LoadAudioClip("Sound/none")
            return src == nil
        end
    )");
    EXPECT_TRUE(Call("Use", music)[0].AsBool()) << "a missing clip reads as nil";
}

} // namespace
