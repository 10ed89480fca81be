#pragma once
// The process's audio: one mixer and the output it feeds. Sources find it through Current(); the host
// installs the one it opened from --audio, tests install their own. Main thread, except the mixer's
// Mix() that a device output calls on its thread.

#include "engine/audio/AudioOutput.h"
#include "engine/audio/Mixer.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AudioSystem {
public:
    /// Opens the output; one that cannot open is replaced by the silent output.
    explicit AudioSystem(std::unique_ptr<AudioOutput> output, int rate = 48000);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// "auto": the default device when there is one, else silent with one info line; "none": silent;
    /// anything else: a WAV file of that path.
    static std::shared_ptr<AudioSystem> FromOption(std::string_view option, int rate = 48000);

    /// The installed system; without one, a silent system made on first use.
    static std::shared_ptr<AudioSystem> Current();
    /// Makes `system` current (null uninstalls). The previous one is returned.
    static std::shared_ptr<AudioSystem> Install(std::shared_ptr<AudioSystem> system);

    Mixer& GetMixer() { return m_mixer; }
    const AudioOutput& Output() const { return *m_output; }

    /// Once per engine frame with the frame's unscaled length: a frame-driven output gets the frames
    /// due; finished voices release their clips.
    void Pump(double seconds);
    /// Ends the output (a WAV file is completed). Further pumps only move voices on.
    void Close();

private:
    Mixer m_mixer;
    std::unique_ptr<AudioOutput> m_output;
    bool m_open = false;
    double m_dueFrames = 0;
};

} // namespace engine
