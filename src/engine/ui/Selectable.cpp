#include "engine/ui/Selectable.h"

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && GroupsAllowInteraction(*gameObject());
}

void Selectable::SetInteractable(bool value) {
    interactable = value;
    if (!value) {
        m_pointerDown = false;
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject()) {
            es->SetSelectedGameObject(nullptr);
        }
    }
}

SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable()) {
        return SelectionState::Disabled;
    }
    if (IsPressed()) {
        return SelectionState::Pressed;
    }
    if (m_hasSelection) {
        return SelectionState::Selected;
    }
    if (IsHighlighted()) {
        return SelectionState::Highlighted;
    }
    return SelectionState::Normal;
}

void Selectable::Select() {
    if (EventSystem* es = EventSystem::current()) {
        es->SetSelectedGameObject(gameObject());
    }
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) {
        return;
    }
    if (IsInteractable() && eventData.eventSystem) {
        eventData.eventSystem->SetSelectedGameObject(gameObject());
    }
    m_pointerDown = true;
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left) {
        m_pointerDown = false;
    }
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_pointerInside = true;
}
void Selectable::OnPointerExit(PointerEventData&) {
    m_pointerInside = false;
}
void Selectable::OnSelect(BaseEventData&) {
    m_hasSelection = true;
}
void Selectable::OnDeselect(BaseEventData&) {
    m_hasSelection = false;
}

void Selectable::OnDisable() {
    m_pointerInside = false;
    m_pointerDown = false;
    m_hasSelection = false;
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    onClick.Invoke();
}

} // namespace engine
