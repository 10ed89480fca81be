#pragma once
// Small generated media for the asset tests: images, WAV and Ogg Vorbis files, bundles.

#include <cstdint>
#include <string>
#include <vector>

namespace assettest {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);

/// A PNG of `width` x `height` whose pixel (x, y) is (x*16, y*16, 7, 255).
Bytes MakePng(int width, int height);
/// The same picture as JPEG.
Bytes MakeJpeg(int width, int height);

/// A PCM WAV file with the given interleaved integer samples (8-bit: 0..255, 16-bit: signed).
Bytes MakeWav(int channels, int frequency, int bits, const std::vector<int>& samples);

/// A valid Ogg Vorbis stream of silence: `audioPackets` short blocks of 256 samples; the decoded
/// length is (audioPackets - 1) * 128 frames, which the last page's granule position also states.
Bytes MakeSilentOgg(int channels, int frequency, int audioPackets);

} // namespace assettest
