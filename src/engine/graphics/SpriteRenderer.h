#pragma once
// A 2D sprite in the scene: the sprite, a tint colour, mirroring, and (from Renderer) the sorting
// layer and order that decide which sprite is drawn over which. The transform places it: the sprite's
// pivot sits at the object's position, one world unit per PixelsPerUnit texture pixels.

#include "engine/Color.h"
#include "engine/graphics/RendererComponent.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace engine {

class Sprite;

class SpriteRenderer final : public RendererComponent {
public:
    std::shared_ptr<Sprite> sprite;
    Color color{1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;

    /// Non-finite channels are refused (error line, colour kept).
    void SetColor(const Color& value);
    /// The sprite's size in world units before the transform's scale ((0, 0) without a sprite).
    glm::vec2 LocalSize() const;
    /// World-space corners of the drawn quad: bottom-left, bottom-right, top-right, top-left.
    std::array<glm::vec3, 4> WorldCorners() const;
};

/// Sprite renderers in drawing order (first drawn first): the layer "Default" under the other sorting
/// layers (those by name), then by order, then far (larger z) before near.
std::vector<SpriteRenderer*> SortSpriteRenderers(std::vector<SpriteRenderer*> renderers);

} // namespace engine
