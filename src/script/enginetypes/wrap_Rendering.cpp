// Script registration of the scene-wide render settings and the light kinds (module "Engine").

#include "binding/Binding.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/RenderSettings.h"
#include "script/enginetypes/EngineTypeOpeners.h"
#include "script/enginetypes/ValueTables.h"

#include <cmath>
#include <stdexcept>

namespace hall::enginetypes {

namespace {

// An empty tag for the builder. The settings themselves are static members of
// engine::RenderSettings, shared by the whole program, so a value one script writes is what the
// next read returns.
struct RenderSettingsClass {};
using RS = engine::RenderSettings;

// Hands the value back so that a setter can check and assign in one expression. The throw comes
// before the assignment, so a NaN or infinity leaves the old setting in place. `what` is the
// script's property name and ends up in the message, as in "RenderSettings.fogDensity must be a
// finite number".
float Finite(float v, const char* what) {
    if (!std::isfinite(v))
        throw std::invalid_argument(std::string("RenderSettings.") + what + " must be a finite number");
    return v;
}

engine::Color Ambient() {
    return RS::ambientLight;
}
void SetAmbient(const engine::Color& c) {
    RS::ambientLight = c;
}
float AmbientIntensity() {
    return RS::ambientIntensity;
}
void SetAmbientIntensity(float v) {
    RS::ambientIntensity = Finite(v, "ambientIntensity");
}
bool Fog() {
    return RS::fog;
}
void SetFog(bool on) {
    RS::fog = on;
}
engine::Color FogColor() {
    return RS::fogColor;
}
void SetFogColor(const engine::Color& c) {
    RS::fogColor = c;
}
engine::FogMode FogMode() {
    return RS::fogMode;
}
// The type has to be written engine::FogMode in this namespace, because plain FogMode names the
// getter above.
void SetFogMode(engine::FogMode mode) {
    RS::fogMode = mode;
}
float FogDensity() {
    return RS::fogDensity;
}
void SetFogDensity(float v) {
    RS::fogDensity = Finite(v, "fogDensity");
}
float FogStart() {
    return RS::fogStartDistance;
}
// Start and end are set one at a time and not compared with each other, so a script can move both
// in either order without an error in between.
void SetFogStart(float v) {
    RS::fogStartDistance = Finite(v, "fogStartDistance");
}
float FogEnd() {
    return RS::fogEndDistance;
}
void SetFogEnd(float v) {
    RS::fogEndDistance = Finite(v, "fogEndDistance");
}
// Gives out a shared pointer, so a material that a script still holds stays alive after the skybox
// is replaced.
std::shared_ptr<engine::Material> Skybox() {
    return RS::skybox;
}
// A null pointer is stored like any other and leaves the scene without a skybox material.
// Assigning drops this setting's share of the previous material, which is freed if nobody else
// holds it.
void SetSkybox(std::shared_ptr<engine::Material> m) {
    RS::skybox = std::move(m);
}

using B = binding::ClassBuilder<RenderSettingsClass>;
// Every setting is a readable and writable property; FogFactor is the one function, bound directly
// to the engine's own calculation.
const binding::Member kMembers[] = {
    B::Property<&Ambient, &SetAmbient>("ambientLight"),
    B::Property<&AmbientIntensity, &SetAmbientIntensity>("ambientIntensity"),
    B::Property<&Fog, &SetFog>("fog"),
    B::Property<&FogColor, &SetFogColor>("fogColor"),
    B::Property<&FogMode, &SetFogMode>("fogMode"),
    B::Property<&FogDensity, &SetFogDensity>("fogDensity"),
    B::Property<&FogStart, &SetFogStart>("fogStartDistance"),
    B::Property<&FogEnd, &SetFogEnd>("fogEndDistance"),
    B::Property<&Skybox, &SetSkybox>("skybox"),
    B::Static<&RS::FogFactor>("FogFactor"),
};

/// The kinds of light content names; lights are not simulated headless, so only the kinds exist.
enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };

} // namespace

void OpenRenderingTypes(binding::State& state) {
    binding::RegisterEnum<engine::FogMode>(state, kModule, "FogMode",
                                           {{"Linear", engine::FogMode::Linear},
                                            {"Exponential", engine::FogMode::Exponential},
                                            {"ExponentialSquared", engine::FogMode::ExponentialSquared}});
    // LightType is declared in this file and no member here takes it. It is registered so that
    // scripts can name the kinds, with the fixed numbers 0 to 3.
    binding::RegisterEnum<LightType>(state, kModule, "LightType",
                                     {{"Spot", LightType::Spot},
                                      {"Directional", LightType::Directional},
                                      {"Point", LightType::Point},
                                      {"Area", LightType::Area}});
    state.Register(B::Describe(kModule, "RenderSettings", kMembers));
}

} // namespace hall::enginetypes
