#pragma once
// A sprite: a rectangle of a texture with a pivot, as UI images and sprite renderers show it.

#include "engine/Object.h"
#include "engine/assets/Texture2D.h"

#include <memory>
#include <string>

namespace engine {

/// A rectangle in texture pixels, origin at the texture's top-left corner.
struct SpriteRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

/// The same rectangle counted from the other edge: scripts count rows from the texture's bottom, the
/// engine from its top (the flip is its own inverse).
inline SpriteRect FlipRectRows(const SpriteRect& rect, int textureHeight) {
    return {rect.x, static_cast<float>(textureHeight) - rect.y - rect.height, rect.width, rect.height};
}

/// Where a sprite sits on its texture. An empty rect (width or height 0) means the whole texture.
struct SpriteLayout {
    SpriteRect rect;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    float pixelsPerUnit = 100.0f;
};

/// A rectangle of a shared texture; keeps the texture alive.
class Sprite : public Object {
public:
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, SpriteLayout layout)
        : m_texture(std::move(texture)), m_layout(layout) {
        SetName(std::move(name));
        if (m_texture && (m_layout.rect.width <= 0 || m_layout.rect.height <= 0))
            m_layout.rect = SpriteRect{0, 0, static_cast<float>(m_texture->Width()),
                                       static_cast<float>(m_texture->Height())};
    }

    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    const SpriteRect& Rect() const { return m_layout.rect; }
    float PivotX() const { return m_layout.pivotX; }
    float PivotY() const { return m_layout.pivotY; }
    float PixelsPerUnit() const { return m_layout.pixelsPerUnit; }

private:
    std::shared_ptr<Texture2D> m_texture;
    SpriteLayout m_layout;
};

} // namespace engine
