#pragma once
// Where the mix goes. A device output pulls the mix on its own thread; a frame-driven output (the
// silent one, the WAV file) is handed the number of frames due each engine frame by AudioSystem::Pump.

#include "engine/audio/Mixer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Begins output; false (with the reason logged) when the output cannot run.
    virtual bool Open(Mixer& mixer) = 0;
    /// Ends output; the mixer is not touched afterwards.
    virtual void Close() = 0;
    /// True when Render must be called with the frames due (no thread of its own).
    virtual bool FrameDriven() const = 0;
    virtual void Render(Mixer& /*mixer*/, std::size_t /*frames*/) {}
    virtual std::string Describe() const = 0;
};

/// Produces nothing: the voices only move on, so sources end on time. Costs no mixing.
class NullAudioOutput final : public AudioOutput {
public:
    bool Open(Mixer&) override { return true; }
    void Close() override {}
    bool FrameDriven() const override { return true; }
    void Render(Mixer& mixer, std::size_t frames) override { mixer.Advance(frames); }
    std::string Describe() const override { return "none"; }
};

/// Writes the whole mix as a 16-bit stereo PCM WAV file; the header is completed on Close.
class WavFileAudioOutput final : public AudioOutput {
public:
    explicit WavFileAudioOutput(std::filesystem::path file);
    ~WavFileAudioOutput() override;
    bool Open(Mixer& mixer) override;
    void Close() override;
    bool FrameDriven() const override { return true; }
    void Render(Mixer& mixer, std::size_t frames) override;
    std::string Describe() const override { return m_file.string(); }
    std::uint64_t FramesWritten() const { return m_framesWritten; }

private:
    static constexpr std::size_t kChunkFrames = 1024;
    void Fail(const std::string& why);

    std::filesystem::path m_file;
    std::FILE* m_out = nullptr;
    int m_rate = 0;
    std::uint64_t m_framesWritten = 0;
    std::vector<float> m_mix;
    std::vector<std::int16_t> m_pcm;
};

/// The default output device through SDL's audio subsystem; the mix is pulled on SDL's audio thread.
class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;
    /// False when there is no audio driver or device (nothing is left initialised then).
    bool Open(Mixer& mixer) override;
    void Close() override;
    bool FrameDriven() const override { return false; }
    std::string Describe() const override;

private:
    static void Callback(void* userdata, unsigned char* stream, int len);

    std::uint32_t m_device = 0;
    bool m_subsystem = false;
    std::string m_name;
};

} // namespace engine
