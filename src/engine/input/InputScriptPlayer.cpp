/*
 * Replays parsed script events by injecting them into the input system when their time comes. The
 * constructor registers Feed as a feeder, which the input system runs at the start of its frame,
 * before it applies queued input. Feed hands the events that are due to Play, in list order, and
 * Play translates each into calls on the input system and logs it. The feeder captures this, so
 * the destructor must remove it while the input system still exists.
 */
#include "engine/input/InputScriptPlayer.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/EventSystem.h"

#include <sstream>

namespace engine {

namespace {

/// What a press at the point hits: the topmost UI object the current event system finds there.
std::string HitDescription(glm::vec2 point) {
    EventSystem* events = EventSystem::current();
    if (!events)
        return "nothing";
    std::vector<RaycastResult> hits = events->RaycastAll(point);
    // No hit at all and a hit whose object resolves to null both end up as "nothing".
    GameObject* top = hits.empty() ? nullptr : hits.front().gameObject.Get();
    return top ? ObjectPath(*top) : "nothing";
}

} // namespace

InputScriptPlayer::InputScriptPlayer(Engine& engine, InputSystem& input, std::vector<InputScriptEvent> events)
    : m_engine(engine), m_input(input), m_events(std::move(events)) {
    m_feederId = m_input.AddFeeder([this] { Feed(); });
}

InputScriptPlayer::~InputScriptPlayer() {
    m_input.RemoveFeeder(m_feederId);
}

void InputScriptPlayer::Feed() {
    double now = m_engine.GetTime().unscaledTime;
    // The clock starts at the first feed, not at construction, so time spent between the two does
    // not make early events overdue.
    if (!m_started) {
        m_started = true;
        m_startTime = now;
    }
    double elapsed = now - m_startTime;
    // Plays everything due, so a long frame catches up at once: with events at 0.1, 0.2 and 0.5
    // and elapsed at 0.3, two are played and the third waits. This needs the times to be sorted.
    while (m_next < m_events.size() && m_events[m_next].time <= elapsed) {
        // The index advances before Play runs, so an event that throws is not played again in the
        // next frame.
        Play(m_events[m_next++]);
    }
}

void InputScriptPlayer::Play(const InputScriptEvent& e) {
    using Type = InputScriptEvent::Type;
    std::ostringstream line;
    line << "Input script line " << e.line << ": " << InputScriptCommandName(e.type);
    switch (e.type) {
    case Type::Move:
    case Type::Down:
    case Type::Up:
    case Type::Click:
        line << " " << e.position.x << " " << e.position.y;
        // Queued ahead of the button change, so the press or release happens at the event's
        // position.
        m_input.MouseMove(e.position);
        if (e.type == Type::Down || e.type == Type::Click) {
            m_input.MouseButtonDown(e.button);
        }
        if (e.type == Type::Up || e.type == Type::Click) {
            m_input.MouseButtonUp(e.button); // after a down it waits for the next frame
        }
        if (e.type == Type::Down || e.type == Type::Click) {
            // The queued input has not been applied yet, so this describes the UI as it stands
            // before the press takes effect.
            line << " -> " << HitDescription(e.position);
        }
        break;
    case Type::Scroll:
        line << " " << e.amount;
        m_input.MouseScroll({0.0f, e.amount});
        break;
    case Type::KeyDown:
    case Type::KeyUp:
    case Type::KeyPress:
        line << " " << KeyCodeName(e.key);
        // A press passes both this test and the next one and queues down, then up; the input
        // system holds the up back for a frame.
        if (e.type != Type::KeyUp) {
            m_input.KeyDown(e.key);
        }
        if (e.type != Type::KeyDown) {
            m_input.KeyUp(e.key);
        }
        break;
    case Type::TouchBegin:
    case Type::TouchMove:
    case Type::TouchEnd:
    case Type::Tap:
        line << " " << e.fingerId << " " << e.position.x << " " << e.position.y;
        if (e.type == Type::TouchBegin || e.type == Type::Tap) {
            m_input.TouchBegin(e.fingerId, e.position);
        } else if (e.type == Type::TouchMove) {
            m_input.TouchMove(e.fingerId, e.position);
        }
        if (e.type == Type::TouchEnd || e.type == Type::Tap) {
            m_input.TouchEnd(e.fingerId, e.position);
        }
        if (e.type == Type::TouchBegin || e.type == Type::Tap) {
            line << " -> " << HitDescription(e.position);
        }
        break;
    case Type::TouchCancel:
        line << " " << e.fingerId;
        m_input.TouchCancel(e.fingerId);
        break;
    case Type::Text:
        m_input.TypeText(e.text);
        break;
    case Type::KeyboardDone:
        m_input.KeyboardDone();
        break;
    case Type::KeyboardCancel:
        m_input.KeyboardCancel();
        break;
    case Type::Quit:
        Application::Quit();
        break;
    }
    log::Info(line.str());
}

} // namespace engine
