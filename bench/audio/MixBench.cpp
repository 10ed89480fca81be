// Mixing cost per second of output: 48 kHz stereo in 1024-frame device buffers, for 1, 8 and 32
// looping voices (mono and stereo clips, 44.1 and 48 kHz, pitches around 1 so every voice resamples),
// beside a plain memcpy of the same 384000 bytes. One iteration is one second of audio, so the time
// per iteration is the CPU cost of a second; the target is under 20 ms for 32 voices (2 % of a core).

#include "engine/audio/Mixer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBuffer = 1024;

std::shared_ptr<engine::AudioClip> Clip(int index) {
    const int channels = index % 2 == 0 ? 1 : 2;
    const int rate = index % 3 == 0 ? 44100 : 48000;
    const std::size_t frames = static_cast<std::size_t>(rate) * 2; // two seconds, looped
    std::vector<float> data(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            data[i * channels + c] =
                0.02f * static_cast<float>(
                            std::sin(2 * std::numbers::pi * (220.0 + 30 * index + c) * double(i) / rate));
    }
    return std::make_shared<engine::AudioClip>("v", channels, rate, std::move(data));
}

void BM_MixOneSecond(benchmark::State& state) {
    engine::Mixer mixer(kRate);
    for (int v = 0; v < state.range(0); ++v) {
        engine::VoiceParams p;
        p.loop = true;
        p.volume = 0.5f;
        p.pitch = 1.0f + 0.013f * static_cast<float>(v % 7) - 0.03f;
        mixer.Start(Clip(v), p);
    }
    std::vector<float> buffer(kBuffer * engine::Mixer::kChannels);
    for (auto _ : state) {
        for (std::size_t done = 0; done < kRate; done += kBuffer) {
            mixer.Mix(buffer.data(), std::min(kBuffer, kRate - done));
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(state.range(0)) + " voices, one second of output per iteration");
    state.SetBytesProcessed(state.iterations() * kRate * engine::Mixer::kChannels * sizeof(float));
}
BENCHMARK(BM_MixOneSecond)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_MemcpyOneSecond(benchmark::State& state) {
    std::vector<float> from(kBuffer * engine::Mixer::kChannels, 0.25f);
    std::vector<float> to(from.size());
    for (auto _ : state) {
        for (std::size_t done = 0; done < kRate; done += kBuffer) {
            std::memcpy(to.data(), from.data(),
                        std::min(kBuffer, kRate - done) * engine::Mixer::kChannels * sizeof(float));
            benchmark::DoNotOptimize(to.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRate * engine::Mixer::kChannels * sizeof(float));
}
BENCHMARK(BM_MemcpyOneSecond)->Unit(benchmark::kMillisecond);

} // namespace
