/*
 * Records the mix into a WAV file. Open writes a header for zero frames as a placeholder, Render
 * appends samples and counts the frames, and Close goes back to write the header with the final
 * count. The file handle doubles as the state: once it is null, after a failure or a close, Render
 * and Close do nothing.
 */
#include "engine/Log.h"
#include "engine/audio/AudioOutput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Least significant byte first, as WAV requires, whatever the machine's own order: 0x12345678
// becomes 78 56 34 12.
void PutU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A canonical 44-byte header: RIFF, "fmt " (PCM, 2 channels, 16 bits), "data".
void WavHeader(unsigned char (&h)[44], int rate, std::uint64_t frames) {
    // Four bytes per frame: 1000 frames give 4000 data bytes and a RIFF size of 4036. The cap
    // keeps that sum within 32 bits for very long recordings.
    const std::uint32_t dataBytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(frames * 4, 0xffffffffu - 36));
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second, so 44100 Hz gives 176400.
    PutU32(h + 28, static_cast<std::uint32_t>(rate) * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

} // namespace

WavFileAudioOutput::WavFileAudioOutput(std::filesystem::path file) : m_file(std::move(file)) {}

WavFileAudioOutput::~WavFileAudioOutput() {
    Close();
}

void WavFileAudioOutput::Fail(const std::string& why) {
    log::Error("audio: cannot write " + m_file.string() + ": " + why);
    if (m_out)
        std::fclose(m_out);
    // Clearing the handle keeps later calls from writing to or closing the file again.
    m_out = nullptr;
}

bool WavFileAudioOutput::Open(Mixer& mixer) {
    m_rate = mixer.OutputRate();
    m_out = std::fopen(m_file.c_str(), "wb");
    if (!m_out) {
        log::Error("audio: cannot create " + m_file.string() + ": " + std::strerror(errno));
        return false;
    }
    unsigned char header[44];
    WavHeader(header, m_rate, 0);
    if (std::fwrite(header, 1, sizeof header, m_out) != sizeof header) {
        Fail(std::strerror(errno));
        return false;
    }
    m_mix.resize(kChunkFrames * Mixer::kChannels);
    m_pcm.resize(kChunkFrames * Mixer::kChannels);
    return true;
}

void WavFileAudioOutput::Render(Mixer& mixer, std::size_t frames) {
    if (!m_out)
        return;
    while (frames > 0) {
        // The buffers hold one chunk, so 2500 frames are mixed as 1024, 1024 and 452.
        const std::size_t n = std::min(frames, kChunkFrames);
        mixer.Mix(m_mix.data(), n);
        for (std::size_t i = 0; i < n * Mixer::kChannels; ++i) {
            // Overlapping voices can exceed the range; without the clamp the conversion to 16 bits
            // would overflow. Full scale becomes 32767 or -32767.
            const float s = std::clamp(m_mix[i], -1.0f, 1.0f);
            m_pcm[i] = static_cast<std::int16_t>(std::lrint(s * 32767.0f));
        }
        if (std::fwrite(m_pcm.data(), sizeof(std::int16_t), n * Mixer::kChannels, m_out) !=
            n * Mixer::kChannels) {
            Fail(std::strerror(errno));
            return;
        }
        m_framesWritten += n;
        frames -= n;
    }
}

void WavFileAudioOutput::Close() {
    if (!m_out)
        return;
    unsigned char header[44];
    WavHeader(header, m_rate, m_framesWritten);
    const bool ok =
        std::fseek(m_out, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, m_out) == sizeof header;
    // Closing flushes buffered samples, so a write error may show up only here.
    const bool closed = std::fclose(m_out) == 0;
    m_out = nullptr;
    if (!ok || !closed)
        log::Error("audio: cannot complete " + m_file.string() + ": " + std::strerror(errno));
}

} // namespace engine
