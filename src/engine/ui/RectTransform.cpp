/*
 * Computes where UI rectangles lie on screen from anchors, pivots and size deltas. ComputeUiFrame
 * recurses up to the root canvas, whose frame comes from the screen, and builds each child's frame
 * from its parent's on the way back. Nothing is cached, so each query walks the hierarchy again
 * and sees current values. Frames carry position, size and scale but no rotation. The anchored
 * position lives in the Transform's local position, while the size delta is kept here.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool Finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

UiFrame ScreenFrame(const Canvas& canvas) {
    // A zero, negative or non-finite factor is replaced by 1, so the division below stays valid.
    float factor = canvas.scaleFactor > 0 && std::isfinite(canvas.scaleFactor) ? canvas.scaleFactor : 1.0f;
    glm::vec2 screen(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    UiFrame frame;
    frame.pivot = glm::vec2(0.5f);
    // Size is in canvas units and origin in pixels: a 1920x1080 screen with factor 2 gives size
    // 960x540, origin (960, 540) and scale 2, which ScreenRect turns back into 0..1920 by 0..1080.
    frame.size = screen / factor;
    frame.origin = screen * 0.5f;
    frame.scale = glm::vec2(factor);
    return frame;
}

/// The child's frame inside its parent's frame.
UiFrame ChildFrame(const UiFrame& parent, const RectTransform& rt) {
    // Local coordinates are measured from the parent's pivot, so its lower corner is at minus
    // pivot times size.
    glm::vec2 parentMin = -parent.pivot * parent.size;
    glm::vec2 spanMin = parentMin + rt.anchorMin * parent.size;
    glm::vec2 spanMax = parentMin + rt.anchorMax * parent.size;
    UiFrame frame;
    // The size delta is added to the anchored span: in a parent 800 wide, anchors 0.25 and 0.75
    // span 400, and a delta of -100 leaves 300. A negative result becomes 0.
    frame.size = glm::max(spanMax - spanMin + rt.sizeDelta, glm::vec2(0.0f));
    frame.pivot = rt.pivot;
    // The anchored position is an offset from this point, which lies in the anchor span at the
    // fraction given by the child's own pivot.
    glm::vec2 reference = spanMin + (spanMax - spanMin) * rt.pivot;
    glm::vec2 pivotInParent = reference + rt.AnchoredPosition();
    frame.origin = parent.origin + parent.scale * pivotInParent;
    glm::vec3 scale = rt.transform()->LocalScale();
    frame.scale = parent.scale * glm::vec2(scale.x, scale.y);
    return frame;
}

} // namespace

UiRect UiFrame::ScreenRect() const {
    glm::vec2 a = origin + scale * (-pivot * size);
    glm::vec2 b = origin + scale * ((glm::vec2(1.0f) - pivot) * size);
    // A negative scale swaps the corners, so they are sorted to keep min below max.
    return UiRect{glm::min(a, b), glm::max(a, b)};
}

glm::vec2 UiFrame::ScreenToLocal(glm::vec2 screen) const {
    glm::vec2 d = screen - origin;
    // An axis scaled to zero has no inverse; it yields 0 instead of dividing by zero.
    return {scale.x != 0 ? d.x / scale.x : 0.0f, scale.y != 0 ? d.y / scale.y : 0.0f};
}

std::optional<UiFrame> ComputeUiFrame(const GameObject& object) {
    const auto* canvas = object.GetComponent<Canvas>();
    // A root canvas ends the recursion and fills the screen, whatever its own RectTransform says.
    // A nested canvas is laid out like any other child.
    if (canvas && canvas->IsRootCanvas()) {
        return ScreenFrame(*canvas);
    }
    Transform* parent = object.transform()->Parent();
    // The top was reached without a root canvas, so the object has no place on screen, and neither
    // does anything below it.
    if (!parent) {
        return std::nullopt;
    }
    std::optional<UiFrame> parentFrame = ComputeUiFrame(*parent->gameObject());
    if (!parentFrame) {
        return std::nullopt;
    }
    const auto* rt = object.GetComponent<RectTransform>();
    // An object without a RectTransform passes its parent's frame through unchanged.
    return rt ? ChildFrame(*parentFrame, *rt) : *parentFrame;
}

std::optional<UiRect> ComputeScreenRect(const GameObject& object) {
    auto frame = ComputeUiFrame(object);
    return frame ? std::optional<UiRect>(frame->ScreenRect()) : std::nullopt;
}

glm::vec2 RectTransform::AnchoredPosition() const {
    glm::vec3 p = transform()->LocalPosition();
    return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(glm::vec2 position) {
    if (!Finite(position)) {
        log::Error("RectTransform.anchoredPosition must be finite; kept");
        return;
    }
    // Only x and y are replaced; the depth in z is kept.
    glm::vec3 p = transform()->LocalPosition();
    transform()->SetLocalPosition({position.x, position.y, p.z});
}

void RectTransform::SetSizeDelta(glm::vec2 size) {
    if (!Finite(size)) {
        log::Error("RectTransform.sizeDelta must be finite; kept");
        return;
    }
    sizeDelta = size;
}

UiRect RectTransform::Rect() const {
    auto frame = Frame();
    if (!frame) {
        return {};
    }
    // Relative to the pivot and unscaled: size 300 with pivot 0.5 runs from -150 to 150.
    glm::vec2 min = -frame->pivot * frame->size;
    return UiRect{min, min + frame->size};
}

std::optional<UiRect> RectTransform::ScreenRect() const {
    return ComputeScreenRect(*gameObject());
}

std::optional<UiFrame> RectTransform::Frame() const {
    return ComputeUiFrame(*gameObject());
}

glm::vec2 RectTransform::OffsetMin() const {
    return AnchoredPosition() - sizeDelta * pivot;
}

glm::vec2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + sizeDelta * (glm::vec2(1.0f) - pivot);
}

void RectTransform::SetOffsetMin(glm::vec2 offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        log::Error("RectTransform.offsetMin: not a finite value; ignored");
        return;
    }
    // Moves the lower corner and leaves OffsetMax where it is. With pivot 0.5, position 0 and
    // delta 100, changing the offset from -50 to -30 gives move 20, delta 80 and position 10, so
    // the upper offset is still 10 + 40 = 50.
    const glm::vec2 move = offset - OffsetMin();
    sizeDelta -= move;
    SetAnchoredPosition(AnchoredPosition() + move * (glm::vec2(1.0f) - pivot));
}

void RectTransform::SetOffsetMax(glm::vec2 offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        log::Error("RectTransform.offsetMax: not a finite value; ignored");
        return;
    }
    const glm::vec2 move = offset - OffsetMax();
    sizeDelta += move;
    // Shifting by the pivot's share of the growth keeps OffsetMin fixed.
    SetAnchoredPosition(AnchoredPosition() + move * pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis < 0 || axis > 1 || !std::isfinite(size)) {
        log::Error("RectTransform.SetSizeWithCurrentAnchors: bad axis or size; ignored");
        return;
    }
    // The anchored span is the parent's size times the anchor distance; the delta makes up the rest.
    float parentSize = 0;
    // Without a parent frame the parent size stays 0 and the delta equals the requested size.
    if (Transform* parent = transform()->Parent()) {
        if (auto pf = ComputeUiFrame(*parent->gameObject())) {
            parentSize = pf->size[axis];
        }
    }
    // For a parent 800 wide with anchors 0.25 and 0.75, a size of 300 needs a delta of 300 - 400 =
    // -100. The position is not touched, so the rectangle grows or shrinks around its pivot.
    sizeDelta[axis] = size - parentSize * (anchorMax[axis] - anchorMin[axis]);
}

} // namespace engine
