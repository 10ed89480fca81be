#pragma once
// Generated clips and an output that keeps what it was handed, for the mixer and source tests.

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/Mixer.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace audiotest {

/// `frames` frames of a sine of `hz` at `amplitude`, the same on every channel.
inline std::shared_ptr<engine::AudioClip> Sine(std::string name, double hz, float amplitude,
                                               std::size_t frames, int rate = 48000, int channels = 1) {
    std::vector<float> data(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float s =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
        for (int c = 0; c < channels; ++c)
            data[i * channels + c] = s;
    }
    return std::make_shared<engine::AudioClip>(std::move(name), channels, rate, std::move(data));
}

/// A constant level (a clip whose every sample is `level`).
inline std::shared_ptr<engine::AudioClip> Level(std::string name, float level, std::size_t frames,
                                                int rate = 48000) {
    return std::make_shared<engine::AudioClip>(std::move(name), 1, rate, std::vector<float>(frames, level));
}

inline float Peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

/// Frame-driven like the WAV file, but into memory: interleaved stereo floats.
class CaptureOutput final : public engine::AudioOutput {
public:
    explicit CaptureOutput(std::vector<float>& into) : m_into(into) {}
    bool Open(engine::Mixer&) override { return true; }
    void Close() override {}
    bool FrameDriven() const override { return true; }
    void Render(engine::Mixer& mixer, std::size_t frames) override {
        const std::size_t at = m_into.size();
        m_into.resize(at + frames * engine::Mixer::kChannels);
        mixer.Mix(m_into.data() + at, frames);
    }
    std::string Describe() const override { return "capture"; }

private:
    std::vector<float>& m_into;
};

} // namespace audiotest
