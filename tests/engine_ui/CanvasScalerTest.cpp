// The canvas scaler keeps its canvas's scale factor in step with the screen.

#include "engine/ui/CanvasScaler.h"

#include "UiFixture.h"

#include <cmath>

namespace {

// Checks the scale factor that CanvasScaler writes to the fixture's canvas. The tests set the
// scaler's inputs and the screen size, run a frame and read the canvas's scaleFactor; the scaler's
// own scaleFactor is only the input for constant mode.
class CanvasScalerTest : public uitest::UiFixture {};

TEST_F(CanvasScalerTest, ScaleFactorPerModeAndScreen) {
    using Mode = engine::CanvasScaler::ScaleMode;
    struct Case {
        Mode mode;
        float constant;
        float match;
        int width, height;
        float expected;
    };
    // Reference 800 x 600.
    const Case cases[] = {
        {Mode::ConstantPixelSize, 2.0f, 0, 1280, 720, 2.0f},
        {Mode::ConstantPixelSize, 0.0f, 0, 1280, 720, 1.0f}, // never zero: the canvas divides by it
        {Mode::ConstantPixelSize, std::nanf(""), 0, 1280, 720, 1.0f},
        {Mode::ScaleWithScreenSize, 1, 0.0f, 1600, 600, 2.0f}, // match width
        {Mode::ScaleWithScreenSize, 1, 1.0f, 1600, 600, 1.0f}, // match height
        {Mode::ScaleWithScreenSize, 1, 0.5f, 1600, 300, 1.0f}, // log blend: x2 and /2 cancel
        {Mode::ScaleWithScreenSize, 1, 7.0f, 800, 1200, 2.0f}, // match clamped to 1
        {Mode::ScaleWithScreenSize, 1, 0.0f, 400, 300, 0.5f},
    };
    auto* scaler = m_canvasObject->AddComponent<engine::CanvasScaler>();
    // One scaler serves all rows, so each pass sets every input again. For 1600 x 300 the ratios
    // are 2 and 0.5: blending their logarithms gives 1, where a plain average would give 1.25.
    for (const Case& c : cases) {
        scaler->uiScaleMode = c.mode;
        scaler->scaleFactor = c.constant;
        scaler->referenceResolution = {800, 600};
        scaler->matchWidthOrHeight = c.match;
        engine::Screen::SetResolution(c.width, c.height);
        Frame();
        EXPECT_NEAR(m_canvas->scaleFactor, c.expected, 1e-5)
            << static_cast<int>(c.mode) << " " << c.width << "x" << c.height << " match " << c.match;
    }
}

TEST_F(CanvasScalerTest, AppliesWhenEnabledAndIgnoresABrokenReference) {
    engine::Screen::SetResolution(1600, 1200);
    auto* scaler = m_canvasObject->AddComponent<engine::CanvasScaler>();
    scaler->SetEnabled(false);
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->SetEnabled(true);
    // No frame runs between SetEnabled and this check, so enabling itself must apply the scale.
    EXPECT_NEAR(m_canvas->scaleFactor, 2.0f, 1e-5) << "enabling applies at once";
    // A zero width would mean dividing by zero; the factor falls back to 1.
    scaler->referenceResolution = {0, 600};
    Frame();
    EXPECT_EQ(m_canvas->scaleFactor, 1.0f);
}

} // namespace
