#pragma once
// Audio clips as data: interleaved float samples decoded from WAV (PCM) or Ogg Vorbis (stb_vorbis).

#include "engine/Object.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// Most samples (all channels together) a clip may decode to: 256 MiB of floats.
inline constexpr std::size_t kMaxAudioSamples = 64ull * 1024 * 1024;

/// Decoded audio: `Samples()` frames of `Channels()` interleaved floats in -1..1 at `Frequency()` Hz.
class AudioClip : public Object {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved);

    /// Decodes a WAV or Ogg Vorbis file, told apart by its signature. Throws AssetError with the reason.
    static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string name);
    /// WAV: PCM 8, 16, 24 or 32 bits, or 32-bit float; 1 to 8 channels.
    static std::shared_ptr<AudioClip> DecodeWav(std::span<const std::uint8_t> bytes, std::string name);
    static std::shared_ptr<AudioClip> DecodeOgg(std::span<const std::uint8_t> bytes, std::string name);
    /// True when the bytes start like a WAV ("RIFF....WAVE") or an Ogg ("OggS") file.
    static bool LooksLikeAudio(std::span<const std::uint8_t> bytes);

    int Channels() const { return m_channels; }
    int Frequency() const { return m_frequency; }
    /// Frames (samples per channel).
    std::size_t Samples() const { return m_channels > 0 ? m_data.size() / m_channels : 0; }
    /// Length in seconds.
    float Length() const;
    const std::vector<float>& Data() const { return m_data; }
    /// Copies interleaved samples starting at frame `offsetSamples`; false when out of range.
    bool GetData(std::span<float> out, std::size_t offsetSamples) const;

private:
    int m_channels;
    int m_frequency;
    std::vector<float> m_data;
};

} // namespace engine
