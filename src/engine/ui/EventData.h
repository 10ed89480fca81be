#pragma once
// What event handlers receive: the pointer's state and the objects it is pressing, dragging and over.

#include "engine/GameObject.h"
#include "engine/Object.h"

#include <glm/glm.hpp>
#include <vector>

namespace engine {

class EventSystem;
class Graphic;

/// One hit of a pointer ray on the UI; topmost first in a hit list.
struct RaycastResult {
    Handle<GameObject> gameObject;
    Graphic* graphic = nullptr; // valid while the hit's frame lasts
    int sortingOrder = 0;
    int depth = 0;
    glm::vec2 screenPosition{0.0f};
    bool IsValid() const { return static_cast<bool>(gameObject); }
};

/// Data of any UI event; a handler may mark it used.
class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
    virtual ~BaseEventData() = default;
    EventSystem* eventSystem;
    bool used = false;
    void Use() { used = true; }
    /// The event system's selected object when the event was raised.
    Handle<GameObject> selectedObject;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

/// One pointer (the mouse, or one finger): where it is, what it pressed and what it is over.
class PointerEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;

    /// -1 for the left mouse button, else the finger id.
    int pointerId = -1;
    InputButton button = InputButton::Left;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 scrollDelta{0.0f};
    double clickTime = 0;
    int clickCount = 0;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;

    /// The object that took the press (its down handler, else its click handler).
    Handle<GameObject> pointerPress;
    /// The object the ray hit when the press began.
    Handle<GameObject> rawPointerPress;
    /// The previous pointerPress, kept after release (double clicks).
    Handle<GameObject> lastPress;
    /// The object receiving drag events.
    Handle<GameObject> pointerDrag;
    /// The object the pointer is over (entered).
    Handle<GameObject> pointerEnter;
    /// Every object from pointerEnter up that has been sent an enter event.
    std::vector<Handle<GameObject>> hovered;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
    bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
};

} // namespace engine
