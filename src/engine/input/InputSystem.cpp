/*
 * Collects raw input events and turns them into per-frame state that game code can poll. The
 * injecting methods validate their arguments and queue an event through Push; polled state does
 * not change until BeginFrame, called from an engine frame hook, runs the feeders, clears last
 * frame's transitions and passes the queue to Apply. Apply refuses an event that would hide an
 * earlier change of the same frame, and that event and those behind it go back to the front of the
 * queue. Keys and mouse buttons share the same held, down and up bitsets, indexed by key code.
 */
#include "engine/input/InputSystem.h"

#include "engine/Engine.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

// Main thread only: creation and destruction of input systems happen beside the engine.
std::vector<InputSystem*>& Stack() {
    // Holds the live input systems in order of creation; the last one is the current one.
    static std::vector<InputSystem*> stack;
    return stack;
}

bool Finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Maps a key to its bitset index, or -1 if it has none. Code 0 counts as no key.
int KeyIndex(KeyCode key) {
    int code = static_cast<int>(key);
    return code > 0 && code < kKeyCodeLimit ? code : -1;
}

// Scale from raw movement to axis values: 10 pixels of mouse movement in a frame read as 1.0, and
// 2 wheel notches as 0.2.
constexpr float kAxisPerPixel = 0.1f;
constexpr float kAxisPerNotch = 0.1f;

} // namespace

// What has already changed in the frame being built. BeginFrame starts each frame with a fresh
// one, so an event refused because of a mark can pass in the next frame.
struct InputSystem::FrameMarks {
    std::bitset<kKeyCodeLimit> keys;
    bool mouseButtonChanged = false;
    std::set<int> fingers;
};

// The hook holds a weak pointer to m_self rather than this, so it can outlive the input system and
// notice that it is gone.
InputSystem::InputSystem(Engine& engine) : m_self(std::make_shared<InputSystem*>(this)) {
    Stack().push_back(this);
    std::weak_ptr<InputSystem*> weak = m_self;
    // The hook needs its own id to remove itself, but the id exists only once AddFrameHook has
    // returned, so both sides share this cell.
    auto hookId = std::make_shared<int>(0);
    Engine* owner = &engine;
    *hookId = engine.AddFrameHook(FramePhase::FrameStart, [weak, hookId, owner] {
        std::shared_ptr<InputSystem*> self = weak.lock();
        if (!self || !*self) {
            owner->RemoveFrameHook(*hookId); // the hook runs inside its engine, so owner is alive
            return;
        }
        (*self)->BeginFrame(static_cast<float>(owner->GetTime().unscaledDeltaTime));
    });
}

// Clearing the shared cell tells the hook even while something still holds the pointer, as the
// hook itself does during BeginFrame. Erasing by value lets input systems be destroyed in any
// order.
InputSystem::~InputSystem() {
    *m_self = nullptr;
    auto& stack = Stack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

InputSystem* InputSystem::Current() {
    auto& stack = Stack();
    return stack.empty() ? nullptr : stack.back();
}

// The lock lets other threads queue input while BeginFrame takes the queue on its own thread.
void InputSystem::Push(Pending event) {
    std::lock_guard lock(m_pendingMutex);
    m_pending.push_back(std::move(event));
}

void InputSystem::KeyDown(KeyCode key) {
    // Checked before queueing because Apply indexes the bitsets with operator[], which does no
    // range check.
    if (KeyIndex(key) < 0) {
        log::Error("Input: key code " + std::to_string(static_cast<int>(key)) + " is not a key; ignored");
        return;
    }
    Push({Kind::KeyDown, static_cast<int>(key)});
}

void InputSystem::KeyUp(KeyCode key) {
    if (KeyIndex(key) < 0) {
        log::Error("Input: key code " + std::to_string(static_cast<int>(key)) + " is not a key; ignored");
        return;
    }
    Push({Kind::KeyUp, static_cast<int>(key)});
}

void InputSystem::MouseMove(glm::vec2 position) {
    if (!Finite(position)) {
        log::Error("Input: mouse position must be finite; ignored");
        return;
    }
    Push({Kind::MouseMove, 0, position});
}

void InputSystem::MouseButtonDown(int button) {
    if (button < 0 || button >= kMouseButtonCount) {
        log::Error("Input: mouse button " + std::to_string(button) + " out of range 0..6; ignored");
        return;
    }
    Push({Kind::MouseDown, button});
}

void InputSystem::MouseButtonUp(int button) {
    if (button < 0 || button >= kMouseButtonCount) {
        log::Error("Input: mouse button " + std::to_string(button) + " out of range 0..6; ignored");
        return;
    }
    Push({Kind::MouseUp, button});
}

void InputSystem::MouseScroll(glm::vec2 delta) {
    if (!Finite(delta)) {
        log::Error("Input: scroll delta must be finite; ignored");
        return;
    }
    Push({Kind::Scroll, 0, delta});
}

void InputSystem::TouchBegin(int fingerId, glm::vec2 position) {
    if (!Finite(position)) {
        log::Error("Input: touch position must be finite; ignored");
        return;
    }
    Push({Kind::TouchBegin, fingerId, position});
}

void InputSystem::TouchMove(int fingerId, glm::vec2 position) {
    if (!Finite(position)) {
        log::Error("Input: touch position must be finite; ignored");
        return;
    }
    Push({Kind::TouchMove, fingerId, position});
}

void InputSystem::TouchEnd(int fingerId, glm::vec2 position) {
    if (!Finite(position)) {
        log::Error("Input: touch position must be finite; ignored");
        return;
    }
    Push({Kind::TouchEnd, fingerId, position});
}

void InputSystem::TouchCancel(int fingerId) {
    Push({Kind::TouchCancel, fingerId});
}

void InputSystem::TypeText(std::string_view text) {
    // Empty text would change nothing, so it is not queued.
    if (!text.empty()) {
        Push({Kind::Text, 0, {}, std::string(text)});
    }
}

void InputSystem::KeyboardDone() {
    Push({Kind::KeyboardDone});
}
void InputSystem::KeyboardCancel() {
    Push({Kind::KeyboardCancel});
}

// Ids count up and are not reused, so an old id cannot remove a newer feeder. A feeder added by a
// running feeder first runs in the next frame, because BeginFrame walks a copy.
int InputSystem::AddFeeder(std::function<void()> feeder) {
    int id = m_nextFeederId++;
    m_feeders.emplace_back(id, std::move(feeder));
    return id;
}

void InputSystem::RemoveFeeder(int id) {
    for (auto& [fid, fn] : m_feeders) {
        if (fid == id) {
            fn = nullptr; // erased after the walk; a feeder may remove itself
        }
    }
}

void InputSystem::BeginFrame(float deltaTime) {
    // Feeders first, so what they inject is seen in this frame. A copy: a feeder may add feeders.
    auto feeders = m_feeders;
    for (auto& [id, fn] : feeders) {
        if (!fn) {
            continue;
        }
        // A feeder that throws is logged and stays registered; the others and the rest of the
        // frame still run.
        try {
            fn();
        } catch (const std::exception& e) {
            log::Exception(std::string("Input feeder failed: ") + e.what());
        }
    }
    std::erase_if(m_feeders, [](const auto& f) { return !f.second; });

    // Down, up, scroll and typed text last one frame. Held keys are left alone and stay set until
    // a release arrives.
    m_down.reset();
    m_up.reset();
    m_scrollDelta = glm::vec2(0.0f);
    m_inputString.clear();
    // Ended and canceled touches were kept through the last frame so that it could see them.
    // Removing them before new events are applied lets the same finger id begin again now.
    std::erase_if(m_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // Remaining touches count as still until an event of this frame says otherwise.
    for (Touch& t : m_touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
        t.deltaTime = deltaTime;
    }
    glm::vec2 mouseAtStart = m_mousePosition;
    bool mouseWasPresent = m_mousePresent;

    std::vector<Pending> events;
    {
        std::lock_guard lock(m_pendingMutex);
        // Takes the whole batch in one step, so the lock is not held while events are applied and
        // other threads can keep queueing.
        events.swap(m_pending);
    }
    FrameMarks marks;
    std::size_t applied = 0;
    // Stops at the first refused event instead of skipping it, which preserves order. Two clicks
    // at A and B queued together take four frames: move to A and down; up; move to B and down; up.
    while (applied < events.size() && Apply(events[applied], marks)) {
        ++applied;
    }
    if (applied < events.size()) {
        std::lock_guard lock(m_pendingMutex);
        // Put in front of whatever was queued meanwhile, since the leftovers are older.
        m_pending.insert(m_pending.begin(), std::make_move_iterator(events.begin() + applied),
                         std::make_move_iterator(events.end()));
    }
    // Covers all moves of the frame together. The frame in which the mouse first appears reports
    // zero, so its initial position does not count as movement.
    m_mouseDelta = mouseWasPresent ? m_mousePosition - mouseAtStart : glm::vec2(0.0f);
}

// Records a transition only if the state really changes, so a repeated down for a held key does
// not report another press.
void InputSystem::SetKey(int code, bool down) {
    if (down && !m_held[code]) {
        m_held[code] = true;
        m_down[code] = true;
    } else if (!down && m_held[code]) {
        m_held[code] = false;
        m_up[code] = true;
    }
}

Touch* InputSystem::FindTouchMutable(int fingerId) {
    for (Touch& t : m_touches) {
        if (t.fingerId == fingerId) {
            return &t;
        }
    }
    return nullptr;
}

// Applies one event and returns true, or returns false without changing anything if it has to wait
// for the next frame. An event that is ignored must still return true, or it would be retried each
// frame and block the queue behind it.
bool InputSystem::Apply(const Pending& e, FrameMarks& marks) {
    switch (e.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        // A second change in one frame would leave a quick press as down and up at once with the
        // key no longer held, so GetKey would miss it.
        if (marks.keys[e.code]) {
            return false;
        }
        marks.keys[e.code] = true;
        SetKey(e.code, e.kind == Kind::KeyDown);
        return true;
    case Kind::MouseDown:
    case Kind::MouseUp: {
        int code = static_cast<int>(MouseButtonKey(e.code));
        if (marks.keys[code]) {
            return false;
        }
        marks.keys[code] = true;
        marks.mouseButtonChanged = true;
        SetKey(code, e.kind == Kind::MouseDown);
        m_mousePresent = true;
        return true;
    }
    case Kind::MouseMove:
        // The pointer stays where the button changed until the next frame, so code polling the
        // press reads the right position. Moves before the button change are applied as usual.
        if (marks.mouseButtonChanged) {
            return false;
        }
        m_mousePosition = e.vec;
        m_mousePresent = true;
        return true;
    case Kind::Scroll:
        // Scroll adds up and is not deferred: steps of 1 and 2 in one frame give 3.
        m_scrollDelta += e.vec;
        m_mousePresent = true;
        return true;
    case Kind::TouchBegin:
    case Kind::TouchMove:
    case Kind::TouchEnd:
    case Kind::TouchCancel: {
        if (marks.fingers.contains(e.code)) {
            return false;
        }
        marks.fingers.insert(e.code);
        Touch* t = FindTouchMutable(e.code);
        if (e.kind == Kind::TouchBegin) {
            // A second begin does not add a second entry with the same id; it falls through to the
            // shared code below and becomes a move.
            if (t) {
                log::Warning("Input: finger " + std::to_string(e.code) + " is already down; taken as a move");
            } else {
                Touch touch;
                touch.fingerId = e.code;
                touch.position = touch.rawPosition = e.vec;
                touch.phase = TouchPhase::Began;
                m_touches.push_back(touch);
                return true;
            }
        }
        if (!t) {
            log::Warning("Input: finger " + std::to_string(e.code) + " is not down; event ignored");
            return true;
        }
        // A cancel carries no position, so the touch keeps its last one.
        if (e.kind != Kind::TouchCancel) {
            t->deltaPosition = e.vec - t->position;
            t->position = e.vec;
        }
        t->phase = e.kind == Kind::TouchEnd      ? TouchPhase::Ended
                   : e.kind == Kind::TouchCancel ? TouchPhase::Canceled
                                                 : TouchPhase::Moved;
        return true;
    }
    case Kind::Text:
        // The frame's text collects every typed piece, whether or not an on-screen keyboard also
        // receives it.
        m_inputString += e.text;
        if (m_keyboard && m_keyboard->Active()) {
            m_keyboard->ApplyTyped(e.text);
        }
        return true;
    case Kind::KeyboardDone:
    case Kind::KeyboardCancel:
        if (m_keyboard && m_keyboard->Active()) {
            m_keyboard->Finish(e.kind == Kind::KeyboardDone ? TouchScreenKeyboard::Status::Done
                                                            : TouchScreenKeyboard::Status::Canceled);
        }
        return true;
    }
    return true;
}

bool InputSystem::GetKey(KeyCode key) const {
    int i = KeyIndex(key);
    return i >= 0 && m_held[i];
}
bool InputSystem::GetKeyDown(KeyCode key) const {
    int i = KeyIndex(key);
    return i >= 0 && m_down[i];
}
bool InputSystem::GetKeyUp(KeyCode key) const {
    int i = KeyIndex(key);
    return i >= 0 && m_up[i];
}
// Mouse buttons count too, as they live in the same bitset.
bool InputSystem::AnyKey() const {
    return m_held.any();
}
bool InputSystem::AnyKeyDown() const {
    return m_down.any();
}

bool InputSystem::GetMouseButton(int button) const {
    return button >= 0 && button < kMouseButtonCount && GetKey(MouseButtonKey(button));
}
bool InputSystem::GetMouseButtonDown(int button) const {
    return button >= 0 && button < kMouseButtonCount && GetKeyDown(MouseButtonKey(button));
}
bool InputSystem::GetMouseButtonUp(int button) const {
    return button >= 0 && button < kMouseButtonCount && GetKeyUp(MouseButtonKey(button));
}

float InputSystem::GetAxis(std::string_view name) const {
    if (name == "Mouse X") {
        return m_mouseDelta.x * kAxisPerPixel;
    }
    if (name == "Mouse Y") {
        return m_mouseDelta.y * kAxisPerPixel;
    }
    if (name == "Mouse ScrollWheel") {
        return m_scrollDelta.y * kAxisPerNotch;
    }
    auto held = [this](KeyCode a, KeyCode b) { return GetKey(a) || GetKey(b); };
    if (name == "Horizontal") {
        // Either key of a side counts once and opposite sides cancel out: D with RightArrow gives
        // 1, D with A gives 0.
        return float(held(KeyCode::RightArrow, KeyCode::D)) - float(held(KeyCode::LeftArrow, KeyCode::A));
    }
    if (name == "Vertical") {
        return float(held(KeyCode::UpArrow, KeyCode::W)) - float(held(KeyCode::DownArrow, KeyCode::S));
    }
    log::Error("Input axis \"" + std::string(name) + "\" is not set up");
    return 0;
}

Touch InputSystem::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) {
        log::Error("Input.GetTouch: index " + std::to_string(index) + " out of range (touchCount " +
                   std::to_string(TouchCount()) + ")");
        return Touch{};
    }
    return m_touches[static_cast<std::size_t>(index)];
}

// Also finds a touch that ended or was canceled this frame. The pointer refers into m_touches, so
// do not keep it across BeginFrame.
const Touch* InputSystem::FindTouch(int fingerId) const {
    for (const Touch& t : m_touches) {
        if (t.fingerId == fingerId) {
            return &t;
        }
    }
    return nullptr;
}

std::shared_ptr<TouchScreenKeyboard> InputSystem::OpenKeyboard(std::string text, TouchScreenKeyboardType type,
                                                               bool multiline, bool secure,
                                                               std::string placeholder) {
    // One keyboard is open at a time. Callers may still hold the old one, so it is given a final
    // status before it is replaced.
    if (m_keyboard && m_keyboard->Active()) {
        m_keyboard->Finish(TouchScreenKeyboard::Status::LostFocus);
    }
    m_keyboard = std::make_shared<TouchScreenKeyboard>(std::move(text), type, multiline, secure,
                                                       std::move(placeholder));
    return m_keyboard;
}

} // namespace engine
