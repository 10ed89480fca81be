/*
 * Checks how sound effects start, how loud they are, what switches them off and when their objects
 * go away, first through the music manager and then through the SoundManager component. A test
 * plays a clip, moves the manual clock with Frame, then looks at which objects still exist and at
 * the peak of the captured output. Clips are either WAV files that Clip writes before the manager
 * loads them, or in-memory clips from Named. The volumes and play switches are static members of
 * MusicManager, so the fixture calls ResetSettings around each test.
 */
#include "AudioFixture.h"
#include "audio/SoundManager.h"
#include "core/AppConst.h"

namespace {

using audiotest::AudioFixture;

class EffectsTest : public AudioFixture {
protected:
    // Fills a mono 48 kHz clip with one constant level, so a captured peak is simply that level
    // times the volume in force. 0.2 s gives 9600 samples.
    std::shared_ptr<engine::AudioClip> Named(const std::string& name, double seconds, float level = 0.5f) {
        return std::make_shared<engine::AudioClip>(
            name, 1, 48000, std::vector<float>(static_cast<std::size_t>(seconds * 48000), level));
    }
};

TEST_F(EffectsTest, AOneShotObjectGoesAfterTheClipsLength) {
    Clip("Sound/click", 0.2);
    hall::MusicManager* music = Manager();
    music->Play("Sound/click");
    engine::GameObject* object = Root("Audio: Sound/click");
    ASSERT_NE(object, nullptr);
    auto* source = object->GetComponent<engine::AudioSource>();
    EXPECT_FALSE(source->loop());
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    EXPECT_TRUE(source->isPlaying());
    // 0.1 s lies inside the 0.2 s clip, so the object must still be there. The next step reaches
    // 0.25 s, past the end, and that frame must remove it.
    Frame(0.1);
    EXPECT_NE(Root("Audio: Sound/click"), nullptr);
    Frame(0.15);
    EXPECT_EQ(Root("Audio: Sound/click"), nullptr);
    EXPECT_NEAR(PeakBetween(0, 0.19), 0.5f, 1e-3);
}

TEST_F(EffectsTest, TheStoredSwitchOffCreatesNoObjectAndIsPlaySVOffPlaysAtZero) {
    Clip("Sound/click", 0.2);
    hall::MusicManager* music = Manager();
    // Written to the store after the manager was created: the switch is looked up when a sound is
    // asked for, not remembered from creation.
    engine::PlayerPrefs::SetInt(hall::AppConst::AppPrefix() + "SoundEffect", 0);
    auto clip = Named("tick", 0.2);
    music->Play("Sound/click");
    music->Play("Sound/click", 1.0f);
    music->PlayAssetAudio(clip);
    music->PlayAssetAudioLoop(clip);
    EXPECT_EQ(Root("Audio: Sound/click"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Audio: tick"), nullptr);
    EXPECT_FALSE(music->EffectSource()->isPlaying());

    engine::PlayerPrefs::SetInt(hall::AppConst::AppPrefix() + "SoundEffect", 1);
    // With the stored switch on again, isPlaySV off acts differently: the object is created and
    // plays, but at volume 0.
    music->SetPlaySM(false, true);
    music->Play("Sound/click");
    engine::GameObject* object = Root("Audio: Sound/click");
    ASSERT_NE(object, nullptr);
    EXPECT_FLOAT_EQ(object->GetComponent<engine::AudioSource>()->volume(), 0.0f);
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0, 0.1), 0.0f);
}

TEST_F(EffectsTest, AssetEffectsAreNamedByClipAndTheLoopStays) {
    hall::MusicManager* music = Manager();
    // A plain write to the static volume is enough for effects started afterwards; the loop below
    // starts at 0.5.
    hall::MusicManager::soundVolume = 0.5f;
    music->PlayAssetAudio(Named("tick", 0.1));
    music->PlayAssetAudioLoop(Named("rain", 0.1));
    // The one-shot hangs under the manager's object, while the loop is a root object of its own,
    // so the two are looked up by different paths.
    engine::GameObject* tick = engine::GameObject::Find("GameManager/Audio: tick");
    ASSERT_NE(tick, nullptr) << "a child of the manager's object";
    engine::GameObject* rain = engine::GameObject::Find("Audio: rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->transform()->Parent(), nullptr);
    EXPECT_TRUE(rain->GetComponent<engine::AudioSource>()->loop());
    EXPECT_FLOAT_EQ(rain->GetComponent<engine::AudioSource>()->volume(), 0.5f);
    // 0.3 s is three times the length of both clips, so only the loop can still be playing.
    Frame(0.3);
    EXPECT_EQ(engine::GameObject::Find("GameManager/Audio: tick"), nullptr);
    EXPECT_NE(engine::GameObject::Find("Audio: rain"), nullptr);
    EXPECT_TRUE(rain->GetComponent<engine::AudioSource>()->isPlaying());
}

TEST_F(EffectsTest, EffectsWithoutAClip) {
    hall::MusicManager* music = Manager();
    music->PlayAssetAudio(nullptr);
    music->PlayAssetAudioLoop(nullptr);
    EXPECT_EQ(engine::GameObject::Find("Audio: "), nullptr);
    music->Play("Sound/missing");
    EXPECT_EQ(Root("Audio: Sound/missing"), nullptr) << "destroyed at once, not after a length it lacks";
    // A frame of zero seconds lets the pending destruction finish without moving the clock. The
    // kept effect object lives in the DontDestroyOnLoad scene, so it is not part of the count of
    // 2.
    Frame(0.0);
    EXPECT_EQ(m_engine->Scenes().GetActiveScene().RootCount(), 2u)
        << "only GameManager and the game are left";
    music->Play("Sound/missing", 1.0f);
    EXPECT_FALSE(music->EffectSource()->isPlaying());
}

TEST_F(EffectsTest, TheSharedSourcePlaysAtHalfWithPriorityAndPitch) {
    Clip("Sound/coin", 0.2, 0.8f);
    hall::MusicManager* music = Manager();
    // The second argument is a pitch and selects the shared source instead of a new object per
    // sound.
    music->Play("Sound/coin", 2.0f);
    engine::AudioSource* shared = music->EffectSource();
    EXPECT_EQ(shared->priority(), 50);
    EXPECT_FLOAT_EQ(shared->pitch(), 2.0f);
    EXPECT_TRUE(shared->isPlaying());
    // The clip's level 0.8 times the scale 0.5 gives the expected peak of 0.4.
    Frame(0.05);
    EXPECT_NEAR(PeakBetween(0, 0.05), 0.4f, 1e-3) << "volume scale 0.5";
    // 0.11 s have now passed, just beyond the 0.1 s that 0.2 s of sound lasts at pitch 2.
    Frame(0.06);
    EXPECT_FALSE(shared->isPlaying()) << "pitch 2 halves the 0.2 s";
    music->SetPitch(0.5f);
    EXPECT_FLOAT_EQ(shared->pitch(), 0.5f);
}

TEST_F(EffectsTest, WithoutTheEffectObjectPitchAndSharedPlayDoNothing) {
    Clip("Sound/coin", 0.2);
    hall::MusicManager* music = Manager();
    // Destruction is carried out by the frame that follows; after it EffectSource must return null
    // rather than a stale pointer, and the calls below must cope with that.
    m_engine->Destroy(engine::GameObject::Find("soundAudio"));
    Frame(0.0);
    EXPECT_EQ(music->EffectSource(), nullptr);
    music->SetPitch(2.0f);
    music->Play("Sound/coin", 1.0f);
    Frame(0.05);
    EXPECT_EQ(PeakBetween(0, 0.05), 0.0f);
}

class SoundManagerTest : public EffectsTest {
protected:
    // The emitter sits at (1, 2, 3), away from the origin, so a test can tell a sound placed at
    // the emitter from one placed at the default position. SoundEffect is assigned before the
    // zero-length frame, and no clip time passes while the component starts.
    hall::SoundManager* MakeSoundManager(bool withEffectSource) {
        engine::GameObject* object = m_engine->CreateGameObject("Sounds");
        auto* manager = object->AddComponent<hall::SoundManager>();
        if (withEffectSource) {
            engine::GameObject* emitter = m_engine->CreateGameObject("Effects");
            emitter->transform()->SetPosition({1, 2, 3});
            manager->SoundEffect = emitter->AddComponent<engine::AudioSource>();
        }
        Frame(0.0);
        return manager;
    }
};

TEST_F(SoundManagerTest, StartsAsTheInstanceAndShortFormsUseTheEffectObject) {
    hall::SoundManager* sounds = MakeSoundManager(true);
    EXPECT_EQ(hall::SoundManager::instance, sounds);
    engine::AudioSource* played = sounds->Play(Named("boom", 0.2), 0.5f, 1.0f);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->gameObject()->Name(), "Audio: boom");
    EXPECT_EQ(played->transform()->Parent(), engine::GameObject::Find("Effects")->transform());
    EXPECT_EQ(played->transform()->Position(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(played->volume(), 0.5f);
    Frame(0.25);
    EXPECT_EQ(engine::GameObject::Find("Effects/Audio: boom"), nullptr) << "gone after the clip's length";
    // The static instance must be cleared along with its component, or it would point at a
    // destroyed object.
    m_engine->Destroy(sounds->gameObject());
    Frame(0.0);
    EXPECT_EQ(hall::SoundManager::instance, nullptr);
}

TEST_F(SoundManagerTest, PointsNullClipsAndNoEffectSource) {
    hall::SoundManager* sounds = MakeSoundManager(false);
    EXPECT_EQ(sounds->Play(nullptr), nullptr);
    engine::AudioSource* loose = sounds->Play(Named("a", 0.1));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->transform()->Parent(), nullptr) << "unparented at the origin";
    EXPECT_EQ(loose->transform()->Position(), glm::vec3(0, 0, 0));
    engine::GameObject* elsewhere = m_engine->CreateGameObject("Elsewhere");
    // Passing an object parents the sound to it; volume and pitch left out both default to 1.
    engine::AudioSource* onEmitter = sounds->Play(Named("c", 0.1), elsewhere);
    EXPECT_EQ(onEmitter->transform()->Parent(), elsewhere->transform());
    EXPECT_FLOAT_EQ(onEmitter->volume(), 1.0f);
    EXPECT_FLOAT_EQ(onEmitter->pitch(), 1.0f);
    engine::AudioSource* placed = sounds->PlayAt(Named("b", 0.1), {4, 5, 6}, 1.0f, 2.0f);
    EXPECT_EQ(placed->transform()->Position(), glm::vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(placed->pitch(), 2.0f);
}

TEST_F(SoundManagerTest, ShutSoundPausesAllOutput) {
    hall::SoundManager* sounds = MakeSoundManager(false);
    // The 1 s clip outlasts both 0.1 s windows. Silence in the first therefore comes from the
    // pause, and sound in the second shows that the play survived it.
    sounds->Play(Named("a", 1.0));
    hall::SoundManager::ShutSound();
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0, 0.1), 0.0f);
    hall::SoundManager::OpenSound();
    Frame(0.1);
    EXPECT_NEAR(PeakBetween(0.1, 0.2), 0.5f, 1e-3);
}

} // namespace
