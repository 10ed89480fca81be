#pragma once
// The audio of one host run: the output chosen by --audio installed as the current audio system and
// pumped at the end of every frame of the engine; ended (a WAV file completed) when the session goes.

#include "engine/audio/AudioSystem.h"

#include <memory>
#include <string_view>

namespace engine {
class Engine;
}

namespace hall {

class AudioSession {
public:
    /// `option` as for --audio: "auto", "none" or a WAV file path.
    AudioSession(engine::Engine& engine, std::string_view option);
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    engine::AudioSystem& System() { return *m_system; }

private:
    engine::Engine& m_engine;
    std::shared_ptr<engine::AudioSystem> m_system;
    std::shared_ptr<engine::AudioSystem> m_previous;
    int m_hook = 0;
};

} // namespace hall
