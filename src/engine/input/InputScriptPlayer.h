#pragma once
// Plays a parsed input script into an input system as the engine's unscaled time reaches each event
// (time 0 is the first frame the player sees). Each applied event is written to the log. Destroy the
// player before its input system and engine.

#include "engine/input/InputScript.h"

#include <cstddef>
#include <vector>

namespace engine {

class Engine;
class InputSystem;

class InputScriptPlayer {
public:
    InputScriptPlayer(Engine& engine, InputSystem& input, std::vector<InputScriptEvent> events);
    ~InputScriptPlayer();
    InputScriptPlayer(const InputScriptPlayer&) = delete;
    InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

    /// Every event has been handed to the input system.
    bool Finished() const { return m_next >= m_events.size(); }
    std::size_t EventsPlayed() const { return m_next; }

private:
    void Feed();
    void Play(const InputScriptEvent& event);

    Engine& m_engine;
    InputSystem& m_input;
    std::vector<InputScriptEvent> m_events;
    std::size_t m_next = 0;
    bool m_started = false;
    double m_startTime = 0;
    int m_feederId = 0;
};

} // namespace engine
