#pragma once
// Keeps a root canvas's scale factor in step with the screen: a constant factor, or the factor that
// fits a reference resolution to the current screen (matching its width, its height or a blend, in
// log space so halving one and doubling the other cancel out). Applied when enabled and each frame.

#include "engine/Component.h"

#include <glm/vec2.hpp>

namespace engine {

class Canvas;

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    /// ConstantPixelSize: the factor itself.
    float scaleFactor = 1.0f;
    /// ScaleWithScreenSize: the resolution the layout was made for, and 0 (match width) .. 1 (height).
    glm::vec2 referenceResolution{800.0f, 600.0f};
    float matchWidthOrHeight = 0.0f;

    /// The factor for a screen of this size under the current settings (always > 0).
    float ComputeScaleFactor(int screenWidth, int screenHeight) const;
    /// Writes the factor for the current screen into the canvas on this object.
    void Apply();

protected:
    void OnEnable() override;
    void Update() override;
};

} // namespace engine
