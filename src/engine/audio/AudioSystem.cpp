/*
 * Pairs one mixer with one audio output and keeps a process-wide current instance. Construction
 * opens the output and falls back to the silent one if that fails. Pump then turns frame time into
 * mixer frames for a frame-driven output and reclaims finished voices, and Close ends the output.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/Log.h"

#include <cmath>
#include <mutex>

namespace engine {

namespace {

std::mutex& CurrentMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<AudioSystem>& CurrentSlot() {
    static std::shared_ptr<AudioSystem> slot;
    return slot;
}

} // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioOutput> output, int rate)
    : m_mixer(rate), m_output(std::move(output)) {
    if (!m_output)
        m_output = std::make_unique<NullAudioOutput>();
    m_open = m_output->Open(m_mixer);
    if (!m_open) {
        m_output = std::make_unique<NullAudioOutput>();
        m_open = m_output->Open(m_mixer);
    }
}

AudioSystem::~AudioSystem() {
    Close();
}

std::shared_ptr<AudioSystem> AudioSystem::FromOption(std::string_view option, int rate) {
    if (option == "none")
        return std::make_shared<AudioSystem>(std::make_unique<NullAudioOutput>(), rate);
    if (option == "auto" || option.empty())
        return std::make_shared<AudioSystem>(std::make_unique<SdlAudioOutput>(), rate);
    return std::make_shared<AudioSystem>(std::make_unique<WavFileAudioOutput>(std::string(option)), rate);
}

std::shared_ptr<AudioSystem> AudioSystem::Current() {
    std::lock_guard lock(CurrentMutex());
    auto& slot = CurrentSlot();
    if (!slot)
        slot = std::make_shared<AudioSystem>(std::make_unique<NullAudioOutput>());
    return slot;
}

std::shared_ptr<AudioSystem> AudioSystem::Install(std::shared_ptr<AudioSystem> system) {
    std::lock_guard lock(CurrentMutex());
    // After the swap the parameter holds the previous system, so if this was its last owner it is
    // destroyed in the caller, once the mutex is free.
    std::swap(CurrentSlot(), system);
    return system;
}

void AudioSystem::Pump(double seconds) {
    if (m_output->FrameDriven() && std::isfinite(seconds) && seconds > 0) {
        // The fraction carries over so rounding does not add up to drift: at 48000 Hz, 0.0101 s is
        // 484.8 frames, so 484 are produced and 0.8 waits; the next such call has 485.6 and
        // produces 485.
        m_dueFrames += seconds * m_mixer.OutputRate();
        const auto frames = static_cast<std::size_t>(m_dueFrames);
        m_dueFrames -= static_cast<double>(frames);
        if (frames > 0) {
            if (m_open)
                m_output->Render(m_mixer, frames);
            else
                m_mixer.Advance(frames);
        }
    }
    m_mixer.Reclaim();
}

void AudioSystem::Close() {
    // The flag lets the destructor follow an explicit Close without closing the output twice.
    if (m_open) {
        m_output->Close();
        m_open = false;
    }
}

} // namespace engine
