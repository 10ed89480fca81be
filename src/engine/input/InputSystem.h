#pragma once
// The input state of an engine: keys, mouse buttons, mouse position and wheel, touches and typed text,
// as one frame sees them. Injected changes (tests, scripts, the input script player, a window backend)
// are queued and take effect at the start of the next frame, so "down" and "up" read true exactly in
// the frame of the change.
//
// Nothing injected is lost: an event that changes a key, a mouse button or a finger already changed
// in the frame being prepared waits, together with every event after it, for the following frame
// (a press and a release given between two frames are seen in two frames). A mouse move after a
// button change waits the same way, so a press is seen where it happened.
//
// Create one per engine after the engine; it becomes InputSystem::Current() (the static Input helpers
// read it). It may be destroyed before or after its engine.

#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchScreenKeyboard.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

/// Mouse buttons tracked (left, right, middle and four more).
inline constexpr int kMouseButtonCount = 7;

class InputSystem {
public:
    explicit InputSystem(Engine& engine);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    /// The most recently created input system that is still alive.
    static InputSystem* Current();

    // Injection (any thread; seen from the next frame on). Positions are screen pixels, origin
    // bottom-left.
    void KeyDown(KeyCode key);
    void KeyUp(KeyCode key);
    void MouseMove(glm::vec2 position);
    void MouseButtonDown(int button);
    void MouseButtonUp(int button);
    /// Wheel movement in notches (y: away from the user is positive).
    void MouseScroll(glm::vec2 delta);
    void TouchBegin(int fingerId, glm::vec2 position);
    void TouchMove(int fingerId, glm::vec2 position);
    void TouchEnd(int fingerId, glm::vec2 position);
    void TouchCancel(int fingerId);
    /// Typed characters; '\b' is a backspace, '\n' a line break (also goes to the open keyboard).
    void TypeText(std::string_view text);
    /// Finishes the open on-screen keyboard (done or canceled).
    void KeyboardDone();
    void KeyboardCancel();

    /// Called at the start of each frame before pending events are applied (the input script player
    /// injects from here so its events are seen in the same frame). Returns an id for RemoveFeeder.
    int AddFeeder(std::function<void()> feeder);
    void RemoveFeeder(int id);

    /// Moves to the next frame's state: feeders run, then queued events are applied. The engine's
    /// FrameStart hook calls it with the frame's unscaled delta; tests may call it directly.
    void BeginFrame(float deltaTime = 0);

    // The current frame's state.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool AnyKey() const;
    bool AnyKeyDown() const;
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    glm::vec2 MousePosition() const { return m_mousePosition; }
    /// False until a mouse event was injected: a headless run has no mouse until told.
    bool MousePresent() const { return m_mousePresent; }
    glm::vec2 MouseDelta() const { return m_mouseDelta; }
    glm::vec2 MouseScrollDelta() const { return m_scrollDelta; }
    /// "Mouse X", "Mouse Y" (mouse movement x 0.1 per pixel), "Mouse ScrollWheel" (0.1 per notch),
    /// "Horizontal", "Vertical" (arrow keys or WASD, -1..1). An unknown axis logs an error and reads 0.
    float GetAxis(std::string_view name) const;
    /// Same as GetAxis: headless axes have no smoothing.
    float GetAxisRaw(std::string_view name) const { return GetAxis(name); }
    int TouchCount() const { return static_cast<int>(m_touches.size()); }
    /// Touch by index (0..TouchCount()-1); an index out of range logs an error and reads a default touch.
    Touch GetTouch(int index) const;
    const std::vector<Touch>& Touches() const { return m_touches; }
    /// The touch of a finger this frame, or null.
    const Touch* FindTouch(int fingerId) const;
    /// Characters typed in this frame.
    const std::string& InputString() const { return m_inputString; }

    /// Opens an on-screen keyboard (the previous one loses focus).
    std::shared_ptr<TouchScreenKeyboard> OpenKeyboard(std::string text, TouchScreenKeyboardType type,
                                                      bool multiline, bool secure, std::string placeholder);
    /// The keyboard opened last (visible or finished); null when none was opened.
    std::shared_ptr<TouchScreenKeyboard> Keyboard() const { return m_keyboard; }

private:
    enum class Kind {
        KeyDown,
        KeyUp,
        MouseMove,
        MouseDown,
        MouseUp,
        Scroll,
        TouchBegin,
        TouchMove,
        TouchEnd,
        TouchCancel,
        Text,
        KeyboardDone,
        KeyboardCancel
    };
    struct Pending {
        Pending(Kind k, int c = 0, glm::vec2 v = glm::vec2(0.0f), std::string t = {})
            : kind(k), code(c), vec(v), text(std::move(t)) {}
        Kind kind;
        int code; // key code, mouse button or finger id
        glm::vec2 vec;
        std::string text;
    };
    struct FrameMarks; // controls already changed in the frame being prepared

    void Push(Pending event);
    /// False when the event must wait for the next frame.
    bool Apply(const Pending& event, FrameMarks& marks);
    void SetKey(int code, bool down);
    Touch* FindTouchMutable(int fingerId);

    std::shared_ptr<InputSystem*> m_self; // read by the frame hook, which removes itself once cleared

    std::mutex m_pendingMutex;
    std::vector<Pending> m_pending;
    std::vector<std::pair<int, std::function<void()>>> m_feeders;
    int m_nextFeederId = 1;

    std::bitset<kKeyCodeLimit> m_held;
    std::bitset<kKeyCodeLimit> m_down;
    std::bitset<kKeyCodeLimit> m_up;
    glm::vec2 m_mousePosition{0.0f};
    glm::vec2 m_mouseDelta{0.0f};
    glm::vec2 m_scrollDelta{0.0f};
    bool m_mousePresent = false;
    std::vector<Touch> m_touches;
    std::string m_inputString;
    std::shared_ptr<TouchScreenKeyboard> m_keyboard;
};

} // namespace engine
