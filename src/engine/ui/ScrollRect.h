#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging and the wheel.
// normalizedPosition is (0, 0) with the content's bottom-left corner at the viewport's and (1, 1)
// with its top-right corner there. Headless there is no inertia; Elastic acts as Clamped.

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UiEvent.h"

#include <glm/glm.hpp>

namespace engine {

class RectTransform;
class Scrollbar;
struct UiRect;

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    Handle<RectTransform> content;
    /// The visible area; the scroll view's own rectangle when unset.
    Handle<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float scrollSensitivity = 1.0f;
    Handle<Scrollbar> horizontalScrollbar;
    Handle<Scrollbar> verticalScrollbar;
    UiEvent<glm::vec2> onValueChanged{"ScrollRect.onValueChanged"};

    /// (0, 0) when content and viewport are missing.
    glm::vec2 NormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);
    bool Dragging() const { return m_dragging; }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void LateUpdate() override;

private:
    bool Bounds(UiRect& view, UiRect& contentRect) const;
    /// Moves the content by a screen-pixel offset, then keeps it inside the view when clamped.
    void MoveContent(glm::vec2 screenOffset);
    void SetAxis(int axis, float value);
    void Clamp();
    /// Runs onValueChanged (and updates the scrollbars) when the position changed since last time.
    void NotifyIfMoved();

    bool m_dragging = false;
    glm::vec2 m_pointerStart{0.0f};
    glm::vec2 m_contentStart{0.0f};
    glm::vec2 m_lastPosition{0.0f};
    bool m_primed = false; // m_lastPosition holds a reported (or starting) position
    int m_hListener = 0;
    int m_vListener = 0;
    bool m_updatingBars = false;
};

} // namespace engine
