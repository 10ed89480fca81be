/*
 * Tracks hover, press and selection for a control, derives one state from them and shows it by
 * swapping the target image's sprite. The pointer and selection handlers each change a flag and
 * then call ApplyTransition, which reads the result through CurrentSelectionState. Button adds a
 * click event on top.
 */
#include "engine/ui/Selectable.h"

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && GroupsAllowInteraction(*gameObject());
}

// Also ends a press in progress and gives up the selection if this object holds it. The hover flag
// stays, so a control enabled again under the pointer can show as highlighted. Writing the public
// field directly skips all of this.
void Selectable::SetInteractable(bool value) {
    interactable = value;
    if (!value) {
        m_pointerDown = false;
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject()) {
            es->SetSelectedGameObject(nullptr);
        }
    }
    ApplyTransition();
}

void Selectable::ApplyTransition() {
    if (transition != SelectableTransition::SpriteSwap)
        return;
    auto* image = dynamic_cast<Image*>(targetGraphic.Get());
    if (!image)
        return;
    // A sprite set from outside since the last swap is the image's own sprite from now on.
    if (image->sprite != m_shownSprite)
        m_ownSprite = image->sprite;
    // Stays empty for Normal or an unset state sprite, and the image then gets its own sprite
    // back. For example, own sprite A becomes P on press; on release the image still holds P,
    // which equals m_shownSprite, so A is kept as the own sprite and restored.
    std::shared_ptr<Sprite> wanted;
    switch (CurrentSelectionState()) {
    case SelectionState::Highlighted:
        wanted = spriteState.highlightedSprite;
        break;
    case SelectionState::Pressed:
        wanted = spriteState.pressedSprite;
        break;
    case SelectionState::Selected:
        wanted = spriteState.selectedSprite;
        break;
    case SelectionState::Disabled:
        wanted = spriteState.disabledSprite;
        break;
    case SelectionState::Normal:
        break;
    }
    image->sprite = wanted ? wanted : m_ownSprite;
    m_shownSprite = image->sprite;
}

// The order of the checks is the priority: a selected control under the pointer reports Selected,
// not Highlighted, and a disabled one reports Disabled whatever its flags say.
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
    // Set even when the control is not interactable; IsPressed and IsHighlighted test that
    // themselves.
    m_pointerDown = true;
    ApplyTransition();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left) {
        m_pointerDown = false;
    }
    ApplyTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_pointerInside = true;
    ApplyTransition();
}
void Selectable::OnPointerExit(PointerEventData&) {
    m_pointerInside = false;
    ApplyTransition();
}
void Selectable::OnSelect(BaseEventData&) {
    m_hasSelection = true;
    ApplyTransition();
}
void Selectable::OnDeselect(BaseEventData&) {
    m_hasSelection = false;
    ApplyTransition();
}

// Clears all three flags so that hover, press or selection from before does not show when the
// control is enabled again.
void Selectable::OnDisable() {
    m_pointerInside = false;
    m_pointerDown = false;
    m_hasSelection = false;
    ApplyTransition();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    // Checked at the click, so a button disabled between press and release does not fire.
    if (eventData.button != InputButton::Left || !IsActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    onClick.Invoke();
}

} // namespace engine
