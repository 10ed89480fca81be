#pragma once
// What a canvas draws: text labels, images and raw images. Headless nothing is drawn; the data is
// what scripts and tests read, and graphics with raycastTarget set are what pointers hit.

#include "engine/Color.h"
#include "engine/Component.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace engine {

class Canvas;
class RectTransform;
class Sprite;
class Texture2D;

/// Base of drawable UI elements: a colour and whether pointers hit it.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    /// Non-finite channels are refused (error line, colour kept).
    void SetColor(const Color& value);
    RectTransform* rectTransform() const;
    /// The nearest canvas at or above this graphic, or null.
    Canvas* canvas() const;
    /// Active, enabled, a raycast target, on an enabled canvas, not behind a CanvasGroup that lets
    /// raycasts through, and (when masked) inside every mask above it at the point.
    bool IsRaycastLocationValid(glm::vec2 screenPoint) const;
    /// Where drawing order places this graphic among its canvas's (depth-first, parents first).
    int depth = -1; // written by the raycaster

protected:
    bool ReceivesFrameCalls() const override { return false; }
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

/// A text label.
class Text : public Graphic {
public:
    std::string text;
    std::string font = "Arial";
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool supportRichText = true;

    void SetText(std::string value) { text = std::move(value); }
    /// A number as text; NaN or infinity is written as "0" with a warning, so no NaN reaches a label.
    void SetNumber(double value);
    /// Sizes below 0 are taken as 0.
    void SetFontSize(int size) { fontSize = size < 0 ? 0 : size; }
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

/// A sprite drawn in the rectangle, optionally filled part-way (progress bars).
class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float FillAmount() const { return m_fillAmount; }
    /// Clamped to 0..1; NaN is refused (error line, value kept).
    void SetFillAmount(float amount);
    /// Sizes the rectangle to the sprite's pixel size (nothing without a sprite or RectTransform).
    void SetNativeSize();

private:
    float m_fillAmount = 1.0f;
};

/// A texture drawn in the rectangle; uvRect (x, y, width, height) picks the part shown.
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture2D> texture;
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

} // namespace engine
