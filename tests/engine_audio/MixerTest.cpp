/*
 * Drives a software mixer without a device: the tests start clips made by the audiotest helpers,
 * pull blocks of interleaved stereo floats and compare samples, lengths and reported positions
 * with values worked out by hand. Start gives an id that State, Update and Stop take later, and 0
 * when nothing was started. Mix and Advance both move the voices on, but Advance leaves
 * MixedFrames as it was. A voice that has ended keeps its clip until Reclaim is called.
 */
#include "engine/audio/Mixer.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

namespace {

using audiotest::Peak;
using engine::Mixer;
using engine::VoiceParams;

// Sizes are in frames, not floats: 50 frames need a buffer of 100. Mixing moves the voices on, so
// a second call on the same mixer returns the frames that follow, not the same ones again.
std::vector<float> MixFrames(Mixer& mixer, std::size_t frames) {
    std::vector<float> out(frames * Mixer::kChannels);
    mixer.Mix(out.data(), frames);
    return out;
}

// The expected peak is the volume after clamping times the clip's 0.8, so 0.25 gives 0.2, while 7
// counts as 1 and gives 0.8.
struct VolumeCase {
    float volume;
    float expectedPeak;
};

class MixerVolume : public testing::TestWithParam<VolumeCase> {};

// A sine of amplitude 0.8 comes out with amplitude volume * 0.8 on both sides.
TEST_P(MixerVolume, ScalesTheAmplitude) {
    Mixer mixer(48000);
    VoiceParams p;
    p.volume = GetParam().volume;
    // At 1000 Hz and 48000 frames a second a period is 48 frames, so the 4800 frames hold 100
    // whole periods and the peak is measured over the entire clip.
    ASSERT_NE(mixer.Start(audiotest::Sine("s", 1000, 0.8f, 4800), p), 0u);
    const std::vector<float> out = MixFrames(mixer, 4800);
    EXPECT_NEAR(Peak(out), GetParam().expectedPeak, 1e-3);
    for (std::size_t i = 0; i < 4800; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], out[2 * i + 1]) << "mono feeds both sides";
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerVolume,
                         testing::Values(VolumeCase{1.0f, 0.8f}, VolumeCase{0.5f, 0.4f},
                                         VolumeCase{0.25f, 0.2f}, VolumeCase{0.0f, 0.0f},
                                         VolumeCase{7.0f, 0.8f} /* clamped to 1 */));

// Constant levels make each mixed sample 0.25 + 0.5 = 0.75. Pulling 50 frames of clips that are
// 100 long keeps both voices sounding throughout, so no sample falls past an end.
TEST(Mixer, TwoVoicesAdd) {
    Mixer mixer(48000);
    mixer.Start(audiotest::Level("a", 0.25f, 100), {});
    mixer.Start(audiotest::Level("b", 0.5f, 100), {});
    const std::vector<float> out = MixFrames(mixer, 50);
    for (float s : out)
        ASSERT_NEAR(s, 0.75f, 1e-6);
}

TEST(Mixer, StereoClipsKeepTheirSides) {
    Mixer mixer(48000);
    // Four interleaved floats in two channels are two frames, each with 0.1 on the left and -0.3
    // on the right. Swapped sides would exchange the values, and a mono fold-down would give -0.1
    // on both.
    auto clip =
        std::make_shared<engine::AudioClip>("st", 2, 48000, std::vector<float>{0.1f, -0.3f, 0.1f, -0.3f});
    mixer.Start(clip, {});
    const std::vector<float> out = MixFrames(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[1], -0.3f);
}

// A loop of whole sine periods: across the wrap no step between neighbouring samples is larger than
// the largest step inside the clip (a click would be a jump), and the voice keeps going.
TEST(Mixer, ALoopWrapsWithoutAClick) {
    Mixer mixer(48000);
    VoiceParams p;
    p.loop = true;
    const std::size_t frames = 480; // 10 periods of 1 kHz
    auto clip = audiotest::Sine("loop", 1000, 0.9f, frames);
    // The limit is measured on the clip's own samples, so it holds for this amplitude and pitch
    // without a formula.
    float largestStep = 0;
    for (std::size_t i = 1; i < frames; ++i)
        largestStep = std::max(largestStep, std::fabs(clip->Data()[i] - clip->Data()[i - 1]));
    const engine::VoiceId id = mixer.Start(clip, p);
    // 480 * 3 + 17 frames pass the end of the clip three times and stop 17 frames into the fourth
    // round. The position is therefore 17: it counts inside the clip and starts over at each wrap.
    const std::vector<float> out = MixFrames(mixer, frames * 3 + 17);
    for (std::size_t i = 1; i < out.size() / 2; ++i)
        ASSERT_LE(std::fabs(out[2 * i] - out[2 * (i - 1)]), largestStep + 1e-5) << "at frame " << i;
    EXPECT_TRUE(mixer.State(id).active);
    EXPECT_NEAR(mixer.State(id).position, 17, 1e-6);
}

// The length is 1200 * 48000 / (clipRate * pitch). Half pitch at 48000 gives 2400; double pitch at
// 24000 cancels out and gives 1200 again.
struct LengthCase {
    float pitch;
    int clipRate;
    std::size_t expectedFrames; // output frames until the voice ends, for a 1200-frame clip
};

class MixerLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MixerLength, PitchAndRateSetTheLength) {
    const LengthCase& c = GetParam();
    Mixer mixer(48000);
    VoiceParams p;
    p.pitch = c.pitch;
    const engine::VoiceId id = mixer.Start(audiotest::Level("l", 0.5f, 1200, c.clipRate), p);
    std::size_t played = 0;
    float frame[2];
    // Pulling one frame at a time makes the count exact to the frame on which the voice ends. The
    // limit of 10000, well above the longest case of 2400, keeps a voice that never ends from
    // hanging the test.
    while (mixer.State(id).active && played < 10000) {
        mixer.Mix(frame, 1);
        ++played;
    }
    EXPECT_EQ(played, c.expectedFrames);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerLength,
                         testing::Values(LengthCase{1.0f, 48000, 1200}, LengthCase{2.0f, 48000, 600},
                                         LengthCase{0.5f, 48000, 2400}, LengthCase{1.0f, 24000, 2400},
                                         LengthCase{2.0f, 24000, 1200}));

TEST(Mixer, PausedVoicesAndTheGlobalPauseHoldTheirPlace) {
    Mixer mixer(48000);
    const engine::VoiceId id = mixer.Start(audiotest::Level("p", 0.5f, 1000), {});
    MixFrames(mixer, 100);
    mixer.SetPaused(true);
    EXPECT_EQ(Peak(MixFrames(mixer, 100)), 0.0f);
    // Advance has to respect the global pause just as Mix does; otherwise the position would
    // already be 200 here.
    mixer.Advance(100);
    EXPECT_NEAR(mixer.State(id).position, 100, 1e-9);
    mixer.SetPaused(false);
    VoiceParams paused;
    paused.paused = true;
    // The global pause is lifted first, so the silence that follows can come only from the voice's
    // own flag.
    mixer.Update(id, paused);
    EXPECT_EQ(Peak(MixFrames(mixer, 100)), 0.0f);
    EXPECT_NEAR(mixer.State(id).position, 100, 1e-9);
    // Default parameters clear the voice's pause. The next 100 frames are then the first since the
    // start to move it, from 100 to 200, and the master volume halves the level from 0.5 to 0.25.
    mixer.Update(id, {});
    mixer.SetMasterVolume(0.5f);
    EXPECT_NEAR(Peak(MixFrames(mixer, 100)), 0.25f, 1e-6);
    EXPECT_NEAR(mixer.State(id).position, 200, 1e-9);
}

TEST(Mixer, AdvanceMovesVoicesWithoutMixing) {
    Mixer mixer(48000);
    const engine::VoiceId id = mixer.Start(audiotest::Level("a", 0.5f, 1000), {});
    // 999 of 1000 frames leave one still to play; the voice ends exactly when its position reaches
    // the clip's length.
    mixer.Advance(999);
    EXPECT_TRUE(mixer.State(id).active);
    mixer.Advance(1);
    EXPECT_FALSE(mixer.State(id).active);
    EXPECT_EQ(mixer.MixedFrames(), 0u);
}

TEST(Mixer, StoppedAndFinishedVoicesLetGoOfTheirClip) {
    Mixer mixer(48000);
    auto clip = audiotest::Level("c", 0.5f, 10);
    std::weak_ptr<engine::AudioClip> watch = clip;
    const engine::VoiceId a = mixer.Start(clip, {});
    const engine::VoiceId b = mixer.Start(clip, {});
    // With the test's own reference gone, the mixer's voices are the remaining owners, so the weak
    // pointer shows when the mixer lets go.
    clip.reset();
    mixer.Stop(a);
    EXPECT_FALSE(mixer.State(a).active);
    EXPECT_FALSE(watch.expired()) << "b still plays it";
    // 20 frames run past the clip's 10, so b ends by itself, yet its reference stays until
    // Reclaim.
    MixFrames(mixer, 20);
    EXPECT_FALSE(mixer.State(b).active);
    EXPECT_FALSE(watch.expired()) << "the mix itself never frees a clip";
    mixer.Reclaim();
    EXPECT_TRUE(watch.expired());
    mixer.Stop(b); // a stale id is harmless
}

TEST(Mixer, AFullTableGivesTheLeastImportantVoiceAway) {
    Mixer mixer(48000);
    auto clip = audiotest::Level("c", 0.01f, 1000);
    VoiceParams low;
    // A larger number means a less important voice.
    low.priority = 200;
    VoiceParams normal;
    std::vector<engine::VoiceId> ids;
    ids.push_back(mixer.Start(clip, low));
    for (std::size_t i = 1; i < Mixer::kMaxVoices; ++i)
        ids.push_back(mixer.Start(clip, normal));
    EXPECT_EQ(mixer.ActiveVoices(), Mixer::kMaxVoices);
    VoiceParams lesser;
    lesser.priority = 250;
    // 250 is less important than even the 200 already in the table, so the newcomer is turned away
    // and all the running voices stay.
    EXPECT_EQ(mixer.Start(clip, lesser), 0u) << "nothing less important to give way";
    VoiceParams high;
    high.priority = 10;
    const engine::VoiceId taken = mixer.Start(clip, high);
    EXPECT_NE(taken, 0u);
    EXPECT_FALSE(mixer.State(ids[0]).active) << "the priority-200 voice gave way";
    EXPECT_TRUE(mixer.State(taken).active);
}

TEST(Mixer, EmptyClipsAndBadValuesStartNothingOrAreTamed) {
    Mixer mixer(48000);
    EXPECT_EQ(mixer.Start(nullptr, {}), 0u);
    EXPECT_EQ(mixer.Start(std::make_shared<engine::AudioClip>("e", 1, 48000, std::vector<float>{}), {}), 0u);
    // A NaN volume would spread into each sample it multiplies, and an infinite pitch would throw
    // the position past the end at once. The voice is still active after 10 frames of a 100-frame
    // clip, so a finite pitch took its place.
    VoiceParams bad;
    bad.volume = std::nanf("");
    bad.pitch = std::numeric_limits<float>::infinity();
    const engine::VoiceId id = mixer.Start(audiotest::Level("c", 0.5f, 100), bad);
    const std::vector<float> out = MixFrames(mixer, 10);
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_TRUE(mixer.State(id).active);
}

} // namespace
