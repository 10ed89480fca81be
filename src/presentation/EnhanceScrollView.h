#pragma once
// A carousel list view and its items, and a UI mask with a rectangular hole.
//
// EnhancelScrollView places its items along a closed track: each item sits at the track position
// horizontalValue + scrollViewItemIndex * dFactor (wrapped into [0, 1)), which positionCurve turns
// into an x offset (scaled by posCurveFactor, 0.5 being the centre) and scaleCurve into a scale. Moving
// to another item eases horizontalValue to its target over `duration` along moveCurve; the item
// nearest the centre is the selected one and is drawn on top.

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Object.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace hall {

class EnhanceItem : public engine::Component {
public:
    /// The item's place on the track, in steps of the view's dFactor.
    int scrollViewItemIndex = 0;
    /// Textures shown unselected [0] and selected [1] on a raw image of the item.
    std::vector<std::shared_ptr<engine::Texture2D>> mTextures;
    std::string resDef;
    bool isActivity = false;

    /// Moves the item to (xValue, yValue) in its parent and scales it uniformly; non-finite values
    /// are ignored.
    void UpdateScrollViewItems(float xValue, float yValue, float scaleValue);
    /// Full colour (and the selected texture) when selected, dimmed otherwise.
    void SetSelectColor(bool isSelected);
};

class EnhancelScrollView : public engine::Component {
public:
    std::shared_ptr<engine::AnimationCurve> scaleCurve;
    std::shared_ptr<engine::AnimationCurve> positionCurve;
    std::shared_ptr<engine::AnimationCurve> moveCurve;
    float posCurveFactor = 500;
    float yPositionValue = 46;
    std::vector<engine::Handle<EnhanceItem>> scrollViewItems;
    float dFactor = 0.2f;
    float horizontalValue = 0.0f;
    float horizontalTargetValue = 0.0f;
    float duration = 0.2f;

    EnhancelScrollView();
    ~EnhancelScrollView() override;

    /// The view most recently created (null once it is destroyed).
    static EnhancelScrollView* GetInstance();

    /// Places every item for the track value fValue.
    void UpdateEnhanceScrollView(float fValue);
    /// Orders the items' siblings by scale, so the largest (the centre) is drawn last, on top.
    void SortDepth();
    /// Eases to the item of that list index (out-of-range indices are ignored).
    void SetHorizontalTargetItemIndex(int itemIndex);
    void OnBtnRightClick();
    void OnBtnLeftClick();

    /// The list index of the item now nearest the centre, -1 without items.
    int CurrentItemIndex() const;

protected:
    void Start() override;
    void Update() override;

private:
    float TrackValue(const EnhanceItem& item, float fValue) const;
    void SelectCentre();

    float m_originValue = 0;
    float m_elapsed = 0;
    bool m_moving = false;
    int m_currentIndex = 0;
};

/// Lets pointers through the rectangle of `_target` (a tutorial overlay shows one control through
/// it); elsewhere the graphic beside it is hit as usual.
class HollowOutMask : public engine::Component, public engine::RaycastFilter {
public:
    engine::Handle<engine::RectTransform> _target;

    void SetTarget(engine::RectTransform* target) { _target = target; }
    bool IsRaycastLocationValid(glm::vec2 screenPoint) const override;
};

void RegisterEnhanceComponents(engine::ComponentRegistry& registry);

} // namespace hall
