/*
 * Works out where a sprite's quad lies in the world and in which order sprites are drawn.
 * LocalSize turns the pixel rectangle into units, WorldCorners lays that size around the pivot and
 * sends the corners through the transform, and SortSpriteRenderers orders renderers for drawing.
 */
#include "engine/graphics/SpriteRenderer.h"

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

void SpriteRenderer::SetColor(const Color& value) {
    if (!std::isfinite(value.r) || !std::isfinite(value.g) || !std::isfinite(value.b) ||
        !std::isfinite(value.a)) {
        log::Error("SpriteRenderer.color: refused a non-finite colour");
        return;
    }
    color = value;
}

glm::vec2 SpriteRenderer::LocalSize() const {
    if (!sprite || sprite->PixelsPerUnit() <= 0) {
        return glm::vec2(0.0f);
    }
    // 200 x 100 pixels at 100 pixels per unit give 2 x 1 units. The check above keeps the divisor
    // positive.
    return glm::vec2(sprite->Rect().width, sprite->Rect().height) / sprite->PixelsPerUnit();
}

std::array<glm::vec3, 4> SpriteRenderer::WorldCorners() const {
    const glm::vec2 size = LocalSize();
    const float px = sprite ? sprite->PivotX() : 0.5f;
    const float py = sprite ? sprite->PivotY() : 0.5f;
    // The pivot is a fraction of the size: width 2 with pivot 0.5 runs from -1 to 1, so the pivot
    // lands on the local origin. Without a sprite the size is zero and the four corners coincide.
    const float left = -px * size.x;
    const float bottom = -py * size.y;
    const glm::vec3 local[4] = {{left, bottom, 0},
                                {left + size.x, bottom, 0},
                                {left + size.x, bottom + size.y, 0},
                                {left, bottom + size.y, 0}};
    std::array<glm::vec3, 4> out{};
    for (int i = 0; i < 4; ++i) {
        out[i] = transform()->TransformPoint(local[i]);
    }
    return out;
}

std::vector<SpriteRenderer*> SortSpriteRenderers(std::vector<SpriteRenderer*> renderers) {
    // Stable, so renderers that tie on every key keep their incoming order. The comparison
    // dereferences the pointers, so none may be null.
    std::stable_sort(renderers.begin(), renderers.end(),
                     [](const SpriteRenderer* a, const SpriteRenderer* b) {
                         const bool aDefault = a->sortingLayerName == "Default";
                         const bool bDefault = b->sortingLayerName == "Default";
                         if (a->sortingLayerName != b->sortingLayerName) {
                             if (aDefault != bDefault) {
                                 return aDefault; // Default first, named layers over it
                             }
                             return a->sortingLayerName < b->sortingLayerName;
                         }
                         if (a->sortingOrder != b->sortingOrder) {
                             return a->sortingOrder < b->sortingOrder;
                         }
                         return a->transform()->Position().z > b->transform()->Position().z;
                     });
    return renderers;
}

} // namespace engine
