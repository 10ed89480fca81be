#pragma once
// The rectangle of a UI object relative to its parent's rectangle: anchors (fractions of the parent),
// a pivot (fraction of its own size), a size delta (added to the anchored span) and an anchored
// position (the pivot's offset from the anchors' reference point). The anchored position is stored
// in the object's Transform (local x and y), so moving the transform moves the rectangle; the
// transform's local scale (x, y) scales the rectangle about its pivot and everything below it.
//
// A root Canvas spans the screen; screen coordinates are pixels with the origin at the bottom-left.

#include "engine/Component.h"

#include <glm/glm.hpp>
#include <optional>

namespace engine {

class GameObject;

/// An axis-aligned rectangle; min is the bottom-left corner.
struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 Size() const { return max - min; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

/// Where a UI object's local space sits on the screen: screen = origin + scale * local, local origin
/// at the object's pivot.
struct UiFrame {
    glm::vec2 origin{0.0f};
    glm::vec2 scale{1.0f};
    glm::vec2 size{0.0f};
    glm::vec2 pivot{0.5f};
    /// The object's rectangle on the screen.
    UiRect ScreenRect() const;
    /// A screen point in the object's local space (pivot at 0); scale 0 maps to 0.
    glm::vec2 ScreenToLocal(glm::vec2 screen) const;
};

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 sizeDelta{100.0f};

    /// The transform's local x and y. Non-finite values are refused (error line, value kept).
    glm::vec2 AnchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 position);
    void SetSizeDelta(glm::vec2 size);

    /// Local rectangle (pivot at 0) as laid out now; zero size when not under a canvas.
    UiRect Rect() const;
    /// The rectangle on the screen; nullopt when the object is not under a canvas.
    std::optional<UiRect> ScreenRect() const;
    std::optional<UiFrame> Frame() const;
    /// The lower-left and upper-right corners relative to their anchors. Setting one moves that
    /// corner only: the size and the anchored position change so the other corner stays.
    glm::vec2 OffsetMin() const;
    glm::vec2 OffsetMax() const;
    void SetOffsetMin(glm::vec2 offset);
    void SetOffsetMax(glm::vec2 offset);
    /// Sets the size along one axis (0: x, 1: y) keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

/// The frame of any object under a canvas (objects without a RectTransform take their parent's);
/// nullopt outside every canvas.
std::optional<UiFrame> ComputeUiFrame(const GameObject& object);
/// Convenience: ComputeUiFrame(object)->ScreenRect().
std::optional<UiRect> ComputeScreenRect(const GameObject& object);

} // namespace engine
