/*
 * Turns the screen size and the scaler's settings into a factor and writes it to the canvas on the
 * same object. Because Apply runs on enable and again in each Update, a resized screen or an
 * edited setting needs no notification, and a factor written to the canvas by hand is overwritten.
 */
#include "engine/ui/CanvasScaler.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool Positive(float v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

float CanvasScaler::ComputeScaleFactor(int screenWidth, int screenHeight) const {
    float factor = 1.0f;
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        factor = scaleFactor;
    } else if (screenWidth > 0 && screenHeight > 0 && Positive(referenceResolution.x) &&
               Positive(referenceResolution.y)) {
        const float match =
            std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.0f;
        const float logWidth = std::log2(static_cast<float>(screenWidth) / referenceResolution.x);
        const float logHeight = std::log2(static_cast<float>(screenHeight) / referenceResolution.y);
        // With an 800 x 600 reference on a 1600 x 900 screen the ratios are 2 and 1.5: match 0
        // gives 2, match 1 gives 1.5, and 0.5 gives their geometric mean, about 1.73.
        factor = std::exp2(logWidth + (logHeight - logWidth) * match);
    }
    // The canvas divides by its factor: never hand it zero, a negative or a non-number.
    return Positive(factor) ? factor : 1.0f;
}

void CanvasScaler::Apply() {
    if (Canvas* canvas = gameObject() ? gameObject()->GetComponent<Canvas>() : nullptr)
        canvas->scaleFactor = ComputeScaleFactor(Screen::Width(), Screen::Height());
}

void CanvasScaler::OnEnable() {
    Apply();
}

void CanvasScaler::Update() {
    Apply();
}

} // namespace engine
