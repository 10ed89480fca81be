/*
 * Checks the music manager's background music, its volume and switch settings, and its clip cache.
 * Settings reach the music source in two ways: the setters push them at once, while a direct write
 * to a static member waits until music next starts. Starting music first compares names with the
 * clip already playing and leaves that one alone on a match. Tests read the results from the music
 * source, from the notices kept by the recording game and from the captured output.
 */
#include "AudioFixture.h"
#include "core/AppConst.h"

namespace {

using audiotest::AudioFixture;
using Notice = std::pair<float, float>;

class MusicManagerTest : public AudioFixture {};

TEST_F(MusicManagerTest, CreationMakesTheKeptEffectSource) {
    hall::MusicManager* music = Manager();
    engine::GameObject* effects = engine::GameObject::Find("soundAudio");
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(music->EffectSource(), effects->GetComponent<engine::AudioSource>());
    EXPECT_EQ(effects->GetScene(), &m_engine->Scenes().DontDestroyOnLoadScene());
    // This check has to come before MusicSource is called, because that call adds the source to
    // the host.
    EXPECT_EQ(m_host->GetComponent<engine::AudioSource>(), nullptr) << "the music source comes on demand";
    EXPECT_NE(music->MusicSource(), nullptr);
    EXPECT_EQ(m_host->GetComponent<engine::AudioSource>(), music->MusicSource());
}

// The notice carries the effective volumes, and only SetValue and SetPlaySM send it.
TEST_F(MusicManagerTest, TheNoticeComesFromTheTwoSettersOnly) {
    hall::MusicManager* music = Manager();
    // Expected notices, in order: sound off gives effective sound 0 with music at its default 0.8;
    // SetValue while sound is off gives (0, 0.6); switching sound on reveals the stored 0.3;
    // setting the same values again still sends a notice.
    music->SetPlaySM(false, true);
    music->SetValue(0.3f, 0.6f);
    music->SetPlaySM(true, true);
    music->SetValue(0.3f, 0.6f);
    EXPECT_EQ(m_game->notices, (std::vector<Notice>{{0.0f, 0.8f}, {0.0f, 0.6f}, {0.3f, 0.6f}, {0.3f, 0.6f}}));
    m_game->notices.clear();
    hall::MusicManager::musicVolume = 0.1f; // a property write
    Clip("Sound/bgm", 1.0);
    music->PlayBacksound("Sound/bgm", true);
    music->MusicPause(true);
    music->Play("Sound/bgm");
    EXPECT_TRUE(m_game->notices.empty());
    EXPECT_FLOAT_EQ(music->MusicSource()->volume(), 0.1f) << "the music takes musicVolume when it starts";
}

TEST_F(MusicManagerTest, SettersDriveTheMusicSource) {
    hall::MusicManager* music = Manager();
    music->SetValue(0.2f, 0.4f);
    EXPECT_FLOAT_EQ(music->MusicSource()->volume(), 0.4f);
    // Turning music off mutes the source and leaves the sound volume of 0.2 as it was.
    music->SetPlaySM(true, false);
    EXPECT_TRUE(music->MusicSource()->mute());
    EXPECT_FLOAT_EQ(hall::MusicManager::GetSoundVolume(), 0.2f);
    EXPECT_FALSE(hall::MusicManager::GetIsPlayMV());
    EXPECT_FLOAT_EQ(hall::MusicManager::GetgameQuality(), 2.0f);
}

// An empty stored value means the keys are never written, which tests the default.
struct SwitchCase {
    std::optional<int> stored;
    bool on;
};

class StoredSwitches : public AudioFixture, public testing::WithParamInterface<SwitchCase> {};

// Only exactly 1 is on; an absent key counts as 1; the value survives a restart of the store.
TEST_P(StoredSwitches, ReadAfterARestartOfTheStore) {
    const SwitchCase& c = GetParam();
    const std::string prefix = hall::AppConst::AppPrefix();
    if (c.stored) {
        engine::PlayerPrefs::SetInt(prefix + "BackSound", *c.stored);
        engine::PlayerPrefs::SetInt(prefix + "SoundEffect", *c.stored);
    }
    // Closing the store makes the reads below go back to what was saved rather than to values
    // still in memory.
    engine::PlayerPrefs::Close();
    EXPECT_EQ(hall::MusicManager::CanPlayBackSound(), c.on);
    EXPECT_EQ(hall::MusicManager::CanPlaySoundEffect(), c.on);
}

// The values 2 and -1 tell a comparison with 1 apart from a mere non-zero test.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSwitches,
                         testing::Values(SwitchCase{std::nullopt, true}, SwitchCase{1, true},
                                         SwitchCase{0, false}, SwitchCase{2, false}, SwitchCase{-1, false}));

TEST_F(MusicManagerTest, TheSwitchKeyFollowsTheApplicationName) {
    const std::string saved = hall::AppConst::AppName;
    engine::PlayerPrefs::SetInt(saved + "_SoundEffect", 0);
    EXPECT_FALSE(hall::MusicManager::CanPlaySoundEffect());
    // The key is built from the current name at each read. Under the new name it becomes
    // Other_SoundEffect, which was never written, so the switch counts as on.
    hall::AppConst::AppName = "Other";
    EXPECT_TRUE(hall::MusicManager::CanPlaySoundEffect());
    // AppName is a global that the fixture does not restore, so a leftover value would change the
    // keys used by later tests.
    hall::AppConst::AppName = saved;
}

TEST_F(MusicManagerTest, TheSameMusicKeepsPlayingAndCanPlayFalseStopsIt) {
    Clip("Sound/bgm", 2.0);
    hall::MusicManager* music = Manager();
    music->PlayBacksound("Sound/bgm", true);
    engine::AudioSource* source = music->MusicSource();
    ASSERT_TRUE(source->isPlaying());
    EXPECT_TRUE(source->loop());
    Frame(0.5);
    // "Sound/bgm_hall" contains the clip's name "bgm": the substring test says it is the same music.
    music->PlayBacksound("Sound/bgm_hall", true);
    // A restart would have put the time back to 0.
    EXPECT_NEAR(source->time(), 0.5f, 1e-3) << "not restarted";
    EXPECT_TRUE(music->isPlaying());
    // With false as the second argument the call works as a stop, even though the path names the
    // music that is playing.
    music->PlayBacksound("Sound/bgm", false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip(), nullptr) << "stop clears the clip";
    EXPECT_FALSE(music->isPlaying());
}

TEST_F(MusicManagerTest, OtherMusicReplacesAndMissingMusicPlaysNothing) {
    Clip("Sound/a", 1.0);
    Clip("Sound/b", 1.0);
    hall::MusicManager* music = Manager();
    music->PlayBacksound("Sound/a", true);
    music->PlayBacksound("Sound/b", true);
    // The clip is named after the last part of its path, so Sound/b becomes b.
    EXPECT_EQ(music->MusicSource()->clip()->Name(), "b");
    // A missing clip does not leave the old music running: the source ends up with no clip.
    music->PlayBacksound("Sound/none", true);
    EXPECT_EQ(music->MusicSource()->clip(), nullptr);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(music->Get("Sound/none"), nullptr) << "nothing cached for a missing clip";
    // The file appears only now. Had the earlier miss been cached, the load below would still
    // return null.
    Clip("Sound/none", 1.0);
    EXPECT_NE(music->LoadAudioClip("Sound/none"), nullptr) << "a later call loads again";
}

TEST_F(MusicManagerTest, MusicOffStartsMutedAndPausingHolds) {
    Clip("Sound/bgm", 2.0);
    hall::MusicManager* music = Manager();
    // Music that starts while switched off does run, only silently, so switching it on later makes
    // it audible without another start.
    hall::MusicManager::isPlayMV = false;
    music->PlayBacksound("Sound/bgm", true);
    Frame(0.1);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(PeakBetween(0, 0.1), 0.0f);
    music->SetPlaySM(true, true);
    Frame(0.1);
    // Clip level 0.5 times the default music volume 0.8 gives 0.4.
    EXPECT_NEAR(PeakBetween(0.1, 0.2), 0.5f * 0.8f, 1e-3);
    music->MusicPause(true);
    EXPECT_FALSE(music->isPlaying());
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0.2, 0.3), 0.0f);
    music->MusicPause(false);
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(MusicManagerTest, AssetBackgroundComparesNamesAndANullClipIsNoMatch) {
    auto clip = std::make_shared<engine::AudioClip>("hall_bgm", 1, 48000, std::vector<float>(48000, 0.5f));
    hall::MusicManager* music = Manager();
    music->PlayAssetBackground(clip, true);
    EXPECT_TRUE(music->isPlaying());
    Frame(0.25);
    // hall_bgm_v2 contains hall_bgm, so it counts as the same music and the first clip stays on
    // the source.
    auto longer = std::make_shared<engine::AudioClip>("hall_bgm_v2", 1, 48000, std::vector<float>(10, 0.1f));
    music->PlayAssetBackground(longer, true);
    EXPECT_EQ(music->MusicSource()->clip(), clip) << "its name contains the playing clip's name";
    music->PlayAssetBackground(nullptr, true);
    EXPECT_EQ(music->MusicSource()->clip(), nullptr)
        << "no match: the null clip takes over, and plays nothing";
    EXPECT_FALSE(music->isPlaying());
}

TEST_F(MusicManagerTest, AnUnnamedClipMatchesNothing) {
    auto unnamed = std::make_shared<engine::AudioClip>("", 1, 48000, std::vector<float>(48000, 0.5f));
    auto named = std::make_shared<engine::AudioClip>("x", 1, 48000, std::vector<float>(48000, 0.5f));
    hall::MusicManager* music = Manager();
    music->PlayAssetBackground(unnamed, true);
    music->PlayAssetBackground(named, true);
    EXPECT_EQ(music->MusicSource()->clip(), named);
}

TEST_F(MusicManagerTest, IsPlayingIsFalseWithoutARegisteredManager) {
    // Added straight to an object instead of through the facade, so this manager is never
    // registered. Its own source plays, yet isPlaying answers for the registered manager and
    // returns false.
    auto* loose = m_engine->CreateGameObject("loose")->AddComponent<hall::MusicManager>();
    auto clip = std::make_shared<engine::AudioClip>("x", 1, 48000, std::vector<float>(48000, 0.5f));
    loose->PlayAssetBackground(clip, true);
    EXPECT_TRUE(loose->MusicSource()->isPlaying());
    EXPECT_FALSE(loose->isPlaying()) << "no manager is registered as MusicManager";
}

TEST_F(MusicManagerTest, TheCacheKeepsTheFirstEntryAndUnloadStopsWhatPlays) {
    Clip("Sound/bgm", 2.0);
    hall::MusicManager* music = Manager();
    auto first = music->LoadAudioClip("Sound/bgm");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(music->LoadAudioClip("Sound/bgm"), first);
    // Neither Add may change the cache: the key is already taken, and a null clip is not stored,
    // so one entry remains.
    music->Add("Sound/bgm", std::make_shared<engine::AudioClip>("other", 1, 48000, std::vector<float>(1, 0)));
    music->Add("Sound/null", nullptr);
    EXPECT_EQ(music->Get("Sound/bgm"), first);
    EXPECT_EQ(music->Sounds().size(), 1u);
    music->PlayBacksound("Sound/bgm", true);
    // Puts the same clip on the shared effect source as well, so unloading has two players to
    // stop.
    music->Play("Sound/bgm", 1.0f);
    music->UnLoadAudioClip();
    EXPECT_TRUE(music->Sounds().empty());
    EXPECT_FALSE(music->isPlaying()) << "stopped before its clip left the cache";
    EXPECT_FALSE(music->EffectSource()->isPlaying());
    // Once the test drops its own pointer, the weak pointer shows who else still owns the clip.
    // Unloading emptied the cache but left the clip on the music source.
    std::weak_ptr<engine::AudioClip> watch = first;
    first.reset();
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0.0, 0.1), 0.0f);
    EXPECT_FALSE(watch.expired()) << "the music source still names it";
    // Stopping clears the clip on the source, which was the last owner. Expiry also shows that the
    // effect source kept no reference.
    music->PlayBacksound("Sound/other", false);
    EXPECT_TRUE(watch.expired());
}

} // namespace
