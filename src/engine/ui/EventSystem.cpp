/*
 * Turns the state of the mouse and touches into events on UI objects. Once per frame the current
 * system tells the selected object it is still selected, then passes each finger and the mouse to
 * ProcessPointer, which raycasts and runs hover, press, release, drag and scroll in that order.
 * What a pointer pressed, dragged or entered is kept in its PointerEventData between frames,
 * because later steps depend on it. Objects are remembered by handle and read again after handlers
 * have run, since a handler may destroy them. Several systems can be enabled, but only the one
 * enabled earliest does any work.
 */
#include "engine/ui/EventSystem.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/UiRaycaster.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Main thread only. Enabled event systems in the order they were enabled.
std::vector<EventSystem*>& EnabledSystems() {
    static std::vector<EventSystem*> list;
    return list;
}

void Remove(EventSystem* system) {
    auto& list = EnabledSystems();
    list.erase(std::remove(list.begin(), list.end(), system), list.end());
}

GameObject* FindCommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) {
        return nullptr;
    }
    // Climbs from a, and for each step compares the whole parent chain of b, so the first match is
    // the deepest shared ancestor. An object counts as its own ancestor: for a parent and its
    // child the result is the parent. Null means separate trees or a missing object.
    for (Transform* ta = a->transform(); ta; ta = ta->Parent()) {
        for (Transform* tb = b->transform(); tb; tb = tb->Parent()) {
            if (ta == tb) {
                return ta->gameObject();
            }
        }
    }
    return nullptr;
}

} // namespace

EventSystem::~EventSystem() {
    Remove(this);
}

EventSystem* EventSystem::current() {
    auto& list = EnabledSystems();
    return list.empty() ? nullptr : list.front();
}

void EventSystem::OnEnable() {
    // Removing first keeps the list free of duplicates and puts a system that is enabled again at
    // the back of the queue for current().
    Remove(this);
    EnabledSystems().push_back(this);
}

void EventSystem::OnDisable() {
    Remove(this);
    // Pointers held by a disabled system would send stale exits later; start afresh when re-enabled.
    m_pointers.clear();
}

void EventSystem::Update() {
    if (current() == this) {
        Process();
    }
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
    return RaycastUi(engine().Scenes(), screenPoint);
}

const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = m_pointers.find(pointerId);
    return it == m_pointers.end() ? nullptr : it->second.get();
}

// Creates the data on first use. It is held through a unique_ptr, so the reference stays good
// while other pointers are added and ends when this pointer's entry is erased.
PointerEventData& EventSystem::PointerData(int pointerId) {
    auto& slot = m_pointers[pointerId];
    if (!slot) {
        slot = std::make_unique<PointerEventData>(this);
        slot->pointerId = pointerId;
    }
    return *slot;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    InputSystem* input = InputSystem::Current();
    if (!input) {
        return false;
    }
    glm::vec2 position;
    // Any negative id means the mouse. The ray is cast afresh from the present position, so the
    // answer does not depend on whether Process has run this frame.
    if (pointerId < 0) {
        if (!input->MousePresent()) {
            return false;
        }
        position = input->MousePosition();
    } else {
        const Touch* touch = input->FindTouch(pointerId);
        if (!touch) {
            return false;
        }
        position = touch->position;
    }
    return !RaycastAll(position).empty();
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    // Blocks calls made from inside OnDeselect or OnSelect, which would otherwise nest one
    // selection change within another.
    if (m_selecting) {
        log::Error("EventSystem.SetSelectedGameObject called while a selection is being changed; ignored");
        return;
    }
    if (m_selected.Get() == go) {
        return;
    }
    m_selecting = true;
    BaseEventData data(this);
    // During OnDeselect both the data and m_selected still name the old object; both are switched
    // to the new one before OnSelect.
    data.selectedObject = m_selected;
    if (GameObject* old = m_selected.Get()) {
        ExecuteEvents::Execute<IDeselectHandler>(old, "OnDeselect",
                                                 [&](IDeselectHandler& h) { h.OnDeselect(data); });
    }
    m_selected = Handle<GameObject>(go);
    if (go) {
        data.selectedObject = m_selected;
        ExecuteEvents::Execute<ISelectHandler>(go, "OnSelect", [&](ISelectHandler& h) { h.OnSelect(data); });
    }
    m_selecting = false;
}

// Clears the selection when the select handler found for the pressed object is not the selected
// one, so a press on empty space deselects. It never selects the new object.
void EventSystem::DeselectIfSelectionChanged(GameObject* current) {
    GameObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
    if (selectHandler != m_selected.Get()) {
        SetSelectedGameObject(nullptr);
    }
}

void EventSystem::Process() {
    InputSystem* input = InputSystem::Current();
    if (!input) {
        return;
    }
    // Runs before the pointers, so it reaches the object that was selected before this frame's
    // presses.
    if (GameObject* selected = m_selected.Get()) {
        BaseEventData data(this);
        data.selectedObject = m_selected;
        ExecuteEvents::Execute<IUpdateSelectedHandler>(
            selected, "OnUpdateSelected", [&](IUpdateSelectedHandler& h) { h.OnUpdateSelected(data); });
    }

    // Pointers of fingers that lifted earlier are gone; a finger id may come back as a new touch.
    for (auto it = m_pointers.begin(); it != m_pointers.end();) {
        if (it->first >= 0 && !input->FindTouch(it->first)) {
            it = m_pointers.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<Touch> touches = input->Touches();
    for (const Touch& touch : touches) {
        PointerEventData& data = PointerData(touch.fingerId);
        data.position = touch.position;
        // A touch that has just begun has no earlier position to have moved from, so its delta is
        // zero.
        data.delta = touch.phase == TouchPhase::Began ? glm::vec2(0.0f) : touch.deltaPosition;
        data.button = InputButton::Left;
        data.scrollDelta = glm::vec2(0.0f);
        bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        ProcessPointer(data, touch.phase == TouchPhase::Began, released, true);
        if (released) {
            m_pointers.erase(touch.fingerId);
        }
    }
    if (input->MousePresent()) {
        PointerEventData& data = PointerData(-1);
        data.position = input->MousePosition();
        data.delta = input->MouseDelta();
        data.button = InputButton::Left;
        data.scrollDelta = input->MouseScrollDelta();
        ProcessPointer(data, input->GetMouseButtonDown(0), input->GetMouseButtonUp(0), false);
    }
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressed, bool released, bool isTouch) {
    // One ray serves the whole step: hover, press, release and scroll all use the topmost hit
    // found here, even if a handler rearranges the UI in between.
    std::vector<RaycastResult> hits = RaycastAll(data.position);
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    GameObject* current = data.pointerCurrentRaycast.gameObject.Get();

    // The mouse hovers whether pressed or not; a finger enters when it touches down.
    if (!isTouch || pressed) {
        HandleEnterExit(data, current);
    }
    if (pressed) {
        ProcessPress(data, current);
    }
    // Press and release are separate tests, not alternatives, so a tap that begins and ends within
    // one frame still gets both. A released finger also leaves what it hovered, while the mouse
    // stays over it.
    if (released) {
        ProcessRelease(data, current);
        if (isTouch) {
            HandleEnterExit(data, nullptr);
        }
    }
    // On the release frame the drag has already ended and pointerDrag is cleared, so movement in
    // that frame sends no OnDrag.
    if (!released) {
        ProcessDrag(data);
    }
    if (data.IsScrolling()) {
        GameObject* target = ExecuteEvents::GetEventHandler<IScrollHandler>(current);
        ExecuteEvents::Execute<IScrollHandler>(target, "OnScroll",
                                               [&](IScrollHandler& h) { h.OnScroll(data); });
    }
}

void EventSystem::ProcessPress(PointerEventData& data, GameObject* current) {
    data.eligibleForClick = true;
    // A zero delta makes ProcessDrag return early, so no drag can start in the frame of the press.
    data.delta = glm::vec2(0.0f);
    data.dragging = false;
    // Set before OnInitializePotentialDrag below, so a handler of that event can turn the
    // threshold off for this press alone.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    data.selectedObject = m_selected;

    // Comes before OnPointerDown, so a selection made by a down handler is not cleared by this
    // check.
    DeselectIfSelectionChanged(current);

    GameObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        current, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    if (!pressed) {
        pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    }
    double now = engine().GetTime().unscaledTime;
    // Counts quick presses on the same object. If doubleClickTime were 0.3, presses at 10.0, 10.2
    // and 10.6 would give counts of 1, 2 and 1, as the last gap is 0.4. The time runs from press
    // to press, on the unscaled clock.
    if (pressed && pressed == data.lastPress.Get() && now - data.clickTime < doubleClickTime) {
        ++data.clickCount;
    } else {
        data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = Handle<GameObject>(pressed);
    data.rawPointerPress = Handle<GameObject>(current);
    data.pointerDrag = Handle<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(current));
    if (GameObject* drag = data.pointerDrag.Get()) {
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, "OnInitializePotentialDrag",
            [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
}

// Sends the up event, then either a click or a drop, then the end of the drag. The dragging flag
// and pointerDrag are cleared last, so drop and end-drag handlers can still read them.
void EventSystem::ProcessRelease(PointerEventData& data, GameObject* current) {
    GameObject* pressed = data.pointerPress.Get();
    if (pressed) {
        ExecuteEvents::Execute<IPointerUpHandler>(pressed, "OnPointerUp",
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    }
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    // The press may have been destroyed by its own down handler: re-read it.
    pressed = data.pointerPress.Get();
    // A click needs the release to be over the object that took the press. It wins over a drop: an
    // object that is both pressed and dragged, and let go over itself, gets OnPointerClick and no
    // OnDrop, though OnEndDrag still follows.
    if (pressed && pressed == clickHandler && data.eligibleForClick) {
        ExecuteEvents::Execute<IPointerClickHandler>(
            pressed, "OnPointerClick", [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    } else if (data.pointerDrag.Get() && data.dragging) {
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(current, "OnDrop",
                                                      [&](IDropHandler& h) { h.OnDrop(data); });
    }
    data.eligibleForClick = false;
    // Kept so that the next ProcessPress can recognise a repeated press on the same object.
    data.lastPress = data.pointerPress;
    data.pointerPress = Handle<GameObject>();
    data.rawPointerPress = Handle<GameObject>();
    if (GameObject* drag = data.pointerDrag.Get(); drag && data.dragging) {
        ExecuteEvents::Execute<IEndDragHandler>(drag, "OnEndDrag",
                                                [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    data.dragging = false;
    data.pointerDrag = Handle<GameObject>();
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    GameObject* drag = data.pointerDrag.Get();
    if (!drag || !data.IsPointerMoving()) {
        return;
    }
    if (!data.dragging) {
        glm::vec2 moved = data.position - data.pressPosition;
        float threshold = static_cast<float>(pixelDragThreshold);
        // Compares squared lengths to avoid a square root. With a threshold of 10, a move of (6,
        // 7) gives 85, below 100, and is ignored; (6, 8) gives exactly 100 and starts the drag.
        // The distance is taken from the press position, so slow movement adds up over frames.
        if (data.useDragThreshold && glm::dot(moved, moved) < threshold * threshold) {
            return;
        }
        ExecuteEvents::Execute<IBeginDragHandler>(drag, "OnBeginDrag",
                                                  [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        data.dragging = true;
    }
    // A drag cancels the pending click of a different pressed object.
    if (GameObject* pressed = data.pointerPress.Get(); pressed && pressed != data.pointerDrag.Get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(pressed, "OnPointerUp",
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        data.eligibleForClick = false;
        data.pointerPress = Handle<GameObject>();
        data.rawPointerPress = Handle<GameObject>();
    }
    // Read again because the begin-drag or up handler may have destroyed the object. The first
    // OnDrag comes in the same frame as OnBeginDrag.
    if (GameObject* target = data.pointerDrag.Get()) {
        ExecuteEvents::Execute<IDragHandler>(target, "OnDrag", [&](IDragHandler& h) { h.OnDrag(data); });
    }
}

// Brings the hovered chain in line with the object now under the pointer. Only the parts of the
// two branches below their common ancestor get events: going from Panel/A to Panel/B sends exit to
// A and enter to B, and nothing to Panel. Going from a child to its parent sends just the child's
// exit.
void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* newEnter) {
    GameObject* oldEnter = data.pointerEnter.Get();
    if (!newEnter || !oldEnter) {
        // Leaving the UI, or the entered object is gone: exit everything still hovered.
        std::vector<Handle<GameObject>> hovered;
        // Takes the list out first, so the loop runs over a private copy and exit handlers see
        // data.hovered already empty.
        hovered.swap(data.hovered);
        for (const auto& h : hovered) {
            if (GameObject* go = h.Get()) {
                ExecuteEvents::Execute<IPointerExitHandler>(
                    go, "OnPointerExit", [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
            }
        }
        data.pointerEnter = Handle<GameObject>();
        oldEnter = nullptr;
        if (!newEnter) {
            return;
        }
    }
    if (oldEnter == newEnter) {
        return;
    }
    // Null when nothing was entered before, and the walk below then goes up to the scene root, so
    // every ancestor is entered too.
    GameObject* commonRoot = FindCommonRoot(oldEnter, newEnter);
    if (oldEnter) {
        for (Transform* t = oldEnter->transform(); t && t->gameObject() != commonRoot; t = t->Parent()) {
            GameObject* go = t->gameObject();
            ExecuteEvents::Execute<IPointerExitHandler>(
                go, "OnPointerExit", [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
            // Also drops handles whose objects are gone, so they do not pile up while the pointer
            // moves about.
            std::erase_if(data.hovered, [go](const Handle<GameObject>& h) { return h.Get() == go || !h; });
        }
    }
    data.pointerEnter = Handle<GameObject>(newEnter);
    // Objects the entry path was built from may be destroyed by an enter handler; walk by handles.
    std::vector<Handle<GameObject>> path;
    for (Transform* t = newEnter->transform(); t && t->gameObject() != commonRoot; t = t->Parent()) {
        path.emplace_back(t->gameObject());
    }
    for (const auto& h : path) {
        // An object destroyed by an earlier enter handler is skipped and not recorded as hovered,
        // so it is owed no exit. Enters run from the innermost object outwards.
        if (GameObject* go = h.Get()) {
            ExecuteEvents::Execute<IPointerEnterHandler>(
                go, "OnPointerEnter", [&](IPointerEnterHandler& x) { x.OnPointerEnter(data); });
            data.hovered.push_back(h);
        }
    }
}

} // namespace engine
