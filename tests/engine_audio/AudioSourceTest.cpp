/*
 * Plays generated constant-level clips through AudioSource and checks both what the source reports
 * and the samples that come out. Each Frame call moves a manual clock and runs one engine frame,
 * at whose end the audio system mixes that much time into m_out. Because the levels are constant,
 * the peak of a time window shows which voices were sounding and at what volume.
 */
#include "engine/audio/AudioSource.h"

#include "AudioTestSupport.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/audio/AudioSystem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// An engine on a manual clock whose audio is captured and pumped at the end of every frame.
class SourceTest : public testing::Test {
protected:
    // The raw clock pointer is taken before the engine gets ownership. The system installed before
    // is remembered for the destructor. The frame run at the end comes before any clock advance,
    // so test times count from there.
    SourceTest() {
        auto clock = std::make_unique<engine::ManualClock>();
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_system = std::make_shared<engine::AudioSystem>(std::make_unique<audiotest::CaptureOutput>(m_out));
        m_previous = engine::AudioSystem::Install(m_system);
        m_engine->AddFrameHook(engine::FramePhase::FrameEnd,
                               [this] { m_system->Pump(m_engine->GetTime().unscaledDeltaTime); });
        m_engine->RunFrame();
    }
    // The engine goes first, with its sources and the hook that uses this fixture, while the
    // test's audio system is still installed.
    ~SourceTest() override {
        m_engine.reset();
        engine::AudioSystem::Install(m_previous);
    }
    // The clock has to move before the frame runs, so that this frame is the one that sees the
    // time step.
    void Frame(double seconds) {
        m_clock->Advance(seconds);
        m_engine->RunFrame();
    }
    engine::AudioSource* NewSource(std::shared_ptr<engine::AudioClip> clip) {
        auto* source = m_engine->CreateGameObject("s")->AddComponent<engine::AudioSource>();
        source->SetClip(std::move(clip));
        return source;
    }
    /// Peak of the captured left channel between two times (seconds from the first frame).
    float PeakBetween(double from, double to) const {
        // The output is interleaved stereo at 48000 frames per second: 0.1 s is frame 4800, index
        // 9600. Doubling after the cast keeps the index at the start of a frame. Peak stops at the
        // end of the capture, so a window that was never rendered reads as silence.
        return audiotest::Peak(m_out, static_cast<std::size_t>(from * 48000) * 2,
                               static_cast<std::size_t>(to * 48000) * 2);
    }

    testsupport::LogCapture m_log;
    // CaptureOutput writes here through a reference, so it is declared before m_system and
    // destroyed after it.
    std::vector<float> m_out;
    // Owned by the engine, so it must not be used once m_engine is reset.
    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::shared_ptr<engine::AudioSystem> m_system;
    std::shared_ptr<engine::AudioSystem> m_previous;
};

TEST_F(SourceTest, AClipPlaysForItsLengthThenStops) {
    auto* source = NewSource(audiotest::Level("half", 0.5f, 24000)); // 0.5 s
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    for (int i = 0; i < 5; ++i)
        Frame(0.05);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.25f, 1e-3);
    // Six more steps bring the total to 0.55 s, past the clip's 0.5 s. The windows below keep 10
    // ms away from the end.
    for (int i = 0; i < 6; ++i)
        Frame(0.05);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_NEAR(PeakBetween(0.0, 0.49), 0.5f, 1e-6);
    EXPECT_EQ(PeakBetween(0.51, 0.55), 0.0f);
}

TEST_F(SourceTest, MuteSilencesButTimeGoesOn) {
    auto* source = NewSource(audiotest::Level("l", 0.5f, 48000));
    source->SetLoop(true);
    source->Play();
    source->SetMute(true);
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0, 0.1), 0.0f);
    EXPECT_NEAR(source->time(), 0.1f, 1e-3);
    source->SetMute(false);
    source->SetVolume(0.5f);
    Frame(0.1);
    // Clip level 0.5 times volume 0.5 is 0.25. The window starts where the muted frame ended.
    EXPECT_NEAR(PeakBetween(0.1, 0.2), 0.25f, 1e-6);
}

TEST_F(SourceTest, PauseHoldsAndUnPauseGoesOn) {
    auto* source = NewSource(audiotest::Level("l", 0.5f, 48000));
    source->Play();
    Frame(0.1);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    Frame(0.2);
    // The 0.2 s spent paused do not count, so the next 0.1 s of playing leads to 0.2 and not 0.4.
    EXPECT_NEAR(source->time(), 0.1f, 1e-3);
    source->UnPause();
    Frame(0.1);
    EXPECT_NEAR(source->time(), 0.2f, 1e-3);
}

TEST_F(SourceTest, OneShotsPlayBesideTheClipAndStopWithTheSource) {
    auto* source = NewSource(audiotest::Level("music", 0.25f, 48000));
    source->SetLoop(true);
    source->Play();
    source->PlayOneShot(audiotest::Level("click", 0.5f, 2400), 0.5f); // 50 ms at 0.25
    Frame(0.02);
    EXPECT_NEAR(PeakBetween(0, 0.02), 0.5f, 1e-6) << "0.25 + 0.5 * 0.5";
    Frame(0.1);
    EXPECT_NEAR(PeakBetween(0.06, 0.12), 0.25f, 1e-6) << "the one-shot ended, the music goes on";
    source->PlayOneShot(audiotest::Level("click", 0.5f, 48000), 1.0f);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    Frame(0.05);
    // The last frame covers 0.12 to 0.17 s. Silence there shows that Stop ended the long one-shot
    // as well as the looping clip.
    EXPECT_EQ(PeakBetween(0.125, 0.17), 0.0f);
}

TEST_F(SourceTest, UnloadingAClipStopsItsVoicesAndFreesNothingUnderThem) {
    auto clip = audiotest::Level("c", 0.5f, 48000);
    auto* a = NewSource(clip);
    auto* b = NewSource(audiotest::Level("other", 0.5f, 48000));
    a->Play();
    b->Play();
    b->PlayOneShot(clip);
    // The clip sounds in two voices here, as a's own clip and as a one-shot on b, and both must
    // end.
    engine::UnloadAudioClip(clip);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying()) << "its own clip still plays";
    std::weak_ptr<engine::AudioClip> watch = clip;
    clip.reset();
    Frame(0.01);
    EXPECT_FALSE(watch.expired()) << "the source still holds it";
    // This is the last owner the test knows of. If a stopped voice had kept a reference, the clip
    // would not expire here.
    a->SetClip(nullptr);
    EXPECT_TRUE(watch.expired()) << "no voice kept it";
}

TEST_F(SourceTest, SetTimeBeforePlayStartsThere) {
    auto* source = NewSource(audiotest::Level("c", 0.5f, 48000));
    source->SetTime(0.75f);
    source->Play();
    EXPECT_NEAR(source->time(), 0.75f, 1e-4);
    // Only 0.25 s of the one-second clip remain after the start at 0.75, so 0.3 s run past its
    // end.
    Frame(0.3);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SourceTest, ADisabledSourceDoesNotPlay) {
    auto* source = NewSource(audiotest::Level("c", 0.5f, 48000));
    source->SetEnabled(false);
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(m_log.Contains("Can not play a disabled audio source", engine::LogType::Warning));
    source->SetEnabled(true);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // Deactivating the game object must stop the sound just as disabling the component does.
    source->gameObject()->SetActive(false);
    EXPECT_FALSE(source->isPlaying()) << "disabling stops it";
}

TEST_F(SourceTest, TheListenerPausesEverything) {
    auto* source = NewSource(audiotest::Level("c", 0.5f, 48000));
    source->Play();
    engine::AudioListener::SetPause(true);
    Frame(0.1);
    EXPECT_EQ(PeakBetween(0, 0.1), 0.0f);
    // Time stands still under the listener's pause, in contrast to mute, where it runs on.
    EXPECT_NEAR(source->time(), 0.0f, 1e-4);
    engine::AudioListener::SetPause(false);
    Frame(0.1);
    EXPECT_NEAR(source->time(), 0.1f, 1e-3);
}

} // namespace
