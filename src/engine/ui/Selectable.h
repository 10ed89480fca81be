#pragma once
// Controls the pointer can press and the event system can select, and the button.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Graphic;

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

/// Base of every control: interactable flag, hover / press / selection state, selection on press.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable = true;
    /// The graphic that shows the control's state (informative headless).
    Handle<Graphic> targetGraphic;

    /// The interactable flag and every CanvasGroup above allowing interaction.
    bool IsInteractable() const;
    void SetInteractable(bool value);
    SelectionState CurrentSelectionState() const;
    bool IsPressed() const {
        return IsActiveAndEnabled() && IsInteractable() && m_pointerInside && m_pointerDown;
    }
    bool IsHighlighted() const {
        return IsActiveAndEnabled() && IsInteractable() && m_pointerInside && !m_pointerDown;
    }
    /// Makes this object the current event system's selection.
    void Select();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

protected:
    void OnDisable() override;

    bool m_pointerInside = false;
    bool m_pointerDown = false;
    bool m_hasSelection = false;
};

/// A push button: onClick runs when a press is released over the same button.
class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick{"Button.onClick"};

    void OnPointerClick(PointerEventData& eventData) override;
};

} // namespace engine
