#pragma once
// Value controls moved by the pointer: the slider (a value in a range) and the scrollbar (a position
// 0..1 with a handle size).

#include "engine/ui/Selectable.h"

#include <glm/glm.hpp>

namespace engine {

class RectTransform;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

/// A value between minValue and maxValue; pressing or dragging puts the value under the pointer.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    UiEvent<float> onValueChanged{"Slider.onValueChanged"};
    /// Filled part and handle, laid out from the value (optional).
    Handle<RectTransform> fillRect;
    Handle<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;

    float Value() const { return m_value; }
    /// Clamped to the range (rounded with wholeNumbers); NaN refused. onValueChanged runs on a change.
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float MinValue() const { return m_minValue; }
    float MaxValue() const { return m_maxValue; }
    void SetMinValue(float value);
    void SetMaxValue(float value);
    bool WholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool value);
    /// The value as 0..1 of the range (0 for an empty range).
    float NormalizedValue() const;
    void SetNormalizedValue(float value);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool notify);
    float Clamp(float value) const;
    void UpdateDrag(const PointerEventData& eventData);
    void UpdateVisuals();

    float m_minValue = 0;
    float m_maxValue = 1;
    bool m_wholeNumbers = false;
    float m_value = 0;
};

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

/// A scroll position 0..1 with a handle covering `size` of the track; dragging moves the handle.
class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
public:
    UiEvent<float> onValueChanged{"Scrollbar.onValueChanged"};
    Handle<RectTransform> handleRect;
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;

    float Value() const { return m_value; }
    /// Clamped to 0..1 (stepped with numberOfSteps > 1); NaN refused. onValueChanged runs on a change.
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float Size() const { return m_size; }
    void SetSize(float size);
    int NumberOfSteps() const { return m_numberOfSteps; }
    void SetNumberOfSteps(int steps);

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool notify);
    void UpdateDrag(const PointerEventData& eventData);
    void UpdateVisuals();

    float m_value = 0;
    float m_size = 0.2f;
    int m_numberOfSteps = 0;
    glm::vec2 m_dragOffset{0.0f};
};

} // namespace engine
