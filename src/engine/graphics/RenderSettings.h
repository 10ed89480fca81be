#pragma once
// The scene-wide lighting and fog settings, as state: 3D is not drawn headless, so these are what
// scripts and content set and read. Main thread only.

#include "engine/Color.h"

#include <memory>

namespace engine {

class Material;

/// Fog falloff.
enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

class RenderSettings {
public:
    static Color ambientLight;
    static float ambientIntensity;
    static bool fog;
    static Color fogColor;
    static FogMode fogMode;
    static float fogDensity;
    static float fogStartDistance;
    static float fogEndDistance;
    static std::shared_ptr<Material> skybox;

    /// How much fog covers a point at `distance` (0 clear, 1 fully fogged) under the current settings.
    static float FogFactor(float distance);
    /// Back to the defaults (tests, a fresh engine).
    static void Reset();
};

} // namespace engine
