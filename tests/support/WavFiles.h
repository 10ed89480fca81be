#pragma once
// Small WAV files for the audio tests: written here, read back with the engine's decoder.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

/// A 16-bit mono PCM WAV file of a constant level.
inline std::string WavBytes(float level, std::size_t frames, int rate = 48000) {
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<char>(v));
        out.push_back(static_cast<char>(v >> 8));
    };
    out += "RIFF";
    u32(static_cast<std::uint32_t>(36 + frames * 2));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(static_cast<std::uint32_t>(frames * 2));
    const auto s = static_cast<std::int16_t>(std::lrint(level * 32767));
    for (std::size_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(s));
    return out;
}

} // namespace testsupport
