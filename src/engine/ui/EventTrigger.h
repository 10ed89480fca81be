/*
 * Connects the UI event interfaces to a configurable list of callbacks. ExecuteEvents finds the
 * component by casting it to a handler interface and calls the matching override, which passes its
 * event type and data to Run. Run then invokes the entries stored under that type. An override in
 * a derived class replaces this forwarding for its event, so the entries of that type run only if
 * it calls the base method.
 */
#pragma once
// A component that receives every pointer and selection event of its object and runs the entries
// configured for each event type. Derived components (script listeners) override the handlers.

#include "engine/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UiEvent.h"

#include <memory>
#include <vector>

namespace engine {

// The values are written out and skip 11, so they cannot serve as indexes into a dense array.
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
};

// An active, enabled trigger counts as a handler for each interface listed here even when it has
// no entries, so ExecuteHierarchy stops at its object instead of bubbling to an ancestor.
class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IUpdateSelectedHandler {
public:
    struct Entry {
        explicit Entry(EventTriggerType type) : eventID(type) {}
        EventTriggerType eventID;
        // Pointer events arrive here as the base type too, so a callback that needs pointer fields
        // has to cast the reference down.
        UiEvent<BaseEventData&> callback{"EventTrigger entry"};
    };
    // Must hold no null pointers, because lookup and Run dereference each element. Several entries
    // may share a type. The entries live on the heap, so a reference from GetOrAddEntry survives
    // growth of the vector, but not removal of the last pointer to its entry.
    std::vector<std::shared_ptr<Entry>> triggers;

    /// The entry for the type, added when missing.
    Entry& GetOrAddEntry(EventTriggerType type);

    void OnPointerEnter(PointerEventData& eventData) override {
        Run(EventTriggerType::PointerEnter, eventData);
    }
    void OnPointerExit(PointerEventData& eventData) override {
        Run(EventTriggerType::PointerExit, eventData);
    }
    void OnPointerDown(PointerEventData& eventData) override {
        Run(EventTriggerType::PointerDown, eventData);
    }
    void OnPointerUp(PointerEventData& eventData) override { Run(EventTriggerType::PointerUp, eventData); }
    void OnPointerClick(PointerEventData& eventData) override {
        Run(EventTriggerType::PointerClick, eventData);
    }
    void OnInitializePotentialDrag(PointerEventData& eventData) override {
        Run(EventTriggerType::InitializePotentialDrag, eventData);
    }
    void OnBeginDrag(PointerEventData& eventData) override { Run(EventTriggerType::BeginDrag, eventData); }
    void OnDrag(PointerEventData& eventData) override { Run(EventTriggerType::Drag, eventData); }
    void OnEndDrag(PointerEventData& eventData) override { Run(EventTriggerType::EndDrag, eventData); }
    void OnDrop(PointerEventData& eventData) override { Run(EventTriggerType::Drop, eventData); }
    void OnScroll(PointerEventData& eventData) override { Run(EventTriggerType::Scroll, eventData); }
    void OnSelect(BaseEventData& eventData) override { Run(EventTriggerType::Select, eventData); }
    void OnDeselect(BaseEventData& eventData) override { Run(EventTriggerType::Deselect, eventData); }
    void OnUpdateSelected(BaseEventData& eventData) override {
        Run(EventTriggerType::UpdateSelected, eventData);
    }

protected:
    bool ReceivesFrameCalls() const override { return false; }
    /// Runs every entry of the type, in order.
    void Run(EventTriggerType type, BaseEventData& eventData);
};

} // namespace engine
