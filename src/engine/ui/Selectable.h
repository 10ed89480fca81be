#pragma once
// Controls the pointer can press and the event system can select, and the button.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UiEvent.h"

#include <memory>

namespace engine {

class Graphic;
class Sprite;

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

/// How a control shows its state on its target graphic. Colour tints and animations are not drawn
/// headless; a sprite swap changes the target image's sprite.
enum class SelectableTransition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };

/// The sprites a sprite swap shows per state; an empty one shows the image's own sprite.
struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite;
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> selectedSprite;
    std::shared_ptr<Sprite> disabledSprite;
};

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
    /// The graphic that shows the control's state.
    Handle<Graphic> targetGraphic;
    SelectableTransition transition = SelectableTransition::None;
    SpriteState spriteState;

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
    /// Shows the current state on the target graphic (a sprite swap); the state changes call it.
    void ApplyTransition();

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

private:
    std::shared_ptr<Sprite> m_ownSprite;   ///< the image's sprite outside the swap
    std::shared_ptr<Sprite> m_shownSprite; ///< what the swap last showed
};

/// A push button: onClick runs when a press is released over the same button.
class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick{"Button.onClick"};

    void OnPointerClick(PointerEventData& eventData) override;
};

} // namespace engine
