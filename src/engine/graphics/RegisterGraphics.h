#pragma once
// Registers the rendering components (Camera, MeshFilter, MeshRenderer, SkinnedMeshRenderer,
// SpriteRenderer) with their scene-data fields.

namespace engine {
class ComponentRegistry;
void RegisterGraphicsComponents(ComponentRegistry& registry);
} // namespace engine
