/*
 * Turns WAV or Ogg Vorbis bytes held in memory into one flat vector of interleaved floats. Decode
 * picks the decoder by signature; the WAV path walks the file's chunks itself, while the Ogg path
 * pulls samples from stb_vorbis piece by piece. Both pass channels and rate through CheckFormat,
 * hold the result to kMaxAudioSamples, bring samples into -1..1 and hand the vector to the
 * constructor. Input they refuse ends in an AssetError.
 */
#include "engine/assets/AudioClip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#define STB_VORBIS_HEADER_ONLY
#include "engine/assets/AssetKind.h"

#include <stb_vorbis.h>

namespace engine {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxFrequency = 384000;

// Assembles the bytes one by one, so the result depends neither on the host's byte order nor on
// the alignment of `p`. The caller must have checked that four bytes are there.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool IsWav(std::span<const std::uint8_t> b) {
    // The size test comes first so that neither memcmp reads past a short buffer. Bytes 4 to 7,
    // the RIFF size, are not looked at.
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}
bool IsOgg(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0;
}

void CheckFormat(int channels, int frequency) {
    if (channels < 1 || channels > kMaxChannels)
        throw AssetError("unsupported channel count " + std::to_string(channels));
    if (frequency < 1 || frequency > kMaxFrequency)
        throw AssetError("unsupported sample rate " + std::to_string(frequency));
}

// One decoded sample of the given layout, scaled to -1..1.
float ReadSample(const std::uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        // std::clamp would let a NaN through unchanged, so non-finite values become silence
        // instead.
        return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
    case 8:
        // 8-bit WAV is unsigned with silence at 128: 0 gives -1.0, 128 gives 0 and 255 gives about
        // 0.992.
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<std::int16_t>(Le16(p)) / 32768.0f;
    case 24: {
        // Sign-extends by hand: bytes 00 00 80 have the top bit of p[2] set, become 0xFF800000,
        // which is -8388608, and give -1.0.
        std::int32_t v =
            static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (p[2] & 0x80 ? 0xFF000000u : 0));
        return v / 8388608.0f;
    }
    default:
        return static_cast<float>(static_cast<std::int32_t>(Le32(p)) / 2147483648.0);
    }
}

} // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved)
    : m_channels(channels), m_frequency(frequency), m_data(std::move(interleaved)) {
    // Tests m_data because `interleaved` has been moved from. The channel test runs first and
    // keeps the modulo from dividing by zero. Seven floats in stereo are refused, since Samples()
    // and GetData count in whole frames.
    if (channels < 1 || frequency < 1 || m_data.size() % static_cast<std::size_t>(channels) != 0)
        throw std::invalid_argument("AudioClip: bad format");
    SetName(std::move(name));
}

float AudioClip::Length() const {
    // Divides in double because a float cannot hold every frame count above 16777216 exactly.
    return m_frequency > 0 ? static_cast<float>(static_cast<double>(Samples()) / m_frequency) : 0.0f;
}

bool AudioClip::GetData(std::span<float> out, std::size_t offsetSamples) const {
    const std::size_t start = offsetSamples * static_cast<std::size_t>(m_channels);
    // A huge offset may wrap `start`, but the first test rejects it before `start` is used, and
    // after that test the subtraction cannot go below zero. An offset equal to Samples() passes
    // only with an empty `out`.
    if (offsetSamples > Samples() || out.size() > m_data.size() - start)
        return false;
    std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(start), out.size(), out.begin());
    return true;
}

bool AudioClip::LooksLikeAudio(std::span<const std::uint8_t> bytes) {
    return IsWav(bytes) || IsOgg(bytes);
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string name) {
    if (IsWav(bytes))
        return DecodeWav(bytes, std::move(name));
    if (IsOgg(bytes))
        return DecodeOgg(bytes, std::move(name));
    throw AssetError("not a WAV or Ogg Vorbis file");
}

std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::span<const std::uint8_t> bytes, std::string name) {
    if (!IsWav(bytes))
        throw AssetError("not a WAV file");
    int channels = 0, frequency = 0, bits = 0;
    bool isFloat = false, haveFormat = false;
    std::span<const std::uint8_t> samples;
    bool haveData = false;
    std::size_t pos = 12;
    // Walks the chunks, each an 8-byte header plus payload, up to the first data chunk. The
    // condition guarantees a whole header, so `available` cannot underflow.
    while (pos + 8 <= bytes.size() && !haveData) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::size_t declared = Le32(chunk + 4);
        const std::size_t available = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Sixteen bytes cover the basic fields read below, the last being the sample size at
            // offset 14.
            if (declared < 16 || declared > available)
                throw AssetError("corrupt WAV format chunk");
            const std::uint8_t* f = chunk + 8;
            std::uint16_t format = Le16(f);
            if (format == 0xFFFE && declared >= 40)
                format = Le16(f + 24); // the sub-format of an extensible header
            channels = Le16(f + 2);
            // Clamped so that a rate above INT_MAX cannot turn negative in the cast; CheckFormat
            // then refuses it.
            frequency = static_cast<int>(std::min<std::uint32_t>(Le32(f + 4), INT_MAX));
            bits = Le16(f + 14);
            const int blockAlign = Le16(f + 12);
            isFloat = format == 3;
            if (format != 1 && format != 3)
                throw AssetError("unsupported WAV encoding " + std::to_string(format) +
                                 " (PCM or float only)");
            if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                throw AssetError("unsupported WAV sample size " + std::to_string(bits) + " bits");
            CheckFormat(channels, frequency);
            // The sample loop steps by channels and bits alone, so a file declaring another stride
            // is refused: 16-bit stereo must say 2 * 16 / 8 = 4.
            if (blockAlign != channels * bits / 8)
                throw AssetError("corrupt WAV format chunk (block size)");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                throw AssetError("WAV data before its format");
            // Streamed writers leave the size open; take what the file holds.
            samples = bytes.subspan(pos + 8, std::min(declared, available));
            haveData = true;
        }
        // A chunk that reaches past the end of the file leaves no room for another header.
        if (declared > available)
            break;
        // Chunks are padded to an even length: a declared size of 5 advances by 8 + 5 + 1 = 14.
        pos += 8 + declared + (declared & 1);
    }
    if (!haveFormat)
        throw AssetError("WAV file without a format chunk");
    if (!haveData)
        throw AssetError("WAV file without a data chunk");
    // Cannot be zero once the format checks have passed. The division below drops an incomplete
    // last frame: 10 bytes of 16-bit stereo give 2 frames.
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * bits / 8;
    const std::size_t frames = samples.size() / frameBytes;
    if (frames * channels > kMaxAudioSamples)
        throw AssetError("WAV file too long");
    std::vector<float> data(frames * channels);
    const std::size_t sampleBytes = static_cast<std::size_t>(bits) / 8;
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = ReadSample(samples.data() + i * sampleBytes, bits, isFloat);
    return std::make_shared<AudioClip>(std::move(name), channels, frequency, std::move(data));
}

std::shared_ptr<AudioClip> AudioClip::DecodeOgg(std::span<const std::uint8_t> bytes, std::string name) {
    if (!IsOgg(bytes))
        throw AssetError("not an Ogg file");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw AssetError("Ogg file too large");
    int error = 0;
    stb_vorbis* vorbis =
        stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
    if (!vorbis)
        throw AssetError("corrupt Ogg Vorbis stream (error " + std::to_string(error) + ")");
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    try {
        CheckFormat(info.channels, static_cast<int>(std::min<unsigned>(info.sample_rate, INT_MAX)));
    } catch (...) {
        // The decoder is a plain C handle that no destructor releases, so it is closed before the
        // exception leaves.
        stb_vorbis_close(vorbis);
        throw;
    }
    // Decode in pieces with a cap: a tiny packet can stand for many samples.
    std::vector<float> data;
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    bool tooLong = false;
    for (;;) {
        // Takes the buffer size in floats but returns frames per channel, hence the multiplication
        // below.
        int frames = stb_vorbis_get_samples_float_interleaved(vorbis, info.channels, chunk.data(),
                                                              static_cast<int>(chunk.size()));
        if (frames <= 0)
            break;
        const std::size_t count = static_cast<std::size_t>(frames) * info.channels;
        // Tested before the append, so `data` never grows past the cap; the throw waits until the
        // decoder is closed.
        if (data.size() + count > kMaxAudioSamples) {
            tooLong = true;
            break;
        }
        data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Must be read before the close, which frees the decoder.
    const int lastError = stb_vorbis_get_error(vorbis);
    stb_vorbis_close(vorbis);
    if (tooLong)
        throw AssetError("Ogg Vorbis stream too long");
    // An error counts only when nothing was decoded; samples obtained before a damaged spot are
    // kept as the clip.
    if (lastError != VORBIS__no_error && lastError != VORBIS_need_more_data && data.empty())
        throw AssetError("corrupt Ogg Vorbis stream (error " + std::to_string(lastError) + ")");
    // Lossy decoding can overshoot full scale, so the range is enforced here.
    for (float& v : data)
        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    return std::make_shared<AudioClip>(std::move(name), info.channels, static_cast<int>(info.sample_rate),
                                       std::move(data));
}

} // namespace engine
