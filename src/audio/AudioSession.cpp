#include "audio/AudioSession.h"

#include "engine/Engine.h"

namespace hall {

AudioSession::AudioSession(engine::Engine& engine, std::string_view option)
    : m_engine(engine), m_system(engine::AudioSystem::FromOption(option)) {
    m_previous = engine::AudioSystem::Install(m_system);
    // Unscaled time: a paused game (time scale 0) still hears its music.
    m_hook = engine.AddFrameHook(engine::FramePhase::FrameEnd,
                                 [this] { m_system->Pump(m_engine.GetTime().unscaledDeltaTime); });
}

AudioSession::~AudioSession() {
    m_engine.RemoveFrameHook(m_hook);
    m_system->GetMixer().StopAll();
    m_system->Close();
    engine::AudioSystem::Install(std::move(m_previous));
}

} // namespace hall
