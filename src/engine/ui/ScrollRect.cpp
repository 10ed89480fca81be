/*
 * Moves a content rectangle behind a viewport and reports where it sits as a fraction per axis.
 * The fraction is worked out afresh from both screen rectangles on each request, and MoveContent
 * turns pixel offsets into the content's anchored position. Drag and wheel input runs MoveContent,
 * then Clamp, then NotifyIfMoved; the position setters go through SetAxis and do not clamp.
 * NotifyIfMoved compares against m_lastPosition, updates the scrollbars and runs onValueChanged.
 * The scrollbars' listeners lead back into the setters, and m_updatingBars keeps that circle from
 * closing.
 */
#include "engine/ui/ScrollRect.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Fetches both rectangles in screen pixels, so they compare directly whatever canvas scale
// applies. Returns false, leaving the outputs untouched, when there is no content or either object
// is not under a canvas.
bool ScrollRect::Bounds(UiRect& view, UiRect& contentRect) const {
    RectTransform* c = content.Get();
    if (!c) {
        return false;
    }
    auto v = viewport ? viewport->ScreenRect() : ComputeScreenRect(*gameObject());
    auto cr = c->ScreenRect();
    if (!v || !cr) {
        return false;
    }
    view = *v;
    contentRect = *cr;
    return true;
}

glm::vec2 ScrollRect::NormalizedPosition() const {
    UiRect view, rect;
    if (!Bounds(view, rect)) {
        return glm::vec2(0.0f);
    }
    glm::vec2 result(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        // The length that does not fit in the view. With a view of 0..100 and content of -50..250,
        // 200 pixels are hidden and the position is (0 - -50) / 200 = 0.25.
        float hidden = rect.Size()[axis] - view.Size()[axis];
        if (hidden <= 0) {
            // Nothing hidden: report which side the content sits on (no division by a zero span).
            result[axis] = view.min[axis] > rect.min[axis] ? 1.0f : 0.0f;
        } else {
            result[axis] = (view.min[axis] - rect.min[axis]) / hidden;
        }
    }
    return result;
}

// Inverse of NormalizedPosition for one axis: finds where the content's lower edge must be and
// moves it by the difference. With a view of 0..100, content 300 long and value 0.25, the edge
// belongs at 0 - 0.25 * 200 = -50. The other axis gets offset 0. It does not notify; the callers
// do.
void ScrollRect::SetAxis(int axis, float value) {
    UiRect view, rect;
    if (std::isnan(value) || !Bounds(view, rect)) {
        return;
    }
    float hidden = rect.Size()[axis] - view.Size()[axis];
    float wantedMin = view.min[axis] - value * hidden;
    glm::vec2 offset(0.0f);
    offset[axis] = wantedMin - rect.min[axis];
    MoveContent(offset);
}

// Moves both axes before notifying, so listeners get one call with the final position.
void ScrollRect::SetNormalizedPosition(glm::vec2 position) {
    SetAxis(0, position.x);
    SetAxis(1, position.y);
    NotifyIfMoved();
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
    SetAxis(0, value);
    NotifyIfMoved();
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    SetAxis(1, value);
    NotifyIfMoved();
}

// Shifts the content without clamping or notifying; callers do that afterwards where they need it.
void ScrollRect::MoveContent(glm::vec2 screenOffset) {
    RectTransform* c = content.Get();
    if (!c) {
        return;
    }
    // Screen pixels to the content's parent units.
    glm::vec2 scale(1.0f);
    // The anchored position is in the parent's units, so the parent's scale applies and not the
    // content's own: at scale 2, 30 pixels become 15 units. A parent outside a canvas leaves the
    // scale at 1.
    if (Transform* parent = c->transform()->Parent()) {
        if (auto frame = ComputeUiFrame(*parent->gameObject())) {
            scale = frame->scale;
        }
    }
    // An axis scaled to 0 stays put instead of dividing by zero.
    glm::vec2 local(scale.x != 0 ? screenOffset.x / scale.x : 0.0f,
                    scale.y != 0 ? screenOffset.y / scale.y : 0.0f);
    c->SetAnchoredPosition(c->AnchoredPosition() + local);
}

// Pulls the content back until no gap shows at either edge. It measures the rectangles again, so
// it must run after the move. With a view of 0..100, content at 20..320 moves by -20 and content
// at -250..50 moves by +50.
void ScrollRect::Clamp() {
    if (movementType == MovementType::Unrestricted) {
        return;
    }
    UiRect view, rect;
    if (!Bounds(view, rect)) {
        return;
    }
    glm::vec2 offset(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        if (rect.Size()[axis] <= view.Size()[axis]) {
            continue; // content smaller than the view: it stays where it was put
        }
        if (rect.min[axis] > view.min[axis]) {
            offset[axis] = view.min[axis] - rect.min[axis];
        } else if (rect.max[axis] < view.max[axis]) {
            offset[axis] = view.max[axis] - rect.max[axis];
        }
    }
    if (offset != glm::vec2(0.0f)) {
        MoveContent(offset);
    }
}

// Leaves the drag threshold as it is, unlike Slider and Scrollbar, which switch it off.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActiveAndEnabled() || !content) {
        return;
    }
    // OnDrag ignores events until this is set, so a drag that was refused here stays without
    // effect.
    m_dragging = true;
    m_pointerStart = eventData.pressPosition; // the content follows the pointer from the press on
    m_contentStart = content->AnchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    RectTransform* c = content.Get();
    if (!m_dragging || eventData.button != InputButton::Left || !IsActiveAndEnabled() || !c) {
        return;
    }
    // Measured from the press, not from the previous event: pressed at 100 and now at 140 gives
    // 40, whatever earlier events did.
    glm::vec2 offset = eventData.position - m_pointerStart;
    if (!horizontal) {
        offset.x = 0;
    }
    if (!vertical) {
        offset.y = 0;
    }
    // Back to the start position, then by the whole drag: no drift from rounding over many frames.
    c->SetAnchoredPosition(m_contentStart);
    MoveContent(offset);
    Clamp();
    NotifyIfMoved();
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left) {
        m_dragging = false;
    }
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!IsActiveAndEnabled() || !content) {
        return;
    }
    glm::vec2 delta = eventData.scrollDelta;
    delta.y = -delta.y; // wheel away from the user shows what is above
    if (vertical && !horizontal) {
        // With one axis enabled, the stronger wheel direction drives it: a delta of (3, -1)
        // scrolls a vertical-only view by 3.
        if (std::abs(delta.x) > std::abs(delta.y)) {
            delta.y = delta.x;
        }
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) {
            delta.x = delta.y;
        }
        delta.y = 0;
    }
    MoveContent(delta * scrollSensitivity);
    Clamp();
    NotifyIfMoved();
}

void ScrollRect::OnEnable() {
    // The listeners hold a handle instead of a raw pointer and check it on each call, so they do
    // nothing once it no longer resolves.
    Handle<ScrollRect> self(this);
    if (Scrollbar* bar = horizontalScrollbar.Get()) {
        m_hListener = bar->onValueChanged.AddListener([self](float v) {
            if (ScrollRect* s = self.Get(); s && !s->m_updatingBars) {
                s->SetHorizontalNormalizedPosition(v);
            }
        });
    }
    if (Scrollbar* bar = verticalScrollbar.Get()) {
        m_vListener = bar->onValueChanged.AddListener([self](float v) {
            if (ScrollRect* s = self.Get(); s && !s->m_updatingBars) {
                s->SetVerticalNormalizedPosition(v);
            }
        });
    }
}

void ScrollRect::OnDisable() {
    // An id of 0 means no listener was added, so there is nothing to remove.
    if (Scrollbar* bar = horizontalScrollbar.Get(); bar && m_hListener) {
        bar->onValueChanged.RemoveListener(m_hListener);
    }
    if (Scrollbar* bar = verticalScrollbar.Get(); bar && m_vListener) {
        bar->onValueChanged.RemoveListener(m_vListener);
    }
    m_hListener = m_vListener = 0;
    m_dragging = false;
}

void ScrollRect::Start() {
    NotifyIfMoved();
} // the starting position is not a change

void ScrollRect::LateUpdate() {
    NotifyIfMoved();
} // content moved by scripts

void ScrollRect::NotifyIfMoved() {
    glm::vec2 position = NormalizedPosition();
    // The first call only records the position, so listeners hear about later changes alone.
    if (!m_primed) {
        m_primed = true;
        m_lastPosition = position;
        return;
    }
    if (position == m_lastPosition) {
        return;
    }
    // Stored before the listeners run, so one that sets the same position again ends at the
    // comparison above instead of recursing.
    m_lastPosition = position;
    UiRect view, rect;
    if (Bounds(view, rect)) {
        m_updatingBars = true;
        if (Scrollbar* bar = horizontalScrollbar.Get()) {
            // The handle covers the visible share of the content: a view of 100 over content of
            // 400 gives 0.25. Content that fits, or has no size, gives a full-length handle.
            bar->SetSize(rect.Size().x > 0 ? std::min(1.0f, view.Size().x / rect.Size().x) : 1.0f);
            bar->SetValueWithoutNotify(position.x);
        }
        if (Scrollbar* bar = verticalScrollbar.Get()) {
            bar->SetSize(rect.Size().y > 0 ? std::min(1.0f, view.Size().y / rect.Size().y) : 1.0f);
            bar->SetValueWithoutNotify(position.y);
        }
        m_updatingBars = false;
    }
    onValueChanged.Invoke(position);
}

} // namespace engine
