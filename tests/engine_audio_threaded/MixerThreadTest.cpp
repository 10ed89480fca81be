#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mixer.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::shared_ptr<engine::AudioClip> Level(float level, std::size_t frames) {
    return std::make_shared<engine::AudioClip>("l", 1, 48000, std::vector<float>(frames, level));
}

// A thread mixes as a device callback does while the main thread starts, changes, stops and
// reclaims voices and drops its clips: no race, and every sample stays within the possible range.
TEST(MixerThreads, MixingBesideMainThreadChanges) {
    engine::Mixer mixer(48000);
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfRange{false};
    std::thread device([&] {
        float buffer[2 * 256];
        while (!stop.load()) {
            mixer.Mix(buffer, 256);
            for (float s : buffer) {
                if (!(s >= -8.0f && s <= 8.0f))
                    outOfRange = true;
            }
        }
    });
    std::vector<engine::VoiceId> ids;
    for (int round = 0; round < 2000; ++round) {
        engine::VoiceParams p;
        p.loop = round % 3 == 0;
        p.pitch = 0.5f + (round % 5) * 0.25f;
        ids.push_back(mixer.Start(Level(0.1f, 64 + round % 700), p));
        if (ids.size() > 8) {
            mixer.Stop(ids.front());
            ids.erase(ids.begin());
        }
        p.volume = 0.5f;
        mixer.Update(ids.back(), p);
        mixer.State(ids.back());
        if (round % 10 == 0)
            mixer.Reclaim();
    }
    stop = true;
    device.join();
    EXPECT_FALSE(outOfRange.load());
    EXPECT_GT(mixer.MixedFrames(), 0u);
}

// SDL's dummy driver runs a real audio thread that pulls the mix; opening and closing the device
// while sources play is clean, and the pull moves the voices on by itself.
TEST(SdlOutput, TheDeviceThreadPullsTheMix) {
    testsupport::LogCapture log;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto system = std::make_shared<engine::AudioSystem>(std::make_unique<engine::SdlAudioOutput>());
    ::unsetenv("SDL_AUDIODRIVER");
    if (system->Output().Describe() == "none")
        GTEST_SKIP() << "this SDL has no dummy audio driver";
    EXPECT_NE(system->Output().Describe().find("dummy"), std::string::npos);
    const engine::VoiceId id = system->GetMixer().Start(Level(0.2f, 2400), {});
    EXPECT_TRUE(testsupport::WaitFor([&] { return !system->GetMixer().State(id).active; }))
        << "a 50 ms clip ends with no pump from the main thread";
    EXPECT_GT(system->GetMixer().MixedFrames(), 2400u);
    system->Close();
    const auto mixed = system->GetMixer().MixedFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(system->GetMixer().MixedFrames(), mixed) << "no pull after Close";
}

} // namespace
