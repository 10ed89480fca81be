/*
 * Runs a carousel whose items sit on a closed track, and a raycast mask with a rectangular hole.
 * The buttons and SetHorizontalTargetItemIndex only record a target; Update then eases
 * horizontalValue towards it frame by frame, and UpdateEnhanceScrollView turns that value into
 * positions and scales. Colours, textures and sibling order are refreshed by SelectCentre, at
 * Start and when a move lands. SortDepth reads the scales that placing wrote, so placing has to
 * come first.
 */
#include "presentation/EnhanceScrollView.h"

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace hall {

namespace {

EnhancelScrollView* g_instance = nullptr;

std::shared_ptr<engine::AnimationCurve> Curve(engine::AnimationCurve curve) {
    return std::make_shared<engine::AnimationCurve>(std::move(curve));
}

float Wrap01(float v) {
    return v - std::floor(v);
}

} // namespace

void EnhanceItem::UpdateScrollViewItems(float xValue, float yValue, float scaleValue) {
    // A single NaN or infinity rejects the whole update, so the item keeps its last placement.
    if (!std::isfinite(xValue) || !std::isfinite(yValue) || !std::isfinite(scaleValue))
        return;
    engine::Transform* t = transform();
    t->SetLocalPosition({xValue, yValue, t->LocalPosition().z});
    t->SetLocalScale({scaleValue, scaleValue, 1.0f});
}

void EnhanceItem::SetSelectColor(bool isSelected) {
    const float level = isSelected ? 1.0f : 0.6f;
    for (engine::Graphic* graphic : gameObject()->GetComponents<engine::Graphic>())
        graphic->SetColor({level, level, level, graphic->color.a});
    if (auto* raw = gameObject()->GetComponent<engine::RawImage>()) {
        const std::size_t slot = isSelected ? 1 : 0;
        // With no texture for the slot the raw image keeps the one it has; the tint above still
        // applies.
        if (slot < mTextures.size() && mTextures[slot])
            raw->texture = mTextures[slot];
    }
}

EnhancelScrollView::EnhancelScrollView()
    : scaleCurve(Curve(engine::AnimationCurve({{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}}))),
      positionCurve(Curve(engine::AnimationCurve::Linear(0, 0, 1, 1))),
      moveCurve(Curve(engine::AnimationCurve::Linear(0, 0, 1, 1))) {
    g_instance = this;
}

EnhancelScrollView::~EnhancelScrollView() {
    // A newer view may have taken the pointer since; destroying an older one must not clear it.
    if (g_instance == this)
        g_instance = nullptr;
}

EnhancelScrollView* EnhancelScrollView::GetInstance() {
    return g_instance;
}

// With dFactor 0.2 and fValue 0.4, the item at place 2 gets 0.5 + 0.4 - 0.4 = 0.5, the centre, and
// the item at place 0 gets 0.1.
float EnhancelScrollView::TrackValue(const EnhanceItem& item, float fValue) const {
    // The centre of the track (0.5) belongs to the item whose place cancels fValue.
    return Wrap01(0.5f + static_cast<float>(item.scrollViewItemIndex) * dFactor - fValue);
}

void EnhancelScrollView::UpdateEnhanceScrollView(float fValue) {
    if (!std::isfinite(fValue))
        return;
    for (const auto& handle : scrollViewItems) {
        EnhanceItem* item = handle.Get();
        if (!item)
            continue;
        const float track = TrackValue(*item, fValue);
        const float position = positionCurve ? positionCurve->Evaluate(track) : track;
        const float scale = scaleCurve ? scaleCurve->Evaluate(track) : 1.0f;
        // With a linear positionCurve and posCurveFactor 500, track 0.7 gives x = (0.7 - 0.5) *
        // 500 = 100.
        item->UpdateScrollViewItems((position - 0.5f) * posCurveFactor, yPositionValue, scale);
    }
}

void EnhancelScrollView::SortDepth() {
    std::vector<EnhanceItem*> items;
    for (const auto& handle : scrollViewItems)
        if (EnhanceItem* item = handle.Get())
            items.push_back(item);
    // The stable sort keeps list order between items of equal scale, so symmetric neighbours do
    // not swap arbitrarily.
    std::stable_sort(items.begin(), items.end(), [](EnhanceItem* a, EnhanceItem* b) {
        return a->transform()->LocalScale().x < b->transform()->LocalScale().x;
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->transform()->SetSiblingIndex(i);
}

int EnhancelScrollView::CurrentItemIndex() const {
    int best = -1;
    // Starts above the largest possible distance, 0.5, so the first live item is taken; the strict
    // comparison below leaves a tie with the lower index.
    float bestDistance = 2;
    for (std::size_t i = 0; i < scrollViewItems.size(); ++i) {
        const EnhanceItem* item = scrollViewItems[i].Get();
        if (!item)
            continue;
        const float distance = std::abs(TrackValue(*item, horizontalValue) - 0.5f);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void EnhancelScrollView::SelectCentre() {
    const int centre = CurrentItemIndex();
    for (std::size_t i = 0; i < scrollViewItems.size(); ++i)
        if (EnhanceItem* item = scrollViewItems[i].Get())
            item->SetSelectColor(static_cast<int>(i) == centre);
    SortDepth();
}

void EnhancelScrollView::SetHorizontalTargetItemIndex(int itemIndex) {
    if (itemIndex < 0 || itemIndex >= static_cast<int>(scrollViewItems.size()))
        return;
    EnhanceItem* item = scrollViewItems[static_cast<std::size_t>(itemIndex)].Get();
    if (!item)
        return;
    // Set when the move begins, not when it lands, so a second click during a move steps on from
    // the new target. The move then restarts from the present horizontalValue with the full
    // duration.
    m_currentIndex = itemIndex;
    const float target = static_cast<float>(item->scrollViewItemIndex) * dFactor;
    // The short way round the closed track.
    float delta = Wrap01(target - horizontalValue);
    // From 0 to a target of 0.8 the wrapped delta is 0.8, which becomes -0.2: one step back
    // instead of four forward. The target may thus lie outside the track until Update wraps it.
    if (delta > 0.5f)
        delta -= 1.0f;
    m_originValue = horizontalValue;
    horizontalTargetValue = horizontalValue + delta;
    m_elapsed = 0;
    m_moving = true;
}

void EnhancelScrollView::OnBtnRightClick() {
    const int count = static_cast<int>(scrollViewItems.size());
    if (count > 0)
        SetHorizontalTargetItemIndex((m_currentIndex + 1) % count);
}

void EnhancelScrollView::OnBtnLeftClick() {
    const int count = static_cast<int>(scrollViewItems.size());
    // Adding count first keeps the operand of % from going negative: with 5 items, index 0 goes to
    // 4.
    if (count > 0)
        SetHorizontalTargetItemIndex((m_currentIndex + count - 1) % count);
}

void EnhancelScrollView::Start() {
    // CurrentItemIndex gives -1 without live items; 0 keeps the button arithmetic in range.
    m_currentIndex = std::max(0, CurrentItemIndex());
    UpdateEnhanceScrollView(horizontalValue);
    SelectCentre();
}

void EnhancelScrollView::Update() {
    if (!m_moving)
        return;
    m_elapsed += static_cast<float>(engine::Time::Get().deltaTime);
    // A zero or negative duration means "at the end".
    const float t = duration > 0 ? std::min(1.0f, m_elapsed / duration) : 1.0f;
    const float eased = moveCurve ? moveCurve->Evaluate(t) : t;
    horizontalValue =
        m_originValue + (horizontalTargetValue - m_originValue) * (std::isfinite(eased) ? eased : 1.0f);
    if (t >= 1.0f) {
        // Landing takes the target itself rather than the eased value, so a moveCurve that does
        // not end at 1 still stops exactly on the item. Wrapping keeps horizontalValue from
        // growing over many moves.
        horizontalValue = Wrap01(horizontalTargetValue);
        horizontalTargetValue = horizontalValue;
        m_moving = false;
    }
    UpdateEnhanceScrollView(horizontalValue);
    if (!m_moving)
        SelectCentre();
}

bool HollowOutMask::IsRaycastLocationValid(glm::vec2 screenPoint) const {
    engine::RectTransform* target = _target.Get();
    if (!target)
        return true;
    // False means the point is in the hole and the graphic is not hit. Without a target or a
    // screen rectangle there is no hole, so the graphic is hit everywhere.
    auto hole = engine::ComputeScreenRect(*target->gameObject());
    return !hole || !hole->Contains(screenPoint);
}

void RegisterEnhanceComponents(engine::ComponentRegistry& registry) {
    registry.Register<EnhanceItem>("EnhanceItem")
        .Field("scrollViewItemIndex", &EnhanceItem::scrollViewItemIndex)
        .Field("resDef", &EnhanceItem::resDef)
        .Field("isActivity", &EnhanceItem::isActivity);
    // The curves and scrollViewItems are not among these fields; the curves start from the
    // constructor's defaults.
    registry.Register<EnhancelScrollView>("EnhancelScrollView")
        .Field("posCurveFactor", &EnhancelScrollView::posCurveFactor)
        .Field("yPositionValue", &EnhancelScrollView::yPositionValue)
        .Field("dFactor", &EnhancelScrollView::dFactor)
        .Field("horizontalValue", &EnhancelScrollView::horizontalValue)
        .Field("duration", &EnhancelScrollView::duration);
    registry.Register<HollowOutMask>("HollowOutMask").Field("_target", &HollowOutMask::_target);
}

} // namespace hall
