/*
 * Holds the scene-wide light and fog state in static members and works out from the fog part how
 * strongly a distant point is covered. Each default is written twice, in its definition and in
 * Reset, so change both together.
 */
#include "engine/graphics/RenderSettings.h"

#include "engine/graphics/Material.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color RenderSettings::ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
float RenderSettings::ambientIntensity = 1.0f;
bool RenderSettings::fog = false;
Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1.0f};
FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
float RenderSettings::fogDensity = 0.01f;
float RenderSettings::fogStartDistance = 0.0f;
float RenderSettings::fogEndDistance = 300.0f;
std::shared_ptr<Material> RenderSettings::skybox;

float RenderSettings::FogFactor(float distance) {
    if (!fog || !std::isfinite(distance) || distance <= 0)
        return 0.0f;
    float visible = 1.0f; // share of the colour that survives the fog
    switch (fogMode) {
    case FogMode::Linear: {
        const float span = fogEndDistance - fogStartDistance;
        // With start 0 and end 300, distance 75 leaves 225 / 300 = 0.75 visible, a factor of 0.25.
        // A span of zero or less becomes a hard step at the end distance, which avoids dividing by
        // zero.
        visible = span > 0 ? (fogEndDistance - distance) / span : (distance < fogEndDistance ? 1.0f : 0.0f);
        break;
    }
    case FogMode::Exponential:
        visible = std::exp(-fogDensity * distance);
        break;
    case FogMode::ExponentialSquared: {
        const float d = fogDensity * distance;
        visible = std::exp(-d * d);
        break;
    }
    }
    // Linear fog goes above 1 before the start and below 0 past the end, hence the clamp.
    return 1.0f - std::clamp(visible, 0.0f, 1.0f);
}

void RenderSettings::Reset() {
    ambientLight = {0.212f, 0.227f, 0.259f, 1.0f};
    ambientIntensity = 1.0f;
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1.0f};
    fogMode = FogMode::ExponentialSquared;
    fogDensity = 0.01f;
    fogStartDistance = 0.0f;
    fogEndDistance = 300.0f;
    skybox.reset();
}

} // namespace engine
