#pragma once
// The parts of OpenPresentation.

namespace binding {
class State;
}

namespace hall::presentation {

/// Module "Engine": Camera, Shader, Material, RenderTexture, Renderer and its kinds, MeshFilter,
/// Mesh, AnimationCurve (after the engine's scene types).
void OpenGraphicsTypes(binding::State& state);
/// The global module: the presentation components the scripts reach.
void OpenPresentationComponents(binding::State& state);

} // namespace hall::presentation
