/*
 * Turns pointer positions into slider and scrollbar values, and values into anchors for the fill
 * and handle rectangles. Dragging measures the pointer against the track on the screen and hands
 * the resulting fraction to the value setters. Both Set methods limit the value, stop if nothing
 * changed, and otherwise store it, update the visuals and then notify if asked. Visuals move by
 * anchors alone, so the parts follow when their parent is resized.
 */
#include "engine/ui/Slider.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

/// The track the pointer moves along: the handle's parent, else the fill's parent, else the control.
std::optional<UiRect> TrackRect(const GameObject& control, const RectTransform* first,
                                const RectTransform* second) {
    // Anchors are fractions of the parent, so the parent's rectangle is the one in which pointer
    // and handle positions agree.
    for (const RectTransform* rt : {first, second}) {
        if (rt && rt->transform()->Parent()) {
            return ComputeScreenRect(*rt->transform()->Parent()->gameObject());
        }
    }
    return ComputeScreenRect(control);
}

// Changes one axis and leaves the other as laid out; a missing rectangle is ignored.
void SetAxisAnchors(RectTransform* rt, int axis, float min, float max) {
    if (!rt) {
        return;
    }
    rt->anchorMin[axis] = min;
    rt->anchorMax[axis] = max;
}

} // namespace

// ---- Slider

float Slider::Clamp(float value) const {
    // The limits may be given in reverse order, while std::clamp requires lo <= hi.
    float lo = std::min(m_minValue, m_maxValue);
    float hi = std::max(m_minValue, m_maxValue);
    value = std::clamp(value, lo, hi);
    return m_wholeNumbers ? std::round(value) : value;
}

void Slider::Set(float value, bool notify) {
    if (std::isnan(value)) {
        log::Error("Slider.value must be a number; kept " + std::to_string(m_value));
        return;
    }
    float clamped = Clamp(value);
    // Compared after clamping, so setting 15 on a slider already at its maximum of 10 neither
    // redraws nor notifies.
    if (clamped == m_value) {
        return;
    }
    // Stored and shown before the event runs, so listeners that read the slider see the new value.
    m_value = clamped;
    UpdateVisuals();
    if (notify) {
        onValueChanged.Invoke(m_value);
    }
}

void Slider::SetMinValue(float value) {
    if (!std::isfinite(value)) {
        log::Error("Slider.minValue must be finite; kept");
        return;
    }
    m_minValue = value;
    Set(m_value, true);
    // Set returns early when the value still fits, yet its place on the track has moved: value 5
    // in 0..10 sits at 0.5, and lowering the minimum to -10 puts it at 0.75.
    UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
    if (!std::isfinite(value)) {
        log::Error("Slider.maxValue must be finite; kept");
        return;
    }
    m_maxValue = value;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool value) {
    m_wholeNumbers = value;
    // Rounds the current value when turned on, so 3.6 becomes 4 and listeners are told.
    Set(m_value, true);
}

float Slider::NormalizedValue() const {
    float range = m_maxValue - m_minValue;
    // Equal limits leave no span to divide by. A reversed range works, since both signs cancel:
    // value 4 from 10 to 0 gives -6 / -10 = 0.6.
    if (range == 0) {
        return 0;
    }
    return std::clamp((m_value - m_minValue) / range, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float value) {
    if (std::isnan(value)) {
        log::Error("Slider.normalizedValue must be a number; kept");
        return;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    // Interpolates between the limits: 0.25 in -10..10 gives -5.
    SetValue(m_minValue + (m_maxValue - m_minValue) * value);
}

void Slider::OnEnable() {
    UpdateVisuals();
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
    auto rect = TrackRect(*gameObject(), handleRect.Get(), fillRect.Get());
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    if (!rect || rect->Size()[axis] <= 0) {
        return; // no track to measure against
    }
    // Pointer 150 on a track of 100..300 gives 0.25, or 0.75 after the flip for a reversed
    // direction. Beyond the ends it stays at 0 or 1.
    float t = std::clamp((eventData.position[axis] - rect->min[axis]) / rect->Size()[axis], 0.0f, 1.0f);
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) {
        t = 1.0f - t;
    }
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    // The base handles selection and the pressed state first; then the value jumps to the pointer
    // without waiting for a drag.
    Selectable::OnPointerDown(eventData);
    if (eventData.button == InputButton::Left && IsActiveAndEnabled() && IsInteractable()) {
        UpdateDrag(eventData);
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left && IsActiveAndEnabled() && IsInteractable()) {
        UpdateDrag(eventData);
    }
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    // Without the threshold, even a small movement counts as a drag and moves the handle.
    eventData.useDragThreshold = false;
}

void Slider::UpdateVisuals() {
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    float t = NormalizedValue();
    // The fill grows from the starting end and the handle's two anchors meet at the value. At 0.25
    // the fill spans 0..0.25 with the handle at 0.25; reversed, the fill spans 0.75..1 with the
    // handle at 0.75.
    SetAxisAnchors(fillRect.Get(), axis, reverse ? 1.0f - t : 0.0f, reverse ? 1.0f : t);
    float at = reverse ? 1.0f - t : t;
    SetAxisAnchors(handleRect.Get(), axis, at, at);
}

// ---- Scrollbar

void Scrollbar::Set(float value, bool notify) {
    if (std::isnan(value)) {
        log::Error("Scrollbar.value must be a number; kept " + std::to_string(m_value));
        return;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    // N steps make N - 1 intervals: with 5 steps, 0.3 * 4 = 1.2 rounds to 1 and gives 0.25. A
    // count of 0 or 1 leaves the value continuous, which also avoids dividing by zero.
    if (m_numberOfSteps > 1) {
        float steps = static_cast<float>(m_numberOfSteps - 1);
        value = std::round(value * steps) / steps;
    }
    if (value == m_value) {
        return;
    }
    m_value = value;
    UpdateVisuals();
    if (notify) {
        onValueChanged.Invoke(m_value);
    }
}

// The size is the handle's share of the track. Changing it redraws without running onValueChanged,
// so ScrollRect can update it freely.
void Scrollbar::SetSize(float size) {
    if (std::isnan(size)) {
        log::Error("Scrollbar.size must be a number; kept");
        return;
    }
    m_size = std::clamp(size, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
    m_numberOfSteps = std::max(steps, 0);
    // Snaps the current value to the new steps and notifies if that moves it.
    Set(m_value, true);
}

void Scrollbar::OnEnable() {
    UpdateVisuals();
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
    // A drag that begins off the handle keeps offset 0, so the handle's centre goes to the
    // pointer.
    m_dragOffset = glm::vec2(0.0f);
    if (RectTransform* handle = handleRect.Get()) {
        if (auto rect = handle->ScreenRect(); rect && rect->Contains(eventData.position)) {
            m_dragOffset = eventData.position - rect->Center(); // keep the grip where it was taken
        }
    }
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left && IsActiveAndEnabled() && IsInteractable()) {
        UpdateDrag(eventData);
    }
}

void Scrollbar::UpdateDrag(const PointerEventData& eventData) {
    auto rect = TrackRect(*gameObject(), handleRect.Get(), nullptr);
    int axis =
        direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft ? 0 : 1;
    if (!rect) {
        return;
    }
    float length = rect->Size()[axis];
    float handleLength = length * m_size;
    // The handle has length of its own, so the value covers only the rest of the track: 200 pixels
    // at size 0.25 leave 150 of travel.
    float travel = length - handleLength;
    if (travel <= 0) {
        return; // the handle fills the track: nothing to move
    }
    // Where the handle's lower edge should be, measured from the track's start. On a track of
    // 0..200 with a 50-pixel handle and no grip offset, pointer 55 gives 55 - 25 = 30, and 30 /
    // 150 = 0.2, or 0.8 when reversed.
    float corner = eventData.position[axis] - m_dragOffset[axis] - rect->min[axis] - handleLength * 0.5f;
    float value = std::clamp(corner / travel, 0.0f, 1.0f);
    if (direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom) {
        value = 1.0f - value;
    }
    SetValue(value);
}

void Scrollbar::UpdateVisuals() {
    int axis =
        direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft ? 0 : 1;
    bool reverse =
        direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    float v = reverse ? 1.0f - m_value : m_value;
    // Scaling by the free part keeps the handle inside the track: at size 0.25, value 0.5 spans
    // 0.375..0.625 and value 1 spans 0.75..1.
    float min = v * (1.0f - m_size);
    SetAxisAnchors(handleRect.Get(), axis, min, min + m_size);
}

} // namespace engine
