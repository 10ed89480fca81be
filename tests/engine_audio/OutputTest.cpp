/*
 * Checks how an AudioSystem turns a text option into an output, what Pump does with each kind, and
 * how clips are loaded by name from the data folder. A file path records the mix as WAV, "none"
 * moves the voices on without mixing, and a path that cannot be created falls back to "none". Pump
 * takes elapsed seconds and works out the frames. The recording tests end the system before they
 * read or move its file, then check it by decoding it again.
 */
#include "AudioTestSupport.h"
#include "engine/Application.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// ReadFile gives chars, which may be signed; converting each to an unsigned byte keeps its bit
// pattern, as the decoder needs.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
    const std::string text = testsupport::ReadFile(file);
    return {text.begin(), text.end()};
}

// The file holds exactly the frames pumped (fractions carried over), as 16-bit stereo that our own
// decoder reads back with the mixed levels.
TEST(WavFileOutput, WritesTheWholeMixAsPcm) {
    testsupport::ScratchFolder dir;
    const auto file = dir / "mix.wav";
    {
        auto system = engine::AudioSystem::FromOption(file.string());
        EXPECT_EQ(system->Output().Describe(), file.string());
        engine::VoiceParams p;
        p.volume = 0.5f;
        system->GetMixer().Start(audiotest::Level("l", 0.8f, 4800), p);
        for (int i = 0; i < 60; ++i)
            system->Pump(1.0 / 60); // 800 frames each, in sum exactly one second
        system->Close();
    }
    auto clip = engine::AudioClip::DecodeWav(Bytes(file), "mix");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 48000);
    EXPECT_EQ(clip->Samples(), 48000u);
    EXPECT_NEAR(clip->Data()[0], 0.4f, 1e-3);
    // Index 2 * 4799 + 1 is the right side of the clip's last frame, and 2 * 4800 the left side of
    // the first frame after it, so the two checks pin the end of the sound to the frame.
    EXPECT_NEAR(clip->Data()[2 * 4799 + 1], 0.4f, 1e-3);
    EXPECT_EQ(clip->Data()[2 * 4800], 0.0f) << "silent after the clip";
}

TEST(WavFileOutput, AnUnwritablePathFallsBackToSilence) {
    testsupport::LogCapture log;
    auto system = engine::AudioSystem::FromOption("/nonexistent-folder/x.wav");
    EXPECT_EQ(system->Output().Describe(), "none");
    EXPECT_TRUE(log.Contains("audio: cannot create /nonexistent-folder/x.wav", engine::LogType::Error));
}

// "none" mixes nothing at all, yet voices still end on time (sources report the truth).
TEST(NullOutput, MixesNothingAndVoicesStillEnd) {
    auto system = engine::AudioSystem::FromOption("none");
    const engine::VoiceId id = system->GetMixer().Start(audiotest::Level("l", 0.5f, 4800), {});
    // The clip lasts 4800 / 48000 = 0.1 s. After 0.09 s some of it is left; another 0.02 s passes
    // the end.
    system->Pump(0.09);
    EXPECT_TRUE(system->GetMixer().State(id).active);
    system->Pump(0.02);
    EXPECT_FALSE(system->GetMixer().State(id).active);
    EXPECT_EQ(system->GetMixer().MixedFrames(), 0u);
}

TEST(AudioSystem, CurrentIsTheInstalledOneOrASilentDefault) {
    auto mine = engine::AudioSystem::FromOption("none");
    // The installed system is shared by the whole process, so the earlier one is kept and put back
    // at the end for the tests that follow.
    auto previous = engine::AudioSystem::Install(mine);
    EXPECT_EQ(engine::AudioSystem::Current(), mine);
    engine::AudioSystem::Install(nullptr);
    // With nothing installed Current still gives a usable system, so callers need no null check.
    auto fallback = engine::AudioSystem::Current();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, mine);
    EXPECT_EQ(fallback->Output().Describe(), "none");
    engine::AudioSystem::Install(previous);
}

// The data path is process-wide: it points at the scratch folder during a test and is reset in
// TearDown, before the folder member is destroyed.
class BuiltinClips : public testing::Test {
protected:
    void SetUp() override { engine::Application::SetDataPath(m_dir.Path().string()); }
    void TearDown() override { engine::Application::ResetToDefaults(); }
    testsupport::ScratchFolder m_dir;
    testsupport::LogCapture m_log;
};

TEST_F(BuiltinClips, LoadByPathWithoutExtension) {
    const auto wav = m_dir / "mono.wav";
    {
        // The clip to load is recorded by the WAV output itself: 0.01 s at 48000 Hz is 480 frames.
        // The block ends the system, so the file is finished before it is renamed.
        auto system = engine::AudioSystem::FromOption(wav.string());
        system->GetMixer().Start(audiotest::Level("l", 0.5f, 480), {});
        system->Pump(0.01);
    }
    std::filesystem::create_directories(m_dir / "Resources" / "Sound");
    std::filesystem::rename(wav, m_dir / "Resources" / "Sound" / "click.wav");
    // The path is relative to Resources and leaves out ".wav"; the clip is named after its last
    // part alone.
    auto clip = engine::LoadBuiltinAudioClip("Sound/click");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), "click");
    EXPECT_EQ(clip->Samples(), 480u);
    EXPECT_EQ(engine::LoadBuiltinAudioClip("Sound/missing"), nullptr);
}

TEST_F(BuiltinClips, PathsLeavingTheFolderAreRefused) {
    // This file really exists one level above Resources, so "../outside" leads to something. The
    // warning checked below tells a refusal from a failed lookup or decode.
    testsupport::WriteFile(m_dir / "outside.wav", "RIFF");
    // One path each for climbing to the parent, an absolute path, a backslash and an empty name.
    for (const char* path : {"../outside", "/etc/passwd", "Sound\\x", ""}) {
        EXPECT_EQ(engine::LoadBuiltinAudioClip(path), nullptr) << path;
    }
    EXPECT_TRUE(m_log.Contains("audio: refused resource path ../outside", engine::LogType::Warning));
}

} // namespace
