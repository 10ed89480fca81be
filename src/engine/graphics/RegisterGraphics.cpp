/*
 * Ties the field names used in scene data to the C++ members that hold them, one registration per
 * rendering component type. Camera and MeshFilter are registered directly. The renderer types
 * first go through a shared template for their sorting and material fields, then chain their own
 * fields on the builder it returns.
 */
#include "engine/graphics/RegisterGraphics.h"

#include "engine/ComponentRegistry.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/SpriteRenderer.h"

namespace engine {

namespace {

// Materials use the shared accessors instead of a member pointer because the setter must keep the
// private ownership flags in step with the list. The shared getter also reads without making
// per-renderer copies.
template <class T>
ComponentTypeBuilder<T> RegisterRenderer(ComponentRegistry& registry, const char* name) {
    auto builder = registry.Register<T>(name);
    // The template keyword is required because the type of builder depends on T.
    builder.Field("sortingLayerName", &T::sortingLayerName)
        .Field("sortingOrder", &T::sortingOrder)
        .template Property<std::vector<MaterialPtr>>("materials", &T::SharedMaterials,
                                                     &T::SetSharedMaterials);
    return builder;
}

} // namespace

void RegisterGraphicsComponents(ComponentRegistry& registry) {
    registry.Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("rect", &Camera::rect);
    registry.Register<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::sharedMesh);
    RegisterRenderer<MeshRenderer>(registry, "MeshRenderer");
    RegisterRenderer<SkinnedMeshRenderer>(registry, "SkinnedMeshRenderer")
        .Field("mesh", &SkinnedMeshRenderer::sharedMesh)
        .Field("bones", &SkinnedMeshRenderer::bones)
        .Field("rootBone", &SkinnedMeshRenderer::rootBone);
    RegisterRenderer<SpriteRenderer>(registry, "SpriteRenderer")
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
}

} // namespace engine
