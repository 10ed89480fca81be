#pragma once
// The event system: each frame it reads the pointers of the current input system (the mouse, once
// present, as pointer -1 with its left button; every touch by finger id), hit-tests the UI and sends
// pointer events to the handler components of the object under each pointer:
//   enter/exit as the pointer moves over objects (touches enter on press and exit on release),
//   down on press (bubbling to the nearest handler), up to the pressed object on release and click
//   when released over the same object, begin drag / drag / end drag to the nearest drag handler once
//   the pointer has moved beyond the drag threshold, drop on the object under a released drag, scroll
//   for the wheel, and update-selected to the selected object every frame.
// Only the current event system (the first enabled one) processes input.

#include "engine/Component.h"
#include "engine/ui/EventData.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <vector>

namespace engine {

class InputSystem;

class EventSystem : public Component {
public:
    ~EventSystem() override;

    /// The first enabled event system, or null.
    static EventSystem* current();

    /// Pixels a pointer must move from its press before a drag begins.
    int pixelDragThreshold = 10;
    /// Seconds within which a second press on the same object counts as a double click.
    double doubleClickTime = 0.3;

    GameObject* currentSelectedGameObject() const { return m_selected.Get(); }
    /// Deselects the previous object (deselect handlers) and selects go (select handlers).
    void SetSelectedGameObject(GameObject* go);
    /// True when the pointer (-1: the mouse; else a finger id) is over any UI graphic now.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    /// Every UI graphic under the screen point, topmost first.
    std::vector<RaycastResult> RaycastAll(glm::vec2 screenPoint) const;
    /// The pointer's data as of this frame's processing, or null.
    const PointerEventData* GetPointerData(int pointerId) const;

    /// One round of input processing (Update calls it on the current event system).
    void Process();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    PointerEventData& PointerData(int pointerId);
    void ProcessPointer(PointerEventData& data, bool pressed, bool released, bool isTouch);
    void ProcessPress(PointerEventData& data, GameObject* current);
    void ProcessRelease(PointerEventData& data, GameObject* current);
    void ProcessDrag(PointerEventData& data);
    void HandleEnterExit(PointerEventData& data, GameObject* newEnter);
    void DeselectIfSelectionChanged(GameObject* current);

    std::map<int, std::unique_ptr<PointerEventData>> m_pointers;
    Handle<GameObject> m_selected;
    bool m_selecting = false;
};

} // namespace engine
